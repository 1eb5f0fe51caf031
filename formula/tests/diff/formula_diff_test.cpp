// One fixed seed of the differential test (formula_diff.py): random formulas over a typed sheet,
// with edit steps, calculated by the engine and by LibreOffice (Gnumeric consulted where they
// differ). Every disagreement outside the table of accepted deviations fails the test, printed with
// its formula, inputs and both values. scripts/formula-diff runs other seeds and sizes by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/testing/require_tool.h"

namespace {

namespace fs = std::filesystem;

TEST(FormulaDiff, FixedSeedAgreesWithLibreOffice) {
  REQUIRE_TOOL("soffice");
  REQUIRE_PYTHON_MODULES("uno");
  const fs::path script = fs::path(THC_FORMULA_SOURCE_DIR) / "tests" / "diff" / "formula_diff.py";
  const core::testing::ToolRun run =
      core::testing::RunTool("/usr/bin/python3 " + core::testing::Quoted(script) + " --engine " +
                             core::testing::Quoted(THC_FORMULA_DIFF_ENGINE) + " 20261213 150");
  EXPECT_EQ(run.status, 0) << run.output;
}

}  // namespace
