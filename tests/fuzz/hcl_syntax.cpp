// HCL syntax: any text parses to a body or to one positioned error, never to an exception other
// than the nesting refusal; an error position lies inside the text.
#include "syntax/hcl_syntax.h"

#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvane;
  const std::string text = fuzz::text_of(data, size);
  syntax::HclFile file;
  try {
    file = syntax::parse_hcl(text);
  } catch (const syntax::HclNestingError&) {
    return 0;
  } catch (const std::exception& e) {
    fuzz::broken("the parser throws only for nesting past the limit", e.what());
  }
  if (!file.error) return 0;
  std::size_t lines = 1;
  for (const char c : text) lines += c == '\n';
  fuzz::require(file.error->position.line >= 1 && file.error->position.line <= lines,
                "errors point at a line of the text", syntax::describe(*file.error));
  fuzz::require(file.body.attributes.empty() && file.body.blocks.empty(), "a failed parse has no body");
  return 0;
}
