#include "platform/utf.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Utf8Case {
  const char* name;
  std::string bytes;
  bool valid;
  std::u16string utf16;  // what toUtf16 makes of it
};

class Utf8Conversion : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Conversion, ValidatesStrictlyAndReplacesMaximalSubparts) {
  const Utf8Case& c = GetParam();
  EXPECT_EQ(platform::isValidUtf8(c.bytes), c.valid);
  const std::optional<std::u16string> converted = platform::toUtf16(c.bytes);
  ASSERT_TRUE(converted.has_value());
  EXPECT_EQ(*converted, c.utf16);
  if (c.valid) {
    EXPECT_EQ(platform::fromUtf16(*converted), c.bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Conversion,
    testing::Values(
        Utf8Case{"Empty", "", true, u""}, Utf8Case{"Ascii", "gmc.html", true, u"gmc.html"},
        Utf8Case{"TwoBytes", "\xC3\xA9t\xC3\xA9", true, u"\u00E9t\u00E9"},
        Utf8Case{"Superscript", "COM\xC2\xB9", true, u"COM\u00B9"},
        Utf8Case{"LargestBmp", "\xEF\xBF\xBF", true, u"\uFFFF"},
        Utf8Case{"Astral", "\xF0\x9F\x98\x80", true, u"\U0001F600"},
        Utf8Case{"Largest", "\xF4\x8F\xBF\xBF", true, u"\U0010FFFF"},
        Utf8Case{"OverlongSlash", "\xC0\xAF", false, u"\uFFFD\uFFFD"},
        Utf8Case{"OverlongThree", "\xE0\x80\xAF", false, u"\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"OverlongFour", "\xF0\x8F\xBF\xBF", false, u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"Surrogate", "\xED\xA0\x80", false, u"\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"AboveMaximum", "\xF4\x90\x80\x80", false, u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"Truncated", "a\xE2\x82", false, u"a\uFFFD"},
        Utf8Case{"TruncatedBeforeAscii", "\xF0\x9F\x98z", false, u"\uFFFDz"},
        Utf8Case{"LoneContinuation", "\x80x", false, u"\uFFFDx"},
        Utf8Case{"NeverUsed", "\xFF\xFE", false, u"\uFFFD\uFFFD"},
        // The Unicode standard's own example of replacing maximal subparts.
        Utf8Case{"StandardExample", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", false,
                 u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"}),
    [](const testing::TestParamInfo<Utf8Case>& tested) { return std::string(tested.param.name); });

TEST(ToUtf16, RefusesATextHoldingAZeroCharacter) {
  EXPECT_FALSE(platform::toUtf16(std::string("gmc\0.html", 9)).has_value());
  EXPECT_FALSE(platform::toUtf16(std::string(1, '\0')).has_value());
  EXPECT_FALSE(platform::isValidUtf8("\xC0\x80"));  // the overlong zero does not sneak one in
}

TEST(FromUtf16, ReplacesUnpairedSurrogates) {
  const std::u16string loneHigh = {u'a', char16_t{0xD83D}, u'b'};
  const std::u16string loneLow = {char16_t{0xDE00}};
  const std::u16string highAtEnd = {u'x', char16_t{0xD800}};
  const std::u16string reversed = {char16_t{0xDE00}, char16_t{0xD83D}};
  EXPECT_EQ(platform::fromUtf16(loneHigh),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(platform::fromUtf16(loneLow), "\xEF\xBF\xBD");
  EXPECT_EQ(platform::fromUtf16(highAtEnd), "x\xEF\xBF\xBD");
  EXPECT_EQ(platform::fromUtf16(reversed), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(platform::fromUtf16(u"\u00E9\u0800\U0001F600"), "\xC3\xA9\xE0\xA0\x80\xF0\x9F\x98\x80");
}

}  // namespace
