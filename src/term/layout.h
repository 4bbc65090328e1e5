#pragma once
/// Laying out styled text in terminal cells: wrapping to a width and aligning in a field. Both
/// measure with display_width and treat ANSI escapes as taking no room.
#include <string>
#include <string_view>
#include <vector>

namespace orvane::term {

/// Where text sits in a field wider than itself.
enum class Justify { left, center, right };

/// Breaks `text` into lines of at most `width` cells: at line feeds, then between words; a word
/// longer than `width` is cut. A style left open at a line end is closed there and reopened on
/// the next line, so borders drawn between lines stay unstyled. `width` 0 only splits at line
/// feeds. Empty text gives one empty line.
std::vector<std::string> wrap_cells(std::string_view text, std::size_t width);

/// Pads one line with spaces to `width` cells on the side(s) `justify` asks for (centre puts the
/// odd space on the right); text already `width` wide or wider is returned unchanged.
std::string align_cells(std::string_view line, std::size_t width, Justify justify);

/// Cuts one line to at most `width` cells, ending it with "…" when anything was cut.
std::string truncate_cells(std::string_view line, std::size_t width);

/// `piece` written `count` times (rules of box characters).
std::string repeat(std::string_view piece, std::size_t count);

/// Width of the widest line of `text` (lines split at line feeds).
std::size_t max_line_width(std::string_view text);

}  // namespace orvane::term
