#include "term/style.h"

#include <unistd.h>
#include <utf8proc.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace orvane::term {

namespace {

// -1 = not decided yet; 0/1 = off/on. Atomic so worker threads may style log lines.
std::atomic<int> colour_state{-1};

constexpr std::string_view kReset = "\x1b[0m";

struct ColourName {
  std::string_view name;
  int offset;
};

constexpr ColourName kColours[] = {
    {"black", 0}, {"red", 1},     {"green", 2}, {"yellow", 3},
    {"blue", 4},  {"magenta", 5}, {"cyan", 6},  {"white", 7},
};

std::optional<int> colour_offset(std::string_view word) {
  for (const auto& c : kColours)
    if (c.name == word) return c.offset;
  return std::nullopt;
}

// SGR code of a foreground (or background) colour word, plain or bright_.
std::optional<int> colour_code(std::string_view word, bool background) {
  bool bright = false;
  if (word.starts_with("bright_")) {
    bright = true;
    word.remove_prefix(7);
  }
  auto offset = colour_offset(word);
  if (!offset) return std::nullopt;
  int base = background ? (bright ? 100 : 40) : (bright ? 90 : 30);
  return base + *offset;
}

std::optional<int> attribute_code(std::string_view word) {
  if (word == "bold" || word == "b") return 1;
  if (word == "dim" || word == "d") return 2;
  if (word == "italic" || word == "i") return 3;
  if (word == "underline" || word == "u") return 4;
  if (word == "reverse" || word == "r") return 7;
  if (word == "strike" || word == "s") return 9;
  return std::nullopt;
}

std::vector<std::string_view> words(std::string_view spec) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < spec.size()) {
    while (i < spec.size() && (spec[i] == ' ' || spec[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < spec.size() && spec[i] != ' ' && spec[i] != '\t') ++i;
    if (i > start) out.push_back(spec.substr(start, i - start));
  }
  return out;
}

std::string sgr_codes(std::string_view spec) {
  std::string codes;
  auto add = [&codes](int code) {
    if (!codes.empty()) codes += ';';
    codes += std::to_string(code);
  };
  auto list = words(spec);
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] == "on") {
      if (i + 1 < list.size()) {
        if (auto code = colour_code(list[i + 1], true)) add(*code);
        ++i;
      }
      continue;
    }
    if (auto code = attribute_code(list[i])) {
      add(*code);
    } else if (auto colour = colour_code(list[i], false)) {
      add(*colour);
    }
    // Unknown words are ignored so that a theme with a newer style name still renders.
  }
  return codes;
}

// Tags follow the usual console-markup rule: the content starts with a lower-case letter, '/',
// '#' or '@' and holds no '['. Anything else in brackets ("[Y/n]", "[1]") stays literal text.
bool is_tag_content(std::string_view content) {
  if (content.empty()) return false;
  char c = content.front();
  if (!((c >= 'a' && c <= 'z') || c == '/' || c == '#' || c == '@')) return false;
  return content.find('[') == std::string_view::npos;
}

struct Open {
  std::string spec;
};

std::string combined(const std::vector<Open>& stack) {
  std::string spec;
  for (const auto& o : stack) {
    if (!spec.empty()) spec += ' ';
    spec += o.spec;
  }
  return spec;
}

bool is_zero_width_modifier(utf8proc_int32_t cp) {
  return cp >= 0x1F3FB && cp <= 0x1F3FF;  // skin tones join the emoji before them
}

}  // namespace

bool colour_wanted(const ColourEnvironment& env) {
  auto set = [](const char* value) { return value != nullptr && *value != '\0'; };
  // FORCE_COLOR wins over the rest so CI logs that render ANSI can still get colour when piped.
  if (set(env.force_color)) {
    std::string_view force = env.force_color;
    return force != "0" && force != "false";
  }
  if (set(env.no_color)) return false;
  if (env.term != nullptr && std::string_view(env.term) == "dumb") return false;
  return env.stdout_is_terminal;
}

bool colour_enabled() {
  int state = colour_state.load();
  if (state < 0) {
    bool enabled = colour_wanted(
        {std::getenv("NO_COLOR"), std::getenv("FORCE_COLOR"), std::getenv("TERM"), isatty(1) == 1});
    int expected = -1;
    colour_state.compare_exchange_strong(expected, enabled ? 1 : 0);
    state = colour_state.load();
  }
  return state == 1;
}

void set_colour_enabled(bool enabled) { colour_state.store(enabled ? 1 : 0); }

