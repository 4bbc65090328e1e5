#pragma once
/// File helpers with errors that name the file.
#include <filesystem>
#include <string>

namespace orvane::fs {

/// Whole file as bytes; throws Error "'<path>': <reason>" (kind not_found or io).
std::string read_file(const std::filesystem::path& path);
/// Writes bytes, creating missing parent directories; throws Error naming the file.
void write_file(const std::filesystem::path& path, const std::string& content);
/// Creates a directory with missing parents (an existing one is fine); throws Error naming it.
void ensure_dir(const std::filesystem::path& path);
/// The user's home directory ($HOME, else the password database).
std::filesystem::path home_dir();
/// ~/.orvane
std::filesystem::path orvane_home();

}  // namespace orvane::fs
