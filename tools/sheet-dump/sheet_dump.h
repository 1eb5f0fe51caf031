// The JSON picture of a workbook read by the library, for comparing with other readers.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_io.h"

namespace workbook {
class TXLSSpreadsheet5;
}

namespace sheet_dump {

// A workbook read from the bytes of an .xls or .xlsx file through the spreadsheet component (its legacy
// or Open XML road), as a program using the library meets it. Raises the reader's error for a file the
// library refuses.
class TWorkbookDump {
public:
  // Password opens an encrypted workbook.
  explicit TWorkbookDump(core::ByteSpan Data, const std::u16string& Password = std::u16string());
  // The workbook of a file, read through the component's own file road (which refuses what is no
  // regular file and reads no more of a file than the workbook needs); its errors name the file.
  explicit TWorkbookDump(const std::string& FileName, const std::u16string& Password = std::u16string());
  ~TWorkbookDump();
  TWorkbookDump(const TWorkbookDump&) = delete;
  TWorkbookDump& operator=(const TWorkbookDump&) = delete;

  // What the library sees, as JSON text (UTF-8, one cell per line): per sheet its name, state,
  // layout (default column width, default row height, rows of their own height, column records, the
  // view's kind and zoom), merged ranges, notes, data validations, conditional formats, the autofilter,
  // panes and cells (rich-text runs, whether a formula has a cached value, the cell format); the defined
  // names, the cell formats (colours, fill, borders, alignment, protection), whether a VBA project is
  // present and the warnings of the read.
  std::string Json();
  // The same text handed to Out piece by piece as it is made, each piece a run of whole lines, so
  // that the picture of a large workbook is never held whole.
  void WriteJson(const std::function<void(std::string_view)>& Out);
  // Writes the workbook as read, as .xlsx or .xls by the file name's extension. A legacy workbook
  // saves either way; an .xlsx workbook only as .xlsx. Raises for any other extension.
  void SaveAs(const std::string& FileName);
  // Compiles every formula and recalculates the workbook, each formula cell's result replacing its
  // cached value.
  void Calculate();

  const std::vector<std::u16string>& Warnings() const { return Warnings_; }

private:
  void Prepare(const std::u16string& Password);
  std::vector<std::u16string> Warnings_;
  std::unique_ptr<workbook::TXLSSpreadsheet5> Book_;
};

// TWorkbookDump(Data, Password).Json().
std::string DumpXLS(core::ByteSpan Data, const std::u16string& Password = std::u16string());

}  // namespace sheet_dump
