// The characters a workbook named in a formula's reference may hold. Those below a space mark the
// parts of the stored name (a volume, separators, a URL) and are refused; a space, the first
// character above them, is an everyday part of a folder or file name and must come back as typed.
#include <gtest/gtest.h>

#include "biff/document/biff5_document.h"
#include "biff/formula_encoder/biff_formula_handler.h"
#include "core/unicode.h"

namespace biff {
namespace {

TEST(WorkbookNameChars, ASpaceIsKeptAndTheCharacterBelowItRefused) {
  TBIFF5 Doc;
  TFormulaHandler Handler{&Doc.ExternalNames()};
  const auto& Books = Doc.ExternalNames().SupBooks;
  struct Case {
    std::u16string Text;
    std::string Decoded;  // empty: refused
  };
  // Unquoted, the workbook runs to its bracket (quoted, a bracket without a path is refused).
  const Case Cases[] = {
      {u"'C:\\My Files\\[Book.xls]Data'!A1", "'C:\\My Files\\[Book.xls]Data'!A1"},
      {u"[My Book.xls]Data!B2:C3", "'[My Book.xls]Data'!B2:C3"},
      {u"'C:\\My\x1F"
       u"Files\\[Book.xls]Data'!A1",
       ""},
      {u"[My\x1F"
       u"Book.xls]Data!A1",
       ""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(core::utf16_to_utf8(C.Text));
    const std::size_t Before = Books.size();
    if (C.Decoded.empty()) {
      try {
        Handler.EncodeFormula(C.Text);
        ADD_FAILURE() << "accepted";
      } catch (const Exception& E) {
        EXPECT_NE(std::string(E.what()).find("control character"), std::string::npos) << E.what();
      }
      EXPECT_EQ(Books.size(), Before) << "no workbook added";
      continue;
    }
    const std::vector<std::uint8_t> Tokens = Handler.EncodeFormula(C.Text);
    EXPECT_EQ(Books.size(), Before + 1);
    std::u16string Back;
    Handler.DecodeFormula(Tokens.data(), static_cast<int>(Tokens.size()), Back);
    EXPECT_EQ(core::utf16_to_utf8(Back), C.Decoded);
  }
}

}  // namespace
}  // namespace biff
