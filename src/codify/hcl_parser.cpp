/*
 * Checks HCL native syntax and collects the block tree of a Terraform file. Parser walks the text
 * once, character by character, keeping its position and a 1-based line counter. parse_body reads
 * attributes and blocks and recurses for nested bodies. It hands each attribute value to
 * expression_until, which in turn uses quoted_string and heredoc. The first error is thrown as
 * ParseFailure and caught by parse_hcl, which returns it in the result; attribute values are
 * scanned only for structure and are not kept.
 */
#include "codify/hcl_parser.h"

#include <cctype>

namespace orvane::codify {
namespace {

struct ParseFailure {
  HclSyntaxError error;
};

bool ident_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }

class Parser {
 public:
  explicit Parser(const std::string& text) : s_(text) {}

  std::vector<HclBlock> parse_file() {
    auto blocks = parse_body(false);
    return blocks;
  }

 private:
  // With no line given, the error takes the current line; constructs that may span lines pass
  // their start line, so the error points at where they opened.
  [[noreturn]] void fail(const std::string& message, int line = 0) {
    throw ParseFailure{{message, line ? line : line_}};
  }

  bool at_end() const { return pos_ >= s_.size(); }
  char peek(std::size_t ahead = 0) const { return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : '\0'; }
  void advance() {
    if (s_[pos_] == '\n') ++line_;
    ++pos_;
  }

  // Skips blanks and comments; stops at a newline unless `newlines` is set.
  void skip_space(bool newlines) {
    while (!at_end()) {
      const char c = peek();
      if (c == ' ' || c == '\t' || c == '\r' || (newlines && c == '\n')) {
        advance();
      } else if (c == '#' || (c == '/' && peek(1) == '/')) {
        while (!at_end() && peek() != '\n') advance();
      } else if (c == '/' && peek(1) == '*') {
        const int start = line_;
        advance();
        advance();
        while (!at_end() && !(peek() == '*' && peek(1) == '/')) advance();
        if (at_end()) fail("unterminated comment", start);
        advance();
        advance();
      } else {
        break;
      }
    }
  }

  std::string identifier() {
    std::string out;
    while (!at_end() && ident_char(peek())) {
      out += peek();
      advance();
    }
    return out;
  }

  // A quoted template "..."; returns its raw text. Interpolations ${...} and directives %{...}
  // are scanned as expressions up to their closing brace.
  std::string quoted_string() {
    const int start = line_;
    advance();  // opening quote
    std::string out;
    while (true) {
      // Strings may not span lines: a newline before the closing quote is an error reported at the
      // opening line.
      if (at_end() || peek() == '\n') fail("unterminated string", start);
      const char c = peek();
      if (c == '"') {
        advance();
        return out;
      }
      // An escape keeps both the backslash and the next character, so an escaped quote does not
      // end the string.
      if (c == '\\') {
        out += c;
        advance();
        if (at_end()) fail("unterminated string", start);
        out += peek();
        advance();
        continue;
      }
      // Interpolation and directive bodies are checked as expressions. expression_until leaves the
      // closing brace unread, and it is consumed here; the text is replaced by "${...}" for either
      // kind.
      if ((c == '$' || c == '%') && peek(1) == '{') {
        advance();
        advance();
        expression_until('}');
        advance();
        out += "${...}";
        continue;
      }
      // "$${" and "%%{" are literal: they become "${" or "%{" and what follows is ordinary text,
      // so "a$${b}" yields a${b}.
      if ((c == '$' || c == '%') && peek(1) == c && peek(2) == '{') {
        out += c;
        out += '{';
        advance();
        advance();
        advance();
        continue;
      }
      out += c;
      advance();
    }
  }

  void heredoc() {
    const int start = line_;
    advance();
    advance();  // "<<"
    if (peek() == '-') advance();
    // The marker follows "<<" or "<<-"; only blanks may follow it on that line.
    const std::string marker = identifier();
    if (marker.empty()) fail("invalid heredoc marker");
    while (!at_end() && peek() != '\n') {
      if (peek() != ' ' && peek() != '\t' && peek() != '\r') fail("heredoc marker must end its line");
      advance();
    }
    if (at_end()) fail("unterminated heredoc", start);
    advance();
    while (!at_end()) {
      std::size_t end = s_.find('\n', pos_);
      if (end == std::string::npos) end = s_.size();
      std::string current = s_.substr(pos_, end - pos_);
      if (!current.empty() && current.back() == '\r') current.pop_back();
      const auto first = current.find_first_not_of(" \t");
      // A line closes the heredoc when it equals the marker exactly, after leading blanks and a
      // trailing carriage return are removed. For marker EOT, "  EOT" closes but "EOT " does not.
      const bool closes = first != std::string::npos && current.substr(first) == marker;
      while (pos_ < end) advance();
      if (closes) return;
      if (!at_end()) advance();
    }
    fail("unterminated heredoc, expected " + marker, start);
  }

