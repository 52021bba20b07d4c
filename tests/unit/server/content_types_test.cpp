#include "server/content_types.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/mime_types_file.h"

namespace {

using platform::ContentTypeRow;
using server::ContentTypeTable;

struct RowCase {
  std::string name;
  std::string value;
  std::optional<std::string> stored;
};

class RowRules : public testing::TestWithParam<RowCase> {};

TEST_P(RowRules, StoreOrSkip) {
  EXPECT_EQ(server::registeredContentType(GetParam().name, GetParam().value), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RowRules,
    testing::Values(
        RowCase{".css", "text/css", "text/css; charset=utf-8"},
        RowCase{".txt", "text/Plain", "text/plain; charset=utf-8"},
        RowCase{".txt", "text/plain ", "text/plain; charset=utf-8"},
        RowCase{".csv", "text/csv; header=present", "text/csv; header=present; charset=utf-8"},
        RowCase{".rtx", "text/x-a; Q=\"a b\"", "text/x-a; q=\"a b\"; charset=utf-8"},
        // A charset of any spelling stays as registered, and so does every value outside "text/".
        RowCase{".txt", "text/plain; Charset=ISO-8859-1", "text/plain; Charset=ISO-8859-1"},
        RowCase{".TXT", "TEXT/PLAIN", "TEXT/PLAIN"}, RowCase{".png", "image/PNG", "image/PNG"},
        RowCase{".x", "application/x-thing; v=1", "application/x-thing; v=1"},
        // Where a browser checks the type against the file's role, a type it refuses keeps the
        // built-in row and one it accepts is taken as any other; the name is compared lower-cased,
        // as the row would be stored under that form too.
        RowCase{".js", "text/plain", std::nullopt},
        RowCase{".js", "text/plain; charset=utf-8", std::nullopt},
        RowCase{".JS", "text/plain", std::nullopt},
        RowCase{".js", "application/octet-stream", std::nullopt},
        RowCase{".js", "application/javascript", "application/javascript"},
        RowCase{".js", "Application/X-JavaScript", "Application/X-JavaScript"},
        RowCase{".js", "text/ecmascript", "text/ecmascript; charset=utf-8"},
        RowCase{".mjs", "text/javascript1.5; charset=iso-8859-1",
                "text/javascript1.5; charset=iso-8859-1"},
        RowCase{".mjs", "text/jsx", std::nullopt},
        RowCase{".css", "application/x-pointplus", std::nullopt},
        RowCase{".Css", "text/plain", std::nullopt}, RowCase{".css", "TEXT/CSS", "TEXT/CSS"},
        RowCase{".css", "text/css; charset=windows-1252", "text/css; charset=windows-1252"},
        RowCase{".wasm", "application/octet-stream", std::nullopt},
        RowCase{".wasm", "application/wasm", "application/wasm"},
        RowCase{".json", "text/plain", std::nullopt},
        RowCase{".json", "application/x-json", std::nullopt},
        RowCase{".json", "text/json", "text/json; charset=utf-8"},
        RowCase{".json", "application/schema+json", "application/schema+json"},
        RowCase{".svg", "text/xml", std::nullopt},
        RowCase{".svg", "image/svg+xml", "image/svg+xml"},
        RowCase{".html", "application/xhtml+xml", std::nullopt},
        RowCase{".htm", "text/plain", std::nullopt},
        RowCase{".htm", "text/html", "text/html; charset=utf-8"},
        // Rows the browser does not check by role take any type.
        RowCase{".xml", "application/xml", "application/xml"},
        RowCase{".png", "application/octet-stream", "application/octet-stream"},
        RowCase{".cssx", "text/plain", "text/plain; charset=utf-8"},
        // Names that are no extension, values that are no media type.
        RowCase{".", "text/plain", std::nullopt}, RowCase{"txt", "text/plain", std::nullopt},
        RowCase{".a", "", std::nullopt}, RowCase{".a", "text", std::nullopt},
        RowCase{".a", "text/", std::nullopt}, RowCase{".a", "/plain", std::nullopt},
        RowCase{".a", "text/plain; charset", std::nullopt},
        RowCase{".a", "text/plain; a=1; a=2", std::nullopt},
        RowCase{".a", "text/plain; a=\"open", std::nullopt},
        RowCase{".a", "te xt/plain", std::nullopt}, RowCase{".a", "text/pl@in", std::nullopt}));

TEST(ContentTypeTable, BuiltInRowsWithoutSystemRows) {
  const ContentTypeTable table = ContentTypeTable::build({});
  EXPECT_EQ(table.find(".html"), "text/html; charset=utf-8");
  EXPECT_EQ(table.find(".js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(table.find(".mjs"), "text/javascript; charset=utf-8");
  EXPECT_EQ(table.find(".svg"), "image/svg+xml");
  EXPECT_EQ(table.find(".xml"), "text/xml; charset=utf-8");
  EXPECT_EQ(table.find(".avif"), "image/avif");
  EXPECT_EQ(table.find(".txt"), std::nullopt);
  EXPECT_EQ(table.find(""), std::nullopt);
}

TEST(ContentTypeTable, SystemRowsOverlayBuiltInRows) {
  const ContentTypeTable table = ContentTypeTable::build({{".js", "text/plain"},
                                                          {".css", "text/css"},
                                                          {".SVG", "text/xml"},
                                                          {".xml", "application/xml"},
                                                          {".Md", "text/markdown"},
                                                          {".bad", "nonsense"},
                                                          {".xml", "text/xml; charset=utf-16"}});
  EXPECT_EQ(table.find(".js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(table.find(".css"), "text/css; charset=utf-8");
  EXPECT_EQ(table.find(".svg"), "image/svg+xml");
  EXPECT_EQ(table.find(".SVG"), "image/svg+xml");
  // The later row of a name wins.
  EXPECT_EQ(table.find(".xml"), "text/xml; charset=utf-16");
  EXPECT_EQ(table.find(".Md"), "text/markdown; charset=utf-8");
  EXPECT_EQ(table.find(".md"), "text/markdown; charset=utf-8");
  EXPECT_EQ(table.find(".bad"), std::nullopt);
}

TEST(ContentTypeTable, LooksUpAsSpelledThenLowerCased) {
  const ContentTypeTable table =
      ContentTypeTable::build({{".DAT", "application/x-upper"},
                               {".dat", "application/x-lower"},
                               {".\xC3\x89T\xC3\x89", "application/x-ete"}});
  EXPECT_EQ(table.find(".HTML"), "text/html; charset=utf-8");
  EXPECT_EQ(table.find(".Png"), "image/png");
  EXPECT_EQ(table.find(".DAT"), "application/x-upper");
  EXPECT_EQ(table.find(".Dat"), "application/x-lower");
  // Non-ASCII letters are lower-cased too: "ÉTÉ" is stored and found as "été".
  EXPECT_EQ(table.find(".\xC3\xA9t\xC3\xA9"), "application/x-ete");
  EXPECT_EQ(table.find(".\xC3\x89t\xC3\xA9"), "application/x-ete");
  // Greek, Cyrillic and a letter whose lower case lies far from it.
  const ContentTypeTable scripts = ContentTypeTable::build(
      {{".\xCE\xB1\xD0\xB6", "application/x-alpha-zhe"}, {".\xE2\x84\xAA", "application/x-k"}});
  EXPECT_EQ(scripts.find(".\xCE\x91\xD0\x96"), "application/x-alpha-zhe");
  EXPECT_EQ(scripts.find(".k"), "application/x-k");
}

TEST(MimeTypesFile, OneRowPerExtension) {
  const std::string text =
      "# Media types\n"
      "\n"
      "application/json\t\t\t\tjson\n"
      "text/html\t\t\t\t\thtml htm shtml\r\n"
      "application/x-empty\n"
      "  text/x-indented   ind  # trailing comment\n"
      "#text/x-commented cmt\n"
      "text/x-last last";
  const std::vector<ContentTypeRow> rows = platform::parseMimeTypes(text);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {".json", "application/json"}, {".html", "text/html"},      {".htm", "text/html"},
      {".shtml", "text/html"},       {".ind", "text/x-indented"}, {".last", "text/x-last"}};
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].name, expected[i].first);
    EXPECT_EQ(rows[i].value, expected[i].second);
  }
}

TEST(MimeTypesFile, RowsPassTheSameRules) {
  const ContentTypeTable table = ContentTypeTable::build(platform::parseMimeTypes(
      "text/plain txt js\ntext/css css\napplication/xml xml\nimage/svg+xml svg svgz\n"));
  EXPECT_EQ(table.find(".txt"), "text/plain; charset=utf-8");
  EXPECT_EQ(table.find(".js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(table.find(".css"), "text/css; charset=utf-8");
  EXPECT_EQ(table.find(".xml"), "application/xml");
  EXPECT_EQ(table.find(".SVGZ"), "image/svg+xml");
}

}  // namespace
