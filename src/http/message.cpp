#include "http/message.h"

#include <algorithm>

#include "http/field_syntax.h"

namespace http {

std::string_view Request::header(std::string_view name) const {
  for (const Field& field : headers) {
    if (sameFieldName(field.name, name)) return field.value;
  }
  return {};
}

bool Request::hasHeader(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const Field& field) { return sameFieldName(field.name, name); });
}

void Fields::set(std::string_view name, std::string value) {
  remove(name);
  // An answer gets a handful of fields; growing one by one would move them three times.
  if (fields_.empty()) fields_.reserve(8);
  fields_.push_back(Field{std::string(name), std::move(value)});
}

void Fields::remove(std::string_view name) {
  std::erase_if(fields_, [&](const Field& field) { return sameFieldName(field.name, name); });
}

const std::string* Fields::find(std::string_view name) const {
  for (const Field& field : fields_) {
    if (sameFieldName(field.name, name)) return &field.value;
  }
  return nullptr;
}

}  // namespace http
