// Fuzz target: the compound-file reader on arbitrary bytes, and the writer on whatever it accepts;
// then the read that leaves the workbook streams in place, which must give the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/storage/compound_file.h"

namespace ps = platform::storage;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const core::ByteSpan file(data, size);
  ps::CompoundFile cf;
  try {
    cf = ps::CompoundFile::parse(file);
    core::Bytes again = cf.serialize();
    ps::CompoundFile::parse(again);
  } catch (const ps::StorageError&) {
    return 0;
  }
  const std::u16string_view names[2] = {u"Workbook", u"Book"};
  ps::StreamBytes left[2];
  ps::CompoundFile::parse_leaving(file, names, left);
  for (int k = 0; k < 2; ++k) {
    const ps::Stream* whole = cf.root().open_stream(names[k]);
    if (left[k].found != (whole != nullptr)) std::abort();
    if (whole && whole->data != left[k].bytes()) std::abort();
  }
  return 0;
}
