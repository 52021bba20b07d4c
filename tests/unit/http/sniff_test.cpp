#include "http/sniff.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

struct SniffCase {
  std::string head;
  std::string type;
};

class SniffTest : public testing::TestWithParam<SniffCase> {};

TEST_P(SniffTest, GivesTheType) {
  EXPECT_EQ(http::sniffContentType(GetParam().head), GetParam().type);
}

constexpr const char* html = "text/html; charset=utf-8";
constexpr const char* text = "text/plain; charset=utf-8";
constexpr const char* binary = "application/octet-stream";

INSTANTIATE_TEST_SUITE_P(
    Markup, SniffTest,
    testing::Values(SniffCase{"<!DOCTYPE html>\n<html>", html}, SniffCase{"<!doctype HTML ", html},
                    SniffCase{" \t\r\n\f<HtMl><body>", html}, SniffCase{"<head>", html},
                    SniffCase{"<script src=x>", html}, SniffCase{"<iframe>", html},
                    SniffCase{"<h1>Title</h1>", html}, SniffCase{"<div>", html},
                    SniffCase{"<font>", html}, SniffCase{"<table>", html},
                    SniffCase{"<a href=x>", html}, SniffCase{"<style>", html},
                    SniffCase{"<title>", html}, SniffCase{"<b>", html}, SniffCase{"<BODY>", html},
                    SniffCase{"<br>", html}, SniffCase{"<p>", html},
                    SniffCase{"<!-- note -->", html},
                    // The tag must end in a blank or ">".
                    SniffCase{"<html", text}, SniffCase{"<htmlx>", text}, SniffCase{"<p\n>", text},
                    SniffCase{"<bx>", text},
                    // Only the standard's whitespace bytes are skipped; a vertical tab is not one.
                    SniffCase{"\v<html>", binary}, SniffCase{"x<html>", text},
                    SniffCase{"<?xml version=\"1.0\"?>", "text/xml; charset=utf-8"},
                    SniffCase{"\n <?xml", "text/xml; charset=utf-8"}, SniffCase{"<?XML", text}));

INSTANTIATE_TEST_SUITE_P(TextSignatures, SniffTest,
                         testing::Values(SniffCase{"%PDF-1.7\n", "application/pdf"},
                                         SniffCase{" %PDF-1.7", text},
                                         SniffCase{"%!PS-Adobe-3.0", "application/postscript"},
                                         SniffCase{"\xFE\xFF\0h"s, "text/plain; charset=utf-16be"},
                                         SniffCase{"\xFF\xFE h"s, "text/plain; charset=utf-16le"},
                                         SniffCase{"\xEF\xBB\xBFhi", "text/plain; charset=utf-8"},
                                         // The byte-order marks need a fourth byte.
                                         SniffCase{"\xFE\xFF", text},
                                         SniffCase{"\xEF\xBB\xBF", text}));

