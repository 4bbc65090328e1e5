// Python syntax: any text gives a module or an error and never throws; a module without error
// lists definitions whose lines lie inside the text.
#include "syntax/python_syntax.h"

#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvane;
  const std::string text = fuzz::text_of(data, size);
  std::size_t lines = 1;
  for (const char c : text) lines += c == '\n';
  syntax::PythonModule module;
  try {
    module = syntax::PythonModule::parse(text);
  } catch (const std::exception& e) {
    fuzz::broken("the parser never throws", e.what());
  }
  if (!module.ok()) {
    fuzz::require(module.classes().empty() && module.functions().empty() && module.imports().empty(),
                  "a failed parse lists nothing");
    fuzz::require(!module.error_message().empty(), "a failed parse says why");
    return 0;
  }
  for (const auto& f : module.functions())
    fuzz::require(f.line >= 1 && f.line <= lines, "definitions lie inside the text", f.name);
  for (const auto& c : module.classes())
    fuzz::require(c.line >= 1 && c.line <= lines, "definitions lie inside the text", c.name);
  return 0;
}
