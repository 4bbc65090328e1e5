#pragma once
/// A mosaic plan's boundaries as import rules: which packages each service owns and which other
/// services' packages it must not import; written as an import-linter file (Python) and a
/// dependency-cruiser rule file (JavaScript), and checked against a source tree.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "zelkora/models/mosaic.h"

namespace orvane::zelkora {

/// One service's side of the rules: its packages ("shop/orders") and the packages of the
/// services it does not declare as dependencies.
struct ServiceContract {
  std::string service;
  std::vector<std::string> packages;
  std::vector<std::string> forbidden;           ///< packages of other services it must not import
  std::vector<std::string> forbidden_services;  ///< owners of `forbidden`, in the same order
};

/// The contracts of every service that owns at least one package, in plan order. A service's
/// packages are its components as source paths (structure paths "directories/a/subdirs/b"
/// read as "a/b"); a package owned by two services belongs to the first.
std::vector<ServiceContract> boundary_contracts(const MosaicPlan& plan);

/// The `.importlinter` file: one forbidden contract per service.
std::string import_linter_config(const std::vector<ServiceContract>& contracts);

/// The `.dependency-cruiser.js` file: one forbidden rule per service.
std::string dependency_cruiser_config(const std::vector<ServiceContract>& contracts);

/// An import that crosses a boundary the plan forbids.
struct BoundaryViolation {
  std::string file;  ///< relative to the source root, "/" separators
  std::uint32_t line = 0;
  std::string imported;  ///< the imported module as written ("shop.payments.billing", "..payments")
  std::string service;   ///< the service owning the importing file
  std::string other;     ///< the service owning the imported module

  /// "{file}:{line}: {service} must not import {other} ({imported})"
  std::string to_string() const;
};

/// What a check found: the Python files that belong to a service, and the forbidden imports.
struct BoundaryCheck {
  std::size_t files_checked = 0;
  std::vector<BoundaryViolation> violations;  ///< in file and line order
};

/// Checks every Python file below `source_root` that belongs to a service against the
/// contracts. Files that cannot be read or parsed are skipped (and not counted).
BoundaryCheck check_boundaries(const std::vector<ServiceContract>& contracts,
                               const std::filesystem::path& source_root);

}  // namespace orvane::zelkora
