// Field values: every byte but a control byte (tab aside) or DEL, wherever it stands in the value.
#include "http/field_syntax.h"

#include <gtest/gtest.h>

#include <string>

namespace http {
namespace {

TEST(FieldSyntax, AValueHoldsNoControlByteButTabAndNoDelete) {
  EXPECT_TRUE(isValidFieldValue(""));
  EXPECT_TRUE(isValidFieldValue("Mozilla/5.0 (X11; Linux x86_64)\tgzip, \x80\xff obs-text"));
  // Each refused byte at each place of a value longer than a word, and in its last bytes.
  for (const char refused : {'\0', '\x01', '\n', '\r', '\x1f', '\x7f'}) {
    for (std::size_t at = 0; at < 21; ++at) {
      std::string value(21, 'a');
      value[at] = refused;
      EXPECT_FALSE(isValidFieldValue(value)) << static_cast<int>(refused) << " at " << at;
    }
  }
}

}  // namespace
}  // namespace http