  // Scans an expression. With `closer` 0 it ends at a newline (or '}' of the enclosing body) at
  // nesting depth 0; otherwise at the matching `closer`, which is left unread.
  void expression_until(char closer) {
    // Stack of expected closing characters; with a closer it starts holding it, so a stack of size
    // 1 there is the outermost level, whose closer is returned unread for the caller to consume.
    std::vector<char> stack;
    if (closer) stack.push_back(closer);
    bool any = false;
    while (true) {
      // Inside brackets, newlines are skipped so a multi-line list or call continues; at depth 0 a
      // newline ends the expression.
      skip_space(!stack.empty());
      if (at_end()) {
        if (!stack.empty()) fail(std::string("expected '") + stack.back() + "' before end of file");
        break;
      }
      const char c = peek();
      if (stack.empty() && (c == '\n' || c == '}')) break;
      if (c == '"') {
        quoted_string();
      } else if (c == '<' && peek(1) == '<' && (ident_start(peek(2)) || peek(2) == '-')) {
        heredoc();
      } else if (c == '(' || c == '[' || c == '{') {
        stack.push_back(c == '(' ? ')' : c == '[' ? ']' : '}');
        advance();
      } else if (c == ')' || c == ']' || c == '}') {
        if (stack.empty() || stack.back() != c) fail(std::string("unexpected '") + c + "'");
        if (closer && stack.size() == 1) return;
        stack.pop_back();
        advance();
      } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' ) {
        while (!at_end() && (ident_char(peek()) || peek() == '.')) advance();
      } else if (std::string_view("=!<>+-*/%&|?:.,~").find(c) != std::string_view::npos) {
        advance();
      } else {
        fail(std::string("invalid character '") + c + "'");
      }
      any = true;
    }
    // An attribute with nothing after '=' before the newline, as in "a =", fails here.
    if (!any) fail("expected an expression");
  }

  std::vector<HclBlock> parse_body(bool nested) {
    std::vector<HclBlock> blocks;
    while (true) {
      skip_space(true);
      if (at_end()) {
        if (nested) fail("expected '}' before end of file");
        return blocks;
      }
      if (peek() == '}') {
        if (!nested) fail("unexpected '}'");
        advance();
        return blocks;
      }
      if (!ident_start(peek())) fail(std::string("expected an attribute or block, found '") + peek() + "'");
      const int start = line_;
      const std::string name = identifier();
      skip_space(false);
      // '=' not followed by '=' marks an attribute; otherwise the name opens a block, whose labels
      // may be quoted strings or bare identifiers.
      if (peek() == '=' && peek(1) != '=') {
        advance();
        expression_until(0);
        end_of_item();
        continue;
      }
      HclBlock block{name, {}, start, {}};
      while (true) {
        skip_space(false);
        if (peek() == '"') {
          block.labels.push_back(quoted_string());
        } else if (ident_start(peek())) {
          block.labels.push_back(identifier());
        } else {
          break;
        }
      }
      if (peek() != '{') fail("expected '{' to open block '" + name + "'");
      advance();
      block.blocks = parse_body(true);
      end_of_item();
      blocks.push_back(std::move(block));
    }
  }

  // An attribute or block ends its line (or the enclosing body's closing brace follows).
  void end_of_item() {
    skip_space(false);
    if (at_end() || peek() == '\n' || peek() == '}') return;
    fail(std::string("unexpected '") + peek() + "' after item, expected a newline");
  }

  // The text is held by reference, so it must outlive the Parser, as it does inside parse_hcl.
  const std::string& s_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

}  // namespace

HclParseResult parse_hcl(const std::string& text) {
  HclParseResult result;
  try {
    Parser parser(text);
    result.blocks = parser.parse_file();
  } catch (const ParseFailure& failure) {
    result.error = failure.error;
  }
  return result;
}

}  // namespace orvane::codify
