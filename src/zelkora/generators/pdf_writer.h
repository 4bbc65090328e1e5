#pragma once
/// PDF output of decomposition reports.
#include <filesystem>
#include <string>
#include <vector>

#include "zelkora/generators/report_generator.h"

namespace orvane::zelkora {

/// Whether this build can write PDF reports (libharu was found when it was configured).
bool pdf_supported();

/// The lines of a table cell of `width` characters (at least 1): `text` broken at spaces, each
/// line at most `width` long; only a word longer than the whole width is cut, into pieces of it.
/// It counts bytes, as the PDF's single-byte (WinAnsi) text needs; term::wrap_cells decodes UTF-8.
std::vector<std::string> wrap_cell(const std::string& text, std::size_t width);

/// Writes the report content as a PDF document: the same sections as the other formats, tables
/// in a fixed-width font with cells wrapped inside their columns and the dependency diagram as boxes and
/// arrows. Text outside Latin-1 is shown as "?". Throws Error when PDF support is not built in or the file
/// cannot be written.
void write_pdf(const ReportContent& content, const std::filesystem::path& path);

}  // namespace orvane::zelkora
