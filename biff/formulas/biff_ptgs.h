// The ids of the BIFF formula tokens (base, reference class) that the library's byte code
// (formula/language/byte_code.h) does not name: there the operators, constants and the tokens its
// stepper sizes by content, here the rest of what BIFF5 and BIFF8 files hold.
#pragma once

#include <cstdint>

namespace biff {

// clang-format off
enum : std::uint8_t {
  ptgExp = 0x01, ptgTbl = 0x02, ptgMissArg = 0x16, ptgExtended = 0x18, ptgInt = 0x1E, ptgArray = 0x20,
  ptgFunc = 0x21, ptgFuncVar = 0x22, ptgName = 0x23, ptgRefErr = 0x2A, ptgAreaErr = 0x2B, ptgRefN = 0x2C,
  ptgAreaN = 0x2D, ptgFuncCE = 0x38, ptgNameX = 0x39, ptgRef3d = 0x3A, ptgArea3d = 0x3B, ptgRefErr3d = 0x3C,
  ptgAreaErr3d = 0x3D,
};
// clang-format on

}  // namespace biff
