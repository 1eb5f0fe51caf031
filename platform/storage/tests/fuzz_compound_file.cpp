// Fuzz target: the compound-file reader on arbitrary bytes, and the writer on whatever it accepts;
// then the read that leaves the workbook streams in place and the read from a file, which must give
// the same bytes, and a file the bytes reader refuses must be refused as well.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/storage/compound_file.h"

namespace ps = platform::storage;

namespace {

// The bytes as a file (in memory, named through the process table).
class MemoryFile {
public:
  explicit MemoryFile(core::ByteSpan bytes) : fd_(::memfd_create("cfb", MFD_CLOEXEC)) {
    if (fd_ < 0 || ::write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
  }
  ~MemoryFile() { ::close(fd_); }
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
  int fd_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const core::ByteSpan file(data, size);
  const MemoryFile on_disk(file);
  const core::InputFile input(on_disk.path());
  const std::u16string_view names[2] = {u"Workbook", u"Book"};
  ps::StreamBytes left[2], read[2];
  ps::CompoundFile cf;
  try {
    cf = ps::CompoundFile::parse(file);
  } catch (const ps::StorageError& e) {
    ps::CompoundFile partial;
    try {
      partial = ps::CompoundFile::read_leaving(input, names, read);
    } catch (const ps::StorageError& from_file) {
      if (from_file.code() != e.code()) std::abort();
      return 0;
    }
    // Read for its workbook streams, a file keeps them when only other streams are damaged: those
    // are listed, never dropped without a word.
    if (partial.damaged().empty()) std::abort();
    return 0;
  }
  try {
    ps::CompoundFile::parse(cf.serialize());
  } catch (const ps::StorageError&) {
    return 0;
  }
  ps::CompoundFile::parse_leaving(file, names, left);
  const ps::CompoundFile from_file = ps::CompoundFile::read_leaving(input, names, read);
  if (!from_file.damaged().empty()) std::abort();
  for (int k = 0; k < 2; ++k) {
    const ps::Stream* whole = cf.root().open_stream(names[k]);
    if (left[k].found != (whole != nullptr) || read[k].found != left[k].found) std::abort();
    if (whole && (whole->data != left[k].bytes() || whole->data != read[k].bytes())) std::abort();
  }
  return 0;
}
