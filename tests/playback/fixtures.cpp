// The fixtures the build made into ZOLVA_TEST_DATA, and a scratch directory
// for what the tests write.
#include "fixtures.h"

#include <filesystem>

#include "common/scratch_dir.h"

namespace zolva::test {

const Fixtures& GetFixtures() {
  static const Fixtures fixtures = [] {
    Fixtures f = FixturesIn((std::filesystem::absolute(ZOLVA_TEST_DATA) / "").string(),
                            ZOLVA_LENGTH_TOLERANCE);
    f.scratch = (testing::FreshScratchDir("playback-outputs") / "").string();
    return f;
  }();
  return fixtures;
}

}  // namespace zolva::test
