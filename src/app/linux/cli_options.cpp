/*
 * Turns the shared option table into CLI11 options and, once the line is parsed, enforces which
 * options need another. AddOptions has to run before the parse and CheckNeeds after it, because
 * CheckNeeds reads the counts the parse leaves.
 */
#include "app/linux/cli_options.h"

#include <CLI/CLI.hpp>
#include <string>

namespace zolva {

void AddOptions(CLI::App& cli, CommandLine& line, std::string_view more) {
  using Kind = OptionSpec::Kind;
  for (const OptionSpec& o : Options()) {
    if (!Includes(o.on, Platforms::kLinux)) continue;
    const std::string names(o.names), help(o.help);
    switch (o.kind) {
      case Kind::kHelp:
        cli.set_help_flag(names, help);
        break;
      case Kind::kVersion:
        cli.set_version_flag(names, kVersionText, help);
        break;
      case Kind::kFlag:
        cli.add_flag(names, o.flag(line), help);
        break;
      case Kind::kValue: {
        CLI::Option* option = cli.add_option(names, o.text(line), help);
        option->type_name(std::string(o.value));
        // CLI11 takes an empty string as a pass and other text as the error, so a failed check's
        // reason becomes the message.
        if (o.check != nullptr) {
          option->check([check = o.check](const std::string& value) {
            const Result<void> checked = check(value);
            return checked ? std::string() : checked.reason();
          });
        }
        break;
      }
    }
  }
  // The subcommands made after this keep CLI11's own help.
  cli.formatter_fn([more = std::string(more)](const CLI::App*, std::string, CLI::AppFormatMode) {
    // `more` is a copy because this runs during the parse, after the caller's view may have ended.
    return HelpText(Platforms::kLinux, more);
  });
}

void CheckNeeds(const CLI::App& cli) {
  for (const OptionSpec& o : Options()) {
    // CLI11's count throws for a name that was not added, so both options must exist on Linux
    // before either is counted.
    if (!Includes(o.on, Platforms::kLinux) || !Includes(o.needs_on, Platforms::kLinux)) continue;
    const std::string name(o.name()), needs(o.needs);
    if (cli.count(name) > 0 && cli.count(needs) == 0) {
      throw CLI::ValidationError(name, "needs " + needs);
    }
  }
}

}  // namespace zolva
