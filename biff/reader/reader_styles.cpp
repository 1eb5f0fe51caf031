// FONT, FORMAT, XF, PALETTE and SST records of the workbook globals.
#include <algorithm>
#include <cstring>
#include <deque>

#include "biff/biff_error.h"
#include "biff/document/biff5_document.h"
#include "biff/document/east_asian_formats.h"
#include "biff/reader/reader_records.h"
#include "biff/reader/xls_reader.h"
#include "biff/stream/body_reader.h"
#include "core/unicode.h"
#include "workbook/biff_codecs.h"
#include "workbook/cell_format_editor.h"
#include "workbook/colors.h"
#include "workbook/manager.h"
#include "workbook/shared_strings.h"
#include "workbook/style_sheet.h"

namespace biff {

namespace wb = workbook;

namespace {

// Model font of a file font index. The file numbers fonts without index 4 (so 5 is the fifth
// FONT record); the model holds its built-in font at 0 and a placeholder after the fourth record,
// so file index i is model font i + 1 for every i.
wb::TXc12Font* FileFont(wb::TXc12Fonts& Fonts, int Index) {
  if (Index + 1 <= 0 || Index + 1 >= Fonts.Count()) return Fonts.GetItem(0);
  wb::TXc12Font* f = Fonts.GetItem(Index + 1);
  return f ? f : Fonts.GetItem(0);
}

// The character set that decides the language of the East Asian formats: the first font's of an
// East Asian set.
int EastAsianCharset(const wb::TXc12Fonts& Fonts) {
  for (int i = 1; i < Fonts.Count(); ++i) {
    const wb::TXc12Font* f = Fonts.GetItem(i);
    const int c = f ? f->GetCharset() : 0;
    if (c == 128 || c == 129 || c == 134 || c == 136) return c;
  }
  return 134;
}

}  // namespace

void TXLSReadXLS::AddFont(const std::u16string& Name, int Height, int Options, int Color, int Weight, int Escapement,
                          int Underline, int Family, int Charset) {
  wb::TXc12Fonts& fonts = *M_.StyleSheet->Fonts;
  wb::TXc12Font* f = fonts.Add();
  f->SetName(Name);
  f->SetCharset(Charset);
  f->SetFamily(Family);
  wb::TXc12FontStyles st = 0;
  if (Weight >= 700) st |= wb::FontStyleBit(wb::xfsBold);
  if (Options & 0x0002) st |= wb::FontStyleBit(wb::xfsItalic);
  if (Options & 0x0008) st |= wb::FontStyleBit(wb::xfsStrikeOut);
  if (Options & 0x0010) st |= wb::FontStyleBit(wb::xfsOutline);
  if (Options & 0x0020) st |= wb::FontStyleBit(wb::xfsShadow);
  if (Options & 0x0040) st |= wb::FontStyleBit(wb::xfsCondense);
  if (Options & 0x0080) st |= wb::FontStyleBit(wb::xfsExtend);
  f->SetStyle(st);
  switch (Underline) {
    case 1: f->SetUnderline(wb::xulSingle); break;
    case 2: f->SetUnderline(wb::xulDouble); break;
    case 0x21: f->SetUnderline(wb::xulSingleAccount); break;
    case 0x22: f->SetUnderline(wb::xulDoubleAccount); break;
    default: f->SetUnderline(wb::xulNone); break;
  }
  switch (Escapement & 0xFF) {
    case 1: f->SetSubSuperscript(wb::xssSuperscript); break;
    case 2: f->SetSubSuperscript(wb::xssSubscript); break;
    default: f->SetSubSuperscript(wb::xssNone); break;
  }
  wb::TXc12Color c;
  wb::IndexToXc12Color(Color > 255 ? 0 : Color, c);
  f->SetColor(c);
  f->SetSize(Height / 20.0);
  // The file's first font is its Normal style's, whose digit width its column widths count in: the
  // model's built-in font 0, which an .xlsx save writes as the Normal font, becomes that font.
  if (fonts.Count() == 2) fonts.GetItem(0)->Assign(*f);
  // File font index 4 is never used: the placeholder keeps the model numbering in step.
  if (fonts.Count() == 5) fonts.Add();
}

void TXLSReadXLS::RecFONT() {
  StoreRaw_ = false;
  TRecordBody b(Body_, Header_.Length);
  if (Version_ >= 5) {
    // A name that runs past its record is read as far as the record holds: the font keeps its place,
    // by which the cell formats name their fonts.
    const int declared = b.U8(14);
    const int first = Version_ >= 6 ? 16 : 15;
    const int size = Version_ >= 6 && b.Has(15, 1) && (b.U8(15) & 1) ? 2 : 1;
    const int held = std::min(declared, std::max(0, (b.Length() - first) / size));
    std::u16string name;
    if (Version_ >= 6) {
      if (b.Has(15, 1)) b.Unicode(15, held, name);
    } else {
      name = Ansi(b, 15, held);
    }
    if (held < declared && M_.Errors)
      M_.Errors->Warning(BookText() + u": a FONT record declares a name of " + core::u16(std::to_string(declared)) +
                             u" characters where it holds " + core::u16(std::to_string(held)) + u" (\"" + name +
                             u"\"): the name is read as far as the record holds",
                         2002);
    AddFont(name, b.U16(0), b.U16(2), b.U16(4), b.U16(6), b.U16(8), b.U8(10), b.U8(11), b.U8(12));
  } else if (Header_.RecID == 0x0231) {
    AddFont(Ansi(b, 7, b.U8(6)), b.U16(0), b.U16(2), b.U16(4), (b.U16(2) & 1) ? 700 : 400, 0, (b.U16(2) & 4) ? 1 : 0, 0,
            0);
  } else {
    // BIFF2 FONT: height, options, name.
    AddFont(Ansi(b, 5, b.U8(4)), b.U16(0), b.U16(2), 0x7FFF, (b.U16(2) & 1) ? 700 : 400, 0, (b.U16(2) & 4) ? 1 : 0, 0,
            0);
  }
}

void TXLSReadXLS::RecFORMAT() {
  StoreRaw_ = false;
  TRecordBody b(Body_, Header_.Length);
  std::u16string mask;
  if (Version_ >= 6) {
    const int count = b.U16(2);
    const bool wide = b.Has(4, 1) && (b.U8(4) & 1);
    if (!b.Has(5, wide ? 2 * count : count) && b.Has(2, 1) && b.Length() == 3 + b.U8(2)) {
      // Some producers write the older layout (an 8-bit count, 8-bit characters) into a BIFF8
      // workbook; its count fills the record exactly where the BIFF8 one runs past it.
      mask = Ansi(b, 3, b.U8(2));
      if (M_.Errors)
        M_.Errors->Warning(BookText() + u": the FORMAT record of number format " + core::u16(std::to_string(b.U16(0))) +
                               u" (\"" + mask +
                               u"\") has the layout of BIFF5 files in a BIFF8 workbook: it is read in that layout",
                           2002);
    } else if (b.Has(4, 1) && !b.Has(5, wide ? 2 * count : count)) {
      // A mask that runs past its record is read as far as the record holds: the format keeps its
      // id, by which the cell formats name it.
      const int held = (b.Length() - 5) / (wide ? 2 : 1);
      b.Unicode(4, held, mask);
      if (M_.Errors)
        M_.Errors->Warning(BookText() + u": the FORMAT record of number format " + core::u16(std::to_string(b.U16(0))) +
                               u" declares " + core::u16(std::to_string(count)) + u" characters where it holds " +
                               core::u16(std::to_string(held)) + u" (\"" + mask +
                               u"\"): the format is read as far as the record holds",
                           2002);
    } else {
      b.Unicode(4, count, mask);
    }
    M_.StyleSheet->NumberFormats->SetFormatById(mask, b.U16(0));
  } else if (Version_ == 5) {
    mask = Ansi(b, 3, b.U8(2));
    M_.StyleSheet->NumberFormats->SetFormatById(mask, b.U16(0));
  } else {
    mask = Header_.RecID == 0x001E ? Ansi(b, 1, b.U8(0)) : Ansi(b, 3, b.U8(2));
    if (Biff4FormatCount_ >= 0xFFFF) throw Exception("Too many number formats");
    if (Biff4FormatCount_ >= static_cast<int>(Biff4Formats_.size())) Biff4Formats_.resize(Biff4FormatCount_ + 1);
    Biff4Formats_[static_cast<std::size_t>(Biff4FormatCount_++)] = mask;
  }
}

void TXLSReadXLS::RecXF() {
  StoreRaw_ = false;
  TRecordBody b(Body_, Header_.Length);
  wb::TXc12DataStyleSheet& ss = *M_.StyleSheet;
  auto xf = std::make_unique<wb::TXc12XF>(ss.XFs.get());
  ss.ResetXF(*xf);
  const int font = b.U16(0), fmt = b.U16(2);
  xf->SetFont(FileFont(*ss.Fonts, font));
  wb::TXc12NumberFormat* nf = fmt < ss.NumberFormats->Count() ? ss.NumberFormats->GetItem(fmt) : nullptr;
  if (IsEastAsianFormatId(fmt) && (!nf || nf->GetMask().empty()) && Version_ >= 5)
    nf = ss.NumberFormats->SetFormatById(EastAsianFormat(EastAsianCharset(*ss.Fonts), fmt), fmt);
  xf->SetNumberFormat(nf ? nf : ss.NumberFormats->GetDefaultFormat());
  xf->SetProtection(static_cast<wb::TXc12CellProtection>(b.U16(4) & 3));
  auto fill = [&](int Fore, int Back, int Pattern) {
    wb::TXc12Fill* f = ss.Fills->Add();
    wb::IndexToXc12Color(Fore, f->FgColor);
    wb::IndexToXc12Color(Back, f->BgColor);
    f->SetPatternType(static_cast<wb::TXc12FillPattern>(Pattern <= wb::efpGray0625 ? Pattern : 0));
    xf->SetFill(f);
  };
  // Colour and style of the top, left, right and bottom lines.
  auto border = [&](int TopColor, int Top, int LeftColor, int Left, int RightColor, int Right, int BottomColor,
                    int Bottom) {
    wb::TXc12Border* d = ss.Borders->Add();
    auto side = [](wb::TXc12BorderPr& P, int Color, int Style) {
      wb::IndexToXc12Color(Color, P.Color);
      P.Style = static_cast<wb::TXc12CellBorderStyle>(Style <= 13 ? Style : 0);
    };
    side(d->Top, TopColor, Top);
    side(d->Left, LeftColor, Left);
    side(d->Right, RightColor, Right);
    side(d->Bottom, BottomColor, Bottom);
    xf->SetBorder(d);
  };
  if (Version_ >= 6) {
    b.Need(0, 20);
    const std::uint16_t w6 = b.U16(6), w8 = b.U16(8), w10 = b.U16(10), w12 = b.U16(12), w18 = b.U16(18);
    const std::uint32_t d14 = b.U32(14);
    xf->Alignment.SetHorizAlignment(static_cast<std::uint8_t>(w6 & 7));
    xf->Alignment.SetVertAlignment(static_cast<std::uint8_t>((w6 >> 4) & 7));
    xf->Alignment.SetIndent(w8 & 0x0F);
    xf->Alignment.SetReadingOrder(static_cast<std::uint8_t>((w8 >> 6) & 3));
    xf->Alignment.SetRotation(b.U8(7));
    wb::TXc12AlignmentOptions ao = 0;
    if (w6 & 0x0008) ao |= wb::foWrapText;
    if (w8 & 0x0010) ao |= wb::foShrinkToFit;
    xf->Alignment.SetOptions(ao);
    fill(w18 & 0x7F, (w18 >> 7) & 0x7F, static_cast<int>(d14 >> 26));
    border(d14 & 0x7F, (w10 >> 8) & 0x0F, w12 & 0x7F, w10 & 0x0F, (w12 >> 7) & 0x7F, (w10 >> 4) & 0x0F,
           (d14 >> 7) & 0x7F, w10 >> 12);
    xf->GetBorder()->SetOptions(static_cast<wb::TXc12BorderOptions>((w12 >> 14) & 3));
    // The diagonal line's colour and style, which the diagonal flags above say where to draw.
    wb::TXc12BorderPr& diagonal = xf->GetBorder()->Diagonal;
    wb::IndexToXc12Color(static_cast<int>((d14 >> 14) & 0x7F), diagonal.Color);
    const int diagonalStyle = static_cast<int>((d14 >> 21) & 0x0F);
    diagonal.Style = static_cast<wb::TXc12CellBorderStyle>(diagonalStyle <= 13 ? diagonalStyle : 0);
  } else if (Version_ == 5 && b.Has(0, 16)) {
    // BIFF5 packs the same alignment, fill and borders into ten bytes (orientation in two bits:
    // stacked letters, or turned a quarter either way).
    const std::uint8_t a = b.U8(6);
    const std::uint32_t d8 = b.U32(8), d12 = b.U32(12);
    xf->Alignment.SetHorizAlignment(static_cast<std::uint8_t>(a & 7));
    xf->Alignment.SetVertAlignment(static_cast<std::uint8_t>((a >> 4) & 7));
    static constexpr int kRotation[4] = {0, 255, 90, 180};
    xf->Alignment.SetRotation(kRotation[b.U8(7) & 3]);
    if (a & 0x08) xf->Alignment.SetOptions(wb::foWrapText);
    fill(static_cast<int>(d8 & 0x7F), static_cast<int>((d8 >> 7) & 0x7F), static_cast<int>((d8 >> 16) & 0x3F));
    border(static_cast<int>((d12 >> 9) & 0x7F), static_cast<int>(d12 & 7), static_cast<int>((d12 >> 16) & 0x7F),
           static_cast<int>((d12 >> 3) & 7), static_cast<int>((d12 >> 23) & 0x7F), static_cast<int>((d12 >> 6) & 7),
           static_cast<int>((d8 >> 25) & 0x7F), static_cast<int>((d8 >> 22) & 7));
  } else if (Version_ == 5 && M_.Errors) {
    M_.Errors->Warning(BookText() + u": cell format " + core::u16(std::to_string(ss.XFs->Count())) +
                           u" ends before its alignment, fill and borders (an XF record of " +
                           core::u16(std::to_string(Header_.Length)) + u" bytes): it keeps the default ones",
                       2002);
  }
  wb::TXc12XF* raw = xf.get();
  ss.XFs->AddXF(std::move(xf));
  if (ss.XFs->Count() <= 22) raw->IsDefault = 1;
  ss.XFEditor->UseXF(raw);
}

void TXLSReadXLS::StoreBiff4Formats() {
  if (Biff4FormatsStored_) return;
  Biff4FormatsStored_ = true;
  for (std::size_t i = 0; i < Biff4Formats_.size(); ++i)
    M_.StyleSheet->NumberFormats->SetFormatById(Biff4Formats_[i], Biff4FormatBase_ + static_cast<int>(i));
}

void TXLSReadXLS::RecXF34() {
  StoreRaw_ = false;
  TRecordBody b(Body_, Header_.Length);
  b.Need(0, 12);
  wb::TXc12DataStyleSheet& ss = *M_.StyleSheet;
  StoreBiff4Formats();
  auto xf = std::make_unique<wb::TXc12XF>(ss.XFs.get());
  ss.ResetXF(*xf);
  const int font = b.U8(0), fmt = b.U8(1);
  xf->SetFont(FileFont(*ss.Fonts, font));
  const int id = Biff4FormatBase_ + fmt;
  xf->SetNumberFormat(id < ss.NumberFormats->Count() && ss.NumberFormats->GetItem(id)
                          ? ss.NumberFormats->GetItem(id)
                          : ss.NumberFormats->GetDefaultFormat());
  const std::uint8_t a = b.U8(4);
  xf->Alignment.SetHorizAlignment(a & 7);
  xf->Alignment.SetVertAlignment((a >> 4) & 3);
  if (a & 8) xf->Alignment.SetOptions(wb::foWrapText);
  if ((a >> 6) == 2) xf->Alignment.SetRotation(90);
  if ((a >> 6) == 3) xf->Alignment.SetRotation(180);
  wb::TXc12XF* raw = xf.get();
  ss.XFs->AddXF(std::move(xf));
  ss.XFEditor->UseXF(raw);
}

void TXLSReadXLS::RecPALETTE() {
  StoreRaw_ = false;
  TRecordBody b(Body_, Header_.Length);
  // A count past the colours the body holds reads those it holds; the others keep their defaults.
  const int declared = b.U16(0);
  const int count = std::min({declared, 58, (b.Length() - 2) / 4});
  if (count < std::min(declared, 58) && M_.Errors)
    M_.Errors->Warning(BookText() + u": the PALETTE record declares " + core::u16(std::to_string(declared)) +
                           u" colours where it holds " + core::u16(std::to_string(count)) +
                           u": the others keep their default colours",
                       2002);
  auto& palette = M_.StyleSheet->Palette;
  for (int i = 0; i < count; ++i) palette[static_cast<std::size_t>(8 + i)] = b.U32(2 + 4 * i);
  // The indexed colours as a style sheet lists them, the eight fixed colours first: RGB with a zero top
  // byte, as the desktop spreadsheet program writes them. LibreOffice takes a top byte of FF there for
  // a transparent colour and shows every indexed colour of such a sheet as none.
  const wb::TXc12Palette fixed = wb::Xc12FullDefaultPalette();
  auto& colors = *M_.StyleSheet->IndexColorObjs;
  colors.Clear();
  for (int i = 0; i < count + 8; ++i) {
    const std::uint32_t bgr = (i < 8 ? fixed : palette)[static_cast<std::size_t>(i)];
    colors.Add()->SetRGB(((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF));
  }
}

// ---- shared-string table

namespace {

// Thrown where the table's pieces end inside a string.
struct TSSTPiecesEnd {};

// Walks the SST body and its CONTINUE bodies, each fetched when the walk reaches it; at a piece
// boundary inside the characters of a string the new piece starts with an option byte of its own.
class TSSTPieceReader {
public:
  TSSTPieceReader(const std::vector<std::size_t>& Lengths, const TXLSReadXLS::TSSTPieceFetch& Fetch)
      : L_(Lengths), Fetch_(Fetch) {
    if (!L_.empty()) P_ = Fetch_(0);
  }

  // Bytes skipped at the end of a piece of 16-bit characters, one each.
  std::size_t LeftOver = 0;

  std::size_t Remaining() const { return piece_ < L_.size() ? P_.size() - pos_ : 0; }
  // Whether no byte is left in this piece or any after it.
  bool AtEnd() const {
    if (Remaining() > 0) return false;
    for (std::size_t i = piece_ + 1; i < L_.size(); ++i)
      if (L_[i] != 0) return false;
    return true;
  }
  void NextPiece() {
    ++piece_;
    pos_ = 0;
    if (piece_ >= L_.size()) throw TSSTPiecesEnd();
    P_ = Fetch_(piece_);
  }
  void Bytes(std::uint8_t* Dest, std::size_t Count) {
    while (Count > 0) {
      if (Remaining() == 0) NextPiece();
      const std::size_t n = std::min(Count, Remaining());
      if (Dest) {
        std::memcpy(Dest, P_.data() + pos_, n);
        Dest += n;
      }
      pos_ += n;
      Count -= n;
    }
  }
  std::uint32_t U(int Size) {
    const auto n = static_cast<std::size_t>(Size);
    if (Remaining() >= n) [[likely]] {
      // Whole in this piece, as most are: no copy through the piece loop.
      const std::uint8_t* p = P_.data() + pos_;
      pos_ += n;
      return n == 1 ? p[0] : n == 2 ? core::load_le16(p) : core::load_le32(p);
    }
    std::uint8_t b[4] = {};
    Bytes(b, n);
    return core::load_le32(b);
  }
  void Chars(std::size_t Count, bool Wide, std::u16string& Text) {
    Text.clear();
    Text.reserve(Count);
    while (Text.size() < Count) {
      if (Remaining() == 0) {
        NextPiece();
        // An empty piece has not even the option byte, and a piece may hold that byte alone: the
        // characters go on in the next piece.
        if (P_.empty()) continue;
        const std::uint8_t opt = P_[0];
        if ((opt & 1) && opt != 1) throw Exception("SST split error: unicode part in compressed string.");
        pos_ = 1;
        Wide = opt == 1;
        continue;
      }
      const std::uint8_t* p = P_.data() + pos_;
      if (Wide) {
        const std::size_t n = std::min(Count - Text.size(), Remaining() / 2);
        if (n == 0) {
          // One byte over at the piece's end: no character is split there, so it is no part of
          // one. The characters go on after the next piece's option byte.
          ++pos_;
          ++LeftOver;
          continue;
        }
        const std::size_t at = Text.size();
        Text.resize(at + n);
        for (std::size_t i = 0; i < n; ++i) Text[at + i] = static_cast<char16_t>(core::load_le16(p + 2 * i));
        pos_ += 2 * n;
      } else {
        const std::size_t n = std::min(Count - Text.size(), Remaining());
        Text.append(p, p + n);
        pos_ += n;
      }
    }
  }

  // The characters of a string that lies whole in this piece from its count on, with its formatting
  // runs and extension if it has them (most strings of a table do): into Text (Count of them), its
  // runs' bytes (four each) at Runs, RunCount of them, the string passed. False, nothing moved, for
  // any other, and for an option byte the table may not hold.
  bool WholeString(std::vector<char16_t>& Text, std::size_t& Count, const std::uint8_t*& Runs, std::size_t& RunCount) {
    const std::size_t left = Remaining();
    if (left < 3) return false;
    const std::uint8_t* p = P_.data() + pos_;
    const std::size_t count = core::load_le16(p);
    const std::uint8_t opt = p[2];
    if (opt & 0xF2) return false;
    std::size_t at = 3, runs = 0;
    std::uint64_t ext = 0;
    if (opt & 0x08) {
      if (left < at + 2) return false;
      runs = core::load_le16(p + at);
      at += 2;
    }
    if (opt & 0x04) {
      if (left < at + 4) return false;
      ext = core::load_le32(p + at);
      at += 4;
    }
    const std::size_t chars = count << (opt & 1);
    if (at + chars + 4 * static_cast<std::uint64_t>(runs) + ext > left) return false;
    CopyChars(Text, p + at, count, opt & 1);
    Runs = p + at + chars;
    RunCount = runs;
    pos_ += at + chars + 4 * runs + static_cast<std::size_t>(ext);
    Count = count;
    return true;
  }

private:
  // Count characters stored at P (16-bit when Wide, else 8-bit) into Text, grown as needed.
  static void CopyChars(std::vector<char16_t>& Text, const std::uint8_t* P, std::size_t Count, bool Wide) {
    if (Text.size() < Count) Text.resize(std::max(Count, 2 * Text.size()));
    if (!Wide) {
      for (std::size_t i = 0; i < Count; ++i) Text[i] = P[i];
    } else if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(Text.data(), P, 2 * Count);
    } else {
      for (std::size_t i = 0; i < Count; ++i) Text[i] = static_cast<char16_t>(core::load_le16(P + 2 * i));
    }
  }
  const std::vector<std::size_t>& L_;
  const TXLSReadXLS::TSSTPieceFetch& Fetch_;
  core::ByteSpan P_;  // the piece being read
  std::size_t piece_ = 0;
  std::size_t pos_ = 0;
};

}  // namespace

wb::TXc12Font* TXLSReadXLS::RunFont(const wb::TXc12Fonts& Fonts, int FileIndex) {
  return FileIndex + 1 < Fonts.Count() ? Fonts.GetItem(FileIndex + 1) : nullptr;
}

TXLSReadXLS::TSSTRead TXLSReadXLS::ReadSSTPieces(wb::TXc12Manager& Manager, const std::vector<core::ByteSpan>& Pieces) {
  std::vector<std::size_t> lengths;
  for (const core::ByteSpan& p : Pieces) lengths.push_back(p.size());
  return ReadSSTPieces(Manager, lengths, [&](std::size_t Index) { return Pieces[Index]; });
}

TXLSReadXLS::TSSTRead TXLSReadXLS::ReadSSTPieces(wb::TXc12Manager& Manager, const std::vector<std::size_t>& Lengths,
                                                 const TSSTPieceFetch& Fetch) {
  TSSTRead read;
  if (Lengths.empty()) return read;
  TSSTPieceReader r(Lengths, Fetch);
  try {
    r.U(4);  // total count, not used
    read.Declared = r.U(4);
  } catch (const TSSTPiecesEnd&) {
    throw Exception("SST record too short");
  }
  wb::TXc12DataSST& sst = *Manager.SST;
  wb::TXc12Fonts& fonts = *Manager.StyleSheet->Fonts;
  // Each string takes at least three bytes: a count beyond what the table's bytes can hold is not
  // believed. A record takes at most four times its string's bytes in the file (a font run of 4
  // bytes becomes 16) and 8 more for its alignment.
  std::size_t bytes = 0;
  for (const std::size_t n : Lengths) bytes += n;
  const std::size_t strings = std::min<std::size_t>(read.Declared, bytes / 3);
  sst.Reserve(static_cast<int>(strings), 4 * bytes + 8 * strings);
  std::u16string text;
  std::vector<char16_t> plain(256);  // a whole string's characters, reused
  wb::TXc12DynFontRunArray fr;       // reused: one allocation per string adds up in a large table
  // A table that holds fewer strings than it declares (no more records, its last string cut, a
  // string that does not read) keeps the whole ones before.
  try {
    for (; read.Held < read.Declared && !r.AtEnd(); ++read.Held) {
      if (r.Remaining() == 0) r.NextPiece();
      std::size_t chars = 0, runCount = 0;
      const std::uint8_t* runBytes = nullptr;
      if (r.WholeString(plain, chars, runBytes, runCount)) {
        if (runCount == 0) {
          sst.AddRawString16(static_cast<int>(chars), plain.data());
          continue;
        }
        fr.clear();
        for (std::size_t k = 0; k < runCount; ++k)
          fr.push_back({core::load_le16(runBytes + 4 * k), RunFont(fonts, core::load_le16(runBytes + 4 * k + 2))});
        sst.AddRichString(std::u16string_view(plain.data(), chars), fr);
        continue;
      }
      const std::uint16_t count = static_cast<std::uint16_t>(r.U(2));
      const std::uint8_t opt = static_cast<std::uint8_t>(r.U(1));
      if (opt & 0xF2) throw Exception("STT: Unhandled string type in Read (" + Hex(opt, 2) + ")");
      int runs = 0;
      std::uint32_t ext = 0;
      if (opt & 0x08) runs = static_cast<int>(r.U(2));
      if (opt & 0x04) ext = r.U(4);
      const std::size_t leftOver = r.LeftOver;
      r.Chars(count, (opt & 1) != 0, text);
      if (r.LeftOver != leftOver && read.LeftOverAt == 0) read.LeftOverAt = read.Held + 1;
      fr.clear();
      for (int k = 0; k < runs; ++k) {
        const int pos = static_cast<int>(r.U(2));
        const int font = static_cast<int>(r.U(2));
        fr.push_back({pos, RunFont(fonts, font)});
      }
      r.Bytes(nullptr, ext);
      if (runs > 0) sst.AddRichString(text, fr);
      else sst.AddRawString16(static_cast<int>(text.size()), text.data());
    }
    if (read.Held < read.Declared) read.Fault = "its records end";
  } catch (const TSSTPiecesEnd&) {
    read.Fault = "its records end inside string " + std::to_string(read.Held + 1);
  } catch (const Exception& e) {
    read.Fault = "string " + std::to_string(read.Held + 1) + " does not read (" + e.what() + ")";
  }
  read.LeftOver = r.LeftOver;
  // A byte skipped in the string the table then ended in.
  if (read.LeftOver > 0 && read.LeftOverAt == 0) read.LeftOverAt = read.Held + 1;
  return read;
}

namespace {
// The stream gave out inside a shared-string table whose record headers it had shown.
struct TSSTStreamEnd {};
}  // namespace

void TXLSReadXLS::RecSST() {
  StoreRaw_ = false;
  if (!Stream_->InPlaceBytesLast() && !Stream_->Encrypted()) return RecSSTWindowed();
  // The table and its CONTINUE pieces, each as stored: a string may change its character width
  // at a piece boundary, so the pieces are walked with their boundaries known.
  // They are used where they lie in the stream when they can be (not encrypted, and staying there
  // while the pieces after them are read: not in a window the reading moves on from).
  std::vector<core::ByteSpan> pieces;
  std::deque<core::Bytes> copies;
  const bool inPlace = Stream_->InPlaceBytesLast();
  auto take = [&](int Length) {
    if (const std::uint8_t* p = inPlace ? Stream_->ReadInPlace(Length) : nullptr) {
      pieces.emplace_back(p, static_cast<std::size_t>(Length));
      return;
    }
    core::Bytes& c = copies.emplace_back(static_cast<std::size_t>(Length));
    if (Length > 0 && Stream_->Read(c.data(), Length) != Length) throw Exception("Unexpected end of file");
    pieces.emplace_back(c);
  };
  take(Header_.Length);
  while (Stream_->PeekRecordId() == 0x003C) {
    TBIFFHeader h;
    if (Stream_->ReadHeader(h) != 4) throw Exception("Unexpected end of file");
    take(h.Length);
  }
  WarnSSTFault(ReadSSTPieces(M_, pieces));
}

void TXLSReadXLS::WarnSSTFault(const TSSTRead& Table) {
  if (Table.LeftOver > 0 && M_.Errors)
    M_.Errors->Warning(BookText() + u": string " + core::u16(std::to_string(Table.LeftOverAt)) +
                           u" of the shared-string table ends a record of its 16-bit characters with a byte left "
                           u"over, which is no part of a character: skipped (" +
                           core::u16(std::to_string(Table.LeftOver)) + u" such bytes in the table)",
                       2002);
  if (!Table.Fault.empty() && M_.Errors)
    M_.Errors->Warning(BookText() + u": the shared-string table declares " + core::u16(std::to_string(Table.Declared)) +
                           u" strings but holds " + core::u16(std::to_string(Table.Held)) + u" (" +
                           core::u16(Table.Fault) + u"); cells that refer past them are left empty",
                       2002);
}

void TXLSReadXLS::RecSSTWindowed() {
  // A stream read through windows keeps no piece where it lies past the next one: copied, the
  // table would cost fresh memory of its whole size, which a large workbook pays for in page
  // faults. The table is walked twice instead: over its record headers for the pieces' lengths,
  // then over the pieces themselves, each used where it lies while the strings reach it.
  const int start = Stream_->Position();
  std::vector<std::size_t> lengths{static_cast<std::size_t>(Header_.Length)};
  Stream_->Seek(Header_.Length, 1);
  while (Stream_->PeekRecordId() == 0x003C) {
    TBIFFHeader h;
    if (Stream_->ReadHeader(h) != 4) throw Exception("Unexpected end of file");
    lengths.push_back(h.Length);
    Stream_->Seek(h.Length, 1);
  }
  const int end = Stream_->Position();
  Stream_->Seek(start, 0);
  core::Bytes copy;  // a piece that does not lie whole in a window
  auto fetch = [&](std::size_t Index) {
    const int length = static_cast<int>(lengths[Index]);
    if (Index > 0) {
      TBIFFHeader h;
      if (Stream_->ReadHeader(h) != 4 || h.RecID != 0x003C || h.Length != length) throw TSSTStreamEnd();
    }
    if (const std::uint8_t* p = Stream_->ReadInPlace(length)) return core::ByteSpan(p, lengths[Index]);
    copy.resize(lengths[Index]);
    if (length > 0 && Stream_->Read(copy.data(), length) != length) throw TSSTStreamEnd();
    return core::ByteSpan(copy);
  };
  TSSTRead read;
  try {
    read = ReadSSTPieces(M_, lengths, fetch);
  } catch (const TSSTStreamEnd&) {
    throw Exception("Unexpected end of file");
  }
  Stream_->Seek(end, 0);
  WarnSSTFault(read);
}

}  // namespace biff
