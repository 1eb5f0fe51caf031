/*
 * Gives each sheet of a file a name distinct from those of the sheets before it, comparing names
 * in upper case. Callers pass one Taken set through the whole file, in sheet order, since a name
 * is judged against what earlier calls stored.
 */
#include "workbook/sheet_names.h"

#include "core/strings.h"
#include "core/unicode.h"
#include "workbook/biff_codecs.h"

namespace workbook {

std::u16string NumberedSheetName(const std::u16string& Name, const std::unordered_set<std::u16string>& Taken) {
  for (long n = -1;; ++n) {
    std::u16string candidate = Name + u" " + core::utf8_to_utf16(std::to_string(n));
    if (!Taken.count(UpperCaseW(candidate))) return candidate;
  }
}

std::u16string ReadSheetName(const std::u16string& Name, int Number, std::unordered_set<std::u16string>& Taken,
                             const std::u16string& Lead, std::u16string& Warning) {
  Warning.clear();
  // The insertion both tests and claims the name: after "Data", the name "DATA" fails here and is
  // renamed "DATA -1".
  if (Taken.insert(UpperCaseW(Name)).second) {
    if (Name.size() > kSheetNameMost)
      Warning = Lead + u" \"" + core::quoted_cut(Name) + u"\" has a name of " +
                core::utf8_to_utf16(std::to_string(Name.size())) + u" characters, more than the " +
                core::utf8_to_utf16(std::to_string(kSheetNameMost)) + u" other applications take";
    return Name;
  }
  std::u16string renamed = NumberedSheetName(Name, Taken);
  // Claimed as well, so that a later sheet cannot take the new name.
  Taken.insert(UpperCaseW(renamed));
  Warning = Lead + u" " + core::utf8_to_utf16(std::to_string(Number)) + u" has the name of an earlier sheet, \"" +
            core::quoted_cut(Name) + u"\": it reads as \"" + core::quoted_cut(renamed) + u"\"";
  return renamed;
}

}  // namespace workbook
