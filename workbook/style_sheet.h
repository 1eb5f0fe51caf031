// The style sheet of a workbook: every formatting record, shared and de-duplicated. Cells, rows and
// columns refer to cell formats (XFs) by their index in the cell-format list; an XF refers to its
// number format, font, fill and border, which many XFs share. Formats are changed only through the
// cell format editor (cell_format_editor.h), which keeps the use counts.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "workbook/style_records.h"

namespace workbook {

class TXc12DataStyleSheet;
class TXc12XFEditor;

// Base of the style sheet and of the shared-string table.
class TXc12Data : public TObject {};

// ---------------------------------------------------------------------------------------------
// Number formats; a format's Index is its format id (0..49 built in, user formats above).

inline constexpr int kXc12BuiltinNumberFormatCount = 50;
extern const std::array<const char16_t*, kXc12BuiltinNumberFormatCount> Xc12BuiltinNumberFormats;
// The 34 built-in number formats of BIFF4 files, by position (the .xls reader starts from them).
extern const std::array<const char16_t*, 34> Xc12LegacyNumberFormats;

class TXc12NumberFormat : public TXLSStyleObject {
public:
  // The general format ("" mask) until a mask is set; its Index is its format id.
  explicit TXc12NumberFormat(TXLSStyleObjectList* AOwner = nullptr) : TXLSStyleObject(AOwner) {}

  void CalcHash() override;
  bool Equal(const TXLSStyleObject& Other) const override;
  void DumpText(int Level, std::u16string& Text) const override;

  // The mask as the file writes it ("0.00", "[h]:mm"), "" for General; set without any check.
  const std::u16string& GetMask() const { return Mask_; }
  void SetMask(const std::u16string& Value) { Mask_ = Value; }
  std::uint8_t Explicit = 0;  // a built-in id whose mask the file gave

  // Copies Other's mask unless this format is built in.
  void Assign(const TXc12NumberFormat& Other);
  // A mask that is not the built-in one of its id.
  bool IsUserDefined() const;

private:
  std::u16string Mask_;  // '' is the general format
};

class TXc12NumberFormats : public TXLSStyleList<TXc12NumberFormat> {
public:
  void AddDefaults() override;
  // Appends a format of Mask (built in when IsDefault is 1) under the next id, owned by the list.
  TXc12NumberFormat* AddFormat(const std::u16string& Mask, std::uint8_t IsDefault);
  // Stores Mask under format id Id (the readers' formats); ids above the list extend it.
  TXc12NumberFormat* SetFormatById(const std::u16string& Mask, int Id);
  TXc12NumberFormat* GetDefaultFormat() const { return GetItem(0); }
};

// ---------------------------------------------------------------------------------------------
// Cell formats

using TXc12CellProtection = std::uint8_t;  // bit 0 locked, bit 1 hidden
using TXc12XFApply = std::uint8_t;
enum : TXc12XFApply {
  xfaNumberFormat = 1,
  xfaFont = 2,
  xfaFill = 4,
  xfaBorder = 8,
  xfaAlignment = 16,
  xfaProtection = 32
};

class TXc12XFs;

class TXc12XF : public TXLSStyleObject {
public:
  // A cell format referring to no part yet, locked (protection 1), applying nothing.
  explicit TXc12XF(TXLSStyleObjectList* AOwner = nullptr) : TXLSStyleObject(AOwner) {}

  void CalcHash() override;
  bool Equal(const TXLSStyleObject& Other) const override;
  void DumpText(int Level, std::u16string& Text) const override;

  TXc12CellAlignment Alignment;

  // The parts are the style sheet's, shared with other formats and not owned; the style format is
  // the cell style's format this one is based on (null when none; a format is never its own). The
  // protection, quote prefix and pivot button setters mark the hash to be computed again when the
  // value changes; the part setters do not.
  TXc12CellProtection GetProtection() const { return Protection_; }
  TXc12NumberFormat* GetNumberFormat() const { return NumberFormat_; }
  TXc12Font* GetFont() const { return Font_; }
  TXc12Border* GetBorder() const { return Border_; }
  TXc12Fill* GetFill() const { return Fill_; }
  TXc12XF* GetStyleXF() const { return StyleXF_; }
  TXc12XFApply GetApply() const { return Apply_; }
  std::uint8_t GetQuotePrefix() const { return QuotePrefix_; }
  std::uint8_t GetPivotButton() const { return PivotButton_; }

  void SetProtection(TXc12CellProtection Value);
  void SetQuotePrefix(std::uint8_t Value);
  void SetPivotButton(std::uint8_t Value);
  void SetNumberFormat(TXc12NumberFormat* Value) { NumberFormat_ = Value; }
  void SetFont(TXc12Font* Value) { Font_ = Value; }
  void SetBorder(TXc12Border* Value) { Border_ = Value; }
  void SetFill(TXc12Fill* Value) { Fill_ = Value; }
  void SetStyleXF(TXc12XF* Value) { StyleXF_ = Value == this ? nullptr : Value; }
  void SetApply(TXc12XFApply Value) { Apply_ = Value; }
  // Whether this is format 0, which cells without a format of their own use.
  bool IsDefaultXF() const { return Index == 0; }