INSTANTIATE_TEST_SUITE_P(Images, SniffTest,
                         testing::Values(SniffCase{"\0\0\1\0\1\0"s, "image/x-icon"},
                                         SniffCase{"\0\0\2\0\1\0"s, "image/x-icon"},
                                         SniffCase{"BM6\0\0\0"s, "image/bmp"},
                                         SniffCase{"GIF87a", "image/gif"},
                                         SniffCase{"GIF89a\1\0"s, "image/gif"},
                                         SniffCase{"GIF88a", text},
                                         SniffCase{"RIFF\x10\0\0\0WEBPVP8 "s, "image/webp"},
                                         SniffCase{"\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, "image/png"},
                                         SniffCase{"\xFF\xD8\xFF\xE0", "image/jpeg"}));

INSTANTIATE_TEST_SUITE_P(AudioVideo, SniffTest,
                         testing::Values(SniffCase{".snd\0\0\0\x18"s, "audio/basic"},
                                         SniffCase{"FORM\0\0\x10\0AIFFCOMM"s, "audio/aiff"},
                                         SniffCase{"ID3\4\0\0"s, "audio/mpeg"},
                                         SniffCase{"OggS\0\2"s, "application/ogg"},
                                         SniffCase{"MThd\0\0\0\6\0\1"s, "audio/midi"},
                                         SniffCase{"RIFF\0\1\0\0AVI LIST"s, "video/avi"},
                                         SniffCase{"RIFF\0\1\0\0WAVEfmt "s, "audio/wave"},
                                         SniffCase{"RIFF\0\1\0\0WAVX"s, binary}));

INSTANTIATE_TEST_SUITE_P(
    FontsArchivesWasm, SniffTest,
    testing::Values(SniffCase{std::string(34, '\x7F') + "LP", "application/vnd.ms-fontobject"},
                    SniffCase{std::string(33, 'x') + "LP", text},
                    SniffCase{"\0\1\0\0\0\x10"s, "font/ttf"}, SniffCase{"OTTO\0\x0B"s, "font/otf"},
                    SniffCase{"ttcf\0\1"s, "font/collection"}, SniffCase{"wOFF\0\1"s, "font/woff"},
                    SniffCase{"wOF2\0\1"s, "font/woff2"},
                    SniffCase{"\x1F\x8B\x08\0"s, "application/x-gzip"},
                    SniffCase{"PK\3\4\x14\0"s, "application/zip"},
                    SniffCase{"Rar!\x1A\x07\0\xCF"s, "application/x-rar-compressed"},
                    SniffCase{"Rar!\x1A\x07\1\0"s, "application/x-rar-compressed"},
                    SniffCase{"\0asm\1\0\0\0"s, "application/wasm"}));

std::string mp4Box(std::string majorBrand, std::string compatible) {
  std::string box = "ftyp" + majorBrand + "\0\0\0\0"s + compatible;
  const auto size = static_cast<char>(box.size() + 4);
  return "\0\0\0"s + size + box;
}

INSTANTIATE_TEST_SUITE_P(
    Mp4, SniffTest,
    testing::Values(SniffCase{mp4Box("mp42", "isom"), "video/mp4"},
                    SniffCase{mp4Box("isom", "iso2avc1mp41"), "video/mp4"},
                    SniffCase{mp4Box("isom", "iso2avc1"), binary},
                    SniffCase{mp4Box("qt  ", ""), binary},
                    // The box must fit in what was read, and its size must be a multiple of four.
                    SniffCase{"\0\0\1\4ftypmp42"s, binary},
                    SniffCase{"\0\0\0\15ftypmp42\0"s, binary}));

std::string ebmlHeader(std::string docTypeElement) {
  return "\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01"s + docTypeElement + "\x42\x87\x81\x04";
}

INSTANTIATE_TEST_SUITE_P(
    Webm, SniffTest,
    testing::Values(
        SniffCase{ebmlHeader("\x42\x82\x84webm"), "video/webm"},
        SniffCase{ebmlHeader("\x42\x82\x40\x04webm"), "video/webm"},
        SniffCase{ebmlHeader("\x42\x82\x88\0\0\0\0webm"s), "video/webm"},
        SniffCase{ebmlHeader("\x42\x82\x88matroska"), binary},
        // The document type must lie within the first 38 bytes.
        SniffCase{"\x1A\x45\xDF\xA3"s + std::string(40, '\x7F') + "\x42\x82\x84webm....", binary}));

INSTANTIATE_TEST_SUITE_P(TextOrBinary, SniffTest,
                         testing::Values(SniffCase{"", text}, SniffCase{"hello, world\n", text},
                                         SniffCase{"caf\xC3\xA9 \x1B[0m\x0C", text},
                                         SniffCase{"\x1Cx", binary}, SniffCase{"a\0b"s, binary},
                                         SniffCase{"tab\tnew\nline\r", text},
                                         SniffCase{"\x0B", binary},
                                         SniffCase{"\x7F\x80\xFF", text}));

TEST(SniffLimit, LooksAtTheFirst512BytesOnly) {
  const std::string padding(512, 'a');
  EXPECT_EQ(http::sniffContentType(padding + "\0"s), text);
  EXPECT_EQ(http::sniffContentType(std::string(511, 'a') + "\0"s), binary);
  // Whitespace skipping stops at the limit too.
  EXPECT_EQ(http::sniffContentType(std::string(510, ' ') + "<p>"), text);
  EXPECT_EQ(http::sniffContentType(std::string(509, ' ') + "<p>"), html);
}

}  // namespace
