/*
 * Runs a table of raw tag fields through ShownTagField and compares each result with its expected
 * text.
 */
#include "app/tags_command.h"

#include <gtest/gtest.h>

namespace zolva {
namespace {

TEST(ShownTagField, PaddingGoesOtherNulsAndControlsShow) {
  static const struct {
    // An explicit length keeps the NULs: 11 letters and 4 NULs make 15.
    Text field;
    const char* shown;
  } kCases[] = {
      {Text(u"Zolva Theme\0\0\0\0", 15), "Zolva Theme"},
      {Text(u"\0\0\0", 3), ""},
      {Text(u"A\0B\0\0", 5), "A\\0B"},
      {Text(u"\0Lead", 5), "\\0Lead"},
      {u"Tab\there\x85", "Tab\\x09here\\x85"},
      {u"Zølva", "Z\xC3\xB8lva"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ShownTagField(c.field), c.shown);
  }
}

}  // namespace
}  // namespace zolva
