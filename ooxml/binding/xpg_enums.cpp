/*
 * Maps attribute text to enumeration ordinals and back along two paths. The direct path scans a
 * type's own literal table in place, while the keyed path joins prefix and literal, folds the
 * result to lower case and asks a hash map, which answers only for types registered beforehand.
 * The registry stores pointers to the types, so they must outlive it. The last functions convert
 * adjust values, which hold either a number or a guide name.
 */
#include "ooxml/binding/xpg_enums.h"

#include <type_traits>

#include "core/error.h"
#include "core/unicode.h"
#include "xml/xml_values.h"

namespace ooxml {

namespace {

char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// Registration and lookup both build their keys here; folding on one side only would make keys
// miss.
std::string LowerKey(std::u16string_view key) {
  std::u16string folded(key);
  for (auto& c : folded) c = Lower(c);
  return core::utf16_to_utf8(folded);
}

}  // namespace

namespace {
// Compared as they are stored, up to the first difference: most literals differ from the value in
// their first letter, and their lengths are never counted.
template <class C>
int FindLiteral(const char16_t* const* Literals, int Count, std::basic_string_view<C> value) {
  // An empty value matches only an empty literal, and returning here keeps value[0] below valid.
  if (value.empty()) {
    for (int i = 0; i < Count; ++i)
      if (Literals[i][0] == 0) return i;
    return -1;
  }
  // Going through the unsigned type stops a signed char from sign-extending: byte 0xE9 becomes
  // 0x00E9, not 0xFFE9.
  const char16_t first = Lower(static_cast<char16_t>(static_cast<std::make_unsigned_t<C>>(value[0])));
  for (int i = 0; i < Count; ++i) {
    const char16_t* literal = Literals[i];
    if (Lower(literal[0]) != first) continue;
    std::size_t k = 0;
    while (k < value.size() && literal[k] != 0 &&
           Lower(literal[k]) == Lower(static_cast<char16_t>(static_cast<std::make_unsigned_t<C>>(value[k]))))
      ++k;
    // Both must end together: "one" against "oneCell" stops at k = 3 with the literal unfinished,
    // so the scan goes on.
    if (k == value.size() && literal[k] == 0) return i;
  }
  return -1;
}
}  // namespace

int TXpgEnumType::Find(std::u16string_view value) const { return FindLiteral(Literals, Count, value); }
int TXpgEnumType::Find(std::string_view value) const { return FindLiteral(Literals, Count, value); }

std::u16string_view TXpgEnumType::Literal(int ordinal) const {
  if (ordinal < 0 || ordinal >= Count) return {};
  return Literals[ordinal];
}

std::string TXpgEnumType::Key(int ordinal) const {
  std::u16string literal(Literal(ordinal));
  // With prefix "stscv", the literal "accent1" gives "stscvAccent1".
  if (!KeysAsWritten && !literal.empty() && literal[0] >= u'a' && literal[0] <= u'z')
    literal[0] = static_cast<char16_t>(literal[0] - 32);
  return std::string(Prefix) + core::utf16_to_utf8(literal);
}

void TXpgEnumRegistry::Register(const TXpgEnumType& type) {
  types_.push_back(&type);
  for (int i = 0; i < type.Count; ++i) {
    // emplace leaves an existing key alone, yet the literal is still counted, so the count can
    // exceed the number of keys.
    keys_.emplace(LowerKey(core::utf8_to_utf16(type.Key(i))), i);
    ++literals_;
  }
}

bool TXpgEnumRegistry::TryFindEnum(std::u16string_view key, int& ordinal) const {
  auto it = keys_.find(LowerKey(key));
  if (it == keys_.end()) return false;
  ordinal = it->second;
  return true;
}

int TXpgEnumRegistry::FindEnum(std::u16string_view key) const {
  int ordinal = 0;
  if (!TryFindEnum(key, ordinal)) throw core::Error("Can not find enum \"" + core::utf16_to_utf8(key) + "\"");
  return ordinal;
}

int TXpgEnumRegistry::FindEnum(const TXpgEnumType& type, std::u16string_view value) const {
  // Searches the type's own table and not the key map, so another type sharing the prefix cannot
  // answer.
  int ordinal = type.Find(value);
  if (ordinal < 0) {
    throw core::Error("Can not find enum \"" + std::string(type.Prefix) + core::utf16_to_utf8(value) + "\"");
  }
  return ordinal;
}

const TXpgEnumType* TXpgEnumRegistry::FindType(std::string_view name) const {
  for (const auto* type : types_)
    if (name == type->Name) return type;
  return nullptr;
}

namespace {
// A number is decimal digits with an optional sign; anything else is a guide name ("x1" is a
// common one, so the hexadecimal forms the integer reader takes must not apply here), as is a
// number beyond 32 bits, kept as its text.
bool DecimalAdj(std::u16string_view text, std::int32_t& number) {
  std::size_t i = !text.empty() && (text[0] == u'-' || text[0] == u'+') ? 1 : 0;
  // Catches empty text and a lone sign, which the digit loop would otherwise let through.
  if (i == text.size()) return false;
  for (std::size_t k = i; k < text.size(); ++k)
    if (text[k] < u'0' || text[k] > u'9') return false;
  return xml::TryXmlStrToInt(text, number);
}

void StrToAdj(std::u16string_view text, TXpgAdjValue& value) {
  std::int32_t number = 0;
  if (DecimalAdj(text, number)) {
    value.Kind = 0;
    value.Value = number;
    // Equality compares the text too, so a leftover guide name would make equal numbers differ.
    value.Text.clear();
  } else if (!text.empty()) {
    value.Kind = 1;
    value.Text = std::u16string(text);
  }
}

std::u16string AdjToStr(const TXpgAdjValue& value) {
  if (value.Kind == 0) return xml::XmlIntToStr(value.Value);
  if (value.Kind == 1) return value.Text;
  return {};
}
}  // namespace

void StrToAdjCoordinate(std::u16string_view text, TXpgAdjValue& value) { StrToAdj(text, value); }
void StrToAdjAngle(std::u16string_view text, TXpgAdjValue& value) { StrToAdj(text, value); }
std::u16string AdjCoordinateToStr(const TXpgAdjValue& value) { return AdjToStr(value); }
std::u16string AdjAngleToStr(const TXpgAdjValue& value) { return AdjToStr(value); }

}  // namespace ooxml
