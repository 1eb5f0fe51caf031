// Arbitrary text through the BIFF8 compiler (with a two-sheet handler behind it) and, when it
// compiles, back through the decoder: only compile errors may come out, never a crash, and the
// tokens always decode.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "biff/formula_encoder/biff_formula_handler.h"
#include "biff/formulas/biff8_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  // Bytes widened one to one, so the seed texts stay readable.
  std::u16string Text;
  for (std::size_t i = 0; i < Size && i < 4096; ++i) Text += static_cast<char16_t>(Data[i]);
  biff::TFormulaHandler Handler;
  Handler.InternalNames().Add(u"Rate");
  Handler.OnSheetIndex = [](const std::u16string& Name, int& Index, int& Count) {
    Count = 2;
    Index = Name == u"Sheet1" ? 0 : Name == u"Sheet2" ? 1 : -1;
  };
  Handler.OnSheetName = [](std::uint8_t Kind, int Index, std::u16string& Text, int, int) {
    if (Kind == 0) Text = Index == 0 ? u"Sheet1" : u"Sheet2";
  };
  std::uint8_t Buf[1024];
  std::vector<std::uint8_t> Extra;
  int Len = 0;
  try {
    Len = Handler.EncodeFormula(Text, Size > 0 ? static_cast<std::uint8_t>(Data[0] & 0x60) : 0, sizeof Buf, Buf, -1,
                                &Extra);
  } catch (const biff::Exception&) {
    return 0;
  }
  if (Len < 0 || Len > static_cast<int>(sizeof Buf) || Extra.size() > 0xFFFF) __builtin_trap();
  // The extra data of array constants is found again behind the tokens, and decodes with them as
  // the cell store holds them.
  if (biff::BIFF8ExtraSize(Buf, Len, Extra.data(), static_cast<int>(Extra.size())) != static_cast<int>(Extra.size()))
    __builtin_trap();
  std::vector<std::uint8_t> Stored = {0xFE, static_cast<std::uint8_t>(Extra.size()),
                                      static_cast<std::uint8_t>(Extra.size() >> 8)};
  Stored.insert(Stored.end(), Buf, Buf + Len);
  Stored.insert(Stored.end(), Extra.begin(), Extra.end());
  std::u16string Back;
  Handler.DecodeFormula(Stored.data(), static_cast<int>(Stored.size()), Back);
  return 0;
}
