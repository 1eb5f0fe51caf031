/*
 * Turns a password and salt into RC4 key streams, and uses them to check or create a FILEPASS body
 * and to crypt workbook bytes by stream position. The constructor reduces password and salt to a
 * 5-byte base key, from which LoadBlock sets up the RC4 state that Apply uses up. Crypt reaches
 * its position through MoveTo, while OpenFilePass and InitFilePass drive LoadBlock and Apply
 * themselves before handing the cipher back. RC4 undoes itself, so one path both encrypts and
 * decrypts.
 */
#include "biff/stream/xls_crypt.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "io/md5.h"

namespace biff {

namespace {

constexpr std::uint32_t kBlockSize = 1024;

// MD5 of the password's UTF-16LE bytes, of which the first 5 bytes count.
io::MD5Digest16 PasswordDigest(std::u16string_view Password) {
  // Cutting first keeps the loop inside the buffer: 31 characters fill exactly its 62 bytes.
  Password = Password.substr(0, std::min(Password.size(), kMaxPasswordLength));
  std::uint8_t bytes[2 * kMaxPasswordLength];
  for (std::size_t i = 0; i < Password.size(); ++i)
    core::store_le16(bytes + 2 * i, static_cast<std::uint16_t>(Password[i]));
  return io::MD5Digest(bytes, 2 * Password.size());
}

}  // namespace

TXLSRC4Cipher::TXLSRC4Cipher(std::u16string_view Password, const TSalt& Salt) {
  const io::MD5Digest16 h0 = PasswordDigest(Password);
  // Sixteen repetitions of the password digest's first 5 bytes and the salt.
  std::uint8_t message[16 * 21];
  for (int k = 0; k < 16; ++k) {
    std::memcpy(message + 21 * k, h0.data(), 5);
    std::memcpy(message + 21 * k + 5, Salt.data(), 16);
  }
  const io::MD5Digest16 h1 = io::MD5Digest(message, sizeof message);
  std::copy_n(h1.begin(), 5, key_.begin());
}

// The base key and the little-endian block number are hashed together, and all 16 digest bytes
// become the RC4 key.
void TXLSRC4Cipher::LoadBlock(std::uint32_t Block) {
  std::uint8_t input[9];
  std::memcpy(input, key_.data(), 5);
  core::store_le32(input + 5, Block);
  const io::MD5Digest16 key = io::MD5Digest(input, sizeof input);
  io::RC4Init(rc4_, key.data(), key.size());
  block_ = Block;
  offset_ = 0;
  loaded_ = true;
}

// Nothing here stops at the block's end: the caller must have loaded a block and must stay within
// its 1024 bytes.
void TXLSRC4Cipher::Apply(std::uint8_t* Data, std::size_t Count) {
  io::RC4Crypt(rc4_, Data, Data, Count);
  offset_ += static_cast<std::uint32_t>(Count);
}

void TXLSRC4Cipher::MoveTo(std::uint32_t StreamPos) {
  const std::uint32_t block = StreamPos / kBlockSize;
  const std::uint32_t at = StreamPos % kBlockSize;
  // A key stream only runs forward: going back, or to another block, starts the block again.
  if (!loaded_ || block != block_ || at < offset_) LoadBlock(block);
  // The contents are thrown away; only the advance of the key stream counts. Going from offset 10
  // to 200 takes steps of 64, 64 and 62.
  std::uint8_t skip[64];
  while (offset_ < at) {
    const std::uint32_t n = std::min<std::uint32_t>(at - offset_, sizeof skip);
    Apply(skip, n);
  }
}

void TXLSRC4Cipher::Crypt(std::uint32_t StreamPos, std::uint8_t* Data, std::size_t Count) {
  while (Count > 0) {
    MoveTo(StreamPos);
    // Stops at the block's end so that the next pass loads the next key: 100 bytes at position
    // 1000 split into 24 from block 0 and 76 from block 1.
    const std::size_t n = std::min<std::size_t>(Count, kBlockSize - StreamPos % kBlockSize);
    Apply(Data, n);
    Data += n;
    Count -= n;
    StreamPos += static_cast<std::uint32_t>(n);
  }
}

TFilePassKind FilePassKind(core::ByteSpan Body) {
  // XOR obfuscation: the type, a key and a verifier.
  if (Body.size() >= 6 && core::load_le16(Body.data()) == 0) return TFilePassKind::XOR;
  if (Body.size() < static_cast<std::size_t>(kFilePassSize)) return TFilePassKind::Other;
  const std::uint16_t type = core::load_le16(Body.data());
  const std::uint16_t major = core::load_le16(Body.data() + 2);
  const std::uint16_t minor = core::load_le16(Body.data() + 4);
  if (type != 1) return TFilePassKind::Other;
  if (major == 1 && minor == 1) return TFilePassKind::RC4;
  return major >= 2 && major <= 4 && minor == 2 ? TFilePassKind::CryptoAPI : TFilePassKind::Other;
}

std::unique_ptr<TXLSRC4Cipher> OpenFilePass(core::ByteSpan Body, std::u16string_view Password) {
  if (FilePassKind(Body) != TFilePassKind::RC4) return nullptr;
  TXLSRC4Cipher::TSalt salt;
  std::copy_n(Body.data() + kFilePassSaltOffset, 16, salt.begin());
  auto cipher = std::make_unique<TXLSRC4Cipher>(Password, salt);
  std::uint8_t verifier[16], hash[16];
  std::memcpy(verifier, Body.data() + kFilePassVerifierOffset, 16);
  std::memcpy(hash, Body.data() + kFilePassVerifierHashOffset, 16);
  // Verifier and hash share one run of block 0, bytes 0 to 15 and 16 to 31, so their order is
  // fixed.
  cipher->LoadBlock(0);
  cipher->Apply(verifier, 16);
  cipher->Apply(hash, 16);
  const io::MD5Digest16 expect = io::MD5Digest(verifier, 16);
  if (!std::equal(expect.begin(), expect.end(), hash)) return nullptr;
  return cipher;
}

std::unique_ptr<TXLSRC4Cipher> InitFilePass(std::uint8_t* Body, std::u16string_view Password) {
  TXLSRC4Cipher::TSalt salt;
  std::uint8_t verifier[16];
  // Salt and verifier new for every file: one password must not give two files one key stream.
  RandomBytes(salt.data(), salt.size());
  RandomBytes(verifier, sizeof verifier);
  core::store_le16(Body, 1);
  core::store_le16(Body + 2, 1);
  core::store_le16(Body + 4, 1);
  std::memcpy(Body + kFilePassSaltOffset, salt.data(), 16);
  // Hashed before Apply overwrites the verifier in place, since OpenFilePass compares against the
  // MD5 of the plain verifier.
  io::MD5Digest16 hash = io::MD5Digest(verifier, 16);
  auto cipher = std::make_unique<TXLSRC4Cipher>(Password, salt);
  cipher->LoadBlock(0);
  cipher->Apply(verifier, 16);
  cipher->Apply(hash.data(), 16);
  std::memcpy(Body + kFilePassVerifierOffset, verifier, 16);
  std::memcpy(Body + kFilePassVerifierHashOffset, hash.data(), 16);
  return cipher;
}

// Decrypt and EncryptStream both split bodies by this table, so changing it also changes how
// existing files are read.
int ClearBodyBytes(std::uint16_t Id, int Length) {
  switch (Id) {
    case BIFFRECID_BOF_2:
    case BIFFRECID_BOF_3:
    case BIFFRECID_BOF_4:
    case BIFFRECID_BOF_8:
    case BIFFRECID_FILEPASS:
    case BIFFRECID_INTERFACEHDR:
    case BIFFRECID_RRDHEAD:
    case BIFFRECID_USREXCL:
    case BIFFRECID_FILELOCK:
    case BIFFRECID_RRDINFO: return Length;
    case BIFFRECID_BOUNDSHEET: return std::min(Length, 4);
    default: return 0;
  }
}

void RandomBytes(std::uint8_t* Data, std::size_t Count) {
  std::random_device device;
  for (std::size_t i = 0; i < Count; i += 4) {
    // One 32-bit draw serves four bytes, low byte first; for a Count of 6 the second draw gives
    // only two.
    const std::uint32_t v = device();
    for (std::size_t k = 0; k < 4 && i + k < Count; ++k) Data[i + k] = static_cast<std::uint8_t>(v >> (8 * k));
  }
}

}  // namespace biff
