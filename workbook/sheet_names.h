// The names readers give the sheets of a file: one name a sheet only, as formulas compare names.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_set>

namespace workbook {

// The number of characters of a sheet name other applications take (and the .xls format holds).
inline constexpr std::size_t kSheetNameMost = 31;
// Name followed by " " and the first number from -1 up whose name Taken (upper-cased names) does not
// hold: how LibreOffice names a sheet whose name an earlier sheet has.
std::u16string NumberedSheetName(const std::u16string& Name, const std::unordered_set<std::u16string>& Taken);
// The name a reader gives sheet Number (from 1) of a file that names it Name, Taken holding the
// upper-cased names of the sheets before it (it takes this one's too). A second sheet of one name
// would make every formula naming it ambiguous: it is renamed as NumberedSheetName does, and
// formulas naming it find the first. Warning gets what the reader tells of the name, starting with
// Lead ("Sheet", or the file and "sheet"), or is left empty: the renaming, or a name longer than
// other applications take.
std::u16string ReadSheetName(const std::u16string& Name, int Number, std::unordered_set<std::u16string>& Taken,
                             const std::u16string& Lead, std::u16string& Warning);

}  // namespace workbook
