// What every program of the project does with its command line: "--help" (or "-h") prints the
// usage on standard output and ends the program well, and a file it cannot open is named together
// with the system's reason.
#pragma once

#include <string>
#include <string_view>

namespace core {

// True when an argument asks for help; then `usage` has been printed on standard output.
bool AnswerHelp(int argc, char** argv, std::string_view usage);

// "cannot open PATH: REASON", REASON being what the system says of `error` (an errno value).
std::string CannotOpen(std::string_view path, int error);

}  // namespace core
