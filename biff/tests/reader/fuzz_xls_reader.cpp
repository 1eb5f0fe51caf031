// Fuzz target: a workbook stream read by the .xls reader into a fresh workbook, as the "Workbook"
// stream of a compound file (the compound-file layer has its own fuzz target), and again as a
// BIFF5 "Book" stream; and the input as a file of its own, the road of BIFF2 to BIFF4 worksheet
// files (and of compound files read from disk). Only the library's own errors may come out. Every
// second worksheet's cells are read on a second thread however small the sheet.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "biff/document/biff5_document.h"
#include "biff/reader/xls_reader.h"
#include "core/error.h"
#include "core/unicode.h"
#include "platform/storage/compound_file.h"
#include "workbook/error_manager.h"
#include "workbook/manager.h"

namespace {

// Reads bytes (File null) or the file named, into a fresh workbook.
void Read(const core::Bytes* Bytes, const std::string* File) {
  workbook::TXLSErrorManager errors;
  workbook::TXc12DataClassFactory factory;
  workbook::TXc12Manager manager(&factory, &errors);
  manager.CreateParts();
  biff::TBIFF5 doc(&manager);
  // Worksheets of any size are read ahead on a second thread, where the machine gives one.
  doc.AheadFrom = 0;
  try {
    if (File) biff::ReadXLSFile(doc, core::utf8_to_utf16(*File));
    else biff::ReadXLSStream(doc, core::ByteSpan(Bytes->data(), Bytes->size()));
  } catch (const core::Error&) {
  }
}

void ReadAs(const std::uint8_t* data, std::size_t size, const char16_t* name) {
  platform::storage::CompoundFile cf;
  cf.root().create_stream(name).data.assign(data, data + size);
  const core::Bytes file = cf.serialize();
  Read(&file, nullptr);
}

// The input written to a file of this process's own, which goes when the process ends normally.
class ScratchFile {
public:
  ScratchFile()
      : path_((std::filesystem::temp_directory_path() / ("xls_reader_fuzz." + std::to_string(::getpid()) + ".xls"))
                  .string()) {}
  ~ScratchFile() { std::remove(path_.c_str()); }
  const std::string& Write(const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path_;
  }

private:
  std::string path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 200000) return 0;
  ReadAs(data, size, u"Workbook");
  ReadAs(data, size, u"Book");
  static ScratchFile scratch;
  const std::string& path = scratch.Write(data, size);
  Read(nullptr, &path);
  return 0;
}
