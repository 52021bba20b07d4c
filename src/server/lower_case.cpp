#include "server/lower_case.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "platform/ascii.h"
#include "platform/utf.h"

namespace server {
namespace {

struct LowerRun {
  char32_t first;
  char32_t last;
  std::int32_t delta;
  std::uint32_t stride;  // 2: only every other code point from `first` maps
};

constexpr LowerRun lowerRuns[] = {
#include "server/lower_case_table.inc"
};

char32_t lowerCodePoint(char32_t cp) {
  if (cp < 0x80) return static_cast<char32_t>(platform::asciiLower(static_cast<char>(cp)));
  const auto* run =
      std::upper_bound(std::begin(lowerRuns), std::end(lowerRuns), cp,
                       [](char32_t value, const LowerRun& r) { return value < r.first; });
  if (run == std::begin(lowerRuns)) return cp;
  --run;
  if (cp > run->last || (cp - run->first) % run->stride != 0) return cp;
  return static_cast<char32_t>(static_cast<std::int32_t>(cp) + run->delta);
}

}  // namespace

std::string lowerCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const platform::Utf8Sequence sequence = platform::decodeUtf8(text, i);
    if (!sequence.valid) {
      out += text[i++];
      continue;
    }
    platform::appendUtf8(out, lowerCodePoint(sequence.codePoint));
    i += sequence.length;
  }
  return out;
}

}  // namespace server
