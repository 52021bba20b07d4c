#include "http/sniff.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/ascii.h"

namespace http {
namespace {

constexpr const char* htmlType = "text/html; charset=utf-8";
constexpr const char* textType = "text/plain; charset=utf-8";
constexpr const char* binaryType = "application/octet-stream";

bool isWhitespaceByte(unsigned char byte) {
  return byte == 0x09 || byte == 0x0A || byte == 0x0C || byte == 0x0D || byte == 0x20;
}

bool isTagTerminatingByte(unsigned char byte) { return byte == 0x20 || byte == 0x3E; }

bool isBinaryDataByte(unsigned char byte) {
  return byte <= 0x08 || byte == 0x0B || (byte >= 0x0E && byte <= 0x1A) ||
         (byte >= 0x1C && byte <= 0x1F);
}

unsigned char byteAt(std::string_view text, std::size_t index) {
  return static_cast<unsigned char>(text[index]);
}

// A pattern with a mask of equal length; an empty mask means every byte must match exactly.
struct Signature {
  std::string_view pattern;
  std::string_view mask;
  const char* type;
};

bool matchesAt(std::string_view head, std::size_t start, const Signature& signature) {
  const std::string_view pattern = signature.pattern;
  if (head.size() - start < pattern.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    unsigned char mask = signature.mask.empty() ? 0xFF : byteAt(signature.mask, i);
    if ((byteAt(head, start + i) & mask) != byteAt(pattern, i)) return false;
  }
  return true;
}

std::size_t skipWhitespace(std::string_view head) {
  std::size_t start = 0;
  while (start < head.size() && isWhitespaceByte(byteAt(head, start))) ++start;
  return start;
}

// The markup patterns: letters compared without case (mask 0xDF), leading whitespace skipped, and
// the tag must be followed by a blank or ">".
constexpr std::array<std::string_view, 17> htmlTags = {"<!DOCTYPE HTML",
                                                       "<HTML",
                                                       "<HEAD",
                                                       "<SCRIPT",
                                                       "<IFRAME",
                                                       "<H1",
                                                       "<DIV",
                                                       "<FONT",
                                                       "<TABLE",
                                                       "<A",
                                                       "<STYLE",
                                                       "<TITLE",
                                                       "<B",
                                                       "<BODY",
                                                       "<BR",
                                                       "<P",
                                                       "<!--"};

bool matchesHtmlTag(std::string_view head, std::size_t start, std::string_view tag) {
  if (head.size() - start < tag.size() + 1) return false;
  for (std::size_t i = 0; i < tag.size(); ++i) {
    if (platform::asciiLower(head[start + i]) != platform::asciiLower(tag[i])) return false;
  }
  return isTagTerminatingByte(byteAt(head, start + tag.size()));
}

bool looksLikeHtml(std::string_view head) {
  const std::size_t start = skipWhitespace(head);
  for (std::string_view tag : htmlTags) {
    if (matchesHtmlTag(head, start, tag)) return true;
  }
  return false;
}

using namespace std::string_view_literals;

constexpr Signature xmlSignature{"<?xml"sv, {}, "text/xml; charset=utf-8"};

// Each group is checked from the first byte, in order, after the markup patterns.
constexpr Signature textSignatures[] = {
    {"%PDF-"sv, {}, "application/pdf"},
    {"%!PS-Adobe-"sv, {}, "application/postscript"},
    {"\xFE\xFF\x00\x00"sv, "\xFF\xFF\x00\x00"sv, "text/plain; charset=utf-16be"},
    {"\xFF\xFE\x00\x00"sv, "\xFF\xFF\x00\x00"sv, "text/plain; charset=utf-16le"},
    {"\xEF\xBB\xBF\x00"sv, "\xFF\xFF\xFF\x00"sv, "text/plain; charset=utf-8"},
};

constexpr Signature imageSignatures[] = {
    {"\x00\x00\x01\x00"sv, {}, "image/x-icon"},
    {"\x00\x00\x02\x00"sv, {}, "image/x-icon"},
    {"BM"sv, {}, "image/bmp"},
    {"GIF87a"sv, {}, "image/gif"},
    {"GIF89a"sv, {}, "image/gif"},
    {"RIFF\0\0\0\0WEBPVP"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"sv,
     "image/webp"},
    {"\x89PNG\x0D\x0A\x1A\x0A"sv, {}, "image/png"},
    {"\xFF\xD8\xFF"sv, {}, "image/jpeg"},
};

// Any chunk size between the RIFF or FORM tag and the form type.
constexpr std::string_view riffMask = "\xFF\xFF\xFF\xFF\0\0\0\0\xFF\xFF\xFF\xFF"sv;

constexpr Signature mediaSignatures[] = {
    {".snd"sv, {}, "audio/basic"},
    {"FORM\0\0\0\0AIFF"sv, riffMask, "audio/aiff"},
    {"ID3"sv, {}, "audio/mpeg"},
    {"OggS\x00"sv, {}, "application/ogg"},
    {"MThd\x00\x00\x00\x06"sv, {}, "audio/midi"},
    {"RIFF\0\0\0\0AVI "sv, riffMask, "video/avi"},
    {"RIFF\0\0\0\0WAVE"sv, riffMask, "audio/wave"},
};

// 34 bytes of anything, then "LP".
constexpr std::string_view eotPattern =
    "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0LP"sv;
constexpr std::string_view eotMask =
    "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\xFF\xFF"sv;

constexpr Signature fontSignatures[] = {
    {eotPattern, eotMask, "application/vnd.ms-fontobject"},
    {"\x00\x01\x00\x00"sv, {}, "font/ttf"},
    {"OTTO"sv, {}, "font/otf"},
    {"ttcf"sv, {}, "font/collection"},
    {"wOFF"sv, {}, "font/woff"},
    {"wOF2"sv, {}, "font/woff2"},
};

// Rar: the published signature table's form with a blank, and the "Rar!" forms real archives carry.
constexpr Signature archiveSignatures[] = {
    {"\x1F\x8B\x08"sv, {}, "application/x-gzip"},
    {"PK\x03\x04"sv, {}, "application/zip"},
    {"Rar \x1A\x07\x00"sv, {}, "application/x-rar-compressed"},
    {"Rar!\x1A\x07\x00"sv, {}, "application/x-rar-compressed"},
    {"Rar!\x1A\x07\x01\x00"sv, {}, "application/x-rar-compressed"},
    {"\0asm"sv, {}, "application/wasm"},
};

std::uint32_t bigEndian32(std::string_view head, std::size_t at) {
  return (std::uint32_t{byteAt(head, at)} << 24) | (std::uint32_t{byteAt(head, at + 1)} << 16) |
         (std::uint32_t{byteAt(head, at + 2)} << 8) | std::uint32_t{byteAt(head, at + 3)};
}

bool isMp4(std::string_view head) {
  if (head.size() < 12) return false;
  const std::uint32_t boxSize = bigEndian32(head, 0);
  if (head.size() < boxSize || boxSize % 4 != 0) return false;
  if (head.substr(4, 4) != "ftyp") return false;
  if (head.substr(8, 3) == "mp4") return true;
  // The compatible brands follow the major brand and its version.
  for (std::size_t at = 16; at < boxSize; at += 4) {
    if (head.substr(at, 3) == "mp4") return true;
  }
  return false;
}

// The width of an EBML variable-size integer: one more than the leading zero bits of its first
// byte.
std::size_t vintWidth(unsigned char first) {
  std::size_t width = 1;
  for (unsigned char mask = 0x80; width < 8 && (first & mask) == 0; mask >>= 1) ++width;
  return width;
}

bool matchesPaddedWebm(std::string_view head, std::size_t at) {
  while (at < head.size() && head[at] == '\0') ++at;
  return head.substr(at, 4) == "webm";
}

bool isWebm(std::string_view head) {
  if (head.size() < 4 || head.substr(0, 4) != "\x1A\x45\xDF\xA3") return false;
  // Looks for the DocType element (0x42 0x82) within the EBML header.
  for (std::size_t at = 4; at + 1 < head.size() && at < 38; ++at) {
    if (byteAt(head, at) != 0x42 || byteAt(head, at + 1) != 0x82) continue;
    at += 2;
    if (at >= head.size()) return false;
    at += vintWidth(byteAt(head, at));
    if (at + 4 >= head.size()) return false;
    return matchesPaddedWebm(head, at);
  }
  return false;
}

bool hasBinaryData(std::string_view head) {
  for (char c : head) {
    if (isBinaryDataByte(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

const char* matchSignatures(std::string_view head, std::span<const Signature> group) {
  for (const Signature& signature : group) {
    if (matchesAt(head, 0, signature)) return signature.type;
  }
  return nullptr;
}

const char* matchMedia(std::string_view head) {
  if (const char* type = matchSignatures(head, mediaSignatures)) return type;
  if (isMp4(head)) return "video/mp4";
  if (isWebm(head)) return "video/webm";
  return nullptr;
}

}  // namespace

std::string sniffContentType(std::string_view head) {
  head = head.substr(0, std::min(head.size(), sniffBytes));
  if (looksLikeHtml(head)) return htmlType;
  if (matchesAt(head, skipWhitespace(head), xmlSignature)) return xmlSignature.type;
  if (const char* type = matchSignatures(head, textSignatures)) return type;
  if (const char* type = matchSignatures(head, imageSignatures)) return type;
  if (const char* type = matchMedia(head)) return type;
  if (const char* type = matchSignatures(head, fontSignatures)) return type;
  if (const char* type = matchSignatures(head, archiveSignatures)) return type;
  return hasBinaryData(head) ? binaryType : textType;
}

}  // namespace http
