/*
 * Turns the settings of a data validation into one comparable line, and fills a validation with
 * values for such a comparison. Numbers and flags come first, then the texts in quotes. Both
 * functions work only on the validation passed in.
 */
#include "workbook/testing/validation_settings.h"

#include "core/unicode.h"

namespace workbook {

std::string ValidationSettings(const TXc12DataValidation& V) {
  std::string o;
  for (const auto& [name, value] : {std::pair<const char*, int>{"type", V.type},
                                    {"operator", V.Operator},
                                    {"error style", V.errorStyle},
                                    {"IME mode", V.imeMode},
                                    {"allow blank", V.allowBlank},
                                    {"drop-down hidden", V.showDropDown},
                                    {"input message shown", V.showInputMessage},
                                    {"error message shown", V.showErrorMessage}})
    o += std::string(name) + " " + std::to_string(value) + ", ";
  // Pointers let the loop read the strings of V in place. Quotes make an empty text visible, and a
  // quote inside a text is not escaped.
  for (const auto& [name, text] : {std::pair<const char*, const std::u16string*>{"prompt title", &V.promptTitle},
                                   {"prompt", &V.prompt},
                                   {"error title", &V.errorTitle},
                                   {"error", &V.error},
                                   {"formula1", &V.formula1},
                                   {"formula2", &V.formula2}})
    o += std::string(name) + " \"" + core::utf16_to_utf8(*text) + "\", ";
  // Drops the last ", "; every entry is written even when empty, so there are always two
  // characters to cut.
  o.resize(o.size() - 2);
  return o;
}

void SetEveryValidationSetting(TXc12DataValidation& V) {
  V.type = ST_DataValidationType_::textLength;
  V.Operator = ST_DataValidationOperator_::notBetween;
  V.errorStyle = ST_DataValidationErrorStyle_::information;
  V.allowBlank = V.showDropDown = V.showInputMessage = V.showErrorMessage = true;
  V.imeMode = ST_DataValidationImeMode_::fullKatakana;
  V.promptTitle = u"pt";
  // The accented letter takes two bytes in UTF-8, so this text also exercises the conversion
  // beyond ASCII.
  V.prompt = u"p\u00E9";
  V.errorTitle = u"et";
  V.error = u"e";
}

}  // namespace workbook
