#pragma once
/// Named styles and colour markup for terminal output. Colour is off when standard output is not
/// a terminal or NO_COLOR is set; then styling returns the bare text.
#include <string>
#include <string_view>

namespace orvane::term {

/// Whether styled text carries ANSI escapes (decided once from isatty(1) and NO_COLOR).
bool colour_enabled();
/// Forces colour on or off (tests, --no-color).
void set_colour_enabled(bool enabled);

/// Wraps `text` in the escapes of a style spec such as "bold green", "dim cyan", "dim white",
/// "bold magenta", "red", "yellow"; an empty spec returns the text.
std::string styled(std::string_view text, std::string_view style_spec);

/// Renders markup like "[bold red]Error[/bold red] or [green]ok[/]"; "\[" is a literal bracket.
std::string markup(std::string_view text);

/// Removes ANSI escape sequences.
std::string strip_ansi(std::string_view text);

/// Terminal cells taken by UTF-8 text: wide (CJK, most emoji) count 2, combining marks and
/// variation selectors 0; ANSI escapes 0.
std::size_t display_width(std::string_view text);

/// Pads `text` with spaces to `width` display cells.
std::string pad_cells(std::string_view text, std::size_t width);

}  // namespace orvane::term
