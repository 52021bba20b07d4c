// Following request bodies through their framing, whole and byte by byte.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "http/body_decoder.h"

namespace http {
namespace {

BodyFraming chunked() { return BodyFraming{BodyKind::chunked, 0}; }

struct Case {
  const char* name;
  std::string wire;
  std::int64_t payload;  // -1 when the framing is broken
  std::size_t consumed;  // bytes that belong to the body
};

TEST(BodyDecoder, ChunkedBodiesWholeAndInPieces) {
  const Case cases[] = {
      {"one chunk", "5\r\nhello\r\n0\r\n\r\nNEXT", 5, 15},
      {"two chunks", "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n", 5, 20},
      {"upper hex", "A\r\n0123456789\r\n0\r\n\r\n", 10, 20},
      {"extension", "3;name=value\r\nabc\r\n0;x\r\n\r\n", 3, 26},
      {"trailers", "1\r\na\r\n0\r\nX-T: 1\r\nY: 2\r\n\r\nGET", 1, 25},
      {"extension forms", "1 ; a ;b = c\t;d=\"q \\\" ;\"\r\nx\r\n0;e=\"\"\r\n\r\n", 1, 39},
      {"trailer lines end in a bare LF", "0\r\nX: 1\n\n", 0, 9},
      {"empty", "0\r\n\r\n", 0, 5},
      {"no size", "\r\nabc\r\n0\r\n\r\n", -1, 0},
      {"bad digit", "g\r\n", -1, 0},
      {"missing data end", "3\r\nabcX\r\n0\r\n\r\n", -1, 0},
      {"cr without lf", "3\rabc", -1, 0},
      {"bare semicolon", "5;\r\nhello\r\n0\r\n\r\n", -1, 0},
      {"semicolon and blank", "5; \r\nhello\r\n0\r\n\r\n", -1, 0},
      {"name not a token", "5;a/b\r\nhello\r\n0\r\n\r\n", -1, 0},
      {"empty value", "5;a=\r\nhello\r\n0\r\n\r\n", -1, 0},
      {"unterminated quote", "5;a=\"b\r\nhello\r\n0\r\n\r\n", -1, 0},
      {"control byte in quotes", "5;a=\"\x01\"\r\nhello\r\n0\r\n\r\n", -1, 0},
      {"blank after size", "5 \r\nhello\r\n0\r\n\r\n", -1, 0},
      {"tab after size", "5\t\r\nhello\r\n0\r\n\r\n", -1, 0},
      {"blank after extension", "5;a=b \r\nhello\r\n0\r\n\r\n", -1, 0},
      {"chunk line ended by LF", "5\nhello\r\n0\r\n\r\n", -1, 0},
      {"chunk data ended by LF", "5\r\nhello\n0\r\n\r\n", -1, 0},
      {"last chunk ended by LF", "5\r\nhello\r\n0\n\r\n", -1, 0},
      {"extension ended by LF", "5;a\nhello\r\n0\r\n\r\n", -1, 0},
      {"overflow", "fffffffffffffffff\r\n", -1, 0},
      {"long size line", "1;" + std::string(5000, 'x') + "\r\n", -1, 0},
  };
  for (const Case& c : cases) {
    BodyDecoder whole(chunked());
    std::size_t used = whole.feed(c.wire);
    BodyDecoder pieces(chunked());
    std::size_t usedInPieces = 0;
    for (char byte : c.wire) usedInPieces += pieces.feed(std::string_view(&byte, 1));
    if (c.payload < 0) {
      EXPECT_TRUE(whole.failed()) << c.name;
      EXPECT_TRUE(pieces.failed()) << c.name;
      continue;
    }
    EXPECT_TRUE(whole.done()) << c.name;
    EXPECT_TRUE(pieces.done()) << c.name;
    EXPECT_EQ(used, c.consumed) << c.name;
    EXPECT_EQ(usedInPieces, c.consumed) << c.name;
    EXPECT_EQ(whole.payloadSeen(), c.payload) << c.name;
    EXPECT_EQ(pieces.payloadSeen(), c.payload) << c.name;
    EXPECT_EQ(whole.knownRemaining(), 0) << c.name;
  }
}

TEST(BodyDecoder, TrailerLinesCountAsContentAndTheFinalLineDoesNot) {
  const std::pair<std::string, std::int64_t> cases[] = {
      {"1\r\na\r\n0\r\nX-T: 1\r\nY: 2\r\n\r\n", 1 + 8 + 6},
      {"0\r\nX: 1\n\n", 5},
      {"3\r\nabc\r\n0\r\n\r\n", 3},
  };
  for (const auto& [wire, content] : cases) {
    BodyDecoder decoder(chunked());
    decoder.feed(wire);
    EXPECT_TRUE(decoder.done()) << wire;
    EXPECT_EQ(decoder.contentSeen(), content) << wire;
  }
}

TEST(BodyDecoder, ChunkedRemainderIsUnknownUntilTheEnd) {
  BodyDecoder decoder(chunked());
  decoder.feed("4\r\nab");
  EXPECT_FALSE(decoder.done());
  EXPECT_EQ(decoder.knownRemaining(), -1);
  EXPECT_EQ(decoder.payloadSeen(), 2);
}

TEST(BodyDecoder, ContentLengthStopsAtTheEnd) {
  BodyDecoder decoder(BodyFraming{BodyKind::length, 10});
  EXPECT_EQ(decoder.knownRemaining(), 10);
  EXPECT_EQ(decoder.feed("0123"), 4u);
  EXPECT_EQ(decoder.knownRemaining(), 6);
  EXPECT_EQ(decoder.feed("456789GET /"), 6u);
  EXPECT_TRUE(decoder.done());
  EXPECT_EQ(decoder.payloadSeen(), 10);
  EXPECT_EQ(decoder.feed("more"), 0u);
  EXPECT_TRUE(BodyDecoder(BodyFraming{}).done());
}

}  // namespace
}  // namespace http