  // Everything but Apply.
  void Assign(const TXc12XF& Other);
  // Alignment, protection, quote prefix and pivot button.
  void AssignLocal(const TXc12XF& Other);

private:
  TXc12CellProtection Protection_ = 1;
  TXc12NumberFormat* NumberFormat_ = nullptr;  // shared, not owned
  TXc12Font* Font_ = nullptr;
  TXc12Border* Border_ = nullptr;
  TXc12Fill* Fill_ = nullptr;
  TXc12XF* StyleXF_ = nullptr;
  TXc12XFApply Apply_ = 0;
  std::uint8_t QuotePrefix_ = 0;
  std::uint8_t PivotButton_ = 0;
};

class TXc12XFs : public TXLSStyleList<TXc12XF> {
public:
  // The formats of StyleSheet (not owned), which gives new formats their default parts.
  explicit TXc12XFs(TXc12DataStyleSheet* StyleSheet) : StyleSheet_(StyleSheet) {}
  void AddDefaults() override;
  // Appends an existing XF and returns its index.
  int AddXF(std::unique_ptr<TXc12XF> XF);
  // The slot for a new shared XF: the first free or unused slot above 0, else a new one.
  TXc12XF* AddOrReuse();
  // Frees the XF and leaves nil in its slot; the other XFs keep their indexes.
  void FreeSlot(TXc12XF* XF);
  TXc12XF* GetDefaultXF() const { return GetItem(0); }
  // Frees all, adds the built-in XF and gives every XF the default part references.
  void Reset() override;
  TXc12DataStyleSheet* GetStyleSheet() const { return StyleSheet_; }

private:
  TXc12DataStyleSheet* StyleSheet_;
};

// The warning for the cell (Col, Row), the row Row (Col -1) or the columns Col:LastCol (Row -1) of
// sheet Sheet to which a file gives cell format Index of its own, which is not among the Count formats
// the file defines: they are read with the default format. A negative Index did not read as a number.
std::u16string CellFormatNotDefinedText(int Col, int Row, int LastCol, const std::u16string& Sheet, std::int64_t Index,
                                        int Count);

// ---------------------------------------------------------------------------------------------
// Named cell styles

class TXc12CellStyle : public TXLSStyleObject {
public:
  // A nameless user style (built-in id 0) on no format yet.
  explicit TXc12CellStyle(TXLSStyleObjectList* AOwner = nullptr) : TXLSStyleObject(AOwner) {}
  void CalcHash() override;
  bool Equal(const TXLSStyleObject& Other) const override;

  // The built-in style's number (0 Normal...), whether a built-in style was changed, whether it is
  // hidden, the outline level of a RowLevel or ColLevel style, the name, and the cell-style format
  // (the style sheet's StyleXFs', not owned).
  std::int32_t GetBuiltinId() const { return BuiltinId_; }
  void SetBuiltinId(std::int32_t V) { BuiltinId_ = V; }
  std::uint8_t GetCustomBuiltin() const { return CustomBuiltin_; }
  void SetCustomBuiltin(std::uint8_t V) { CustomBuiltin_ = V; }
  std::uint8_t GetHidden() const { return Hidden_; }
  void SetHidden(std::uint8_t V) { Hidden_ = V; }
  std::int32_t GetILevel() const { return ILevel_; }
  void SetILevel(std::int32_t V) { ILevel_ = V; }
  const std::u16string& GetName() const { return Name_; }
  void SetName(const std::u16string& V) { Name_ = V; }
  TXc12XF* GetXF() const { return XF_; }
  void SetXF(TXc12XF* V) { XF_ = V; }

private:
  std::int32_t BuiltinId_ = 0;
  std::uint8_t CustomBuiltin_ = 0;
  std::uint8_t Hidden_ = 0;
  std::int32_t ILevel_ = 0;
  std::u16string Name_;
  TXc12XF* XF_ = nullptr;  // a cell-style format, not owned
};

class TXc12CellStyles : public TXLSStyleList<TXc12CellStyle> {
public:
  using TXLSStyleList<TXc12CellStyle>::Find;
  void AddDefaults() override;
  // The first style whose name equals Name, letters A..Z compared without case; nil when none.
  TXc12CellStyle* Find(const std::u16string& Name) const;
  // As Find; a style of that name is appended when there is none.
  TXc12CellStyle* FindOrAdd(const std::u16string& Name);
};

// ---------------------------------------------------------------------------------------------
// The style sheet

class TXc12DataStyleSheet : public TXc12Data {
public:
  // A style sheet holding the built-in records of every list (format 0, the default font, fill and
  // border, the Normal style); the lists are owned by it.
  TXc12DataStyleSheet();
  ~TXc12DataStyleSheet() override;
  TXc12DataStyleSheet(const TXc12DataStyleSheet&) = delete;
  TXc12DataStyleSheet& operator=(const TXc12DataStyleSheet&) = delete;

  std::unique_ptr<TXc12XFs> XFs;
  std::unique_ptr<TXc12DXFs> DXFs;
  std::unique_ptr<TXc12XFs> StyleXFs;
  std::unique_ptr<TXc12NumberFormats> NumberFormats;
  std::unique_ptr<TXc12Fonts> Fonts;
  std::unique_ptr<TXc12Fills> Fills;
  std::unique_ptr<TXc12Borders> Borders;
  std::unique_ptr<TXc12CellStyles> CellStyles;
  std::unique_ptr<TXc12TableStyles> TableStyles;
  std::unique_ptr<TXc12ColorObjs> ColorObjs;
  std::unique_ptr<TXc12IndexColorObjs> IndexColorObjs;
  std::unique_ptr<TXc12XFEditor> XFEditor;
  // Gives the dots per inch text is measured at; unset, the display's, or 96 by 96 without one.
  std::function<void(int& X, int& Y)> OnGetDPI;
  // This workbook's indexed colours: a file's palette lands here, never in the process.
  TXc12Palette Palette = Xc12StartPalette();

  // Back to the built-in records.
  void Clear();
  // Gives XF the default part references (no use counts change).
  void ResetXF(TXc12XF& XF);
  // Purges unused records now, then renumbers every list from 0.
  void Compact();
  // Indexed colours of fills, colour entries and fonts take their value in Palette.
  void ApplyPalette();
  void GetDPI(int& X, int& Y) const;
};

}  // namespace workbook
