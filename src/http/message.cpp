#include "http/message.h"

#include "http/field_syntax.h"
#include "platform/ascii.h"

namespace http {

std::string_view Request::header(std::string_view name) const {
  for (const Field& field : headers) {
    if (platform::equalsIgnoreCase(field.name, name)) return field.value;
  }
  return {};
}

void Fields::set(std::string_view name, std::string value) {
  remove(name);
  // An answer gets a handful of fields; growing one by one would move them three times.
  if (fields_.empty()) fields_.reserve(8);
  fields_.push_back(Field{std::string(name), std::move(value)});
}

void Fields::remove(std::string_view name) {
  std::erase_if(fields_,
                [&](const Field& field) { return platform::equalsIgnoreCase(field.name, name); });
}

const std::string* Fields::find(std::string_view name) const {
  for (const Field& field : fields_) {
    if (platform::equalsIgnoreCase(field.name, name)) return &field.value;
  }
  return nullptr;
}

}  // namespace http
