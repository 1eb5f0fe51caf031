// Links, outlines, form fields and name trees read back by qpdf, poppler and ghostscript.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/codepage.h"
#include "core/testing/require_tool.h"
#include "pdf/action.h"
#include "pdf/annotation.h"
#include "pdf/document.h"
#include "pdf/form.h"
#include "pdf/outline.h"
#include "pdf/page.h"
#include "pdf/tests/test_util.h"

namespace pdf {
namespace {

using test::Quote;
using test::RunTool;

// Writes the interactive parts, with or without protection.
void WriteInteractive(const std::string& file, const std::string& attachment, bool protect) {
  TPDFDocument doc;
  doc.SetFileName(file);
  // Protection is set up before BeginDoc, so it is in force before any page content, field or
  // attachment is added.
  if (protect) {
    doc.SetProtectionEnabled(true);
    doc.SetUserPassword("user");
    doc.SetOwnerPassword("owner");
    doc.SetProtectionOptions(coPrint);
  }
  doc.BeginDoc();
  TPDFPage& first = *doc.CurrentPage;
  AddURLLink(first, 72, 72, 300, 90, "http://example.com/report");
  // Text that names an address gets its link by itself.
  first.SetActiveFont("Arial", 0, 12, 0);
  first.DrawText(72, 400, 0, "see http://example.com/auto for more");
  // Parentheses delimit strings in PDF syntax, so this value shows that they survive writing; qpdf
  // has to report it as "Zhang (2)".
  AddEditBox(first, 72, 120, 300, 140, "operator", "Zhang (2)");
  AddCheckBox(first, 72, 160, 86, 174, "approved", true);
  // The two buttons share the name "unit" and so form one field. Its value is that of the checked
  // button, which qpdf shows as the name /celsius.
  AddRadioButton(first, 72, 200, 86, 214, "unit", "celsius", true);
  AddRadioButton(first, 100, 200, 114, 214, "unit", "fahrenheit", false);
  doc.NewPage();
  AddURLLink(*doc.CurrentPage, 72, 72, 200, 90, "ftp://example.org/data");
  TPDFInteractive& in = doc.Interactive();
  // The document takes ownership of the action and hands back a plain pointer, used here to set
  // the address and then as the target of the outline item "Report".
  TPDFAction* site = doc.AddAction(std::make_unique<TPDFURLAction>());
  static_cast<TPDFURLAction*>(site)->SetURL("http://example.com/");
  // A null parent puts an item on the top level. "Records" and the title after it become children
  // of "Report", while "Appendix" stands beside it.
  TPDFOutlineItem* top = in.Outlines().Add(nullptr, "Report", site);
  in.Outlines().Add(top, "Records", nullptr);
  // A title in code-page bytes of its character set, written as UTF-16.
  in.Outlines().Add(top, core::utf8_to_codepage(936, "历史记录"), nullptr, 134);
  in.Outlines().Add(nullptr, "Appendix", nullptr);
  // Pages count from 0 here, so "records" leads to the second page. The names are added out of
  // alphabetical order, whereas a PDF name tree has to list its keys sorted.
  in.AddNamedDest("records", 1, 100);
  in.AddNamedDest("head", 0, 0);
  // Name, parameters and body are joined to "function twice(x){return 2 * x;}", the text that
  // pdfinfo is expected to print.
  in.AddJSFunction("twice", "x", "return 2 * x;");
  in.AddEmbeddedFile("data.bin", attachment);
  doc.EndDoc();
}

TEST(InteractiveInteropTest, ToolsSeeLinksOutlinesFieldsAndNames) {
  REQUIRE_TOOL("qpdf");
  REQUIRE_TOOL("pdfinfo");
  test::TempDir dir;
  const std::string attachment = dir.file("data.bin");
  {
    // The block closes the stream, so the data is complete on disk before WriteInteractive
    // attaches the file.
    std::ofstream f(attachment, std::ios::binary);
    // As 7 is odd, i * 7 runs through all 256 byte values in each 256 steps. Zero bytes and line
    // ends are included, so treating the data as text would show.
    for (int i = 0; i < 5000; ++i) f.put(static_cast<char>((i * 7) & 0xFF));
  }
  // Both files must pass the same checks; only the password options differ. What holds for the
  // open file thus has to hold for the protected one after decryption.
  for (bool protect : {false, true}) {
    const std::string file = dir.file(protect ? "locked.pdf" : "open.pdf");
    WriteInteractive(file, attachment, protect);
    const std::string pw = protect ? " --password=user" : "";
    const std::string upw = protect ? " -upw user" : "";
    const auto check = RunTool("qpdf --check" + pw + " " + Quote(file));
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;

    const auto json =
        RunTool("qpdf --json" + pw + " --json-key=outlines --json-key=acroform --json-key=pages " + Quote(file), false);
    ASSERT_EQ(json.status, 0) << json.output;
    for (const char* want :
         {"\"title\": \"Report\"", "\"title\": \"Records\"", "\"title\": \"Appendix\"", "\"title\": \"历史记录\"",
          "\"fullname\": \"operator\"", "\"value\": \"u:Zhang (2)\"", "\"fullname\": \"approved\"",
          "\"fullname\": \"unit\"", "\"value\": \"/celsius\"", "\"fieldtype\": \"/Tx\""})
      EXPECT_NE(json.output.find(want), std::string::npos) << want << "\n" << json.output;

    const auto urls = RunTool("pdfinfo -url" + upw + " " + Quote(file), false);
    EXPECT_NE(urls.output.find("http://example.com/report"), std::string::npos) << urls.output;
    EXPECT_NE(urls.output.find("ftp://example.org/data"), std::string::npos) << urls.output;
    // No AddURLLink call names this address. It stands only in the drawn text, so finding it shows
    // that the link was made from the text.
    EXPECT_NE(urls.output.find("http://example.com/auto"), std::string::npos) << urls.output;
    const auto dests = RunTool("pdfinfo -dests" + upw + " " + Quote(file), false);
    EXPECT_NE(dests.output.find("\"records\""), std::string::npos) << dests.output;
    const auto js = RunTool("pdfinfo -js" + upw + " " + Quote(file), false);
    EXPECT_NE(js.output.find("function twice(x){return 2 * x;}"), std::string::npos) << js.output;

    if (core::testing::PeerToolPresent("pdfdetach")) {
      // Saves the first attachment and compares it byte by byte with the source. For the protected
      // file this also covers the decryption of the embedded data.
      const std::string saved = dir.file(protect ? "locked.bin" : "open.bin");
      const auto detach = RunTool("pdfdetach" + upw + " -save 1 -o " + Quote(saved) + " " + Quote(file));
      EXPECT_EQ(detach.status, 0) << detach.output;
      EXPECT_EQ(test::ReadFile(saved), test::ReadFile(attachment));
    }
    if (core::testing::PeerToolPresent("gs")) {
      // The password is passed for both files, although only the protected one needs it.
      const auto gs = RunTool(
          "gs -q -dNOPAUSE -dBATCH -dPDFSTOPONERROR -dPDFSTOPONWARNING -sPDFPassword=user "
          "-sDEVICE=nullpage " +
          Quote(file));
      EXPECT_EQ(gs.status, 0) << gs.output;
    }
  }
}

}  // namespace
}  // namespace pdf
