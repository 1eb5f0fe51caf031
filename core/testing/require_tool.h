// Tests that need an outside peer (a validator, converter or reader that checks what the program
// wrote). Where the peer is missing the test skips, saying what to install; under CI (CI=true),
// where scripts/bootstrap installs every peer, it fails instead, so that a check never vanishes
// silently. Header-only: it needs GoogleTest, which the test-support library itself does not link.
#pragma once

#include <gtest/gtest.h>

#include "core/testing/small_disk.h"
#include "core/testing/tool_run.h"

// Unless `present` holds, skips the current test (fails it under CI), naming `package`, what
// provides the peer ("python3-xlrd", "libreoffice-calc-nogui", "npm ci in formula/tests/hyperformula").
// Like GTEST_SKIP and FAIL it returns from the current function.
#define REQUIRE_PEER(present, package)                                                            \
  do {                                                                                            \
    if (!(present)) {                                                                             \
      if (::core::testing::UnderCi()) {                                                           \
        FAIL() << "outside peer missing under CI: install " << package << " (scripts/bootstrap)"; \
      } else {                                                                                    \
        GTEST_SKIP() << package << " is not installed";                                           \
      }                                                                                           \
    }                                                                                             \
  } while (0)

// Skips the current test (fails it under CI) unless `name` is a command the shell finds.
#define REQUIRE_TOOL(name) REQUIRE_PEER(::core::testing::HaveTool(name), ::core::testing::PackageOfTool(name))

// The same for modules that /usr/bin/python3 imports ("xlrd, olefile").
#define REQUIRE_PYTHON_MODULES(modules) \
  REQUIRE_PEER(::core::testing::HavePythonModules(modules), ::core::testing::PackagesOfPythonModules(modules))

namespace core::testing {

// For a check a test makes only where its peer is there, the rest of the test running either way:
// whether the command `name` is found; under CI a missing one also fails the test, naming its package.
inline bool PeerToolPresent(const std::string& name) {
  if (HaveTool(name)) return true;
  if (UnderCi())
    ADD_FAILURE() << "outside peer missing under CI: install " << PackageOfTool(name) << " (scripts/bootstrap)";
  return false;
}

}  // namespace core::testing

// Skips the current test unless a small disk (core/testing/small_disk.h) can be mounted; under
// CI=true, where the tests run as root, its absence fails the test instead.
#define REQUIRE_SMALL_DISK()                                                       \
  do {                                                                             \
    const std::string why_ = ::core::testing::SmallDiskUnavailable();              \
    if (!why_.empty()) {                                                           \
      if (::core::testing::UnderCi()) FAIL() << why_ << " (CI=true: not skipped)"; \
      GTEST_SKIP() << why_;                                                        \
    }                                                                              \
  } while (0)
