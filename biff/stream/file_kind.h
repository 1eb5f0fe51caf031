// What a file that holds no workbook looks like, told from its first bytes: a refusal that only says
// "no workbook" leaves the user guessing whether the file is damaged or simply another kind of file
// (a picture, a CSV export, a PDF) given a workbook's name.
#pragma once

#include <cstdint>
#include <string>

#include "core/byte_io.h"

namespace biff {

// The bytes of its head that FileKindOf looks at.
inline constexpr std::size_t kFileKindHead = 4096;

// The kind of file Head (the first bytes of a file of Size bytes) begins like, as a phrase ("a PNG
// image", "text with comma-separated values (CSV)"); "" when it is of no kind told here.
std::string FileKindOf(core::ByteSpan Head, std::uint64_t Size);

// The refusal of a file that is neither a compound file nor a ZIP archive nor BIFF records: that it
// is not a workbook, and what it looks like where that can be told.
std::string NotAWorkbookMessage(core::ByteSpan Head, std::uint64_t Size);

}  // namespace biff
