#pragma once
// The `tags` subcommand: the tag fields of each file named on the command line.
#include <ostream>
#include <string>
#include <vector>

#include "util/text.h"

namespace zolva {

// A tag field for a terminal without its trailing NUL padding, every other
// character kept: NUL as "\0", other control characters as "\xNN", the rest
// as UTF-8.
std::string ShownTagField(const Text& field);

// Prints each file's five fields on `out`; a file that cannot be read gets one
// line "NAME: cannot read: REASON" on `err` and the rest go on. Returns 1 when
// any file could not be read, else 0. Never throws.
int RunTags(const std::vector<std::string>& files, std::ostream& out, std::ostream& err);

}  // namespace zolva
