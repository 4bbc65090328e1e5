/*
 * Checks the generic SyntaxTree wrapper on Python and HCL: node types, named children, field
 * lookups, parent links, start positions and source text. It also checks where the first error is
 * reported and that a moved tree can still read its text.
 */
#include "syntax/tree.h"

#include <gtest/gtest.h>

namespace orvane::syntax {
namespace {

TEST(SyntaxTree, PythonNodesCarryTypesFieldsLinesAndText) {
  SyntaxTree tree = SyntaxTree::parse(Language::python,
                                      "import os\n\nclass Cart:\n    def total(self):\n        return 1\n");
  EXPECT_FALSE(tree.first_error());
  Node root = tree.root();
  EXPECT_EQ(root.type(), "module");
  std::vector<Node> statements = root.named_children();
  ASSERT_EQ(statements.size(), 2u);
  EXPECT_EQ(statements[0].type(), "import_statement");
  EXPECT_EQ(statements[1].type(), "class_definition");
  EXPECT_EQ(statements[1].start().line, 3u);
  auto name = statements[1].child_by_field("name");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->text(), "Cart");
  EXPECT_EQ(name->field_name(), "name");
  EXPECT_EQ(name->parent()->type(), "class_definition");
  // The root has no parent.
  EXPECT_FALSE(root.parent());
}

TEST(SyntaxTree, HclParsesBlocksAndAttributes) {
  SyntaxTree tree = SyntaxTree::parse(Language::hcl,
                                      "resource \"aws_vpc\" \"main\" {\n  cidr_block = \"10.0.0.0/16\"\n}\n");
  EXPECT_FALSE(tree.first_error());
  EXPECT_EQ(tree.root().type(), "config_file");
  EXPECT_NE(tree.root().named_child(0).text().find("aws_vpc"), std::string_view::npos);
}

TEST(SyntaxTree, FirstErrorGivesTheLineOfTheFault) {
  struct Case {
    Language language;
    std::string source;
    std::uint32_t line;
  };
  const std::vector<Case> cases = {
      {Language::python, "x = 1\ndef f(:\n    pass\n", 2},
      {Language::python, "x = 1\ny = (2,\n", 2},
      {Language::hcl, "variable \"a\" {\n}\nresource \"x\" \"y\" {\n  a = \n", 4},
      {Language::hcl, "locals {\n  a = [1, 2\n}\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    SyntaxTree tree = SyntaxTree::parse(c.language, c.source);
    auto error = tree.first_error();
    ASSERT_TRUE(error);
    // The error may be reported on the faulty line or the one after it, since some faults show up
    // only at the next token; either way the root is marked as holding an error.
    EXPECT_GE(error->position.line, c.line);
    EXPECT_LE(error->position.line, c.line + 1);
    EXPECT_FALSE(error->message.empty());
    EXPECT_TRUE(tree.root().has_error());
  }
}

TEST(SyntaxTree, MovedTreeKeepsItsSource) {
  SyntaxTree first = SyntaxTree::parse(Language::python, "a = 1\n");
  SyntaxTree second = std::move(first);
  // text() must still read the source after the move; the statement's text excludes the trailing
  // newline.
  EXPECT_EQ(second.root().named_child(0).text(), "a = 1");
}

}  // namespace
}  // namespace orvane::syntax
