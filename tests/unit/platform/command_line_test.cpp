#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process.h"

namespace {

using Arguments = std::vector<std::string>;

struct QuotingCase {
  Arguments arguments;
  const char* expected;
};

class WindowsCommandLine : public testing::TestWithParam<QuotingCase> {};

TEST_P(WindowsCommandLine, QuotesByTheUsualRules) {
  EXPECT_EQ(platform::windowsCommandLine(GetParam().arguments), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsCommandLine,
    testing::Values(QuotingCase{{"cmd", "/c", "start", "", "http://127.0.0.1:8012/gmc.html"},
                                R"(cmd /c start "" http://127.0.0.1:8012/gmc.html)"},
                    QuotingCase{{"cmd", "/c", "start", "", "http://127.0.0.1:8012/a b.html"},
                                R"(cmd /c start "" "http://127.0.0.1:8012/a b.html")"},
                    QuotingCase{{"", ""}, R"("" "")"}, QuotingCase{{}, ""},
                    QuotingCase{{"tab\there"}, "\"tab\there\""},
                    QuotingCase{{R"(say "hi")"}, R"("say \"hi\"")"},
                    QuotingCase{{R"(a"b)"}, R"(a\"b)"}, QuotingCase{{R"(a\\"b)"}, R"(a\\\\\"b)"},
                    QuotingCase{{R"(back\)"}, R"(back\)"},
                    QuotingCase{{R"(C:\with space\)"}, R"("C:\with space\\")"},
                    QuotingCase{{R"(a\b c)"}, R"("a\b c")"},
                    QuotingCase{{R"(\\server\share)"}, R"(\\server\share)"}));

// How the C runtime splits a command line into arguments (without its quirk for "" inside quotes,
// which quoted output never contains).
Arguments splitCommandLine(const std::string& line) {
  Arguments arguments;
  std::string current;
  bool inArgument = false;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size();) {
    const char c = line[i];
    if ((c == ' ' || c == '\t') && !quoted) {
      if (inArgument) arguments.push_back(current);
      current.clear();
      inArgument = false;
      ++i;
      continue;
    }
    inArgument = true;
    if (c == '\\') {
      std::size_t run = 0;
      while (i < line.size() && line[i] == '\\') ++run, ++i;
      const bool beforeQuote = i < line.size() && line[i] == '"';
      current.append(beforeQuote ? run / 2 : run, '\\');
      if (beforeQuote && run % 2 == 1) current += '"', ++i;
    } else if (c == '"') {
      quoted = !quoted;
      ++i;
    } else {
      current += c;
      ++i;
    }
  }
  if (inArgument) arguments.push_back(current);
  return arguments;
}

TEST(WindowsCommandLine, SplitsBackIntoTheSameArguments) {
  const Arguments arguments = {"cmd",       "",           "two words",  R"(trail\)",
                               R"(q"uote)", R"(\"\\")",   R"(sp ace\)", "\tlead",
                               R"(a\\\\b)", R"(\\\"x y)", "end"};
  EXPECT_EQ(splitCommandLine(platform::windowsCommandLine(arguments)), arguments);
}

}  // namespace
