#pragma once
/// Service scaffolds for the services of a mosaic plan: one runnable project per service.
#include <filesystem>
#include <string>
#include <vector>

#include "zelkora/models/mosaic.h"

namespace orvane::zelkora {

/// Frameworks a scaffold can be written for.
inline const std::vector<std::string>& scaffold_frameworks() {
  static const std::vector<std::string> names{"fastapi", "flask", "express", "spring"};
  return names;
}

/// Port every generated service listens on (overridable with the PORT variable at run time).
inline constexpr int kServicePort = 8080;

/// What `craft` writes besides the application itself.
struct ScaffoldOptions {
  std::string framework = "fastapi";  ///< one of scaffold_frameworks()
  bool include_docker = true;         ///< Dockerfile, .dockerignore, scripts/docker-build.sh
  bool include_ci = false;            ///< .github/workflows/ci.yml
  bool include_iac = false;           ///< terraform/ with the service's image repository and logs
};

/// One route parameter or literal piece of an endpoint path.
struct RouteSegment {
  std::string text;  ///< literal text, or the parameter's identifier
  bool parameter = false;
};

/// Splits an endpoint path written for Flask ("<int:id>"), FastAPI ("{id}") or Express (":id")
/// into segments. Literal text keeps only URL-safe characters [A-Za-z0-9-._~]; parameter names
/// become identifiers, so nothing from the plan can change the generated code's syntax.
std::vector<RouteSegment> parse_route(const std::string& path);

/// Writes scaffolds into `output`, one directory per service named by service_slugs(). Each step
/// returns the paths it wrote, relative to `output`.
class ScaffoldGenerator {
 public:
  /// Throws InvalidValueError for a framework outside scaffold_frameworks().
  ScaffoldGenerator(const MosaicPlan& plan, std::filesystem::path output, ScaffoldOptions options);

  /// Application entry point with a health route and one stub route per API endpoint, the
  /// dependency manifest, a README and a tests folder for service `index` (0-based).
  std::vector<std::string> craft_service(std::size_t index) const;
  /// Dockerfile, .dockerignore and a build script for every service.
  std::vector<std::string> write_docker_files() const;
  /// A Terraform module per service (image repository and log group).
  std::vector<std::string> write_iac() const;
  /// A CI workflow per service.
  std::vector<std::string> write_ci() const;

 private:
  std::string write(std::size_t index, const std::string& relative, const std::string& content) const;

  const MosaicPlan& plan_;
  std::filesystem::path output_;
  ScaffoldOptions options_;
  std::vector<std::string> slugs_;
};

/// The framework for `craft` without --framework: the first of fastapi, flask, express, spring
/// among the frameworks of the analysis document next to the plan (`zelkora-analysis.json` in
/// the plan's directory), else "fastapi". An unreadable analysis counts as none.
std::string framework_from_analysis(const std::filesystem::path& plan_path);

}  // namespace orvane::zelkora
