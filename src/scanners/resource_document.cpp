#include "scanners/resource_document.h"

namespace orvane::scanners {

const DocumentKind resource_document{"scan document or verification report",
                                     {{"resources", Json::value_t::array}},
                                     "'orvane codify scan' or 'orvane verify scan'"};

Json read_resource_document(const std::filesystem::path& path) {
  return read_json_of_kind(path, resource_document);
}

}  // namespace orvane::scanners
