/*
 * Turns a mosaic plan into per-service import rules, writes them out as two rule files, and checks
 * a Python source tree against them. `boundary_contracts` makes the first service that lists a
 * package its owner, then forbids each service the packages of every service it does not declare
 * as a dependency. The two config writers only serialize those contracts. `check_boundaries` finds
 * the owning service of each Python file by its longest owned package prefix, resolves each import
 * to a path the same way, and records the first target per import statement that belongs to a
 * forbidden service.
 */
#include "zelkora/engine/boundary_contracts.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "core/error.h"
#include "core/json.h"
#include "core/lists.h"
#include "core/text.h"
#include "zelkora/analyzers/source_cache.h"

namespace orvane::zelkora {
namespace {

namespace stdfs = std::filesystem;

// "directories/shop/subdirs/orders" (a path into the analysis structure) gives "shop/orders";
// any other component is taken as a source path already.
std::string package_of(const std::string& component) {
  // Example: "directories/shop/subdirs/orders" splits into [directories, shop, subdirs, orders];
  // position 0 and the "subdirs" at even position 2 are skipped, giving "shop/orders". A folder
  // really named "subdirs" at an odd position is kept. Empty and "." pieces are always dropped, so
  // "./shop//orders" also gives "shop/orders".
  std::vector<std::string> parts;
  const std::vector<std::string> pieces = text::split(component, '/');
  const bool structure_path = !pieces.empty() && pieces[0] == "directories";
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].empty() || pieces[i] == ".") continue;
    if (structure_path && (i == 0 || (i % 2 == 0 && pieces[i] == "subdirs"))) continue;
    parts.push_back(pieces[i]);
  }
  return text::join(parts, "/");
}

// import-linter names modules with dots, so "shop/orders" becomes "shop.orders".
std::string dotted(const std::string& package) { return text::replace_all(package, "/", "."); }

// A single line of text for a comment or a name, whatever the plan holds.
std::string one_line(const std::string& s) {
  return text::replace_all(text::replace_all(s, "\r", " "), "\n", " ");
}

// Backslash-escapes regex metacharacters so that a package name matches itself literally inside
// the dependency-cruiser path patterns; "/" and "-" are left as they are.
std::string regex_escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// The owner of the longest package holding `path` ("shop/orders/views"), or nullptr.
const std::string* owner_of(const std::map<std::string, std::string>& owners, std::string path) {
  // Tries `path` itself and then each shorter prefix made by cutting at the last "/":
  // "shop/orders/views", then "shop/orders", then "shop". The first hit is the deepest owned
  // package. `path` is taken by value, so the trimming does not touch the caller's string.
  for (;;) {
    if (auto it = owners.find(path); it != owners.end()) return &it->second;
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return nullptr;
    path.resize(slash);
  }
}

}  // namespace

std::vector<ServiceContract> boundary_contracts(const MosaicPlan& plan) {
  // `emplace` keeps the first service, so the order of `plan.zelkorae` decides ownership of a
  // shared package.
  std::map<std::string, std::string> owner;  // package -> first service listing it
  std::vector<ServiceContract> contracts;
  for (const auto& service : plan.zelkorae) {
    ServiceContract contract{.service = service.name};
    for (const auto& component : service.components) {
      const std::string package = package_of(component);
      if (package.empty()) continue;
      auto [it, added] = owner.emplace(package, service.name);
      // A later service that lists a package already owned by another service gets nothing for it.
      // The owner itself may list a package twice; that repeat is removed by the dedupe that
      // follows.
      if (added || it->second == service.name) contract.packages.push_back(package);
    }
    contract.packages = lists::dedupe(contract.packages);
    // A service that owns no packages gets no contract. Its packages therefore appear in no other
    // contract's forbidden list either.
    if (!contract.packages.empty()) contracts.push_back(std::move(contract));
  }
  std::map<std::string, const ServiceBoundary*> by_name;
  // With two services of the same name, `emplace` keeps the first, and both contracts read that
  // one's dependencies.
  for (const auto& service : plan.zelkorae) by_name.emplace(service.name, &service);
  for (auto& contract : contracts) {
    const ServiceBoundary& self = *by_name.at(contract.service);
    for (const auto& other : contracts) {
      // Self and declared dependencies are allowed. Every other contract adds all of its packages,
      // and `forbidden_services` gets one entry per package so that both lists stay the same
      // length.
      if (other.service == contract.service || lists::contains(self.dependencies, other.service)) continue;
      for (const auto& package : other.packages) {
        contract.forbidden.push_back(package);
        contract.forbidden_services.push_back(other.service);
      }
    }
  }
  return contracts;
}

