// The entry line's history as the room windows keep it.
#include "app/room_entry.h"

#include <gtest/gtest.h>

#include <optional>

namespace zolva {
namespace {

// Up walks back from what is being typed, Down forward to it again; the
// same line twice in a row is kept once, an empty one never.
TEST(EntryHistory, UpAndDownKeepTheDraft) {
  EntryHistory history;
  EXPECT_EQ(history.Older(u"typing"), std::nullopt) << "nothing sent yet";
  for (const Text& line : {Text(u"one"), Text(u"two"), Text(u"two"), Text()}) history.Add(line);
  EXPECT_EQ(history.Newer(), std::nullopt) << "not browsing";
  EXPECT_EQ(history.Older(u"draft"), u"two");
  EXPECT_EQ(history.Older(u"two"), u"one");
  EXPECT_EQ(history.Older(u"one"), std::nullopt) << "at the oldest";
  EXPECT_EQ(history.Newer(), u"two");
  EXPECT_EQ(history.Newer(), u"draft");
  EXPECT_EQ(history.Newer(), std::nullopt);
  // A line sent ends the browsing: Up starts from the newest again.
  history.Older(u"");
  history.Add(u"three");
  EXPECT_EQ(history.Older(u""), u"three");
}

TEST(EntryHistory, KeepsTheNewestLines) {
  EntryHistory history;
  for (std::size_t i = 0; i <= EntryHistory::kLimit; ++i) history.Add(FromUtf8(std::to_string(i)));
  std::optional<Text> oldest;
  for (std::optional<Text> line = history.Older(u""); line; line = history.Older(*line)) {
    oldest = line;
  }
  EXPECT_EQ(oldest, u"1");
}

}  // namespace
}  // namespace zolva
