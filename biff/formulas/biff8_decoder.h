// BIFF formula tokens back to formula text, and shared-formula tokens made absolute for one cell.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace biff {

// What the decoder asks its owner for. Kind 0: the text of defined name NameIndex (1-based);
// Kind 2: the prefix of EXTERNSHEET entry Index including its "!" (NameIndex -1), or the text of
// external name NameIndex of that entry, A 1 when the prefix stands before a reference that is
// itself the error (the owner may answer kDeletedSheetPrefix to leave the sheet out); Kind 4: the
// name of sheet Index.
using TDecodeRefEvent =
    std::function<void(std::uint8_t Kind, int Index, std::u16string& Text, int A, int B, int NameIndex)>;

// The Kind 2 prefix of an entry whose sheet is gone: a reference through it decodes as #REF!.
inline constexpr std::u16string_view kDeletedSheetPrefix = u"#REF!!";

// Turns BIFF8 tokens into text. Len counts the bytes including a leading 0xFF or 0xFE marker of
// the cell store; with 0xFE the extra data (array constants) sits at the end of the range.
// Relative tokens (0x2C, 0x2D) are placed at BaseRow/BaseCol. Text stays UTF-16 throughout.
// Raises "Function arguments missing" when a function finds too few operands, and a clear
// message for tokens that run past Len.
void DecodeFormulaBIFF(const std::uint8_t* Ptgs, int Len, int SheetIndex, std::u16string& Text, char16_t ListSep,
                       const TDecodeRefEvent& OnRef, int BaseRow, int BaseCol);

// The same for the definition of a name: every relative part of a reference (of ptgRef, ptgArea
// and their 3-D forms as of ptgRefN and ptgAreaN) is a signed offset from the cell that uses the
// name, written as the reference it makes from A1 on the workbook's grid (16,384 columns, 1,048,576
// rows): one row up is A1048576, one column left XFD1.
void DecodeNameBIFF(const std::uint8_t* Ptgs, int Len, int SheetIndex, std::u16string& Text, char16_t ListSep,
                    const TDecodeRefEvent& OnRef);

// The bytes of extra data behind Cce bytes of BIFF8 tokens at Ptgs, found at Extra (at most Left
// bytes there): the values of their array constants and the cell lists of their memory areas, in
// the order of their tokens. Raises for tokens it cannot size and for data that runs past Left.
int BIFF8ExtraSize(const std::uint8_t* Ptgs, int Cce, const std::uint8_t* Extra, int Left);

// The number of the first macro command that Cce bytes of BIFF8 tokens call as a function (a
// variable-argument function token with bit 15 of its id set), or -1 for none. The walk ends at a
// token it cannot size.
int BIFF8CommandCall(const std::uint8_t* Ptgs, int Cce);

// The number of operands a fixed-argument function token (0x21) of function Id takes; -1 for an id
// no function has.
int BIFFFixedArgCount(int Id);

// Rewrites the relative tokens of a shared formula in place into ordinary references for the cell
// at BaseRow/BaseCol. Version 1: BIFF8 token sizes, 0: BIFF5 sizes. Raises
// "Unknown ptg[%.2X] in Shared Formula" for a token it cannot size.
void BIFFRelocatePtgs(std::uint8_t Version, std::uint8_t* Ptgs, int Len, int BaseRow, int BaseCol);
// The places of the relative tokens among Len bytes of shared-formula tokens, found once for a
// copy of them to be rewritten for each cell by BIFFRelocatePtgsAt as BIFFRelocatePtgs rewrites
// them; false (At empty) where BIFFRelocatePtgs raises.
bool BIFFRelativePtgs(std::uint8_t Version, const std::uint8_t* Ptgs, int Len, std::vector<std::uint16_t>& At);
void BIFFRelocatePtgsAt(std::uint8_t Version, std::uint8_t* Ptgs, const std::vector<std::uint16_t>& At, int BaseRow,
                        int BaseCol);

// The inverse for BIFF8 tokens of conditional formats and validations: cell and area references
// with a relative part become their offset tokens (0x24 -> 0x2C, 0x25 -> 0x2D), relative to the
// cell at BaseRow/BaseCol. Raises "Unknown ptg[%.2X] in formula" for a token it cannot size.
void BIFFMakeRelativePtgs(std::uint8_t* Ptgs, int Len, int BaseRow, int BaseCol);

}  // namespace biff
