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
  for (const auto& [name, text] : {std::pair<const char*, const std::u16string*>{"prompt title", &V.promptTitle},
                                   {"prompt", &V.prompt},
                                   {"error title", &V.errorTitle},
                                   {"error", &V.error},
                                   {"formula1", &V.formula1},
                                   {"formula2", &V.formula2}})
    o += std::string(name) + " \"" + core::utf16_to_utf8(*text) + "\", ";
  o.resize(o.size() - 2);
  return o;
}

}  // namespace workbook