std::string styled(std::string_view text, std::string_view style_spec) {
  if (style_spec.empty() || !colour_enabled()) return std::string(text);
  std::string codes = sgr_codes(style_spec);
  if (codes.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size() + codes.size() + 8);
  const std::string open = "\x1b[" + codes + "m";
  out += open;
  // Text that is already styled inside keeps the outer style after each of its own resets.
  std::size_t start = 0;
  for (std::size_t reset = text.find(kReset); reset != std::string_view::npos;
       reset = text.find(kReset, start)) {
    out += text.substr(start, reset + kReset.size() - start);
    out += open;
    start = reset + kReset.size();
  }
  out += text.substr(start);
  out += kReset;
  return out;
}

std::string markup(std::string_view text) {
  std::string out;
  std::string segment;
  std::vector<Open> stack;
  auto flush = [&] {
    if (segment.empty()) return;
    out += stack.empty() ? segment : styled(segment, combined(stack));
    segment.clear();
  };
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size() && text[i + 1] == '[') {
      segment += '[';
      i += 2;
      continue;
    }
    if (c == '[') {
      std::size_t close = text.find(']', i + 1);
      if (close != std::string_view::npos) {
        std::string_view content = text.substr(i + 1, close - i - 1);
        if (is_tag_content(content)) {
          if (content.front() == '/') {
            std::string_view name = content.substr(1);
            std::optional<std::size_t> match;
            if (name.empty()) {
              if (!stack.empty()) match = stack.size() - 1;
            } else {
              for (std::size_t k = stack.size(); k-- > 0;)
                if (stack[k].spec == name) {
                  match = k;
                  break;
                }
            }
            if (match) {
              flush();
              stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(*match));
              i = close + 1;
              continue;
            }
            // A closing tag that matches nothing is shown as written.
          } else {
            flush();
            stack.push_back(Open{std::string(content)});
            i = close + 1;
            continue;
          }
        }
      }
    }
    segment += c;
    ++i;
  }
  flush();
  return out;
}

std::string strip_ansi(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '\x1b') {
      out += text[i++];
      continue;
    }
    if (i + 1 >= text.size()) break;
    char kind = text[i + 1];
    if (kind == '[') {
      // CSI: parameters and intermediates, then one final byte in 0x40..0x7E.
      std::size_t j = i + 2;
      while (j < text.size() && !(text[j] >= 0x40 && text[j] <= 0x7E)) ++j;
      i = j < text.size() ? j + 1 : j;
    } else if (kind == ']') {
      // OSC (hyperlinks, titles): ends with BEL or ESC backslash.
      std::size_t j = i + 2;
      while (j < text.size()) {
        if (text[j] == '\a') {
          ++j;
          break;
        }
        if (text[j] == '\x1b' && j + 1 < text.size() && text[j + 1] == '\\') {
          j += 2;
          break;
        }
        ++j;
      }
      i = j;
    } else {
      i += 2;
    }
  }
  return out;
}

std::size_t display_width(std::string_view raw) {
  std::string text = raw.find('\x1b') == std::string_view::npos ? std::string(raw) : strip_ansi(raw);
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  auto remaining = static_cast<utf8proc_ssize_t>(text.size());
  std::size_t width = 0;
  int previous_width = 0;
  bool after_joiner = false;
  while (remaining > 0) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(bytes, remaining, &cp);
    if (n <= 0) {
      // A broken byte is drawn by terminals as one replacement cell.
      ++width;
      ++bytes;
      --remaining;
      previous_width = 1;
      after_joiner = false;
      continue;
    }
    bytes += n;
    remaining -= n;
    if (cp == 0x200D) {
      after_joiner = true;
      continue;
    }
    if (cp == 0xFE0F) {
      // Emoji presentation widens a narrow symbol such as U+26A0 to two cells.
      if (previous_width == 1) {
        ++width;
        previous_width = 2;
      }
      continue;
    }
    int w = utf8proc_charwidth(cp);
    if (w < 0) w = 0;
    if (is_zero_width_modifier(cp) && previous_width == 2) w = 0;
    // Emoji joined by U+200D are drawn as one glyph by current terminals.
    if (after_joiner && previous_width == 2 && w > 0) w = 0;
    after_joiner = false;
    width += static_cast<std::size_t>(w);
    if (w > 0) previous_width = w;
  }
  return width;
}

std::string pad_cells(std::string_view text, std::size_t width) {
  std::string out(text);
  std::size_t w = display_width(text);
  if (w < width) out.append(width - w, ' ');
  return out;
}

}  // namespace orvane::term
