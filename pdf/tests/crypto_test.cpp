/*
 * Pins down the security handler by calling its functions directly with fixed keys and passwords,
 * without building a document. Expected values are written out, recomputed with io::RC4Init and
 * io::RC4Crypt, or taken from a second, related call. No state passes from one test to the next.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/error.h"
#include "core/strings.h"
#include "io/rc4.h"
#include "pdf/security.h"

namespace pdf {
namespace {

TEST(Security, PermissionValues) {
  struct Case {
    TPDFCtiptoOptions options;
    TPDFKeyLength length;
    std::int32_t p;
  };
  const TPDFCtiptoOptions all = coPrint | coModifyStructure | coCopyInformation | coModifyAnnotation | coPrintHi |
                                coFillAnnotation | coExtractInfo | coAssemble;
  // With kl40 the base is -64 and coPrint adds 4, giving -60; with kl128 the base is -3904, so
  // coPrint and coPrintHi add 4 and 2048 and give -1852. The third row shows the last four options
  // leaving the 40-bit base untouched.
  const Case cases[] = {
      {coPrint, TPDFKeyLength::kl40, -60},
      {all, TPDFKeyLength::kl40, -4},
      {coPrintHi | coFillAnnotation | coExtractInfo | coAssemble, TPDFKeyLength::kl40, -64},
      {coPrint | coPrintHi, TPDFKeyLength::kl128, -1852},
      {all, TPDFKeyLength::kl128, -4},
      {0, TPDFKeyLength::kl128, -3904},
  };
  for (const Case& c : cases) EXPECT_EQ(PermissionValue(c.options, c.length), c.p) << c.options;
}

TEST(Security, LongPasswordsCountWithTheirFirst32Bytes) {
  const std::string p40 = "0123456789abcdefghijklmnopqrstuvWXYZ!@#$";
  const std::string p32 = p40.substr(0, 32);
  EXPECT_EQ(PadPassword(p40), PadPassword(p32));
  for (auto len : {TPDFKeyLength::kl40, TPDFKeyLength::kl128}) {
    const auto o40 = ComputeOwnerKey("owner", p40, len);
    EXPECT_EQ(o40, ComputeOwnerKey("owner", p32, len));
    const std::string id = "00112233445566778899aabbccddeeff";
    EXPECT_EQ(ComputeFileKey(p40, o40, -60, id, len), ComputeFileKey(p32, o40, -60, id, len));
  }
  // An empty password is the padding string itself.
  EXPECT_EQ(PadPassword(""), PasswordPadding());
}

TEST(Security, EncryptionRoundTripsAndLeavesEmptyValues) {
  SecurityKey key{};
  // The bytes run 1, 18, 35 and so on; the last is 15 * 17 + 1 = 256, which the cast wraps to 0.
  for (int i = 0; i < 16; ++i) key[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 17 + 1);
  for (bool is128 : {false, true}) {
    const std::string enc = EncryptString(true, key, is128, "Secret (text)", 7);
    EXPECT_NE(enc, "Secret (text)");
    // RC4 is its own inverse with the same object key.
    EXPECT_EQ(EncryptString(true, key, is128, enc, 7), "Secret (text)");
    // Another object number gives another key.
    EXPECT_NE(EncryptString(true, key, is128, "Secret (text)", 8), enc);
    EXPECT_EQ(EncryptString(true, key, is128, "", 7), "");
    EXPECT_EQ(EncryptString(false, key, is128, "plain", 7), "plain");
    EXPECT_EQ(ObjectKey(key, is128, 7).size(), is128 ? 16u : 10u);

    const std::string hex = EncryptHexString(true, key, is128, "FEFF0041", 3);
    // The explicit length 4 is needed because the text holds a zero byte, at which the plain
    // constructor would stop.
    const std::string bytes = EncryptString(true, key, is128, std::string("\xFE\xFF\x00\x41", 4), 3);
    EXPECT_EQ(hex, core::to_hex(bytes.data(), bytes.size(), true));

    std::string stream = "stream bytes";
    EncryptStream(true, key, is128, stream, 9);
    EXPECT_EQ(stream, EncryptString(true, key, is128, "stream bytes", 9));
  }
}

TEST(Security, ObjectKeyUsesThreeLowBytesOfTheNumber) {
  SecurityKey key{};
  // Numbers that differ only above the third byte share their key.
  EXPECT_EQ(ObjectKey(key, true, 0x01000005), ObjectKey(key, true, 5));
  // 0x00010005 puts 1 into the third low byte, so the key changes, whereas 0x01000005 differs from
  // 5 in the fourth byte only.
  EXPECT_NE(ObjectKey(key, true, 0x00010005), ObjectKey(key, true, 5));
}

TEST(Security, UserKey128EndsWithTheRandomBytes) {
  SecurityKey key{};
  int calls = 0;
  const auto u = ComputeUserKey(key, "00112233445566778899aabbccddeeff", TPDFKeyLength::kl128, [&] {
    ++calls;
    return static_cast<std::uint8_t>(32 + calls);
  });
  EXPECT_EQ(calls, 16);
  // The first call returns 33 for byte 16, since 32 + 16 - 15 = 33, and the sixteenth returns 48
  // for byte 31, so the order of the calls is kept as well.
  for (int i = 16; i < 32; ++i) EXPECT_EQ(u[static_cast<std::size_t>(i)], 32 + i - 15);
  // Revision 2: RC4 of the padding with the 5-byte key, no random part.
  const auto u40 = ComputeUserKey(key, "", TPDFKeyLength::kl40, [] { return std::uint8_t{0}; });
  io::RC4Context ctx;
  io::RC4Init(ctx, key.data(), 5);
  SecurityString expect = PasswordPadding();
  io::RC4Crypt(ctx, expect.data(), expect.data(), 32);
  EXPECT_EQ(u40, expect);
}

}  // namespace
}  // namespace pdf
