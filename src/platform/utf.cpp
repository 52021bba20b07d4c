// Strict UTF-8 decoding (no overlongs, no surrogates, nothing above U+10FFFF) and UTF-16
// conversion.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/utf.h"

namespace platform {
namespace {

constexpr char32_t replacement = U'\uFFFD';

// The allowed range of the first continuation byte depends on the lead byte; the rest are 80..BF.
struct LeadRule {
  std::size_t length;
  std::uint8_t secondLow;
  std::uint8_t secondHigh;
};

std::optional<LeadRule> leadRule(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return LeadRule{2, 0x80, 0xBF};
  if (lead == 0xE0) return LeadRule{3, 0xA0, 0xBF};
  if (lead == 0xED) return LeadRule{3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return LeadRule{3, 0x80, 0xBF};
  if (lead == 0xF0) return LeadRule{4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return LeadRule{4, 0x80, 0xBF};
  if (lead == 0xF4) return LeadRule{4, 0x80, 0x8F};
  return std::nullopt;
}

void appendUtf16(std::u16string& out, char32_t codePoint) {
  if (codePoint < 0x10000) {
    out += static_cast<char16_t>(codePoint);
    return;
  }
  codePoint -= 0x10000;
  out += static_cast<char16_t>(0xD800 + (codePoint >> 10));
  out += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
}

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

Utf8Sequence decodeUtf8(std::string_view text, std::size_t at) {
  const auto lead = static_cast<std::uint8_t>(text[at]);
  if (lead < 0x80) return {lead, 1, true};
  const std::optional<LeadRule> rule = leadRule(lead);
  if (!rule) return {replacement, 1, false};
  char32_t codePoint = lead & (0xFF >> (rule->length + 1));
  for (std::size_t i = 1; i < rule->length; ++i) {
    if (at + i >= text.size()) return {replacement, i, false};
    const auto next = static_cast<std::uint8_t>(text[at + i]);
    const std::uint8_t low = i == 1 ? rule->secondLow : 0x80;
    const std::uint8_t high = i == 1 ? rule->secondHigh : 0xBF;
    if (next < low || next > high) return {replacement, i, false};
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  return {codePoint, rule->length, true};
}

void appendUtf8(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

bool isValidUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Sequence decoded = decodeUtf8(text, at);
    if (!decoded.valid) return false;
    at += decoded.length;
  }
  return true;
}

std::optional<std::u16string> toUtf16(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Sequence decoded = decodeUtf8(text, at);
    appendUtf16(out, decoded.codePoint);
    at += decoded.length;
  }
  return out;
}

std::string fromUtf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char16_t unit = text[at];
    if (isHighSurrogate(unit) && at + 1 < text.size() && isLowSurrogate(text[at + 1])) {
      appendUtf8(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (text[at + 1] - 0xDC00));
      ++at;
    } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
      appendUtf8(out, replacement);
    } else {
      appendUtf8(out, unit);
    }
  }
  return out;
}

}  // namespace platform
