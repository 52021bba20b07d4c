#include "http/html_escape.h"

#include <array>

#include "platform/ascii.h"

namespace http {
namespace {

// The character references that an HTML parser reads without their ";", for the pages that were
// written before it took one.
constexpr std::array<std::string_view, 106> referencesWithoutSemicolon = {
    "AElig",  "AMP",    "Aacute", "Acirc",  "Agrave", "Aring",  "Atilde", "Auml",   "COPY",
    "Ccedil", "ETH",    "Eacute", "Ecirc",  "Egrave", "Euml",   "GT",     "Iacute", "Icirc",
    "Igrave", "Iuml",   "LT",     "Ntilde", "Oacute", "Ocirc",  "Ograve", "Oslash", "Otilde",
    "Ouml",   "QUOT",   "REG",    "THORN",  "Uacute", "Ucirc",  "Ugrave", "Uuml",   "Yacute",
    "aacute", "acirc",  "acute",  "aelig",  "agrave", "amp",    "aring",  "atilde", "auml",
    "brvbar", "ccedil", "cedil",  "cent",   "copy",   "curren", "deg",    "divide", "eacute",
    "ecirc",  "egrave", "eth",    "euml",   "frac12", "frac14", "frac34", "gt",     "iacute",
    "icirc",  "iexcl",  "igrave", "iquest", "iuml",   "laquo",  "lt",     "macr",   "micro",
    "middot", "nbsp",   "not",    "ntilde", "oacute", "ocirc",  "ograve", "ordf",   "ordm",
    "oslash", "otilde", "ouml",   "para",   "plusmn", "pound",  "quot",   "raquo",  "reg",
    "sect",   "shy",    "sup1",   "sup2",   "sup3",   "szlig",  "thorn",  "times",  "uacute",
    "ucirc",  "ugrave", "uml",    "uuml",   "yacute", "yen",    "yuml"};

// Whether a parser reads a character reference in an attribute at `after`, the text after an
// "&": a number, a name closed by ";" (taken for one whether or not it is known), or one of the
// names read without it, when neither a letter, a digit nor "=" follows that name.
bool readsAsReference(std::string_view after) {
  if (after.starts_with('#')) return true;
  std::size_t name = 0;
  while (name < after.size() && platform::isAsciiAlnum(after[name])) ++name;
  if (name == 0) return false;
  if (name < after.size() && after[name] == ';') return true;
  std::size_t longest = 0;
  for (std::string_view reference : referencesWithoutSemicolon) {
    if (reference.size() > longest && after.starts_with(reference)) longest = reference.size();
  }
  if (longest == 0) return false;
  return longest == after.size() ||
         (!platform::isAsciiAlnum(after[longest]) && after[longest] != '=');
}

std::string_view entityFor(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&#34;";
    case '\'':
      return "&#39;";
    default:
      return {};
  }
}

}  // namespace

std::string escapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const std::string_view entity = entityFor(c);
    if (entity.empty()) {
      out += c;
    } else {
      out += entity;
    }
  }
  return out;
}

std::string escapeReferencesInAttribute(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    const bool escaped = text[at] == '&' && readsAsReference(text.substr(at + 1));
    out += escaped ? std::string_view("&amp;") : text.substr(at, 1);
  }
  return out;
}

}  // namespace http
