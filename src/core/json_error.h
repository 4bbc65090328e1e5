#pragma once
/// The error of malformed JSON text, for readers that word it themselves.
#include <cstddef>
#include <string>

#include "core/error.h"

namespace orvane {

/// What parse_json throws for malformed text: "'<source>': invalid JSON: <what> near
/// '<excerpt>' (line L, column C)", the excerpt short, escaped and with secrets masked
/// (core/excerpt.h). A number past the range of a double has line and column 0.
class JsonSyntaxError : public Error {
 public:
  JsonSyntaxError(const std::string& message, std::size_t line, std::size_t column)
      : Error(message, ErrorKind::parse), line_(line), column_(column) {}
  std::size_t line() const noexcept { return line_; }
  std::size_t column() const noexcept { return column_; }

 private:
  std::size_t line_, column_;
};

}  // namespace orvane
