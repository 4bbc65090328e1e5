#pragma once
/// Named styles and colour markup for terminal output. When colour is off, styling returns the
/// bare text (emoji stay: they are text).
#include <string>
#include <string_view>

namespace orvane::term {

/// What the colour decision looks at; null pointers stand for unset variables.
struct ColourEnvironment {
  const char* no_color = nullptr;
  const char* force_color = nullptr;
  const char* term = nullptr;
  bool stdout_is_terminal = false;
};

/// The colour rule: FORCE_COLOR (non-empty, not "0" or "false") turns colour on; otherwise it is
/// off when NO_COLOR is non-empty, TERM is "dumb" or standard output is not a terminal.
bool colour_wanted(const ColourEnvironment& env);

/// Whether styled text carries ANSI escapes (decided once from the process environment by
/// colour_wanted unless set_colour_enabled came first).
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
