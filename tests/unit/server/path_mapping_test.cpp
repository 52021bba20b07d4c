#include "server/path_mapping.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/paths.h"

namespace {

using namespace std::string_literals;

struct SegmentCase {
  std::string segment;
  bool refused;
};

class RefusedSegment : public testing::TestWithParam<SegmentCase> {};

TEST_P(RefusedSegment, ByCharactersAndDeviceNames) {
  EXPECT_EQ(server::isRefusedSegment(GetParam().segment), GetParam().refused) << GetParam().segment;
}

// Names with something after the device base are left out: whether they are devices depends on the
// Windows version.
INSTANTIATE_TEST_SUITE_P(
    Segments, RefusedSegment,
    testing::Values(SegmentCase{"gmc.html", false}, SegmentCase{"a\\b", true},
                    SegmentCase{"C:", true}, SegmentCase{"file.txt:stream", true},
                    SegmentCase{"x\0y"s, true}, SegmentCase{"CON", true}, SegmentCase{"con", true},
                    SegmentCase{"Prn", true}, SegmentCase{"aUx", true}, SegmentCase{"NUL", true},
                    SegmentCase{"COM1", true}, SegmentCase{"com9", true}, SegmentCase{"LPT5", true},
                    SegmentCase{"COM\xC2\xB9", true}, SegmentCase{"lpt\xC2\xB2", true},
                    SegmentCase{"LPT\xC2\xB3", true}, SegmentCase{"CONIN$", true},
                    SegmentCase{"conout$", true}, SegmentCase{"COM0", false},
                    SegmentCase{"LPT0", false}, SegmentCase{"COM10", false},
                    SegmentCase{"COM\xC2\xB4", false}, SegmentCase{"COM\xC2\xB9\xC2\xB9", false},
                    SegmentCase{"CONSOLE", false}, SegmentCase{"XCON", false},
                    SegmentCase{"CONIN", false}, SegmentCase{"NULL", false},
                    SegmentCase{".CON", false}));

TEST(MapIntoRoot, JoinsUnderTheRootByTheSystemsRules) {
  const std::string root =
      platform::nativePathStyle == platform::PathStyle::windows ? "C:\\web" : "/srv/web";
  EXPECT_EQ(server::mapIntoRoot(root, "/"), platform::joinPath(root, ""));
  EXPECT_EQ(server::mapIntoRoot(root, "/docs/a b.txt"), platform::joinPath(root, "docs/a b.txt"));
  EXPECT_EQ(server::mapIntoRoot(root, "/\xC3\xA9t\xC3\xA9"),
            platform::joinPath(root, "\xC3\xA9t\xC3\xA9"));
}

TEST(MapIntoRoot, RefusesInvalidTextAndRefusedSegments) {
  for (const std::string& path :
       {"/\xFF"s, "/a/\xC3"s, "/a/b\\c"s, "/C:/x"s, "/docs/CON"s, "/com1/x.txt"s, "/x\0"s}) {
    EXPECT_EQ(server::mapIntoRoot("/srv/web", path), std::nullopt) << path;
  }
}

}  // namespace
