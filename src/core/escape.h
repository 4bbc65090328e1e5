#pragma once
/// Escaping of outside text placed into generated files, one helper per target language.
/// A hostile id or name must never change what the generated file does.
#include <string>
#include <string_view>

namespace orvane::escape {

/// Contents of an HCL double-quoted string (without the quotes): \" \\ \n \r \t, "${" -> "$${",
/// "%{" -> "%%{", other control characters as \uXXXX.
std::string hcl(std::string_view s);
/// `hcl(s)` wrapped in double quotes.
std::string hcl_quoted(std::string_view s);
/// One single-quoted POSIX shell word: 'it'\''s'.
std::string shell(std::string_view s);
/// HTML text and attribute values: & < > " ' as entities.
std::string html(std::string_view s);
/// Outside text (file names, ids, messages) made safe to print on a terminal or into a log: every
/// control character (C0, DEL and C1, CSI among them; line feeds too unless `keep_line_feeds`)
/// written as a visible "\u001b"-style escape. Everything else, other UTF-8 included, is kept.
std::string terminal(std::string_view s, bool keep_line_feeds = true);
/// A Markdown table cell: "|" as "\|", newlines as spaces.
std::string markdown_cell(std::string_view s);

}  // namespace orvane::escape
