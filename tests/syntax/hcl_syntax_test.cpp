/*
 * Tests the HCL parser by feeding it source text and checking the resulting HclFile: either an
 * error with a position and message, or a tree of blocks and attributes. A table of broken texts
 * pins the single error reported for each. Nested brackets, blocks, objects and calls probe the
 * depth limit of 256, which is thrown as HclNestingError rather than returned. Well-formed files
 * check labels, line numbers, literal values and the expression text kept for non-literals.
 */
#include "syntax/hcl_syntax.h"

#include <gtest/gtest.h>

#include <map>

namespace orvane::syntax {
namespace {

// One broken text, with the 1-based line where its error must be reported and the expected start
// of the message.
struct ErrorRow {
  std::string text;
  std::uint32_t line;
  std::string message;  // expected start of the message
};

// Each broken text is reported once, at the line a user has to look at, with a message naming
// what is wrong.
TEST(HclSyntax, ReportsTheFirstErrorWithItsLine) {
  const std::vector<ErrorRow> rows{
      {"resource \"aws_vpc\" \"a\" {\n  cidr_block = \"10.0.0.0/16\"\n", 1, "unclosed block: missing '}'"},
      {"locals {\n  x = 1\n}\n}\n", 4, "unexpected '}'"},
      {"locals {\n  list = [1, 2\n}\n", 2, "unclosed list: missing ']'"},
      {"locals {\n  list = [1 2]\n}\n", 2, "unexpected '2'"},
      {"locals {\n  s = \"open\n}\n", 2, "unterminated string"},
      {"locals {\n  h = <<EOT\ntext\n}\n", 2, "unterminated heredoc: no closing 'EOT' line"},
      {"locals {\n  m = \"%{if var.x}y\"\n}\n", 2, "unclosed template directive: missing '%{endif}'"},
      {"locals {\n  n = 'x'\n}\n", 2, "invalid character '''"},
      {"locals {\n  a = 1\n}\n/* open\n", 4, "unterminated comment"},
      {"locals {\n  a = 1 b = 2\n}\n", 2, "expected a line break after the previous argument"},
      {"r \"a\" {} r \"b\" {}\n", 1, "expected a line break after the previous block"},
      {"r \"a\"\n{\n}\n", 2, "the block's '{' must be on the same line as its header"},
      {"r \"a\" {\n  x = 1 }\n", 2, "expected a line break before the block's '}'"},
      {"r \"a\" { x = 1\n}\n", 2, "a one-line block must close on the line it opens"},
      {"r \"a\" { n { x = 1 } }\n", 1, "a one-line block can hold a single argument only"},
      {"locals {\n  x = 1 +\n    2\n}\n", 3, "unexpected line break in the argument's expression"},
      {"locals {\n  o = { a = 1 b = 2 }\n}\n", 2, "expected ',' or a line break between object items"},
      {"r \"a\" {\n  x = 1\n  y = 2\n  x = 3\n}\n", 4, "argument 'x' was already defined on line 2"},
      {"{\n  a = 1\n}\n", 1, "expected an argument or block definition"},
      {"x = 0x1F\n", 1, "invalid number '0x1F'"},
      {"a::b = 1\n", 1, "'::' is only allowed in provider function names"},
      {"r \"${var.t}\" \"x\" {}\n", 1, "a block label cannot contain template sequences"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const HclFile file = parse_hcl(row.text);
    ASSERT_TRUE(file.error);
    EXPECT_EQ(file.error->position.line, row.line) << file.error->message;
    // A prefix match lets the parser add detail after the expected words.
    EXPECT_EQ(file.error->message.rfind(row.message, 0), 0u) << file.error->message;
    // A file with an error carries no blocks, not even the complete locals block that comes before
    // the stray '}' in the second row.
    EXPECT_TRUE(file.body.blocks.empty());
  }
  // describe appends the position as line, then column.
  EXPECT_EQ(describe({{4, 1}, "unexpected '}'"}), "unexpected '}' at line 4, column 1");
}

// Blocks come out in source order with decoded labels, their lines, arguments and nested blocks.
std::string nested(const std::string& open, const std::string& close, int depth) {
  // Builds depth opening tokens followed by depth closing ones; depth 2 of '[' and ']' gives
  // "[[]]".
  std::string text;
  for (int i = 0; i < depth; ++i) text += open;
  for (int i = 0; i < depth; ++i) text += close;
  return text;
}

// Deep texts are refused past the limit, or walked without recursion, never a stack overflow.
TEST(HclSyntax, NestingPastTheLimitIsRefused) {
  // Depth 250 stays under the 256 limit for both brackets and blocks.
  EXPECT_FALSE(parse_hcl("a = " + nested("[", "]", 250) + "\n").error);
  EXPECT_FALSE(parse_hcl(nested("b {\n", "}\n", 250)).error);
  // 257 is the first depth past the limit, and 200000 closed brackets must also be refused by the
  // same exception. The other texts nest through blocks, object constructors and function calls.
  for (const std::string& text :
       {"a = " + nested("[", "]", 257) + "\n", "a = " + nested("[", "]", 200000) + "\n",
        nested("b {\n", "}\n", 600), "a = " + nested("{x = ", "}", 600) + "\n",
        "a = " + nested("f(", ")", 600) + "\n"}) {
    try {
      parse_hcl(text);
      ADD_FAILURE() << "no error for " << text.substr(0, 40);
    } catch (const HclNestingError& e) {
      EXPECT_EQ(std::string(e.what()), "nesting deeper than 256");
    }
  }
  // Long chains and unclosed brackets nest the tree deeply, but they are no nesting of HCL's own.
  std::string sum = "a = 1";
  // Each " + 1" adds one operator, 50000 in all, all at bracket depth zero, so the limit must not
  // trigger.
  for (int i = 0; i < 50000; ++i) sum += " + 1";
  EXPECT_FALSE(parse_hcl(sum + "\n").error);
  // 200000 unclosed '[' produce an ordinary parse error in file.error; a thrown exception would
  // fail this test.
  EXPECT_TRUE(parse_hcl("a = " + std::string(200000, '[') + "\n").error);
}

TEST(HclSyntax, ReadsBlocksLabelsAndArguments) {
  // Covers a comment line, an escaped quote in a label, exponent numbers, a one-line nested block,
  // a dynamic block with a for expression using "...", a provider function call and a last block
  // with no trailing line feed.
  const HclFile file = parse_hcl(
      "# header\n"
      "resource \"aws_instance\" \"web\\\"1\" {\n"
      "  ami   = \"ami-1\"\n"
      "  count = 1e3 + 2E+2\n"
      "  lifecycle { create_before_destroy = true }\n"
      "  dynamic \"ingress\" {\n"
      "    for_each = { for k, v in var.m : k => v... }\n"
      "    content {}\n"
      "  }\n"
      "}\n"
      "locals { x = provider::aws::arn_parse(var.arn) }\n"
      "terraform {}");
  ASSERT_FALSE(file.error) << describe(*file.error);
  ASSERT_EQ(file.body.blocks.size(), 3u);
  const HclBlock& resource = file.body.blocks[0];
  EXPECT_EQ(resource.type, "resource");
  // The escaped quote in the second label is decoded.
  EXPECT_EQ(resource.labels, (std::vector<std::string>{"aws_instance", "web\"1"}));
  EXPECT_EQ(resource.line, 2u);
  // Only ami and count are attributes; lifecycle and dynamic are nested blocks.
  ASSERT_EQ(resource.body.attributes.size(), 2u);
  EXPECT_EQ(resource.body.attributes[1].name, "count");
  EXPECT_EQ(resource.body.attributes[1].line, 4u);
  ASSERT_EQ(resource.body.blocks.size(), 2u);
  EXPECT_EQ(resource.body.blocks[1].type, "dynamic");
  EXPECT_EQ(resource.body.blocks[1].labels, std::vector<std::string>{"ingress"});
  EXPECT_EQ(resource.body.blocks[1].body.blocks.at(0).type, "content");
  EXPECT_EQ(file.body.blocks[1].body.attributes.at(0).name, "x");
  EXPECT_EQ(file.body.blocks[2].line, 12u);
}

// String text is read in runs, not character by character: the runs must stop at every escape,
// template sequence, quote and line end, and a heredoc closes only on its own identifier line.
// Arguments built of literals carry their value; references, calls and templates only their text.
TEST(HclSyntax, LiteralArgumentsCarryTheirValues) {
  const HclFile file = parse_hcl(
      "resource \"aws_db_instance\" \"db\" {\n"
      "  storage_encrypted = true\n"
      "  port              = 5432\n"
      "  ratio             = 0.5\n"
      "  name              = \"orders\\u00e9\"\n"
      "  cidrs             = [\"10.0.0.0/8\", null]\n"
      "  tags              = { Name = \"db\", \"team-x\" = 1 }\n"
      "  kms_key_id        = aws_kms_key.main.arn\n"
      "  label             = \"db-${var.env}\"\n"
      "  zones             = [var.zone]\n"
      "}\n");
  ASSERT_FALSE(file.error.has_value()) << describe(*file.error);
  const auto& attributes = file.body.blocks.at(0).body.attributes;
  std::map<std::string, std::optional<Json>> values;
  std::map<std::string, std::string> texts;
  for (const auto& a : attributes) {
    values[a.name] = a.value;
    texts[a.name] = a.expression;
  }
  EXPECT_EQ(values["storage_encrypted"], Json(true));
  EXPECT_EQ(values["port"], Json(5432));
  EXPECT_EQ(values["ratio"], Json(0.5));
  EXPECT_EQ(values["name"], Json("orders\xc3\xa9"));
  EXPECT_EQ(values["cidrs"], Json::parse(R"(["10.0.0.0/8", null])"));
  EXPECT_EQ(values["tags"], Json::parse(R"({"Name": "db", "team-x": 1})"));
  // A reference, a template and a list holding a reference have no value; only their source text
  // is kept, with the quotes included for the template.
  for (const char* unknown : {"kms_key_id", "label", "zones"})
    EXPECT_FALSE(values[unknown].has_value()) << unknown;
  EXPECT_EQ(texts["kms_key_id"], "aws_kms_key.main.arn");
  EXPECT_EQ(texts["label"], "\"db-${var.env}\"");
}

TEST(HclSyntax, StringsAndHeredocsKeepTheirText) {
  // A label of 1 << 20 = 1048576 characters exercises one very long string run.
  const std::string long_label(1 << 20, 'x');
  // The first label holds escaped template markers $${ and %%{, a unicode escape, an escaped
  // backslash and an escaped quote. They decode to a literal ${, %{, the character itself, a
  // backslash followed by n, and a quote.
  const HclFile file = parse_hcl("resource \"a b  $${c}%%{d} \\u00e9\\\\n \\\"q\" \"" + long_label +
                                 "\" {\n"
                                 "  h = <<EOT\n"
                                 "  not EOT here ${var.x}\n"
                                 "EOTX\n"
                                 "EOT\n"
                                 "  z = \"tail\"\n"
                                 "}\n");
  ASSERT_FALSE(file.error) << describe(*file.error);
  ASSERT_EQ(file.body.blocks.size(), 1u);
  const HclBlock& block = file.body.blocks[0];
  ASSERT_EQ(block.labels.size(), 2u);
  EXPECT_EQ(block.labels[0], "a b  ${c}%{d} \u00e9\\n \"q");
  EXPECT_EQ(block.labels[1], long_label);
  ASSERT_EQ(block.body.attributes.size(), 2u);
  EXPECT_EQ(block.body.attributes[1].name, "z");
  EXPECT_EQ(block.body.attributes[1].line, 6u);
}

}  // namespace
}  // namespace orvane::syntax
