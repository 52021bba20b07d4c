#include "shell/menu.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\n') {
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

// Addresses other than the program's own, so that the local ones are seen to come from the call.
TEST(AboutText, ThirteenLinesThreeBlankEachAddressIndentedUnderItsLabel) {
  const std::vector<std::string> lines =
      linesOf(shell::aboutText("http://127.0.0.9:80/", "http://127.0.0.9:80/gmc.html"));
  ASSERT_EQ(lines.size(), 13u);
  const std::string online = std::string("https://") + shell::onlineHost + "/";
  const std::map<std::size_t, std::string> addresses = {
      {3, "http://127.0.0.9:80/gmc.html"},
      {5, "http://127.0.0.9:80/gm_manual.html"},
      {8, online + "gmc.html"},
      {10, online + "geiger_counter.html"},
  };
  std::vector<std::size_t> blank;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) blank.push_back(i);
    if (const auto address = addresses.find(i); address != addresses.end()) {
      EXPECT_EQ(lines[i], "  " + address->second);
      EXPECT_TRUE(lines[i - 1].ends_with(':')) << lines[i - 1];
    } else {
      EXPECT_FALSE(lines[i].starts_with(' ')) << i << ": " << lines[i];
    }
  }
  EXPECT_EQ(blank, (std::vector<std::size_t>{1, 6, 11}));
  EXPECT_EQ(lines.back(), shell::homePageURL);
}

}  // namespace
