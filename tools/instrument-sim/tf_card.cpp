/*
 * Groups history records by calendar day in memory, then writes each group as one binary file.
 * Since grouping finishes first, an invalid date throws before any day file is opened, though the
 * folder already exists by then. A failed open or write also throws, and files written earlier in
 * the call stay.
 */
#include "tools/instrument-sim/tf_card.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>

#include "core/command_line.h"

namespace instrument_sim {

std::string day_file_name(const CivilTime& day) {
  char name[32];
  std::snprintf(name, sizeof name, "%04d%02d%02d.hhw", day.year, day.month, day.day);
  return name;
}

std::vector<std::filesystem::path> write_tf_card(const std::filesystem::path& root, int number,
                                                 const std::vector<HistoryRecord>& records) {
  if (number < 1 || number > 247) throw std::invalid_argument("instrument number must be 1 to 247");
  const std::filesystem::path folder = root / ("THdb" + std::to_string(number));
  std::filesystem::create_directories(folder);
  std::map<int, Bytes> days;
  // The map sorts its keys by date, so this list keeps the order in which days first appear.
  std::vector<int> order;
  for (const HistoryRecord& r : records) {
    if (!is_valid(r.time)) throw std::invalid_argument("a record's time is no valid date");
    const int key = date_key(r.time);
    auto [it, fresh] = days.try_emplace(key);
    if (fresh) order.push_back(key);
    append_record(it->second, r);
  }
  std::vector<std::filesystem::path> written;
  for (int key : order) {
    // Splits the key back into a date: 20180408 gives 2018, 4 and 8.
    const CivilTime day{key / 10000, key / 100 % 100, key % 100, 0, 0, 0};
    const std::filesystem::path file = folder / day_file_name(day);
    // Cleared so that the message of a failed open cannot carry an error left by an earlier call.
    errno = 0;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error(core::CannotOpen(file.string(), errno));
    const Bytes& bytes = days[key];
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
    written.push_back(file);
  }
  return written;
}

}  // namespace instrument_sim
