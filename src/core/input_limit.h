#pragma once
/// Bounds on what a reader holds of one input, so a huge or endless file fails quickly with a
/// clear message instead of exhausting memory.
#include <cstddef>
#include <filesystem>
#include <string>

namespace orvane::fs {

/// The most bytes a reader holds of one input of a kind. Each kind's limit is raised (or
/// lowered) by its environment variable, a number of MiB.
struct InputLimit {
  const char* what;      ///< "JSON and YAML documents"
  const char* variable;  ///< "ORVANE_MAX_DOCUMENT_MB"
  std::size_t default_mib;
  /// The limit in bytes: the variable's value when it is a positive whole number, else the default.
  std::size_t bytes() const;
};

/// Documents the suite reads (scan documents, manifests, plans, reports, configuration): 256 MiB.
inline constexpr InputLimit document_limit{"JSON and YAML documents", "ORVANE_MAX_DOCUMENT_MB", 256};
/// Terraform configuration files: 64 MiB.
inline constexpr InputLimit terraform_limit{"Terraform files", "ORVANE_MAX_TERRAFORM_MB", 64};

/// Whole file as bytes, as read_file(path) (which applies `document_limit`). Only regular files
/// are read: a FIFO, device or socket is refused before it is opened for reading ("'<path>': not
/// a regular file (a FIFO)"), so the call never waits on one; a file larger than `limit` is
/// refused with a message naming the limit and its variable. Errors have kind io (not_found for
/// a missing file).
std::string read_file(const std::filesystem::path& path, const InputLimit& limit);

}  // namespace orvane::fs
