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

}  // namespace http
