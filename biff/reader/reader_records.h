// What the record loop and the worksheets' read-ahead both ask of a record's id and length, so that
// the two read a sheet's records alike.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "biff/stream/record_ids.h"

namespace biff {

// The cell records of BIFF2 to BIFF8, each read by a handler of its own: BLANK, INTEGER, NUMBER,
// LABEL, BOOLERR, FORMULA, STRING and ARRAY of BIFF2 (0x0001-0x0007, 0x0021); BLANK, NUMBER,
// LABEL, BOOLERR, STRING, ARRAY, TABLE and RK of BIFF3 on (0x0201-0x0207, 0x0221, 0x0236, 0x027E,
// and RK's BIFF2-era id 0x007E); FORMULA of BIFF3 (0x0206) and BIFF4 (0x0406); MULRK, MULBLANK,
// RSTRING and SHRFMLA of BIFF5 on (0x00BD, 0x00BE, 0x00D6, 0x04BC); LABELSST and SHRFMLA of BIFF8
// (0x00FD, 0x00BC). STRING, ARRAY, SHRFMLA and TABLE are read with the FORMULA before them.
inline bool IsCellRecordId(std::uint16_t Id) {
  // clang-format off
  switch (Id) {
    case BIFFRECID_BLANK_2: case BIFFRECID_INTEGER_2: case BIFFRECID_NUMBER_2: case BIFFRECID_LABEL_2:
    case BIFFRECID_BOOLERR_2: case BIFFRECID_FORMULA: case BIFFRECID_STRING_2: case BIFFRECID_ARRAY_2:
    case BIFFRECID_BLANK: case BIFFRECID_NUMBER: case BIFFRECID_LABEL: case BIFFRECID_BOOLERR: case BIFFRECID_STRING:
    case BIFFRECID_ARRAY: case BIFFRECID_TABLE: case BIFFRECID_RK_2: case BIFFRECID_RK: case BIFFRECID_FORMULA_3:
    case BIFFRECID_FORMULA_4: case BIFFRECID_MULRK: case BIFFRECID_MULBLANK: case BIFFRECID_RSTRING:
    case BIFFRECID_SHRFMLA: case BIFFRECID_SHRFMLA_5: case BIFFRECID_LABELSST:
      return true;
    default:
      return false;
  }
  // clang-format on
}

inline constexpr int kMaxRecordLength = 8224;

// Whether a record's length is one DamagedLength must look at: past the largest record, or not
// the fixed length of a ROW or an EOF. Checked inline, as nearly every record passes it.
inline bool LengthMayBeDamaged(std::uint16_t Id, int Length, int Version) {
  return Length > kMaxRecordLength || (Id == BIFFRECID_ROW && Version >= 3 && Length != 16) ||
         (Id == BIFFRECID_EOF && Length != 0);
}

// Value in Digits upper-case hexadecimal digits at least ("00FC"), for messages naming records and
// offsets.
inline std::string Hex(unsigned Value, int Digits) {
  char b[16];
  std::snprintf(b, sizeof b, "%.*X", Digits, Value);
  return b;
}

}  // namespace biff