std::string import_linter_config(const std::vector<ServiceContract>& contracts) {
  std::vector<std::string> roots;
  // Each root package is the first path segment of an owned package, so "shop/orders" and
  // "shop/payments" share the root "shop".
  for (const auto& c : contracts)
    for (const auto& p : c.packages) roots.push_back(text::split(p, '/').front());
  std::ostringstream out;
  out << "# Service boundaries of the mosaic plan: each service may import only the services it\n"
         "# depends on. Check with `lint-imports` (import-linter) or `orvane zelkora check`.\n"
         "[importlinter]\nroot_packages =\n";
  for (const auto& root : lists::dedupe(roots)) out << "    " << root << "\n";
  int number = 0;
  // Contracts that forbid nothing are skipped without taking a number, so the numbers written stay
  // consecutive from 1.
  for (const auto& c : contracts) {
    if (c.forbidden.empty()) continue;
    out << "\n[importlinter:contract:" << ++number << "]\n"
        << "name = " << one_line(c.service) << " imports no service it does not depend on\n"
        << "type = forbidden\nsource_modules =\n";
    for (const auto& p : c.packages) out << "    " << dotted(p) << "\n";
    out << "forbidden_modules =\n";
    for (const auto& p : c.forbidden) out << "    " << dotted(p) << "\n";
  }
  return out.str();
}

std::string dependency_cruiser_config(const std::vector<ServiceContract>& contracts) {
  // Example: ["shop/orders", "a.b"] gives "^(shop/orders|a\.b)/". The trailing "/" requires a path
  // inside the package folder, so "shop/orders2/x" does not match.
  auto alternatives = [](const std::vector<std::string>& packages) {
    std::vector<std::string> escaped;
    for (const auto& p : packages) escaped.push_back(regex_escaped(p));
    return "^(" + text::join(escaped, "|") + ")/";
  };
  std::ostringstream out;
  out << "// Service boundaries of the mosaic plan: each service may import only the services it\n"
         "// depends on. Check with `depcruise --config .dependency-cruiser.js <source>`.\n"
         "module.exports = {\n  forbidden: [\n";
  // Writes a comma only between rules, never after the last one.
  bool first = true;
  for (const auto& c : contracts) {
    if (c.forbidden.empty()) continue;
    if (!first) out << ",\n";
    first = false;
    out << "    {\n"
        << "      name: " << Json(one_line(c.service) + "-boundary").dump() << ",\n"
        << "      comment: "
        << Json(one_line(c.service) + " must not import " +
                text::join(lists::dedupe(c.forbidden_services), ", "))
               .dump()
        << ",\n"
        << "      severity: \"error\",\n"
        << "      from: { path: " << Json(alternatives(c.packages)).dump() << " },\n"
        << "      to: { path: " << Json(alternatives(c.forbidden)).dump() << " }\n"
        << "    }";
  }
  // With no rules the array closes right after the opening bracket line.
  out << (first ? "" : "\n") << "  ]\n};\n";
  return out.str();
}

std::string BoundaryViolation::to_string() const {
  // Example: "shop/orders/views.py:12: Orders must not import Payments (shop.payments.billing)".
  return file + ":" + std::to_string(line) + ": " + service + " must not import " + other + " (" + imported +
         ")";
}

