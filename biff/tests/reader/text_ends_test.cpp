// Texts whose records end before them or run on past them: the warnings name the cell or the
// string, counted from 1, and what was left out.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "biff/document/biff5_document.h"
#include "biff/reader/xls_reader.h"
#include "biff/tests/reader/record_bytes.h"
#include "workbook/cell_store.h"
#include "core/unicode.h"
#include "workbook/error_manager.h"
#include "workbook/manager.h"
#include "workbook/shared_strings.h"
#include "workbook/workbook_data.h"
#include "workbook/worksheet_data.h"

// Named apart from the reader's other tests, built with them in one unit.
namespace text_ends {
namespace {

namespace wb = workbook;
using Bytes = std::vector<std::uint8_t>;

using biff_testing::B;
using biff_testing::Compound;
using biff_testing::Stream;

// A workbook read from File, the reader's messages kept.
struct Read {
  wb::TXLSErrorManager errors;
  wb::TXc12DataClassFactory factory;
  wb::TXc12Manager manager{&factory, &errors};
  std::unique_ptr<biff::TBIFF5> doc;
  explicit Read(const Bytes& File) {
    errors.SetSaveToList(true);
    manager.CreateParts();
    doc = std::make_unique<biff::TBIFF5>(&manager);
    biff::ReadXLSStream(*doc, core::ByteSpan(File.data(), File.size()));
  }
};

// A BIFF8 workbook of one sheet whose globals end with the SST record Table.
Bytes Workbook(const Bytes& Table) {
  Stream s;
  s.bof8(5);
  for (int i = 0; i < 5; ++i)
    s.rec(0x0031, B().u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0).sstr("Arial").d);
  for (int i = 0; i < 17; ++i)
    s.rec(0x00E0, B().u16(0).u16(0).u16(i < 16 ? 0xFFF5 : 1).u16(0x20).u16(0).u16(0).u16(0).u32(0).u16(0x20C0).d);
  s.rec(0x0085, B().u32(0).u8(0).u8(0).sstr("S").d);
  s.rec(0x00FC, Table);
  s.eof();
  s.bof8(0x10);
  s.rec(0x0203, B().u16(0).u16(0).u16(16).f64(1).d);
  s.eof();
  return Compound(s.d);
}

// A shared-string table whose records give out inside a string of 16-bit characters, a byte left
// over before the end: both warnings name the string the table ended in.
TEST(TextEnds, TheStringASharedStringTableEndedInIsNamed) {
  const struct {
    const char* what;
    Bytes table;
    int held;    // strings read whole
    int string;  // the one the table ended in
  } cases[] = {
      {"in the first string", B().u32(2).u32(2).u16(4).u8(1).u16('a').u16('b').u8(0x7A).d, 0, 1},
      {"in the second string", B().u32(2).u32(2).u16(1).u8(0).u8('x').u16(4).u8(1).u16('a').u16('b').u8(0x7A).d, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes file = Workbook(c.table);
    Read read(file);
    EXPECT_EQ(read.manager.SST->Count(), c.held);
    const std::string n = std::to_string(c.string);
    int leftOver = 0, ended = 0;
    for (const wb::TXLSErrorMessage& m : read.errors.Messages()) {
      const std::string text = core::utf16_to_utf8(m.Text);
      if (text.find("a byte left over") != std::string::npos) {
        ++leftOver;
        EXPECT_NE(text.find(": string " + n + " of the shared-string table ends a record"), std::string::npos) << text;
        EXPECT_NE(text.find("(1 such bytes in the table)"), std::string::npos) << text;
      }
      if (text.find("the shared-string table declares 2") != std::string::npos) {
        ++ended;
        EXPECT_NE(text.find("its records end inside string " + n), std::string::npos) << text;
      }
    }
    EXPECT_EQ(leftOver, 1);
    EXPECT_EQ(ended, 1);
  }
}

// A BIFF5 LABEL with the option byte of a later version before its text counts its characters by
// that byte, 8-bit or 16-bit; bytes past them are left out, named, as for a LABEL without the byte.
TEST(TextEnds, BytesPastAnOlderLabelsTextAfterItsOptionByteAreNamed) {
  const struct {
    const char* what;
    Bytes body;
    int length, fields;  // of the record
  } cases[] = {
      {"8-bit characters", B().u16(0).u16(0).u16(0).u16(2).u8(0).str8("abcd").d, 13, 11},
      {"16-bit characters", B().u16(0).u16(0).u16(0).u16(2).u8(1).u16('a').u16('b').u16('c').d, 15, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Stream s;
    s.rec(0x0809, B().u16(0x0500).u16(5).u16(0).u16(0x07CC).d);
    s.rec(0x0042, B().u16(1252).d);
    s.rec(0x0031, B().u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0).u8(5).str8("Arial").d);
    s.rec(0x00E0, B().u16(0).u16(0).u16(0x0001).u16(0x20).u32(0).u32(0).d);
    s.rec(0x0085, B().u32(0).u8(0).u8(0).u8(5).str8("Sheet").d);
    s.eof();
    s.rec(0x0809, B().u16(0x0500).u16(0x10).u16(0).u16(0x07CC).d);
    s.rec(0x0204, c.body);
    s.eof();
    const Bytes file = Compound(s.d, u"Book");
    Read read(file);
    std::u16string t;
    read.manager.Worksheets->GetItem(0)->Cells->GetAsText(0, 0, t);
    EXPECT_EQ(core::utf16_to_utf8(t), "ab");
    std::vector<std::string> got;
    for (const wb::TXLSErrorMessage& m : read.errors.Messages()) got.push_back(core::utf16_to_utf8(m.Text));
    const std::string l = std::to_string(c.length), f = std::to_string(c.fields);
    EXPECT_EQ(got, std::vector<std::string>{"W2002: Cell record 0x0204 of sheet \"Sheet\" at A1 is " + l +
                                            " bytes long where it has " + f +
                                            ": the 2 bytes behind its fields are left out"});
  }
}

}  // namespace
}  // namespace text_ends
