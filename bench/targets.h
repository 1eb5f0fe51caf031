// The targets a benchmark holds its figures to, gathered as it prints them, and the last line that
// says which it met and which it missed. A figure that could not be taken (a failed run, cells that
// differ) misses its target: a missed target is never left to be found among the lines above.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/strings.h"

namespace bench {

// Time at 2N over time at N is held to 2 for linear growth, and 0.05 more for what the medians of
// a machine shared with other work still vary by from run to run (some 2%).
inline constexpr double kGrowthBound = 2.05;
inline constexpr const char* kGrowthWhy = "2 for linear growth, 0.05 for the noise of a shared machine";
inline constexpr const char* kGrowthTarget =
    "target at most 2.05: 2 for linear growth, 0.05 for the noise of a shared machine";

class Targets {
public:
  // Value held to at most Bound under Name; the text to print beside the figure, "(target at most
  // Bound)" with "MISSED" when it is over.
  std::string AtMost(const std::string& Name, double Value, double Bound) {
    const bool met = Value <= Bound;
    met_.push_back(met);
    names_.push_back(core::format("%s %.3g %s %.3g", Name.c_str(), Value, met ? "<=" : ">", Bound));
    return core::format("target at most %.3g%s", Bound, met ? "" : ": MISSED");
  }

  // Value held to at least Bound under Name, printed as AtMost prints.
  std::string AtLeast(const std::string& Name, double Value, double Bound) {
    const bool met = Value >= Bound;
    met_.push_back(met);
    names_.push_back(core::format("%s %.3g %s %.3g", Name.c_str(), Value, met ? ">=" : "<", Bound));
    return core::format("target at least %.3g%s", Bound, met ? "" : ": MISSED");
  }

  // A target whose figure could not be taken: missed.
  void NoFigure(const std::string& Name) {
    met_.push_back(false);
    names_.push_back(Name + " (no figure)");
  }

  bool AllMet() const {
    for (const bool m : met_)
      if (!m) return false;
    return true;
  }

  // The last line: the targets missed, then those met; Note says what the figures are (a small check
  // of the programs rather than a measurement) when it is not empty.
  void PrintLast(const std::string& Note = "") const {
    std::string met, missed;
    int metCount = 0;
    for (std::size_t k = 0; k < met_.size(); ++k) {
      std::string& to = met_[k] ? met : missed;
      to += (to.empty() ? "" : "; ") + names_[k];
      metCount += met_[k] ? 1 : 0;
    }
    std::string line = met_.empty() ? "targets: none" : core::format("targets: %d of %zu met", metCount, met_.size());
    if (!missed.empty()) line += ". MISSED: " + missed;
    if (!met.empty()) line += ". met: " + met;
    if (!Note.empty()) line += " (" + Note + ")";
    std::printf("%s\n", line.c_str());
  }

private:
  std::vector<bool> met_;
  std::vector<std::string> names_;
};

}  // namespace bench