BoundaryCheck check_boundaries(const std::vector<ServiceContract>& contracts,
                               const stdfs::path& source_root) {
  std::map<std::string, std::string> owners;
  std::map<std::string, std::vector<std::string>> forbidden_owners;  // service -> services it must not import
  for (const auto& c : contracts) {
    // As in `boundary_contracts`, the first contract listing a package owns it.
    for (const auto& p : c.packages) owners.emplace(p, c.service);
    // Assigns rather than emplaces, so a later contract with the same service name replaces the
    // earlier forbidden list.
    forbidden_owners[c.service] = c.forbidden_services;
  }
  BoundaryCheck out;
  SourceCache cache;
  // The files come from `walk_files` with the listed folder names passed to be left out; only
  // ".py" files go on.
  for (const stdfs::path& file : walk_files(source_root, {".git", "node_modules", "venv", "__pycache__"})) {
    if (file.extension() != ".py") continue;
    const std::string relative = file.lexically_relative(source_root).generic_string();
    // Drops the 3 characters of ".py": "shop/orders/views.py" becomes "shop/orders/views".
    std::string module_path = relative.substr(0, relative.size() - 3);
    // A package's "__init__.py" stands for the package itself: "shop/orders/__init__" loses its
    // 9-character "/__init__" suffix and becomes "shop/orders". A top-level "__init__.py" has no
    // slash and stays "__init__".
    if (module_path.ends_with("/__init__")) module_path.resize(module_path.size() - 9);
    const std::string* service = owner_of(owners, module_path);
    // Files that no service owns are neither checked nor counted.
    if (!service) continue;
    // `owners` holds only packages of contracts, so this entry always exists by the time it is
    // read.
    const std::vector<std::string>& forbidden = forbidden_owners[*service];
    try {
      const syntax::PythonModule& module = cache.python(file);
      // Files that fail to parse are skipped before counting, so `files_checked` counts only
      // parsed, owned files.
      if (!module.ok()) continue;
      ++out.files_checked;
      // A relative import starts from the file's own package: the folder it lies in.
      const std::string package = stdfs::path(relative).parent_path().generic_string();
      for (const syntax::PythonImport& import : module.imports()) {
        std::vector<std::pair<std::string, std::string>> targets;  // path, text as written
        if (!import.is_from) {
          // `import a.b, c` gives the targets "a/b" and "c", each with its text as written.
          for (const auto& name : import.names) targets.emplace_back(text::replace_all(name, ".", "/"), name);
        } else {
          std::string base = text::replace_all(import.module, ".", "/");
          std::string written = std::string(import.level, '.') + import.module;
          // Level 1 is the file's own folder, and each further level drops one trailing folder.
          // Example: in "shop/orders/views.py", `from ..payments import billing` starts from
          // "shop/orders", goes up to "shop", and gives the target "shop/payments/billing",
          // written "..payments.billing".
          if (import.level > 0) {
            std::string from = package;
            for (std::uint32_t up = 1; up < import.level; ++up)
              from = from.find('/') == std::string::npos ? std::string() : from.substr(0, from.rfind('/'));
            // When `from` is empty the module path stays as written. A bare `from . import x` uses
            // `from` alone.
            base = from.empty() ? base : (base.empty() ? from : from + "/" + base);
          }
          for (const auto& name : import.names) {
            if (name == "*") {
              // `from m import *` is checked against the module itself, since no name is imported.
              targets.emplace_back(base, written);
            } else {
              // No dot is added after a written text ending in a dot: `from .. import x` is
              // written "..x", while `from a import b` gives "a.b".
              const std::string sep = written.empty() || written.back() == '.' ? "" : ".";
              targets.emplace_back(base.empty() ? name : base + "/" + name, written + sep + name);
            }
          }
        }
        for (const auto& [path, written] : targets) {
          const std::string* other = owner_of(owners, path);
          // A target passes when nothing owns it, when it belongs to the importing service, or
          // when its owner is an allowed dependency.
          if (!other || *other == *service || !lists::contains(forbidden, *other)) continue;
          out.violations.push_back({relative, import.line, written, *service, *other});
          // Once one target of an import statement is reported, the rest of that statement's
          // targets are not checked.
          break;  // one finding per import statement
        }
      }
    } catch (const Error&) {
      // Skipping here also leaves the file out of `files_checked`, because the count is taken only
      // after a successful parse.
      continue;  // unreadable or not UTF-8: nothing to check
    }
  }
  return out;
}

}  // namespace orvane::zelkora
