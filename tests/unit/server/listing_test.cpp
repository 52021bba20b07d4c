#include "server/listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::DirectoryEntry;

std::string lineFor(const std::string& link, const std::string& text) {
  return "<a href=\"" + link + "\">" + text + "</a>\n";
}

TEST(Listing, EmptyDirectoryIsAnEmptyBlock) {
  EXPECT_EQ(server::renderListing({}), "<pre>\n</pre>\n");
}

TEST(Listing, SortsByBytesWithoutTheDirectorySlash) {
  const std::vector<DirectoryEntry> entries = {{"a.txt", false}, {"\xC3\xA9t\xC3\xA9", false},
                                               {"B.txt", false}, {"a-b", false},
                                               {"a", true},      {"Zebra", true}};
  // "a" sorts before "a-b" by name even though "a/" would sort after it.
  EXPECT_EQ(server::renderListing(entries),
            "<pre>\n" + lineFor("B.txt", "B.txt") + lineFor("Zebra/", "Zebra/") +
                lineFor("a/", "a/") + lineFor("a-b", "a-b") + lineFor("a.txt", "a.txt") +
                lineFor("%C3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9") + "</pre>\n");
}

struct EntryCase {
  std::string name;
  bool isDirectory;
  std::string link;
  std::string text;
};

class ListingEntry : public testing::TestWithParam<EntryCase> {};

TEST_P(ListingEntry, EncodesLinkAndEscapesText) {
  const EntryCase& c = GetParam();
  EXPECT_EQ(server::renderListing({DirectoryEntry{c.name, c.isDirectory}}),
            "<pre>\n" + lineFor(c.link, c.text) + "</pre>\n");
}

INSTANTIATE_TEST_SUITE_P(
    Names, ListingEntry,
    testing::Values(EntryCase{"sub", true, "sub/", "sub/"},
                    EntryCase{"a b#c.txt", false, "a%20b%23c.txt", "a b#c.txt"},
                    // The link's "&" is escaped only where the attribute would read a character
                    // reference, as "&copy" would be read as a copyright sign.
                    EntryCase{"x&y.txt", false, "x&y.txt", "x&amp;y.txt"},
                    EntryCase{"&copy.txt", false, "&amp;copy.txt", "&amp;copy.txt"},
                    EntryCase{"&copyright", false, "&copyright", "&amp;copyright"},
                    EntryCase{"&lt;x.txt", false, "&amp;lt;x.txt", "&amp;lt;x.txt"},
                    EntryCase{"a&amp;b", true, "a&amp;amp;b/", "a&amp;amp;b/"},
                    EntryCase{"<it's \"q\">", false, "%3Cit%27s%20%22q%22%3E",
                              "&lt;it&#39;s &#34;q&#34;&gt;"},
                    EntryCase{"100%?.txt", false, "100%25%3F.txt", "100%?.txt"},
                    EntryCase{"-_.~$&+,:;=@", false, "./-_.~$&+,:;=@", "-_.~$&amp;+,:;=@"},
                    EntryCase{"c:x", true, "./c:x/", "c:x/"},
                    EntryCase{"tab\tback\\slash", false, "tab%09back%5Cslash", "tab\tback\\slash"},
                    EntryCase{"\xE2\x82\xAC\x7F", false, "%E2%82%AC%7F", "\xE2\x82\xAC\x7F"}));

}  // namespace
