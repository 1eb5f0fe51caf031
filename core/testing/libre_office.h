// LibreOffice headless as a test peer. Its start costs many times a conversion, and its first start
// in a fresh profile costs more again: a test converts its whole table of files in one run, and the
// runs of one test process share one profile.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/testing/tool_run.h"

namespace core::testing {

// The profile folder the LibreOffice runs of this process share: made on first use, removed when
// the process ends. The runs of a process follow each other, and each process has its own, so no
// two offices ever hold it at once.
const std::filesystem::path& LibreOfficeProfile();

// Converts every file of Files in one LibreOffice run into OutDir, each named after its input's stem
// with the extension of To, which is what --convert-to takes ("xlsx", "xls", or a filter with its
// options, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1").
// Profile is the profile folder (LibreOfficeProfile() when empty). Two inputs with the same stem
// would write the same output: such a list is refused (status -1, the output naming both) without
// a run. LibreOffice's exit status says nothing of the conversions: the converted files are the proof.
ToolRun ConvertWithLibreOffice(const std::vector<std::filesystem::path>& Files, const std::string& To,
                               const std::filesystem::path& OutDir, const std::filesystem::path& Profile = {});

}  // namespace core::testing
