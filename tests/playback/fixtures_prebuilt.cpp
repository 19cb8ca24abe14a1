// The fixtures of the Windows build: made by the build on the host (sox and
// lame cannot run inside Wine) into test_data beside the test program, which
// runs in that directory.
#include "fixtures.h"

namespace zolva::test {

const Fixtures& GetFixtures() {
  static const Fixtures fixtures = [] { return FixturesIn("test_data/", 0.1); }();
  return fixtures;
}

}  // namespace zolva::test
