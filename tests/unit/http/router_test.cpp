// Path cleaning, the router's own answers and the redirect answer.
#include <gtest/gtest.h>

#include <string>

#include "http/path_clean.h"
#include "http/router.h"
#include "unit/body_text.h"

namespace http {
namespace {

TEST(PathClean, RequestPathsAsTheRouterSeesThem) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "/"},
      {"/", "/"},
      {"//", "/"},
      {"a", "/a"},
      {"/gmc.html", "/gmc.html"},
      {"//gmc.html", "/gmc.html"},
      {"/./index.html", "/index.html"},
      {"/a//b/", "/a/b/"},
      {"/a/../gmc.html", "/gmc.html"},
      {"/../../x", "/x"},
      {"/a/b/..", "/a"},
      {"/a/b/../", "/a/"},
      {"/a/.", "/a"},
      {"/a/./", "/a/"},
      {"/sub/", "/sub/"},
      {"/sub", "/sub"},
      {"/a%2F..%2Fb", "/a%2F..%2Fb"},
      {"/...", "/..."},
      {"/.a/..b/", "/.a/..b/"},
      {"/a//", "/a/"},
      {"/a/..", "/"},
      {"/a/b/c", "/a/b/c"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(cleanRequestPath(in), out) << in;
}

// The texts are literals, which the request may view.
Request request(std::string_view method, std::string_view target, std::string_view rawPath,
                std::string_view rawQuery = "", int minor = 1) {
  Request r;
  r.method = method;
  r.target = target;
  r.rawPath = rawPath;
  r.rawQuery = rawQuery;
  r.path = r.rawPath;
  r.version.minor = minor;
  return r;
}

struct RoutedCase {
  Request request;
  int status;
  std::string location;  // "" when none
  bool reachesHandler;
};

TEST(Router, CleansRedirectsAndPassesOn) {
  const RoutedCase cases[] = {
      {request("GET", "//", "//"), 301, "/", false},
      {request("GET", "//gmc.html", "//gmc.html"), 301, "/gmc.html", false},
      {request("GET", "/a/../gmc.html?x=1", "/a/../gmc.html", "x=1"), 301, "/gmc.html?x=1", false},
      {request("GET", "/a//b/", "/a//b/"), 301, "/a/b/", false},
      {request("GET", "/./index.html", "/./index.html"), 301, "/index.html", false},
      {request("GET", "/x/..%2Fy/../z?", "/x/..%2Fy/../z"), 301, "/x/z", false},
      {request("GET", "//caf%C3%A9", "//caf%C3%A9"), 301, "/caf%C3%A9", false},
      {request("GET", "http://h", ""), 301, "/", false},
      {request("POST", "/sub", "/sub"), 200, "", true},
      {request("DELETE", "/sub/", "/sub/"), 200, "", true},
      {request("CONNECT", "h:1", ""), 301, "/", false},
      {request("CONNECT", "//a/../b", "//a/../b"), 200, "", true},
  };
  for (const RoutedCase& c : cases) {
    bool reached = false;
    Router router;
    router.handle("/", [&](Answer&, const Request&) { reached = true; });
    Answer answer;
    router.serve(answer, c.request);
    EXPECT_EQ(answer.status, c.status) << c.request.target;
    EXPECT_EQ(reached, c.reachesHandler) << c.request.target;
    const std::optional<std::string_view> location = answer.fields.find("Location");
    EXPECT_EQ(location ? *location : "", c.location) << c.request.target;
  }
}

TEST(Router, AsteriskTarget) {
  Router router;
  router.handle("/", [](Answer&, const Request&) { FAIL() << "handler reached"; });
  Answer options;
  router.serve(options, request("OPTIONS", "*", "*"));
  EXPECT_EQ(options.status, 200);
  EXPECT_EQ(*options.fields.find("Content-Length"), "0");
  EXPECT_EQ(options.readRequestBody, 4096);
  EXPECT_FALSE(options.closeConnection);

  Answer other;
  router.serve(other, request("PRI", "*", "*"));
  EXPECT_EQ(other.status, 400);
  EXPECT_EQ(*other.fields.find("Connection"), "close");
  EXPECT_TRUE(other.closeConnection);

  Answer old;
  router.serve(old, request("GET", "*", "*", "", 0));
  EXPECT_EQ(old.status, 400);
  EXPECT_FALSE(old.fields.has("Connection"));
  EXPECT_TRUE(old.closeConnection);
}

struct RedirectCase {
  std::string method;
  std::string path;
  std::string target;
  int status;
  std::string location;
  std::string body;  // for GET
};

TEST(Redirect, LocationTypeAndBody) {
  const RedirectCase cases[] = {
      {"GET", "/", "/gmc.html", 302, "/gmc.html", "<a href=\"/gmc.html\">Found</a>.\n\n"},
      {"GET", "/index.html", "/gmc.html", 302, "/gmc.html", "<a href=\"/gmc.html\">Found</a>.\n\n"},
      {"GET", "/a/b", "c", 301, "/a/c", "<a href=\"/a/c\">Moved Permanently</a>.\n\n"},
      {"GET", "/a/b/", "../c/?q=1", 302, "/a/c/?q=1", "<a href=\"/a/c/?q=1\">Found</a>.\n\n"},
      {"GET", "", "x", 302, "/x", "<a href=\"/x\">Found</a>.\n\n"},
      {"GET", "/", "/a//./b/..", 302, "/a", "<a href=\"/a\">Found</a>.\n\n"},
      {"GET", "/", "/x?a=1&b='<\">'", 302, "/x?a=1&b='<\">'",
       "<a href=\"/x?a=1&amp;b=&#39;&lt;&#34;&gt;&#39;\">Found</a>.\n\n"},
      {"GET", "/", "/caf\xc3\xa9", 302, "/caf%c3%a9", "<a href=\"/caf\xc3\xa9\">Found</a>.\n\n"},
      {"GET", "/a/b", "http://other/x/../y", 302, "http://other/x/../y",
       "<a href=\"http://other/x/../y\">Found</a>.\n\n"},
      {"GET", "/a/b", "//other/./y", 302, "//other/./y", "<a href=\"//other/./y\">Found</a>.\n\n"},
  };
  for (const RedirectCase& c : cases) {
    Request r = request(c.method, c.path, c.path);
    Answer answer;
    redirect(answer, r, c.target, c.status);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(*answer.fields.find("Location"), c.location) << c.target;
    EXPECT_EQ(*answer.fields.find("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(testsupport::bodyText(answer.body), c.body) << c.target;
  }
  EXPECT_EQ(std::string("<a href=\"/gmc.html\">Found</a>.\n\n").size(), 32u);
}

TEST(Redirect, MethodAndExistingTypeDecideTypeAndBody) {
  struct Case {
    std::string method;
    bool presetType;
    bool type;
    bool body;
  };
  const Case cases[] = {
      {"GET", false, true, true}, {"HEAD", false, true, false}, {"POST", false, false, false},
      {"GET", true, true, false}, {"HEAD", true, true, false},
  };
  for (const Case& c : cases) {
    Answer answer;
    if (c.presetType) answer.fields.set("Content-Type", "text/plain");
    redirect(answer, request(c.method, "/", "/"), "/gmc.html", 302);
    EXPECT_EQ(answer.fields.has("Content-Type"), c.type) << c.method;
    if (c.presetType) {
      EXPECT_EQ(*answer.fields.find("Content-Type"), "text/plain");
    }
    EXPECT_EQ(!answer.body.empty(), c.body) << c.method;
    EXPECT_EQ(*answer.fields.find("Location"), "/gmc.html");
  }
}

}  // namespace
}  // namespace http
