// Password-to-open encryption: the cipher by stream position, FILEPASS, the bytes kept in clear,
// workbooks written with a password and read back, the password errors, and workbooks LibreOffice
// encrypted (tests/crypt/make_fixtures.sh).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "biff/legacy/legacy_document.h"
#include "biff/reader/xls_reader.h"
#include "biff/stream/xls_crypt.h"
#include "biff/tests/crypt/crypt_fixture.h"
#include "biff/writer/tests/writer_test_support.h"
#include "core/unicode.h"
#include "tools/sheet-dump/sheet_dump.h"
#include "workbook/error_manager.h"
#include "workbook/manager.h"
#include "workbook/spreadsheet_component.h"
#include "workbook/streams.h"

namespace biff::testing {
namespace {

namespace wb = workbook;
namespace fs = std::filesystem;

// Exercises workbook encryption in layers. The lower tests drive TXLSRC4Cipher, FILEPASS bodies
// and ClearBodyBytes directly with made-up data. The workbook tests save the shared fixture with a
// password set on the document, inspect the raw records, then read the bytes back and compare the
// dumped text with that of an unencrypted twin. The last tests start from files LibreOffice wrote
// and go through the spreadsheet component. Passwords travel both ways: a read takes one from the
// manager or an event and leaves it on the document, where the next save picks it up.
const fs::path kFixtures = THC_CRYPT_FIXTURES;
// The password of the LibreOffice fixture (lo_password.py).
const std::u16string kLOPassword = u"温度Pass-42";

// An unopened file only records a test failure here; the function still returns, with no bytes,
// and the caller carries on with them.
core::Bytes ReadFileBytes(const fs::path& P) {
  std::ifstream in(P, std::ios::binary);
  EXPECT_TRUE(in.good()) << P;
  return core::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The term i * 7 alone repeats every 256 bytes, so i >> 9 is added to make equal offsets in
// different key blocks hold different values. With seed 3, byte 0 is 3, byte 512 is 4 and byte
// 1024 is 5.
core::Bytes Pattern(std::size_t N, std::uint8_t Seed) {
  core::Bytes b(N);
  for (std::size_t i = 0; i < N; ++i) b[i] = static_cast<std::uint8_t>(Seed + i * 7 + (i >> 9));
  return b;
}

// Salt(1) starts 1, 14, 27. Two seeds that differ give salts that differ in every byte, and the
// same seed always gives the same salt, so a key stream can be reproduced.
TXLSRC4Cipher::TSalt Salt(std::uint8_t Seed) {
  TXLSRC4Cipher::TSalt s;
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint8_t>(Seed + 13 * i);
  return s;
}

TEST(XLSCipher, KeyStreamBelongsToThePosition) {
  // The whole range in one call is the reference; the same bytes in pieces, in any order and
  // across the block changes at 1024 and 2048, must give the same result.
  const core::Bytes plain = Pattern(3000, 3);
  core::Bytes whole = plain;
  TXLSRC4Cipher(u"secret", Salt(1)).Crypt(0, whole.data(), whole.size());
  // Without this check a cipher that changes nothing would pass the piecewise comparisons below.
  EXPECT_NE(whole, plain);
  struct Piece {
    std::uint32_t from, to;
  };
  // The pieces of an order cover 0 to 3000 exactly once. That matters because applying the key
  // stream twice restores the plain byte, so an overlap would leave plain bytes behind and a gap
  // would leave them untouched.
  const std::vector<std::vector<Piece>> orders = {
      {{0, 1020}, {1020, 1030}, {1030, 2048}, {2048, 3000}},
      {{2040, 2050}, {0, 4}, {1023, 1025}, {4, 1023}, {1025, 2040}, {2050, 3000}},  // backwards too
      {{0, 1024}, {1024, 2048}, {2048, 3000}},                                      // ends exactly on block edges
  };
  for (const auto& order : orders) {
    // One cipher object serves all pieces of an order, so whatever key state a piece leaves behind
    // must not leak into the next. The jump from 2050 back to 0 forces it to return to an earlier
    // block.
    TXLSRC4Cipher c(u"secret", Salt(1));
    core::Bytes data = plain;
    for (const Piece& p : order) c.Crypt(p.from, data.data() + p.from, p.to - p.from);
    EXPECT_EQ(data, whole) << "pieces starting at " << order[0].from;
    // The same operation decrypts.
    TXLSRC4Cipher(u"secret", Salt(1)).Crypt(0, data.data(), data.size());
    EXPECT_EQ(data, plain);
  }
  // Another salt or another password: another key stream.
  for (const auto& [pw, salt] : {std::pair{u"secret", 2}, std::pair{u"Secret", 1}}) {
    // The two cases each change one input against the reference: first the salt, with the same
    // password, then the case of one letter, with the same salt.
    core::Bytes other = plain;
    TXLSRC4Cipher(pw, Salt(static_cast<std::uint8_t>(salt))).Crypt(0, other.data(), other.size());
    EXPECT_NE(other, whole);
  }
}

TEST(XLSCipher, OnlyTheFirst31CharactersOfAPasswordCount) {
  const std::u16string p31 = u"abcdefghijklmnopqrstuvwxyz01234";
  ASSERT_EQ(p31.size(), 31u);
  struct Case {
    std::u16string other;
    bool same;
  } cases[] = {{p31 + u"567890123", true}, {p31.substr(0, 30), false}, {p31.substr(0, 30) + u"X", false}};
  // The body is made from exactly 31 characters. Adding nine more still verifies, while dropping
  // the 31st or replacing it with X fails, which places the limit at 31 and neither one lower nor
  // one higher.
  std::uint8_t body[kFilePassSize];
  InitFilePass(body, p31);
  const core::ByteSpan fp(body, sizeof body);
  for (const auto& c : cases) EXPECT_EQ(TXLSStream::VerifyPassword(fp, c.other), c.same) << core::u8(c.other);
}

TEST(FilePass, NewBodiesCheckTheirPasswordAndDifferInSaltAndVerifier) {
  std::uint8_t a[kFilePassSize], b[kFilePassSize];
  InitFilePass(a, u"geheim");
  InitFilePass(b, u"geheim");
  // The body opens with three little-endian words: type 1, then version 1.1. The salt follows in
  // bytes 6 to 21, then the encrypted verifier and its encrypted hash in bytes 22 to 53.
  EXPECT_EQ(core::load_le16(a), 1);
  EXPECT_EQ(core::load_le16(a + 2), 1);
  EXPECT_EQ(core::load_le16(a + 4), 1);
  EXPECT_FALSE(std::equal(a + 6, a + 22, b + 6)) << "salt";
  EXPECT_FALSE(std::equal(a + 22, a + 54, b + 22)) << "verifier";
  for (const std::uint8_t* body : {a, b}) {
    const core::ByteSpan fp(body, kFilePassSize);
    EXPECT_TRUE(TXLSStream::VerifyPassword(fp, u"geheim"));
    EXPECT_FALSE(TXLSStream::VerifyPassword(fp, u"Geheim"));
    EXPECT_FALSE(TXLSStream::VerifyPassword(fp, u""));
  }
  // The stream takes a key only from a password that opens the body.
  TXLSStream s;
  // A refused password must leave the stream as it was, with no cipher, so that later reads cannot
  // run through a wrong key. The same stream object then accepts the right password.
  EXPECT_FALSE(s.SetReadPassword(core::ByteSpan(a, kFilePassSize), u"falsch"));
  EXPECT_FALSE(s.Encrypted());
  EXPECT_EQ(s.Cipher(), nullptr);
  EXPECT_TRUE(s.SetReadPassword(core::ByteSpan(a, kFilePassSize), u"geheim"));
  EXPECT_TRUE(s.Encrypted());
}

TEST(FilePass, OnlyRC4Version11IsTaken) {
  // The body is valid for password x, so when a case below is refused the cause is its changed
  // header words or its length, not the password.
  std::uint8_t good[kFilePassSize];
  InitFilePass(good, u"x");
  struct Case {
    const char* what;
    int type, major, minor;
    std::size_t size;
    TFilePassKind kind;
  } cases[] = {
      {"RC4 1.1", 1, 1, 1, kFilePassSize, TFilePassKind::RC4},
      {"XOR obfuscation", 0, 1, 1, 6, TFilePassKind::XOR},
      {"XOR obfuscation cut short", 0, 1, 1, 5, TFilePassKind::Other},
      {"RC4 CryptoAPI 2.2", 1, 2, 2, kFilePassSize, TFilePassKind::CryptoAPI},
      {"RC4 CryptoAPI 4.2", 1, 4, 2, kFilePassSize, TFilePassKind::CryptoAPI},
      {"RC4 CryptoAPI 4.3", 1, 4, 3, kFilePassSize, TFilePassKind::Other},
      {"RC4 CryptoAPI cut short", 1, 3, 2, kFilePassSize - 1, TFilePassKind::Other},
      {"version 1.2", 1, 1, 2, kFilePassSize, TFilePassKind::Other},
      {"type 2", 2, 1, 1, kFilePassSize, TFilePassKind::Other},
      {"cut short", 1, 1, 1, kFilePassSize - 1, TFilePassKind::Other},
  };
  for (const auto& c : cases) {
    core::Bytes body(good, good + kFilePassSize);
    // The three words are stored while the body still has its full size. Shortening it first would
    // make the write at offset 4 run past the end in the 5-byte case.
    core::store_le16(body.data(), static_cast<std::uint16_t>(c.type));
    core::store_le16(body.data() + 2, static_cast<std::uint16_t>(c.major));
    core::store_le16(body.data() + 4, static_cast<std::uint16_t>(c.minor));
    body.resize(c.size);
    EXPECT_EQ(FilePassKind(body), c.kind) << c.what;
    // Kinds that are recognised but not supported, XOR and CryptoAPI, must yield no cipher either.
    // The separate kinds only tell a caller which encryption it met.
    if (c.kind != TFilePassKind::RC4) {
      EXPECT_EQ(OpenFilePass(body, u"x"), nullptr) << c.what;
    }
  }
}

TEST(FilePass, RecordsKeptInClear) {
  struct Case {
    std::uint16_t id;
    int length, clear;
  } cases[] = {
      {0x0809, 16, 16}, {0x0009, 4, 4},  {0x0209, 6, 6},   {0x0409, 6, 6},  // BOF of every version
      {0x002F, 54, 54},                                                     // FILEPASS
      {0x00E1, 2, 2},   {0x0138, 8, 8},  {0x0194, 20, 20}, {0x0195, 10, 10},
      {0x0196, 30, 30}, {0x0085, 14, 4}, {0x0085, 3, 3},  // BOUNDSHEET: the offset only
      {0x1009, 20, 0},  {0x0109, 6, 0},  {0x0909, 6, 0},  // low byte 09, no BOF
      {0x00FC, 100, 0}, {0x003C, 50, 0}, {0x0203, 14, 0},
  };
  // The result counts the leading body bytes left in clear, capped at the body length: a 14-byte
  // BOUNDSHEET gives 4, a 3-byte one gives 3. Encryption starts after them, at that byte's own
  // stream position, so clear bytes still use up their share of the key stream.
  for (const auto& c : cases) EXPECT_EQ(ClearBodyBytes(c.id, c.length), c.clear) << std::hex << c.id;
}

// ---- workbooks written with a password

std::string Dump(const core::Bytes& File, const std::u16string& Password = u"") {
  return sheet_dump::DumpXLS(core::ByteSpan(File.data(), File.size()), Password);
}

// Returns the text of the exception a read raises, or an empty string when the read succeeds, so
// callers can test for failure and message with one value.
std::string DumpError(const core::Bytes& File, const std::u16string& Password = u"") {
  try {
    Dump(File, Password);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(EncryptedWorkbook, WrittenWithAPasswordReadsBackToTheSameCells) {
  Book plainBook;
  Fill(plainBook);
  const core::Bytes plain = plainBook.Write();
  Book b;
  Fill(b);
  b.doc->Password = u"geheim";
  const core::Bytes encrypted = b.Write();

  const std::vector<Record> recs = Records(encrypted);
  // The checks below index records directly, so too short a list has to end the test here.
  ASSERT_GE(recs.size(), 6u);
  EXPECT_EQ(recs[0].Id, 0x0809);
  // FILEPASS has to come straight after BOF, because a reader can decrypt nothing until it has
  // seen the salt and verifier.
  EXPECT_EQ(recs[1].Id, 0x002F);
  ASSERT_EQ(recs[1].Body.size(), static_cast<std::size_t>(kFilePassSize));
  EXPECT_EQ(recs[2].Id, 0x00E1);
  EXPECT_EQ(recs[2].Body, (core::Bytes{0xB0, 0x04})) << "INTERFACEHDR in clear: code page 1200";
  EXPECT_EQ(recs[3].Id, 0x00C1);
  EXPECT_EQ(recs[4].Id, 0x00E2);
  EXPECT_TRUE(recs[4].Body.empty());
  // The sheet offsets stay readable and point at the sheets' BOF records, whose bodies are in clear.
  const auto sheets = Find(recs, 0x0085);
  ASSERT_EQ(sheets.size(), 3u);
  for (const Record* r : sheets) {
    // The first four body bytes of BOUNDSHEET hold the stream position of the sheet's BOF. They
    // must match the start of a record exactly, and must count the bytes that FILEPASS and its
    // companions added ahead of the sheets.
    const int pos = static_cast<int>(core::load_le32(r->Body.data()));
    auto it = std::find_if(recs.begin(), recs.end(), [&](const Record& x) { return x.Pos == pos; });
    ASSERT_NE(it, recs.end());
    EXPECT_EQ(it->Id, 0x0809);
    // Version 0x0600 is BIFF8 and type 0x0010 a worksheet. Both can be read from the raw bytes
    // because BOF bodies are not encrypted.
    EXPECT_EQ(core::load_le16(it->Body.data()), 0x0600);
    EXPECT_EQ(core::load_le16(it->Body.data() + 2), 0x0010);
  }
  // The encrypted file has the plain one's records but for the FILEPASS block, and the stream
  // spans many key blocks.
  const std::vector<Record> plainRecs = Records(plain);
  // The four extra records are FILEPASS, 00E1, 00C1 and 00E2, at indexes 1 to 4.
  ASSERT_EQ(recs.size(), plainRecs.size() + 4);
  EXPECT_GT(recs.back().Pos, 8 * 1024);
  int differing = 0;
  for (std::size_t i = 0; i < plainRecs.size(); ++i) {
    // BOF pairs with BOF, and every later plain record sits four places further on: plain record 1
    // is compared with encrypted record 5.
    const Record& e = recs[i == 0 ? 0 : i + 4];
    ASSERT_EQ(e.Id, plainRecs[i].Id) << i;
    // A stream cipher keeps lengths, so a body of another size would mean the writer laid out the
    // encrypted workbook differently.
    ASSERT_EQ(e.Body.size(), plainRecs[i].Body.size()) << i;
    if (e.Body != plainRecs[i].Body) ++differing;
  }
  // Not every record can differ, since empty bodies and those kept in clear may be equal. More
  // than half is enough to show that the bulk was encrypted.
  EXPECT_GT(differing, static_cast<int>(plainRecs.size()) / 2);

  const std::string expect = Dump(plain);
  EXPECT_EQ(Dump(encrypted, u"geheim"), expect);
  // The stream of the encrypted file holds no cell text in clear.
  const std::string bytes(encrypted.begin(), encrypted.end());
  EXPECT_EQ(bytes.find("Zeile"), std::string::npos);
}

TEST(EncryptedWorkbook, TwoSavesDifferInSalt) {
  Book b;
  Fill(b);
  b.doc->Password = u"geheim";
  // Both saves come from one unchanged Book, so any difference between them stems from the
  // encryption.
  const std::vector<Record> one = Records(b.Write()), two = Records(b.Write());
  ASSERT_EQ(one[1].Id, 0x002F);
  ASSERT_EQ(two[1].Id, 0x002F);
  EXPECT_FALSE(std::equal(one[1].Body.begin() + 6, one[1].Body.begin() + 22, two[1].Body.begin() + 6));
  // So the same records give other bytes, from the first one after the INTERFACEHDR block on.
  ASSERT_GT(one.size(), 5u);
  ASSERT_EQ(one[5].Id, two[5].Id);
  // Two empty bodies would be equal under any salt, so the comparison needs a record with content.
  ASSERT_FALSE(one[5].Body.empty());
  EXPECT_NE(one[5].Body, two[5].Body);
}

TEST(EncryptedWorkbook, PasswordErrorsStopTheReadAndKeepOffsetAndCodeApart) {
  Book b;
  Fill(b);
  b.doc->Password = u"geheim";
  const core::Bytes encrypted = b.Write();
  // The position just behind FILEPASS: 20 bytes of BOF and 58 of FILEPASS, headers included, make
  // 78. The expected prefix therefore reads 002F Offs: 0000004E.
  const int filepassEnd = 4 + 16 + 4 + kFilePassSize;  // BOF, FILEPASS
  char where[64];
  std::snprintf(where, sizeof where, "002F Offs: %.8X\r\n", filepassEnd);
  struct Case {
    std::u16string password;
    const char* message;
  } cases[] = {
      {u"",
       "E1003: File is encrypted, password missing. If you think the file is unencrypted, try \"VelvetSweatshop\""},
      {u"Geheim", "E1004: File is encrypted, password is wrong."},
  };
  for (const auto& c : cases) {
    const std::string msg = DumpError(encrypted, c.password);
    EXPECT_NE(msg.find(std::string(where) + c.message), std::string::npos) << msg;
  }
  // With errors collected instead of raised, the read stops all the same, and nothing of the
  // encrypted rest reaches the workbook.
  wb::TXLSErrorManager errors;
  // In this mode the error manager stores messages instead of raising them. The reader must still
  // throw, as going on without a key would parse encrypted bytes as records.
  errors.SetSaveToList(true);
  wb::TXc12DataClassFactory factory;
  wb::TXc12Manager m(&factory, &errors);
  m.CreateParts();
  TBIFF5 doc(&m);
  EXPECT_THROW(ReadXLSStream(doc, encrypted), Exception);
  ASSERT_EQ(errors.Messages().size(), 1u);
  EXPECT_EQ(errors.Messages()[0].Code, 1003);
  EXPECT_EQ(m.SST->Count(), 0);
  EXPECT_EQ(doc.Sheets().Count(), 1);
  EXPECT_TRUE(doc.Password.empty());
  // Asked not to decrypt, the read ends at FILEPASS without an error.
  m.SkipDecryption = true;
  // Errors are raised again from here on, so an error at FILEPASS would surface as an exception
  // and fail the next check.
  errors.SetSaveToList(false);
  EXPECT_NO_THROW(ReadXLSStream(doc, encrypted));
  EXPECT_EQ(m.SST->Count(), 0);
}

// The file again with its workbook stream changed by Edit (the compound file around it stays whole).
core::Bytes WithWorkbookStream(const core::Bytes& File, const std::function<void(core::Bytes&)>& Edit) {
  platform::storage::CompoundFile cf = platform::storage::CompoundFile::parse(core::ByteSpan(File.data(), File.size()));
  platform::storage::Stream* s = cf.root().open_stream(u"Workbook");
  EXPECT_NE(s, nullptr);
  // The expectation above does not stop the function, so a missing stream has to be guarded
  // against. The file then comes back without the edit.
  if (s) Edit(s->data);
  return cf.serialize();
}

TEST(EncryptedWorkbook, AStreamDamagedAfterItsHeaderIsAnErrorNotAnEmptyWorkbook) {
  Book b;
  Fill(b);
  b.doc->Password = u"geheim";
  const core::Bytes encrypted = b.Write();
  const std::size_t filepassEnd = 4 + 16 + 4 + kFilePassSize;  // BOF, FILEPASS
  // INTERFACEHDR adds a 4-byte header and a 2-byte body, which puts the end of the header part at
  // 78 + 6 = 84.
  const std::size_t headerEnd = filepassEnd + 4 + 2;           // INTERFACEHDR
  // Builds an edit that shortens the stream to At bytes. The minimum keeps it from growing a
  // shorter stream, which would append zero bytes instead of cutting.
  auto cut = [](std::size_t At) { return [At](core::Bytes& S) { S.resize(std::min(S.size(), At)); }; };
  struct Case {
    const char* what;
    std::function<void(core::Bytes&)> edit;
  } cases[] = {
      {"cut after FILEPASS", cut(filepassEnd)},
      {"cut after the header", cut(headerEnd)},
      {"cut in the globals", cut(headerEnd + 300)},
      {"garbled after the header",
       [&](core::Bytes& S) {
         // The mask changes with the position, so the damage is no constant shift: the first byte
         // touched, 92, is XORed with 0xB6. Record headers and bodies are hit alike.
         for (std::size_t i = headerEnd + 8; i < S.size(); ++i) S[i] ^= static_cast<std::uint8_t>(0x5A + i);
       }},
  };
  // If the undamaged file failed to read too, every damaged case below would pass for the wrong
  // reason.
  EXPECT_TRUE(DumpError(encrypted, u"geheim").empty()) << "the undamaged file reads";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const core::Bytes damaged = WithWorkbookStream(encrypted, c.edit);
    // The dump after the arrows is evaluated only when the expectation fails, that is, when the
    // damaged file was read without an exception, and then shows what came out of it.
    EXPECT_FALSE(DumpError(damaged, u"geheim").empty()) << Dump(damaged, u"geheim");
  }
  // The stream cut right after FILEPASS seeds the reader's fuzz corpus when THC_XLS_READER_CORPUS
  // names a folder.
  if (const char* dir = std::getenv("THC_XLS_READER_CORPUS")) {
    // Only the side effect counts here: the edit writes the shortened stream to the folder, and
    // the rebuilt compound file is dropped.
    WithWorkbookStream(encrypted, [&](core::Bytes& S) {
      S.resize(filepassEnd);
      std::ofstream(fs::path(dir) / "encrypted_cut_after_filepass.bin", std::ios::binary)
          .write(reinterpret_cast<const char*>(S.data()), static_cast<std::streamsize>(S.size()));
    });
  }
}

TEST(EncryptedWorkbook, PasswordComesFromTheManagerItsEventOrTheDocumentsEvent) {
  Book b;
  Fill(b);
  b.doc->Password = u"geheim";
  const core::Bytes encrypted = b.Write();
  struct Case {
    const char* what;
    std::function<void(wb::TXc12Manager&, TBIFF5&)> setup;
    bool opens;
  } cases[] = {
      {"manager's password", [](wb::TXc12Manager& M, TBIFF5&) { M.Password = u"geheim"; }, true},
      {"manager's event",
       [](wb::TXc12Manager& M, TBIFF5&) {
         M.PasswordEvent = [](wb::TXc12Manager*, std::u16string& P) { P = u"geheim"; };
       },
       true},
      {"event corrects a wrong password",
       [](wb::TXc12Manager& M, TBIFF5&) {
         M.Password = u"falsch";
         // The event receives the password currently set, by reference, and may replace it. It
         // answers only on seeing falsch, so the case also proves that the manager's password is
         // passed in.
         M.PasswordEvent = [](wb::TXc12Manager*, std::u16string& P) {
           if (P == u"falsch") P = u"geheim";
         };
       },
       true},
      {"document's event",
       [](wb::TXc12Manager&, TBIFF5& D) { D.OnPassword = [](std::u16string& P) { P = u"geheim"; }; }, true},
      {"event without an answer", [](wb::TXc12Manager&, TBIFF5& D) { D.OnPassword = [](std::u16string&) {}; }, false},
  };
  for (const auto& c : cases) {
    // Fresh objects for each case keep a password or handler from carrying over. They are declared
    // in order of dependence, so the document goes first on destruction and the manager outlives
    // it.
    wb::TXLSErrorManager errors;
    wb::TXc12DataClassFactory factory;
    wb::TXc12Manager m(&factory, &errors);
    m.CreateParts();
    TBIFF5 doc(&m);
    c.setup(m, doc);
    if (c.opens) {
      EXPECT_NO_THROW(ReadXLSStream(doc, encrypted)) << c.what;
      EXPECT_EQ(doc.Password, u"geheim") << c.what << ": kept for the next save";
      EXPECT_EQ(m.Worksheets->Count(), 3) << c.what;
    } else {
      EXPECT_THROW(ReadXLSStream(doc, encrypted), Exception) << c.what;
    }
  }
}

TEST(EncryptedWorkbook, DefaultPasswordOpensWithoutAskingAndStaysForTheNextSave) {
  Book b;
  Fill(b);
  b.doc->Password = kDefaultPassword;
  const core::Bytes encrypted = b.Write();
  wb::TXLSErrorManager errors;
  wb::TXc12DataClassFactory factory;
  wb::TXc12Manager m(&factory, &errors);
  m.CreateParts();
  TBIFF5 doc(&m);
  // Neither a password nor an event is set, so success here means the reader tried the default
  // password by itself.
  ReadXLSStream(doc, encrypted);
  EXPECT_EQ(doc.Password, kDefaultPassword);
  // Reading an unencrypted file afterwards leaves no password behind.
  Book plain;
  Fill(plain);
  // The same document is reused on purpose. A password left over from the first read would make
  // the next save of a plain workbook encrypted.
  ReadXLSStream(doc, plain.Write());
  EXPECT_TRUE(doc.Password.empty());
}

TEST(EncryptedWorkbook, ChartSheetsAndTheirMarkerRecordsSurviveEncryption) {
  // Chart2.xls holds a chart sheet with a MARKERFORMAT record (id 1009): encrypted like any
  // record that is not a BOF.
  const core::Bytes source = ReadFileBytes(fs::path(THC_READER_FIXTURES) / "Chart2.xls");
  auto rewrite = [](const core::Bytes& File, const std::u16string& ReadPassword, const std::u16string& WritePassword) {
    Book b(true);
    b.m.Password = ReadPassword;
    ReadXLSStream(*b.doc, File);
    // The write password has to be set after the read, because reading replaces the document's
    // password with the one that opened the file, or clears it for a plain file.
    b.doc->Password = WritePassword;
    return b.Write();
  };
  const core::Bytes plain = rewrite(source, u"", u"");
  const core::Bytes encrypted = rewrite(source, u"", u"geheim");
  const std::vector<Record> e = Records(encrypted);
  const auto markers = Find(e, 0x1009);
  ASSERT_FALSE(markers.empty());
  const std::vector<Record> p = Records(plain);
  const auto plainMarkers = Find(p, 0x1009);
  ASSERT_EQ(markers.size(), plainMarkers.size());
  EXPECT_NE(markers[0]->Body, plainMarkers[0]->Body);
  // Read back with the password and written plain again: the records of the plain save read and
  // written once more.
  auto without = [](const std::vector<Record>& Recs) {
    // These three ids accompany FILEPASS in an encrypted save and are left out of the comparison.
    // FILEPASS itself is not filtered, so one that survived into a plain save would show up as a
    // mismatch.
    std::vector<std::pair<std::uint16_t, core::Bytes>> out;
    for (const Record& r : Recs)
      if (r.Id != 0x00E1 && r.Id != 0x00C1 && r.Id != 0x00E2) out.emplace_back(r.Id, r.Body);
    return out;
  };
  const auto got = without(Records(rewrite(encrypted, u"geheim", u""))),
             want = without(Records(rewrite(plain, u"", u"")));
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].first, want[i].first) << "record " << i;
    EXPECT_EQ(got[i].second, want[i].second) << "record " << i << ", id " << std::hex << want[i].first;
  }
}

// ---- workbooks LibreOffice encrypted

TEST(EncryptedWorkbook, LibreOfficeFilesReadToTheCellsOfTheirPlainTwin) {
  const core::Bytes plain = ReadFileBytes(kFixtures / "plain.xls");
  const core::Bytes password = ReadFileBytes(kFixtures / "password.xls");
  const core::Bytes byDefault = ReadFileBytes(kFixtures / "default.xls");
  const std::string expect = Dump(plain);
  // Makes sure the reference dump really holds cell text, since two empty dumps would also be
  // equal.
  EXPECT_NE(expect.find("Zeile 399 Messwert"), std::string::npos);
  EXPECT_EQ(Dump(password, kLOPassword), expect);
  EXPECT_EQ(Dump(byDefault), expect) << "the default password opens without asking";
  EXPECT_NE(DumpError(password).find("E1003: File is encrypted, password missing."), std::string::npos);
  // The password differs from the right one only in the case of one letter, so this must give the
  // wrong-password error and not the missing-password one.
  EXPECT_NE(DumpError(password, u"温度pass-42").find("E1004: File is encrypted, password is wrong."),
            std::string::npos);
}

// The registration fills the set before it is handed to a component's constructor, so every
// component in the test below starts with the same legacy support.
wb::TXLSSpreadsheetNeighbours LegacyNeighbours() {
  wb::TXLSSpreadsheetNeighbours n;
  RegisterLegacyNeighbours(n);
  return n;
}

TEST(EncryptedWorkbook, TheComponentAsksOnPasswordAndTakesItsPassword) {
  const fs::path file = kFixtures / "password.xls";
  {
    wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
    // Stays null if the event is never raised, so the check after loading proves both that the
    // component asked and that it named itself as sender.
    wb::TObject* sender = nullptr;
    xls.OnPassword = [&](wb::TObject* Sender, std::u16string& P) {
      sender = Sender;
      P = kLOPassword;
    };
    xls.LoadFromFile(core::u16(file.string()));
    EXPECT_EQ(sender, &xls);
    ASSERT_EQ(xls.GetCount(), 3);
    EXPECT_EQ(xls.GetItem(1)->GetName(), u"Texte");
  }
  {
    wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
    // With the password set before loading and no event assigned, the component has to use the
    // stored one without asking.
    xls.SetPassword(kLOPassword);
    EXPECT_EQ(xls.GetPassword(), kLOPassword);
    const core::Bytes data = ReadFileBytes(file);
    wb::TPointerMemoryStream in(data.data(), static_cast<std::int64_t>(data.size()));
    xls.LoadFromStream(in, true);
    ASSERT_EQ(xls.GetCount(), 3);
    // Saved again, the workbook keeps the password that opened it.
    wb::TMemoryStream out;
    xls.SaveToStream(out);
    const core::Bytes saved(out.Memory(), out.Memory() + out.GetSize());
    // FILEPASS as second record shows that the save was encrypted, though no password was set
    // again after loading. The dump then confirms that it is the same password.
    EXPECT_EQ(Records(saved)[1].Id, 0x002F);
    EXPECT_EQ(Dump(saved, kLOPassword), Dump(ReadFileBytes(kFixtures / "plain.xls")));
  }
  {
    wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
    // With neither password nor event, the load must fail rather than leave an empty workbook
    // behind.
    EXPECT_THROW(xls.LoadFromFile(core::u16(file.string())), std::exception);
  }
}

}  // namespace
}  // namespace biff::testing
