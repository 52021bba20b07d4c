#include "server/relative_reference.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

struct ReferenceCase {
  std::string path;
  std::string reference;
};

class RelativeReference : public testing::TestWithParam<ReferenceCase> {};

TEST_P(RelativeReference, EncodesAllButTheKeptBytes) {
  EXPECT_EQ(server::relativeReference(GetParam().path), GetParam().reference);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, RelativeReference,
    testing::Values(
        ReferenceCase{"", ""}, ReferenceCase{"sub/", "sub/"},
        ReferenceCase{"AZaz09-_.~$&+,;=@", "AZaz09-_.~$&+,;=@"},
        ReferenceCase{"a b#c.txt", "a%20b%23c.txt"}, ReferenceCase{"50% off/", "50%25%20off/"},
        ReferenceCase{"a?b/", "a%3Fb/"},
        ReferenceCase{"\"<>'`^|{}[]!*()", "%22%3C%3E%27%60%5E%7C%7B%7D%5B%5D%21%2A%28%29"},
        ReferenceCase{"&copy;&lt;", "&copy;&lt;"}, ReferenceCase{".hidden/", ".hidden/"},
        ReferenceCase{"tab\tdel\x7F\\nul\0"s, "tab%09del%7F%5Cnul%00"},
        ReferenceCase{"../we ird \xC3\xBC %&#.txt", "../we%20ird%20%C3%BC%20%25&%23.txt"},
        // A colon in the first segment only would make a scheme.
        ReferenceCase{"a:b", "./a:b"}, ReferenceCase{"c:x/", "./c:x/"}, ReferenceCase{":", "./:"},
        ReferenceCase{"../a:b", "../a:b"}, ReferenceCase{"a/b:c", "a/b:c"}));

}  // namespace
