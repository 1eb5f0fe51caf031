// Reads an .xls workbook, writes a text and a number into its first sheet and saves it as .xls and as
// .xlsx. Warnings of the read and of the saves go to standard error; an error stops the program.
// Usage: library-example IN.xls OUT.xls OUT.xlsx
#include <cstdio>
#include <exception>

#include "biff/legacy/legacy_document.h"
#include "core/unicode.h"
#include "io/stream.h"
#include "ooxml/xlsx/xlsx_reader.h"
#include "workbook/spreadsheet_component.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: library-example IN.xls OUT.xls OUT.xlsx\n");
    return 2;
  }
  // The .xls and .xlsx roads plug into every component made after these calls.
  biff::RegisterLegacyNeighbours();
  ooxml::RegisterXlsxNeighbours();

  workbook::TXLSSpreadsheet5 book;
  // Warnings come to this handler; errors (left out of it by the filter) raise.
  book.GetErrors()->SetFilter({workbook::xelError, workbook::xelFatal, workbook::xelDebug});
  book.GetErrors()->SetOnError([](workbook::TXLSErrorManager*, workbook::TXLSErrorLevel, const std::u16string& Text) {
    std::fprintf(stderr, "warning: %s\n", core::utf16_to_utf8(Text).c_str());
  });
  try {
    book.LoadFromFile(core::file_name_to_utf16(argv[1]));
    workbook::TXLSWorksheet* sheet = book[0];
    sheet->SetAsString(0, 0, u"Checked");                // column A, row 1 (both counted from 0)
    sheet->SetAsFloat(1, 0, 42.5);                       // B1
    book.SaveToFile(core::file_name_to_utf16(argv[2]));  // as read: .xls

    io::TReplacingFileStream xlsx(argv[3]);  // the old file stays until Commit
    book.SaveLegacyAsXlsx(xlsx);
    xlsx.Commit();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }
  return 0;
}
