/*
 * Prompts share read_answer, which writes the prompt, reads one line, turns end of input into
 * AbortError and strips a trailing CR. Hidden input switches terminal echo off only while reading
 * std::cin. prompt_text, prompt_choice and confirm loop until an answer is usable, falling back to
 * the default on an empty answer; confirm_or_abort turns a no into AbortError.
 */
#include "term/prompt.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "core/error.h"

namespace orvane::term {

namespace {

// Switches terminal echo off for its lifetime; does nothing when standard input is not a terminal.
class EchoOff {
 public:
  EchoOff() {
    // When stdin is not a terminal or its settings cannot be read, active_ stays false and the
    // destructor restores nothing.
    if (isatty(STDIN_FILENO) != 1 || tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH also discards input typed but not yet read.
    active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  ~EchoOff() {
    if (active_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;
  bool active() const { return active_; }

 private:
  termios saved_{};
  bool active_ = false;
};

// One line of input without its line end; end of input aborts the command.
std::string read_answer(std::string_view prompt, bool hidden, std::istream& in, std::ostream& out) {
  out << prompt << std::flush;
  std::string line;
  bool ok = false;
  // EchoOff acts on the stdin descriptor, so echo is only disabled when reading std::cin; its
  // scope ends before the newline below is written.
  if (hidden && &in == &std::cin) {
    EchoOff echo_off;
    ok = static_cast<bool>(std::getline(in, line));
  } else {
    ok = static_cast<bool>(std::getline(in, line));
  }
  // The Enter of a hidden answer was not echoed, so the cursor still sits after the prompt.
  if (hidden) out << '\n' << std::flush;
  // Thrown after the newline, so the terminal is left on a fresh line.
  if (!ok) throw AbortError();
  // Strips the CR of CRLF input.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string trim_lower(std::string_view text) {
  std::size_t start = 0, end = text.size();
  while (start < end && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
  while (end > start && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  std::string out(text.substr(start, end - start));
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

std::string prompt_text(std::string_view question, const std::optional<std::string>& default_value,
                        bool hidden, std::istream& in, std::ostream& out) {
  std::string prompt(question);
  // Hidden prompts do not show their default.
  if (default_value && !hidden) prompt += " [" + *default_value + "]";
  prompt += ": ";
  while (true) {
    std::string answer = read_answer(prompt, hidden, in, out);
    if (!answer.empty()) return answer;
    // With no default, an empty answer simply asks again.
    if (default_value) return *default_value;
  }
}

std::string prompt_choice(std::string_view question, const std::vector<std::string>& choices,
                          const std::optional<std::string>& default_value, std::istream& in,
                          std::ostream& out) {
  std::string listed, quoted;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (i > 0) {
      listed += ", ";
      quoted += ", ";
    }
    listed += choices[i];
    quoted += "'" + choices[i] + "'";
  }
  std::string prompt = std::string(question) + " (" + listed + ")";
  if (default_value) prompt += " [" + *default_value + "]";
  prompt += ": ";
  while (true) {
    std::string answer = read_answer(prompt, false, in, out);
    if (answer.empty()) {
      if (default_value) return *default_value;
      continue;
    }
    // Exact, case-sensitive match with no trimming, unlike confirm.
    if (std::find(choices.begin(), choices.end(), answer) != choices.end()) return answer;
    out << "Error: '" << answer << "' is not one of " << quoted << ".\n";
  }
}

bool confirm(std::string_view question, std::optional<bool> default_value, std::istream& in,
             std::ostream& out) {
  // The capital letter marks the default answer.
  const char* hint = !default_value ? "[y/n]" : *default_value ? "[Y/n]" : "[y/N]";
  std::string prompt = std::string(question) + " " + hint + ": ";
  while (true) {
    std::string answer = trim_lower(read_answer(prompt, false, in, out));
    if (answer == "y" || answer == "yes") return true;
    if (answer == "n" || answer == "no") return false;
    if (answer.empty() && default_value) return *default_value;
    // An empty answer with no default asks again without an error.
    if (!answer.empty()) out << "Error: invalid input\n";
  }
}

void confirm_or_abort(std::string_view question, std::optional<bool> default_value, std::istream& in,
                      std::ostream& out) {
  if (!confirm(question, default_value, in, out)) throw AbortError();
}

}  // namespace orvane::term
