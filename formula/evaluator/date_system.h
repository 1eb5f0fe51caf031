// The date system of the workbook being calculated, for the functions that show a serial as a date.
// A workbook model that knows its date system implements this beside IFormulaWorkbook; a workbook
// without it counts in the 1900 system.
#pragma once

namespace formula {

class IFormulaDateSystem {
public:
  virtual ~IFormulaDateSystem() = default;
  // True when serial 0 is 1 January 1904 (the workbook's 1904 date system), else 30 December 1899.
  virtual bool Date1904() const = 0;
};

// Days from 30 December 1899 to 1 January 1904: a 1904 serial plus these is the same day's 1900 serial.
inline constexpr double kDate1904Offset = 1462;

}  // namespace formula
