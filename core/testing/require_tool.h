// Skipping a test only where an outside tool or capability it needs is truly absent. Header-only: it needs
// GoogleTest, which the test-support library itself does not link.
#pragma once

#include <gtest/gtest.h>

#include "core/testing/small_disk.h"
#include "core/testing/tool_run.h"

// Skips the current test unless `name` is a command the shell finds.
#define REQUIRE_TOOL(name)                                                                \
  do {                                                                                    \
    if (!::core::testing::HaveTool(name)) GTEST_SKIP() << name << " is not installed"; \
  } while (0)

// Skips the current test unless a small disk (core/testing/small_disk.h) can be mounted; under
// CI=true, where the tests run as root, its absence fails the test instead.
#define REQUIRE_SMALL_DISK()                                                        \
  do {                                                                              \
    const std::string why_ = ::core::testing::SmallDiskUnavailable();               \
    if (!why_.empty()) {                                                            \
      if (::core::testing::UnderCI()) FAIL() << why_ << " (CI=true: not skipped)"; \
      GTEST_SKIP() << why_;                                                         \
    }                                                                               \
  } while (0)
