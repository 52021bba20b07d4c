#include "launcher/web_root.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/paths.h"

namespace {

using launcher::WebRootSources;

std::string native(std::string path) { return platform::cleanPath(path); }

TEST(WebRootCandidates, FiveRowsInOrderAndSourcesLeftOutTogether) {
  const WebRootSources all{"/env", "/opt/app/ostrel-gmc", "/home/u"};
  EXPECT_EQ(launcher::webRootCandidates(all),
            (std::vector<std::string>{"/env", native("/opt/app/webapp"), native("/opt/app"),
                                      native("/home/u/webapp"), "/home/u"}));

  const WebRootSources emptyVariable{"", std::nullopt, "/home/u"};
  EXPECT_EQ(launcher::webRootCandidates(emptyVariable),
            (std::vector<std::string>{native("/home/u/webapp"), "/home/u"}));

  EXPECT_TRUE(launcher::webRootCandidates(WebRootSources{}).empty());
}

struct Choice {
  const char* name;
  std::set<std::string> pages;          // paths for which fileExists is true
  std::optional<std::string> expected;  // the candidate as listed; nothing: not found
};

class ChooseWebRoot : public testing::TestWithParam<Choice> {};

TEST_P(ChooseWebRoot, FirstQualifyingCandidateWins) {
  const WebRootSources sources{"/env", "/opt/app/ostrel-gmc", "/home/u"};
  const auto& choice = GetParam();
  auto exists = [&](const std::string& path) { return choice.pages.count(path) > 0; };
  auto absolute = [](const std::string& path) -> platform::Result<std::string> {
    return "abs:" + path;
  };
  auto result = launcher::chooseWebRoot(sources, exists, absolute);
  if (!choice.expected) {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().text,
              "webapp not found (need gmc.html next to the executable in a webapp/ folder)");
    return;
  }
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value(), "abs:" + *choice.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Order, ChooseWebRoot,
    testing::Values(Choice{"VariableBeforeExecutable",
                           {native("/env/gmc.html"), native("/opt/app/webapp/gmc.html")},
                           "/env"},
                    Choice{"WebappBesideExecutableBeforeExecutableFolder",
                           {native("/opt/app/webapp/gmc.html"), native("/opt/app/gmc.html")},
                           native("/opt/app/webapp")},
                    Choice{"ExecutableFolder", {native("/opt/app/gmc.html")}, native("/opt/app")},
                    Choice{"WebappInCurrentDirectory",
                           {native("/home/u/webapp/gmc.html")},
                           native("/home/u/webapp")},
                    Choice{"CurrentDirectory", {native("/home/u/gmc.html")}, "/home/u"},
                    Choice{"NothingQualifies", {native("/env")}, std::nullopt}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(ChooseWebRoot, KeepsCandidateWhenItCannotBeMadeAbsolute) {
  const WebRootSources sources{"rel/dir", std::nullopt, std::nullopt};
  auto result = launcher::chooseWebRoot(
      sources, [](const std::string&) { return true; },
      [](const std::string&) -> platform::Result<std::string> { return platform::Error{"no"}; });
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value(), "rel/dir");
}

}  // namespace
