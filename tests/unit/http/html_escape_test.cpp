// Text for HTML, and the ampersands an attribute would read as character references.
#include "http/html_escape.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace http {
namespace {

TEST(HtmlEscape, TheFiveCharactersThatEndAnElementOrAttribute) {
  EXPECT_EQ(escapeHtml("<a href=\"x\">it's & more</a>"),
            "&lt;a href=&#34;x&#34;&gt;it&#39;s &amp; more&lt;/a&gt;");
}

// Each value as an attribute of a page, and whether Chromium read a character reference in it.
TEST(HtmlEscape, AnAttributeEscapesOnlyTheAmpersandsAParserWouldRead) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"x&y.txt", "x&y.txt"},
      {"&copy.txt", "&amp;copy.txt"},
      {"&lt;x.txt", "&amp;lt;x.txt"},
      {"a&amp;b.txt", "a&amp;amp;b.txt"},
      {"&copy", "&amp;copy"},
      {"&amp", "&amp;amp"},
      {"&copyright", "&copyright"},
      {"&copy=1", "&copy=1"},
      {"&not.txt", "&amp;not.txt"},
      {"&notin.txt", "&notin.txt"},
      {"&notin;", "&amp;notin;"},
      {"&#33;x", "&amp;#33;x"},
      {"&Aacute.x", "&amp;Aacute.x"},
      {"&frac12x", "&frac12x"},
      {"&frac12.", "&amp;frac12."},
      {"&sup1", "&amp;sup1"},
      {"&sup", "&sup"},
      {"&yen2", "&yen2"},
      {"&nbsp-1", "&amp;nbsp-1"},
      {"&ltx", "&ltx"},
      {"&lt=", "&lt="},
      {"&lt_", "&amp;lt_"},
      {"&;x", "&;x"},
      {"&&copy.", "&&amp;copy."},
      {"&", "&"},
  };
  for (const auto& [value, escaped] : cases) {
    EXPECT_EQ(escapeReferencesInAttribute(value), escaped) << value;
  }
}

}  // namespace
}  // namespace http
