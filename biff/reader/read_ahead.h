// The state the reader shares with the thread that reads worksheets ahead: the plan it is given and
// the parts it has done. The scheduler itself is in read_ahead.cpp.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "biff/reader/xls_reader.h"
#include "biff/stream/xls_stream.h"
#include "core/byte_io.h"

namespace biff {

// What the thread needs of the caller, taken before it starts: which worksheets it reads, and how.
struct TXLSReadXLS::TAheadPlan {
  std::u16string FileName;
  const core::ByteSpan* Data = nullptr;
  // The caller's workbook stream as the thread reads it where it can: read from the file through
  // windows, it is not opened a second time.
  std::unique_ptr<TXLSStream::TTwin> Twin;
  std::uint32_t Size = 0;
  std::size_t BufSize = 0;
  int CodePage = 1252;
  std::uint32_t Strings = 0;
  std::vector<bool> XFs;
  std::vector<std::unique_ptr<TSheetAhead>> Parts;  // in the stream's order
  // Whether a thread given Other would read what one given this plan reads, with what it has.
  bool SameAs(const TAheadPlan& Other) const;
};

struct TXLSReadXLS::TAhead {
  TAheadPlan Plan;
  std::mutex Lock;
  std::condition_variable Ready;
  // The parts the thread is done with, from the first: set under Lock, looked at without it too.
  std::atomic<std::size_t> Done{0};
  std::atomic<bool> Stop{false};
  std::size_t Next = 0;  // the caller's next part
  // Set once Plan holds the caller's plan; a thread begun before it waits on Go.
  bool Planned = false;
  std::condition_variable Go;
  std::thread Thread;
  // Gives a thread waiting for its plan the plan From.
  void TakePlan(TAheadPlan&& From);
  // Tells the thread to stop and joins it.
  ~TAhead();
};

}  // namespace biff
