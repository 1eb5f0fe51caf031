#include "biff/stream/body_reader.h"

#include <string_view>

#include "core/codepage.h"

namespace biff {

void TRecordBody::TooShort() { throw Exception("record too short"); }

int TRecordBody::Ansi(int Offset, int Count, int CodePage, std::u16string& Text) const {
  const std::uint8_t* c = At(Offset, Count);
  if (CodePage == 1200) {  // a BIFF5 file that claims UTF-16 still stores 8-bit names
    Text.assign(c, c + Count);
  } else if (core::codepage_supported(CodePage)) {
    Text = core::codepage_to_utf16(CodePage, std::string_view(reinterpret_cast<const char*>(c), Count));
  } else {
    Text.assign(c, c + Count);  // Latin-1 and unknown pages widen one to one
  }
  return Offset + Count;
}

}  // namespace biff
