#include "core/error.h"

namespace orvane {

Error file_error(const std::string& path, const std::string& what, ErrorKind kind) {
  return Error("'" + path + "': " + what, kind);
}

}  // namespace orvane
