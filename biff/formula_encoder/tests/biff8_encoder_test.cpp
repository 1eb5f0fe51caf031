// The BIFF8 compiler on its own: token bytes of typical and edge-case formulas, the error table,
// and round trips through the BIFF8 decoder for a generated set of formulas.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "biff/formula_encoder/biff8_encoder.h"
#include "biff/formula_encoder/tests/formula_text_generator.h"
#include "biff/formulas/biff8_decoder.h"
#include "core/byte_io.h"
#include "core/strings.h"
#include "core/unicode.h"

namespace biff {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Hex(std::string_view S) {
  Bytes B;
  for (std::size_t i = 0; i + 1 < S.size() + 1;) {
    while (i < S.size() && S[i] == ' ') ++i;
    if (i >= S.size()) break;
    B.push_back(static_cast<std::uint8_t>(std::stoi(std::string(S.substr(i, 2)), nullptr, 16)));
    i += 2;
  }
  return B;
}

// A string constant token: 0x17, length, option byte 1, UTF-16 characters.
Bytes Str(std::u16string_view S) {
  Bytes B{0x17, static_cast<std::uint8_t>(S.size()), 0x01};
  for (char16_t C : S) {
    B.push_back(static_cast<std::uint8_t>(C & 0xFF));
    B.push_back(static_cast<std::uint8_t>(C >> 8));
  }
  return B;
}

Bytes Cat(std::initializer_list<Bytes> Parts) {
  Bytes R;
  for (const Bytes& P : Parts) R.insert(R.end(), P.begin(), P.end());
  return R;
}

std::string HexText(const Bytes& B) {
  std::string S;
  for (std::uint8_t V : B) S += core::format("%.2X ", V);
  return S;
}

// A name list for the compiler: index of each known name.
void Names(const std::u16string& Name, int& Index) {
  static const std::u16string Known[] = {u"RATE", u"TOTAL"};
  for (int i = 0; i < 2; ++i)
    if (core::ascii_iequals(Name, Known[i])) Index = i;
}

struct TCase {
  const char16_t* Text;
  Bytes Expected;
  std::uint8_t ArgClass = 0;
};

TEST(Biff8Encoder, TokenBytes) {
  const std::u16string AvgCaption = u"    温度平均值:";
  const std::u16string MinCaption = u"    湿度最小值:";
  const std::u16string MaxCaption = u"    温度最大值:";
  const TCase Cases[] = {
      {u"A1+1", Hex("44 00 00 00 C0 1E 01 00 03")},
      {u"$B$28", Hex("44 1B 00 01 00")},
      {u"B28:B40", Hex("45 1B 00 27 00 01 C0 01 C0")},
      {u"$B$28:$B$40", Hex("45 1B 00 27 00 01 00 01 00")},
      {u"B$28:$B40", Hex("45 1B 00 27 00 01 40 01 80")},
      {u"IV65536", Hex("44 FF FF FF C0")},
      // Whole columns and rows: the spanned rows (columns) absolute, as other producers write them.
      {u"SUM($A:B)", Hex("25 00 00 FF FF 00 00 01 40 42 01 04 00")},
      {u"1:$3", Hex("45 00 00 02 00 00 80 FF 00")},
      {u"a1", Hex("44 00 00 00 C0")},
      {u"A1", Hex("24 00 00 00 C0"), 0x20},
      {u"B28:B40", Hex("65 1B 00 27 00 01 C0 01 C0"), 0x60},
      // The console's report formulas: the caption, then the statistic over the record rows.
      {u"\"    温度平均值:\"&ROUND(AVERAGE(B28:B40),2)",
       Cat({Str(AvgCaption), Hex("25 1B 00 27 00 01 C0 01 C0 42 01 05 00 1E 02 00 41 1B 00 08")})},
      {u"\"    湿度最小值:\"&MIN(C28:C32028)",
       Cat({Str(MinCaption), Hex("25 1B 00 1B 7D 02 C0 02 C0 42 01 06 00 08")})},
      {u"\"    温度最大值:\"&MAX(B28:B32028)",
       Cat({Str(MaxCaption), Hex("25 1B 00 1B 7D 01 C0 01 C0 42 01 07 00 08")})},
      {u"-2^2", Hex("1E 02 00 13 1E 02 00 07")},
      {u"--1", Hex("1E 01 00 13 13")},
      {u"+-1", Hex("1E 01 00 13 12")},
      {u"NOW()+1", Hex("41 4A 00 1E 01 00 03")},
      {u"PI()", Hex("41 13 00")},
      {u"ROW()", Hex("42 00 08 00")},
      {u"COUNT(A1)", Hex("24 00 00 00 C0 42 01 00 00")},  // the first function of the table, id 0
      {u"A1%+1", Hex("44 00 00 00 C0 14 1E 01 00 03")},
      {u"SUM(A1,,B1)", Hex("24 00 00 00 C0 16 24 00 00 01 C0 42 03 04 00")},
      {u"SUM(1,)", Hex("1E 01 00 16 42 02 04 00")},
      {u"IF(A1>0,1,2)", Hex("44 00 00 00 C0 1E 00 00 0D 1E 01 00 1E 02 00 42 03 01 00")},
      // IF and CHOOSE take the class of their place (a reference's in SUM, an array's in MODE).
      {u"SUM(IF(A1,1,2))", Hex("44 00 00 00 C0 1E 01 00 1E 02 00 22 03 01 00 42 01 04 00")},
      {u"MODE(CHOOSE(A1,1,2))", Hex("44 00 00 00 C0 1E 01 00 1E 02 00 62 03 64 00 42 01 4A 01")},
      {u"abs(a1)", Hex("44 00 00 00 C0 41 18 00")},
      {u"2*3-4/5", Hex("1E 02 00 1E 03 00 05 1E 04 00 1E 05 00 06 04")},
      {u"1&2", Hex("1E 01 00 1E 02 00 08")},
      {u"1<2", Hex("1E 01 00 1E 02 00 09")},
      {u"1<=2", Hex("1E 01 00 1E 02 00 0A")},
      {u"1=2", Hex("1E 01 00 1E 02 00 0B")},
      {u"1>=2", Hex("1E 01 00 1E 02 00 0C")},
      {u"1>2", Hex("1E 01 00 1E 02 00 0D")},
      {u"1<>2", Hex("1E 01 00 1E 02 00 0E")},
      {u"1=2=3", Hex("1E 01 00 1E 02 00 0B 1E 03 00 0B")},
      {u"(1+2)*3", Hex("1E 01 00 1E 02 00 03 15 1E 03 00 05")},
      {u"TRUE", Hex("1D 01")},
      {u"false", Hex("1D 00")},
      {u"\"\"", Hex("17 00 00")},
      {u"\"a\"\"b\"", Hex("17 03 01 61 00 22 00 62 00")},
      {u"\"it's\"&A1", Hex("17 04 01 69 00 74 00 27 00 73 00 44 00 00 00 C0 08")},
      {u"65535", Hex("1E FF FF")},
      {u"65536", Hex("1F 00 00 00 00 00 00 F0 40")},
      {u"1.5", Hex("1F 00 00 00 00 00 00 F8 3F")},
      {u"2.0", Hex("1E 02 00")},
      {u"#N/A", Hex("1C 2A")},
      {u"#DIV/0!+1", Hex("1C 07 1E 01 00 03")},
      {u"Rate*2", Hex("43 01 00 00 00 1E 02 00 05")},
      {u"SUM(total)", Hex("23 02 00 00 00 42 01 04 00")},
      // Space attributes: before an operand or operator (type 0), before "(" (2), before ")" (4).
      {u"1 + 2", Hex("1E 01 00 19 40 00 01 1E 02 00 19 40 00 01 03")},
      {u"( 1 )", Hex("19 40 00 01 1E 01 00 19 40 04 01 15")},
      {u"  (1)", Hex("1E 01 00 19 40 02 02 15")},
      {u"SUM( A1 , B1 )", Hex("19 40 00 01 24 00 00 00 C0 19 40 00 01 24 00 00 01 C0 42 02 04 00")},
      {u"1 ", Hex("1E 01 00")},
      // Every number form the engine reads: an exponent, a leading or trailing decimal point.
      {u"A1*1E-3", Hex("44 00 00 00 C0 1F FC A9 F1 D2 4D 62 50 3F 05")},
      {u".5", Hex("1F 00 00 00 00 00 00 E0 3F")},
      {u"1.5E3", Hex("1E DC 05")},
      {u"2e+1", Hex("1E 14 00")},
      {u"5.", Hex("1E 05 00")},
      // The space between two references is their intersection, of references whatever the class.
      {u"SUM(A1:C3 B2)", Hex("25 00 00 02 00 00 C0 02 C0 24 01 00 01 C0 0F 42 01 04 00")},
      {u"A1:C3 B2", Hex("25 00 00 02 00 00 C0 02 C0 24 01 00 01 C0 0F")},
      {u"A1:C3  Rate", Hex("25 00 00 02 00 00 C0 02 C0 23 01 00 00 00 0F")},
      // A list separator inside parentheses is the union of references.
      {u"SUM((A1:B2,C3))", Hex("25 00 00 01 00 00 C0 01 C0 24 02 00 02 C0 10 15 42 01 04 00")},
      {u"(A1,B1 ,C1)", Hex("24 00 00 00 C0 24 00 00 01 C0 10 24 00 00 02 C0 10 15")},
  };
  for (const TCase& C : Cases) {
    TEncodeFormula E;
    E.OnName = Names;
    Bytes Got;
    ASSERT_NO_THROW(Got = E.Encode(C.Text, C.ArgClass)) << core::utf16_to_utf8(C.Text);
    EXPECT_EQ(HexText(Got), HexText(C.Expected)) << core::utf16_to_utf8(C.Text);
  }
}

TEST(Biff8Encoder, SpaceCountCappedAt255) {
  TEncodeFormula E;
  const std::u16string Text = u"1+" + std::u16string(300, u' ') + u"2";
  EXPECT_EQ(HexText(E.Encode(Text)), HexText(Hex("1E 01 00 19 40 00 FF 1E 02 00 03")));
}

struct TErrorCase {
  std::u16string Text;
  int Code;
  const char* Message;  // the part after "\r", nullptr to skip the check
};

TEST(Biff8Encoder, CompileErrors) {
  // An array constant of 257 columns, one more than a sheet has.
  std::u16string wide = u"{1";
  for (int i = 1; i < 257; ++i) wide += u",1";
  wide += u"}";
  const std::string wideMessage = "Invalid constant " + core::utf16_to_utf8(wide);
  const TErrorCase Cases[] = {
      {u"", 18, "Empty formula"},
      {u"   ", 18, "Empty formula"},
      {u"=A1", 1, "Invalid constant ="},
      {u")", 1, "Invalid constant )"},
      {u"1.5E", 12, "Illegal number"},
      {u"1E+", 12, "Illegal number"},
      {u"1.2.3", 12, "Illegal number"},
      {u"12a", 12, "Illegal number"},
      {u"\"abc", 5, "Missing quote characther in string \"abc"},
      {u"\"" + std::u16string(256, u'x') + u"\"", 6, "Strings can have max 255 characthers"},
      {u"Unknown*2", 7, "Unknown name Unknown"},
      {u"IW1", 7, "Unknown name IW1"},
      {u"A65537", 7, "Unknown name A65537"},
      {u"A00000000001", 7, "Unknown name A00000000001"},
      {u"FOO(1)", 4, "Invalid function name FOO"},
      // Names of the later function table are names, which the legacy table does not hold.
      {u"NORM.DIST(1,0,1,TRUE)", 4, "Invalid function name NORM.DIST"},
      {u"2*T.INV(0.5,2)", 4, "Invalid function name T.INV"},
      {u"A1.5", 7, "Unknown name A1.5"},
      {u"ROUND(1)", 17, "Wrong number of arguments for function ROUND"},
      {u"SUM()", 17, "Wrong number of arguments for function SUM"},
      {u"NOW(1)", 17, "Wrong number of arguments for function NOW"},
      {u"(1", 11, "Missmatching parantheses"},
      {u"(1 2)", 11, "Missmatching parantheses"},
      {u"SUM(1", 3, "Closing paranthese missing in function"},
      {u"SUM(1,", 3, "Closing paranthese missing in function"},
      {u"SUM(", 3, "Closing paranthese missing in function"},
      {u"'a*b'!A1", 13, "Illegal character in string a*b"},
      {u"'C:\\dir\\[]S'!A1", 14, nullptr},
      {u"[book.xls", 14, nullptr},
      {u"\"a\"!A1", 15, "Invalid 3D name a!"},
      {u"$$A1", 16, nullptr},
      {u"#FOO", 16, "Invalid name #FOO"},
      {u"'abc", 8, nullptr},
      // Broken text is refused instead of being stored half compiled.
      {u"A1 \"b\"", 2, "Invalid symbol b"},
      {u"SUM(A1) 3", 2, "Invalid symbol 3"},
      {u"1+", 2, "Invalid symbol +"},
      {u"1+ ", 2, "Invalid symbol +"},
      {u"-", 2, "Invalid symbol -"},
      {u"SUM(1 2)", 2, "Invalid symbol 2"},
      {u"1)", 2, "Invalid symbol )"},
      {u"1,2", 2, "Invalid symbol ,"},
      {u"\"a\"\"b", 5, nullptr},
      // Array constants: rows of one length, one sign before a number, literal values only.
      {u"{1,2;3}", 1, "Invalid constant {1,2;3}"},
      {u"{1,,2}", 1, "Invalid constant {1,,2}"},
      {u"{1,--2}", 1, "Invalid constant {1,--2}"},
      {u"{1,A1}", 1, "Invalid constant {1,A1}"},
      {u"{#FOO}", 1, "Invalid constant {#FOO}"},
      {u"{}", 1, "Invalid constant {}"},
      {wide, 1, wideMessage.c_str()},
      {u"{1,2", 8, "Enclosing characther } missing"},
  };
  for (const TErrorCase& C : Cases) {
    TEncodeFormula E;
    E.OnName = Names;
    const std::string Label = core::utf16_to_utf8(C.Text);
    Bytes Extra;
    try {
      E.Encode(C.Text, 0, 1024, &Extra);
      ADD_FAILURE() << "accepted: " << Label;
    } catch (const FormulaCompileError& Err) {
      EXPECT_EQ(Err.Code(), C.Code) << Label << ": " << Err.what();
      const std::string What = Err.what();
      EXPECT_EQ(What.rfind("Error in formula " + Label + "\r", 0), 0u) << What;
      if (C.Message) {
        EXPECT_EQ(What.substr(What.find('\r') + 1), C.Message) << Label;
      }
    }
  }
}

TEST(Biff8Encoder, OtherFailures) {
  const struct {
    std::u16string Text;
    const char* Message;
  } Cases[] = {
      {u"A1}", "Error in formula"},
      {u".", "Illegal use of decimal separator"},
      {u"1+.", "Illegal use of decimal separator"},
      {u"1+?", "Invalid name"},
  };
  for (const auto& C : Cases) {
    TEncodeFormula E;
    try {
      E.Encode(C.Text);
      ADD_FAILURE() << "accepted: " << core::utf16_to_utf8(C.Text);
    } catch (const FormulaCompileError& Err) {
      ADD_FAILURE() << "compile error instead of the tokenizer's failure: " << Err.what();
    } catch (const Exception& Err) {
      EXPECT_STREQ(Err.what(), C.Message);
    }
  }
}

// A function the format has no id for is a call by name (function 255) of an add-in function: the
// external name first (its entry and index from the owner), the arguments in the engine's classes.
TEST(Biff8Encoder, FunctionsWithoutAnIdAreCallsByName) {
  std::vector<std::u16string> addIns;
  TEncodeFormula E;
  E.OnAddInFunction = [&](const std::u16string& Name, int& Ext, int& Index) {
    Ext = 3;
    Index = 0;
    for (std::size_t i = 0; i < addIns.size() && Index == 0; ++i)
      if (addIns[i] == Name) Index = static_cast<int>(i) + 1;
    if (Index == 0) {
      addIns.push_back(Name);
      Index = static_cast<int>(addIns.size());
    }
  };
  const TCase Cases[] = {
      {u"IFERROR(1/0,7)", Hex("39 03 00 01 00 00 00 1E 01 00 1E 00 00 06 1E 07 00 42 03 FF 00")},
      {u"1+ iferror(A1,2)", Hex("1E 01 00 39 03 00 01 00 00 00 44 00 00 00 C0 1E 02 00 19 40 00 01 42 03 FF 00 03")},
      {u"EOMONTH(A1,1)", Hex("39 03 00 02 00 00 00 44 00 00 00 C0 1E 01 00 42 03 FF 00")},
      {u"SUMIFS(B1:B3,A1:A3,1)",
       Hex("39 03 00 03 00 00 00 25 00 00 02 00 01 C0 01 C0 25 00 00 02 00 00 C0 00 C0 1E 01 00 42 04 FF 00")},
      // The call gives a value: the operand after it takes the class of its place, not of the call's
      // last argument (a reference, for a function the engine does not know).
      {u"NOSUCH(A1)+B1", Hex("39 03 00 04 00 00 00 24 00 00 00 C0 42 02 FF 00 44 00 00 01 C0 03")},
  };
  for (const TCase& C : Cases) {
    Bytes Got;
    ASSERT_NO_THROW(Got = E.Encode(C.Text, C.ArgClass)) << core::utf16_to_utf8(C.Text);
    EXPECT_EQ(HexText(Got), HexText(C.Expected)) << core::utf16_to_utf8(C.Text);
  }
  EXPECT_EQ(addIns, (std::vector<std::u16string>{u"IFERROR", u"EOMONTH", u"SUMIFS", u"NOSUCH"}));
  // Given the workbook's hidden names, a later function is a call of its "_xlfn." name (ptgName of
  // reference class), the analysis add-in's stays an add-in's, and so does one the engine lacks,
  // unless typed with the prefix.
  std::vector<std::u16string> hidden;
  E.OnFunctionName = [&](const std::u16string& Name) {
    hidden.push_back(Name);
    return static_cast<int>(hidden.size()) + 1;
  };
  const TCase Hidden[] = {
      {u"IFERROR(1/0,7)", Hex("23 02 00 00 00 1E 01 00 1E 00 00 06 1E 07 00 42 03 FF 00")},
      {u"_xlfn.STDEV.S(A1)", Hex("23 03 00 00 00 24 00 00 00 C0 42 02 FF 00")},
      {u"EOMONTH(A1,1)", Hex("39 03 00 02 00 00 00 44 00 00 00 C0 1E 01 00 42 03 FF 00")},
      {u"_xlfn.NOSUCH(1)", Hex("23 04 00 00 00 1E 01 00 42 02 FF 00")},
      {u"NOSUCH(1)", Hex("39 03 00 04 00 00 00 1E 01 00 42 02 FF 00")},
  };
  for (const TCase& C : Hidden) {
    Bytes Got;
    ASSERT_NO_THROW(Got = E.Encode(C.Text, C.ArgClass)) << core::utf16_to_utf8(C.Text);
    EXPECT_EQ(HexText(Got), HexText(C.Expected)) << core::utf16_to_utf8(C.Text);
  }
  EXPECT_EQ(hidden, (std::vector<std::u16string>{u"_xlfn.IFERROR", u"_xlfn.STDEV.S", u"_xlfn.NOSUCH"}));
  E.OnFunctionName = nullptr;
  try {
    E.Encode(u"IFERROR(1)");
    ADD_FAILURE() << "IFERROR of one argument was accepted";
  } catch (const FormulaCompileError& Err) {
    EXPECT_EQ(Err.Code(), 17) << Err.what();
  }
  // A call's nesting ends with the call: more calls by name side by side than calls may nest inside
  // each other compile, while as many nested are refused.
  std::u16string Row = u"IFERROR(1,2)", Nested = u"2";
  for (int i = 0; i < 200; ++i) {
    if (i) Row += u"+IFERROR(1,2)";
    Nested = u"IFERROR(1," + Nested + u")";
  }
  EXPECT_NO_THROW(E.Encode(Row, 0, 8192)) << "200 calls by name in a row";
  try {
    E.Encode(Nested, 0, 8192);
    ADD_FAILURE() << "200 nested calls by name accepted";
  } catch (const FormulaCompileError& Err) {
    EXPECT_EQ(Err.Code(), 19) << Err.what();
  }
}

// A value of an array constant's extra data: a number, or a boolean or an error code.
Bytes Num(double V) {
  Bytes B(9, 0);
  B[0] = 0x01;
  core::store_le_double(B.data() + 1, V);
  return B;
}
Bytes Fixed(std::uint8_t Type, std::uint8_t V) { return {Type, V, 0, 0, 0, 0, 0, 0, 0}; }

// Array constants compile to tArray tokens (array class inside a call, value class at the top)
// with their values in the extra data, a sign allowed before every number; they decode back to
// their text. Where a formula cannot carry extra data, they are refused.
TEST(Biff8Encoder, ArrayConstants) {
  const struct {
    const char16_t* Text;
    Bytes Tokens, Extra;
    const char16_t* Back;
  } Cases[] = {
      {u"SUM({1,-2;3,+ 4})", Hex("60 00 00 00 00 00 00 00 42 01 04 00"),
       Cat({Hex("01 01 00"), Num(1), Num(-2), Num(3), Num(4)}), u"SUM({1,-2;3,4})"},
      {u"{-1.5e2, \"a\"\"b\" ;TRUE,#N/A}", Hex("40 00 00 00 00 00 00 00"),
       Cat({Hex("01 01 00"), Num(-150), Hex("02 03 00 00 61 22 62"), Fixed(0x04, 1), Fixed(0x10, 0x2A)}),
       u"{-150,\"a\"\"b\";TRUE,#N/A}"},
      // A row that ends in a word: TRUE before the row separator.
      {u"{TRUE;FALSE}", Hex("40 00 00 00 00 00 00 00"), Cat({Hex("00 01 00"), Fixed(0x04, 1), Fixed(0x04, 0)}),
       u"{TRUE;FALSE}"},
      {u"MATCH(-2,{1,-2,3},0)+{\"é,ü\";\"日\"}",
       Cat({Hex("1E 02 00 13 60 00 00 00 00 00 00 00 1E 00 00 42 03 40 00"), Hex("40 00 00 00 00 00 00 00 03")}),
       Cat({Hex("02 00 00"), Num(1), Num(-2), Num(3), Hex("00 01 00 02 03 00 00 E9 2C FC 02 01 00 01 E5 65")}),
       u"MATCH(-2,{1,-2,3},0)+{\"é,ü\";\"日\"}"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(core::utf16_to_utf8(C.Text));
    TEncodeFormula E;
    Bytes Extra;
    const Bytes Tokens = E.Encode(C.Text, 0, 1024, &Extra);
    EXPECT_EQ(HexText(Tokens), HexText(C.Tokens));
    EXPECT_EQ(HexText(Extra), HexText(C.Extra));
    // As the cell store holds them: 0xFE, the extra length, the tokens and the extra data.
    Bytes Stored{0xFE, static_cast<std::uint8_t>(Extra.size()), static_cast<std::uint8_t>(Extra.size() >> 8)};
    Stored.insert(Stored.end(), Tokens.begin(), Tokens.end());
    Stored.insert(Stored.end(), Extra.begin(), Extra.end());
    std::u16string Back;
    DecodeFormulaBIFF(Stored.data(), static_cast<int>(Stored.size()), -1, Back, u',', nullptr, 0, 0);
    EXPECT_EQ(core::utf16_to_utf8(Back), core::utf16_to_utf8(C.Back));
    EXPECT_EQ(
        BIFF8ExtraSize(Tokens.data(), static_cast<int>(Tokens.size()), Extra.data(), static_cast<int>(Extra.size())),
        static_cast<int>(Extra.size()));
  }
  // Faults of array constants are among the compile errors.
  TEncodeFormula E;
  try {
    E.Encode(u"SUM({1,2})");
    ADD_FAILURE() << "an array constant was compiled without its extra data";
  } catch (const FormulaCompileError& Err) {
    EXPECT_EQ(Err.Code(), 20) << Err.what();
  }
}

TEST(Biff8Encoder, BufferLimitAndNesting) {
  TEncodeFormula E;
  std::u16string Long = u"1";
  for (int i = 0; i < 250; ++i) Long += u"+1";  // 3 + 250 * 4 bytes
  std::vector<std::uint8_t> Buf(1024, 0xEE);
  EXPECT_THROW(E.Encode(Long, 0, 1, 100, Buf.data()), Exception);
  EXPECT_EQ(Buf[100], 0xEE) << "nothing is written past the buffer size";
  EXPECT_EQ(E.Encode(Long, 0, 1, 1024, Buf.data()), 1003);
  EXPECT_THROW(E.Encode(Long + u"+1+1+1+1+1+1", 0, 1, 1024, Buf.data()), Exception);

  std::u16string Deep = std::u16string(1000, u'(') + u"1" + std::u16string(1000, u')');
  try {
    E.Encode(Deep);
    ADD_FAILURE() << "deep nesting accepted";
  } catch (const FormulaCompileError& Err) {
    EXPECT_EQ(Err.Code(), 19);
  }
  std::u16string Args = u"SUM(";
  for (int i = 0; i < 128; ++i) Args += i ? u",1" : u"1";
  EXPECT_THROW(E.Encode(Args + u")"), FormulaCompileError) << "128 arguments do not fit the 7-bit count";
  Args = u"SUM(";
  for (int i = 0; i < 127; ++i) Args += i ? u",1" : u"1";
  const Bytes B = E.Encode(Args + u")");
  ASSERT_GE(B.size(), 4u);
  EXPECT_EQ(HexText(Bytes(B.end() - 4, B.end())), HexText(Hex("42 7F 04 00")));
}

TEST(Biff8Encoder, ErrorEventEndsTheCompileWithoutRaising) {
  TEncodeFormula E;
  int Code = -1;
  std::string Message;
  E.OnFormulaError = [&](int C, const std::string& M) {
    Code = C;
    Message = M;
  };
  std::uint8_t Buf[64];
  EXPECT_EQ(E.Encode(u"ROUND(1)", 0, 1, sizeof Buf, Buf), 0);
  EXPECT_EQ(Code, 17);
  EXPECT_EQ(Message, "Error in formula ROUND(1)\rWrong number of arguments for function ROUND");
  EXPECT_EQ(E.Encode(u"1+1", 0, 1, sizeof Buf, Buf), 7) << "the encoder is usable again";
}

TEST(Biff8Encoder, CommaDecimalLocale) {
  TEncodeFormula E;
  E.DecimalSeparator = u',';
  E.ListSeparator = u';';
  EXPECT_EQ(HexText(E.Encode(u"ROUND(1,5;0)")), HexText(Hex("1F 00 00 00 00 00 00 F8 3F 1E 00 00 41 1B 00")));
}

TEST(Biff8Encoder, RoundTripThroughDecoder) {
  TFormulaGenerator G(20261210);
  TEncodeFormula E;
  int Checked = 0;
  for (int i = 0; i < 2000; ++i) {
    const std::u16string Text = G.Expr(3);
    Bytes B;
    try {
      B = E.Encode(Text, 0, 8224);
    } catch (const FormulaCompileError& Err) {
      // IF with one argument and MIN() and the like are the generated texts the table refuses.
      EXPECT_EQ(Err.Code(), 17) << Err.what();
      continue;
    }
    std::u16string Back;
    DecodeFormulaBIFF(B.data(), static_cast<int>(B.size()), -1, Back, u',', nullptr, 0, 0);
    ASSERT_EQ(core::utf16_to_utf8(Back), core::utf16_to_utf8(Text)) << HexText(B);
    ++Checked;
  }
  EXPECT_GT(Checked, 1000);
}

}  // namespace
}  // namespace biff
