// A data validation's settings as one line of text, so that a test compares every setting of two
// validations at once and a failure names each field that differs.
#pragma once

#include <string>

#include "workbook/conditional_formats.h"

namespace workbook {

// Every setting but the cells the validation covers: "type 3, operator 2, ..., formula2 "9"".
std::string ValidationSettings(const TXc12DataValidation& V);

// Sets every setting but the cells and formulas to a value other than its default, each unlike the
// others (a text length not between, information style, every flag, full katakana, four texts), for
// the field tests' case of all settings at once.
void SetEveryValidationSetting(TXc12DataValidation& V);

}  // namespace workbook
