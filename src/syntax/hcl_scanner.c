// The HCL grammar's external scanner, with one change: a run of plain characters inside a string
// or heredoc becomes one literal chunk instead of one chunk per character. Per-character tokens
// cost the parser a few hundred bytes each, so a long string took time and memory far beyond its
// size. The pinned scanner is compiled here, its scan function renamed and wrapped.
#define tree_sitter_hcl_external_scanner_scan pinned_hcl_external_scanner_scan
#include "scanner.c"
#undef tree_sitter_hcl_external_scanner_scan

// Characters the pinned scanner treats the same wherever they stand in a template: not the end
// quote, not the start of an escape, interpolation or directive, not whitespace (which may end a
// heredoc line or be skipped), not the end of input.
static bool plain_template_char(int32_t c) {
  return c != 0 && c != '"' && c != '\\' && c != '$' && c != '%' && !iswspace(c);
}

bool tree_sitter_hcl_external_scanner_scan(void *payload, TSLexer *lexer, const bool *valid_symbols) {
  Scanner *scanner = (Scanner *)payload;
  // Only where the pinned scanner would take the character as a one-character chunk: a chunk is
  // expected, the context is a template, and no heredoc identifier is wanted (error recovery
  // offers every symbol, and the heredoc test comes before the chunk test).
  if (valid_symbols[TEMPLATE_LITERAL_CHUNK] && in_template_context(scanner) &&
      (!valid_symbols[HEREDOC_IDENTIFIER] || in_heredoc_context(scanner)) &&
      plain_template_char(lexer->lookahead)) {
    while (plain_template_char(lexer->lookahead) && !lexer->eof(lexer)) advance(lexer);
    return accept_inplace(lexer, TEMPLATE_LITERAL_CHUNK);
  }
  return pinned_hcl_external_scanner_scan(payload, lexer, valid_symbols);
}
