#include "util/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "util/text.h"

namespace zolva {
namespace {

// When the value and the reason share a type, a bare text must not turn into
// a success by itself: only Ok(...) makes one.
static_assert(!std::is_convertible_v<Text, Result<Text, Text>>);
static_assert(std::is_convertible_v<std::uint64_t, Result<std::uint64_t>>);
static_assert(std::is_convertible_v<Failure<const char*>, Result<void>>);

Result<std::unique_ptr<int>> Owned(bool ok) {
  if (!ok) return Failure{"no value"};
  return std::make_unique<int>(7);
}

TEST(Result, ValueOrReasonAcrossTypes) {
  Result<std::unique_ptr<int>> owned = Owned(true);
  ASSERT_TRUE(owned.ok());
  const std::unique_ptr<int> moved = std::move(owned).value();
  EXPECT_EQ(*moved, 7);

  // A reason travels on to a caller of another value type unchanged.
  const auto passed_on = [](bool ok) -> Result<void> {
    const auto owned = Owned(ok);
    if (!owned) return owned.failure();
    return {};
  };
  EXPECT_TRUE(passed_on(true).ok());
  ASSERT_FALSE(passed_on(false).ok());
  EXPECT_EQ(passed_on(false).reason(), "no value");
  EXPECT_THROW(Owned(false).value(), std::bad_variant_access);

  // The same text as a value and as a reason are two different results.
  using Reply = Result<Text, Text>;
  EXPECT_NE(Reply::Ok(u"no disc"), Reply::Fail(u"no disc"));
  EXPECT_EQ(Reply::Fail(u"no disc"), Reply(Failure{u"no disc"}));
  EXPECT_TRUE(Reply::Ok().ok());
  EXPECT_EQ(*Reply::Ok(), u"");
  EXPECT_NE(Result<void>(), Result<void>::Fail(""));
}

}  // namespace
}  // namespace zolva
