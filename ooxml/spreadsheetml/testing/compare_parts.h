// Test support: the comparison of SpreadsheetML parts as read with the parts as written back
// (part_roundtrip.h), through an independent parser.
#pragma once

#include <filesystem>
#include <string>

namespace ooxml::sml::testing {

// Compares every file under out with the file of the same path under in, through the independent
// parser of tools/xpg-gen/xpg_compare.py after dropping what the unit never writes (its defaults
// file in the build tree). only: compare just these children of the document element (names
// joined by commas). Empty when they agree, else what the comparison printed.
std::string CompareParts(const std::filesystem::path& in, const std::filesystem::path& out,
                         const std::string& only = {});

}  // namespace ooxml::sml::testing
