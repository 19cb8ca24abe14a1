// A said line's start settles the line only when nothing after it can change
// what the room shows: the terminal skips the rest of such a line unread.
#include <gtest/gtest.h>

#include "chatroom/screen_name.h"
#include "chatroom/simulated/transcript.h"

namespace zolva {
namespace {

TEST(SaidLineSettledBy, OnlyWhenTheRestCannotChangeWhatIsShown) {
  const Text full(kMaxSaidLineLength, u'a');
  struct Case {
    const char* name;
    Text start;
    bool settled;
  };
  const Case kCases[] = {
      {"plain, long enough", full, true},
      {"one short", full.substr(1), false},
      {"tags do not count", u"<b>" + full.substr(1) + u"<i>", false},
      {"closed tags before", u"<font color=#ff0000><a href=x>" + full, true},
      {"a '<' still open", full + u"<b", false},
      {"a '<' that may yet open a tag", full.substr(2) + u"<b" + full, false},
      {"a lone '<' at the end", full + u"<", false},
      {"'<' then its '>'", full + u"<b>", true},
  };
  // Whatever follows a settled start, the room shows the same.
  const Text rests[] = {u"", u">", u"b>zzz", u"\r\n<font color=#00ff00>x", Text(600, u'y')};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SaidLineSettledBy(c.start), c.settled);
    if (!c.settled) continue;
    const StyledText alone = InterpretMarkup(c.start, kMaxSaidLineLength);
    for (const Text& rest : rests) {
      const StyledText whole = InterpretMarkup(c.start + rest, kMaxSaidLineLength);
      EXPECT_EQ(whole.text, alone.text);
      EXPECT_EQ(whole.colours, alone.colours);
      EXPECT_EQ(whole.linked, alone.linked);
    }
  }
}

}  // namespace
}  // namespace zolva
