#pragma once
// The options of both programs (app/command_line.h) on CLI11's command line.
#include <string_view>

#include "app/command_line.h"

namespace CLI {
class App;
}

namespace zolva {

// Adds the Linux program's options, bound to `line`, and makes its --help
// HelpText with `more` after the options.
void AddOptions(CLI::App& cli, CommandLine& line, std::string_view more);

// After parsing: throws CLI::ValidationError for an option given without the
// one it needs.
void CheckNeeds(const CLI::App& cli);

}  // namespace zolva
