// An answer's fields: sorted by name, one per name, their values in room of their own.
#include "http/fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace http {
namespace {

std::vector<std::string> listed(const Fields& fields) {
  std::vector<std::string> lines;
  for (const Field field : fields)
    lines.push_back(std::string(field.name) + ": " + std::string(field.value));
  return lines;
}

TEST(Fields, SortedByNameAndOnePerNameLetterCaseAside) {
  Fields fields;
  fields.set("X-B", "2");
  fields.setFixed("Cache-Control", "no-store");
  fields.set("A", "1");
  fields.set("x-b", "3");
  EXPECT_EQ(listed(fields),
            (std::vector<std::string>{"A: 1", "Cache-Control: no-store", "x-b: 3"}));
  EXPECT_EQ(fields.find("X-B"), "3");
  fields.remove("CACHE-CONTROL");
  EXPECT_FALSE(fields.has("Cache-Control"));
  EXPECT_EQ(fields.size(), 2u);
}

TEST(Fields, ACopiedValueIsTheFieldsOwnAndOutlivesWhatItCameFrom) {
  Fields fields;
  std::string value = "Sun, 06 Nov 1994 08:49:37 GMT";
  fields.set("Last-Modified", value);
  value.assign(value.size(), '-');
  EXPECT_EQ(fields.find("Last-Modified"), "Sun, 06 Nov 1994 08:49:37 GMT");
}

// Past the entries and the room that an answer's fields have without an allocation, in a copy
// after the original is gone, and moved on again.
TEST(Fields, ManyFieldsAndLongValuesKeepTheirValuesInACopy) {
  std::vector<std::string> names;
  for (int i = 0; i < 30; ++i) names.push_back("X-" + std::to_string(100 + i));
  Fields copy;
  {
    Fields fields;
    for (int i = 29; i >= 0; --i)
      fields.set(names[i], std::string(40 + i, static_cast<char>('a' + i % 26)));
    copy = fields;
  }
  const Fields moved(std::move(copy));
  ASSERT_EQ(moved.size(), 30u);
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(moved[i].name, names[i]);
    EXPECT_EQ(moved[i].value, std::string(40 + i, static_cast<char>('a' + i % 26))) << names[i];
  }
}

// Copied values can come from outside, as a redirect's target does from the request.
TEST(Fields, LineBreaksBecomeBlanksInNamesAndCopiedValues) {
  Fields fields;
  fields.set("X", "a\r\nSet-Cookie: b");
  fields.setFixed("Z\r\nSet-Cookie", "e");
  EXPECT_EQ(listed(fields), (std::vector<std::string>{"X: a  Set-Cookie: b", "Z  Set-Cookie: e"}));
}

}  // namespace
}  // namespace http
