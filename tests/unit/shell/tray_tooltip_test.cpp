/*
 * Checks that fitTrayTooltip turns UTF-8 text into at most 127 UTF-16 units, or an empty result
 * when it refuses the text.
 */
#include "shell/tray_tooltip.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using shell::fitTrayTooltip;

TEST(TrayTooltip, TheProgramsTwoLinesFitWhole) {
  const auto units = fitTrayTooltip("Ostrel GM Counter\nhttp://127.0.0.1:8012/gmc.html");
  // Stops the test here on an empty result, which the lines below would dereference.
  ASSERT_TRUE(units);
  // 17 units of name, 1 line break and 30 of address.
  EXPECT_EQ(units->size(), 48u);
  EXPECT_EQ(*units, u"Ostrel GM Counter\nhttp://127.0.0.1:8012/gmc.html");
}

TEST(TrayTooltip, LongTextsAreCutToLeaveRoomForTheZero) {
  struct Case {
    std::string text;
    std::u16string expected;
  };
  // The limit counts UTF-16 units, not bytes: 125 letters plus a surrogate pair make exactly 127.
  const Case cases[] = {
      {std::string(127, 'a'), std::u16string(127, u'a')},
      {std::string(128, 'a'), std::u16string(127, u'a')},
      {std::string(300, 'a'), std::u16string(127, u'a')},
      // A pair that would straddle the cut is dropped whole.
      {std::string(126, 'a') + "\xF0\x9F\x98\x80", std::u16string(126, u'a')},
      {std::string(125, 'a') + "\xF0\x9F\x98\x80", std::u16string(125, u'a') + u"\U0001F600"},
      {std::string(126, 'a') + "\xC3\xA9\xC3\xA9", std::u16string(126, u'a') + u"\u00E9"},
  };
  for (const Case& c : cases) {
    const auto units = fitTrayTooltip(c.text);
    ASSERT_TRUE(units);
    EXPECT_EQ(*units, c.expected) << c.text.size() << " bytes";
  }
}

TEST(TrayTooltip, TextWithAZeroCharacterIsRefused) {
  // The explicit length 9 keeps the zero and "more"; without it the string would end at "line".
  EXPECT_FALSE(fitTrayTooltip(std::string("line\0more", 9)));
}

}  // namespace
