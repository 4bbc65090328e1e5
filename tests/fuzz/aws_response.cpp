// AWS answers: XML and JSON bodies, well formed or not, are read or refused with the suite's own
// error; error answers always give an error description, never an exception.
#include <functional>

#include "aws/protocols.h"
#include "aws/xml.h"
#include "core/error.h"
#include "fuzz_check.h"

namespace {

// Every element read the ways the service clients read theirs, down to a bounded depth.
void read_all(pugi::xml_node node, int depth) {
  using namespace orvane::aws;
  if (depth > 64) return;
  for (pugi::xml_node item : node.children()) {
    const std::string name = item.name();
    xml::text(node, name);
    xml::optional_boolean(node, name);
    xml::optional_integer(node, name);
    xml::list(node, name, "member");
    xml::list(node, name, "item");
    read_all(item, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvane;
  const std::string text = fuzz::text_of(data, size);
  try {
    const auto document = aws::parse_xml(text, "fuzz.xml");
    read_all(*document, 0);
  } catch (const Error& e) {
    fuzz::require(std::string(e.what()).find("fuzz.xml") != std::string::npos, "errors name the source",
                  e.what());
  } catch (const std::exception& e) {
    fuzz::broken("XML answers throw only the suite's error type", e.what());
  }
  try {
    aws::parse_xml_error(text);
    net::HttpResponse response{.status = 400, .headers = {}, .body = text, .url = "https://x/"};
    aws::parse_json_error(response);
    response.headers["x-amzn-errortype"] = text.substr(0, 64);
    aws::parse_json_error(response);
    parse_json_or_discarded(text);
  } catch (const std::exception& e) {
    fuzz::broken("error answers are read without an exception", e.what());
  }
  return 0;
}
