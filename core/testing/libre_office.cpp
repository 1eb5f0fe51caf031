/*
 * Turns a list of files into one soffice command line and runs it through RunTool. A list with a
 * repeated stem or with no files returns status -1 before the shared profile folder is made.
 */
#include "core/testing/libre_office.h"

#include <map>

#include "core/testing/temp_dir.h"

namespace core::testing {

namespace fs = std::filesystem;

const fs::path& LibreOfficeProfile() {
  static const TempDir profile("thc_lo_profile");
  return profile.path();
}

ToolRun ConvertWithLibreOffice(const std::vector<fs::path>& Files, const std::string& To, const fs::path& OutDir,
                               const fs::path& Profile) {
  std::map<fs::path, fs::path> byStem;
  std::string list;
  for (const fs::path& f : Files) {
    // emplace keeps the earlier entry, so at->second is the first file of the clash: book.xls and
    // book.xlsx share the stem "book".
    const auto [at, fresh] = byStem.emplace(f.stem(), f);
    if (!fresh) return {-1, "both would convert to the same name: " + at->second.string() + " and " + f.string()};
    list += " " + Quoted(fs::absolute(f));
  }
  if (list.empty()) return {-1, "no files to convert"};
  const fs::path profile = Profile.empty() ? LibreOfficeProfile() : fs::absolute(Profile);
  // --norestore: a run ended by the timeout leaves nothing for the next run of the profile to recover.
  return RunTool("timeout 600 soffice " + Quoted("-env:UserInstallation=file://" + profile.string()) +
                 " --headless --norestore --convert-to " + Quoted(To) + " --outdir " + Quoted(fs::absolute(OutDir)) +
                 list);
}

}  // namespace core::testing
