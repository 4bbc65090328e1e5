// The Terraform validator: the input is checked as a ".tf" file, as a saved plan and as a state
// file. Each check returns its result or throws the suite's own error; a syntax result is valid
// exactly when it holds no error, and every error names the file.
#include <unistd.h>

#include <filesystem>

#include "core/error.h"
#include "core/fs.h"
#include "fuzz_check.h"
#include "terraform/validator.h"

namespace {

const std::filesystem::path& work_dir() {
  static const std::filesystem::path dir = [] {
    auto path = std::filesystem::temp_directory_path() / ("orvane-fuzz-tf-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  return dir;
}

template <class Check>
void only_suite_errors(const char* what, Check check) {
  try {
    check();
  } catch (const orvane::Error&) {
  } catch (const std::exception& e) {
    orvane::fuzz::broken(what, e.what());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvane;
  const std::string text = fuzz::text_of(data, size);
  const std::filesystem::path& dir = work_dir();
  fs::write_file(dir / "main.tf", text);
  fs::write_file(dir / "terraform.tfstate", text);
  fs::write_file(dir / "plan.json", text);
  const terraform::TerraformValidator validator;
  only_suite_errors("the syntax check throws only the suite's error type", [&] {
    const Json result = validator.check_syntax(dir);
    fuzz::require(result["valid"].get<bool>() == result["errors"].empty(), "valid means no errors",
                  result.dump());
    fuzz::require(result["files_checked"].size() == 1, "the one file is checked", result.dump());
    for (const auto& error : result["errors"])
      fuzz::require(error.value("file", "") == (dir / "main.tf").string(), "errors name the file",
                    result.dump());
  });
  only_suite_errors("the plan analysis throws only the suite's error type",
                    [&] { validator.analyze_plan(dir / "plan.json"); });
  only_suite_errors("the state check throws only the suite's error type",
                    [&] { validator.validate_state(dir); });
  return 0;
}
