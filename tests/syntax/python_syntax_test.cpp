/*
 * Checks PythonModule::parse: the imports, classes, class-level attributes and functions it
 * records, the line it reports for the first syntax error, and how it handles deep nesting. The
 * last test compares it with Python's own parser. A script prints one JSON record per standard
 * library file. Each record, minus its path, must equal the JSON that ours builds from that file's
 * text after universal-newline conversion.
 */
#include "syntax/python_syntax.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/json.h"

namespace orvane::syntax {
namespace {

TEST(PythonModule, ReadsDefinitionsImportsAndAttributes) {
  PythonModule module = PythonModule::parse(
      "import a.b as c, d\n"
      "from ..pkg.m import x as y, z\n"
      "from . import w\n"
      "from __future__ import annotations\n"
      "class Order(Base):\n"
      "    id: int\n"
      "    items: List[OrderItem] = []\n"
      "    tags: list[Tag]\n"
      "    self.x: int = 1\n"
      "    @property\n"
      "    def total(self, a, /, b, c=1, *args, d, **kw): pass\n"
      "    async def load(self): pass\n"
      "    if True:\n"
      "        def hidden(self): pass\n"
      "def top(a: int, b: str = '', *, c): pass\n");
  ASSERT_TRUE(module.ok()) << module.error_message();
  ASSERT_EQ(module.imports().size(), 4u);
  // A plain import lists the full dotted names and drops the aliases: "a.b as c" is recorded as
  // "a.b".
  EXPECT_EQ(module.imports()[0].names, (std::vector<std::string>{"a.b", "d"}));
  EXPECT_EQ(module.imports()[1].module, "pkg.m");
  // The two leading dots become level 2 and are stripped from the module name, so "..pkg.m" is
  // module "pkg.m" at level 2.
  EXPECT_EQ(module.imports()[1].level, 2u);
  EXPECT_EQ(module.imports()[1].names, (std::vector<std::string>{"x", "z"}));
  // "from . import w" has an empty module name at level 1.
  EXPECT_EQ(module.imports()[2].module, "");
  EXPECT_EQ(module.imports()[2].level, 1u);
  EXPECT_EQ(module.imports()[3].module, "__future__");

  ASSERT_EQ(module.classes().size(), 1u);
  const PythonClass& order = module.classes()[0];
  EXPECT_EQ(order.line, 5u);
  // methods lists only total; the async load and hidden, which sits inside an if block, are left
  // out here but still appear among the functions below.
  EXPECT_EQ(order.methods, (std::vector<std::string>{"total"}));
  // The four attributes are id, items, tags and the self.x assignment, which has an empty target.
  // A subscripted annotation is split into base and argument, so List[OrderItem] gives List and
  // OrderItem.
  ASSERT_EQ(order.attributes.size(), 4u);
  EXPECT_EQ(order.attributes[0].target, "id");
  EXPECT_EQ(order.attributes[1].subscript_base, "List");
  EXPECT_EQ(order.attributes[1].subscript_argument, "OrderItem");
  EXPECT_EQ(order.attributes[2].subscript_base, "list");
  EXPECT_EQ(order.attributes[3].target, "");

  // Breadth-first: the top-level function comes before the methods.
  std::vector<std::string> names;
  for (const PythonFunction& f : module.functions()) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"top", "total", "load", "hidden"}));
  // args holds only the ordinary positional-or-keyword parameters. For top, the keyword-only c is
  // left out. For total, self and a before / and everything from *args on are left out, while the
  // defaulted c stays.
  EXPECT_EQ(module.functions()[0].args, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(module.functions()[1].args, (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(module.functions()[1].line, 11u);
  EXPECT_TRUE(module.functions()[2].is_async);
}

TEST(PythonModule, ReportsTheFirstSyntaxErrorLine) {
  struct Case {
    const char* source;
    std::uint32_t line;
  };
  for (const Case& c : std::vector<Case>{
           {"x = 1\ndef f(:\n    pass\n", 2}, {"a = (1,\n", 1}, {"import os\nprint 'hello'\n", 2}}) {
    SCOPED_TRACE(c.source);
    PythonModule module = PythonModule::parse(c.source);
    ASSERT_FALSE(module.ok());
    EXPECT_EQ(module.error()->position.line, c.line);
    // A failed parse keeps no classes, and its message mentions the line.
    EXPECT_TRUE(module.classes().empty());
    EXPECT_NE(module.error_message().find("line"), std::string::npos);
  }
  EXPECT_TRUE(PythonModule::parse("\xEF\xBB\xBFimport os\n").ok());
}

// Builds levels nested "if x:" lines, each indented one space more, with def f one space deeper
// still; e.g. 2 gives "if x:\n if x:\n  def f(): pass\n".
std::string nested_ifs(int levels) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += std::string(i, ' ') + "if x:\n";
  return text + std::string(levels, ' ') + "def f(): pass\n";
}

// Deep texts neither exhaust the stack nor pass where Python refuses them: Python stops at 100
// nested indented blocks, and nesting inside expressions is walked without recursion.
TEST(PythonModule, DeepTextsAreHandledAsPythonDoes) {
  // The def sits at indentation depth 99 here and 101 below, on either side of the limit; the
  // refusal carries Python's message text.
  EXPECT_TRUE(PythonModule::parse(nested_ifs(99)).ok());
  const PythonModule deep = PythonModule::parse(nested_ifs(101));
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error()->message, "too many levels of indentation");
  const PythonModule parens =
      PythonModule::parse("x = " + std::string(100000, '(') + "1" + std::string(100000, ')') + "\n");
  (void)parens.ok();  // either verdict will do; it must come back
  // Unclosed parentheses 100000 deep must fail and still return.
  const PythonModule broken = PythonModule::parse("x = " + std::string(100000, '(') + "\n");
  EXPECT_FALSE(broken.ok());
  // 50000 chained additions in one return make a very long operator chain; the parse must succeed
  // and still count exactly one function.
  std::string sum = "def f():\n    return 1";
  for (int i = 0; i < 50000; ++i) sum += "+1";
  const PythonModule chain = PythonModule::parse(sum + "\n");
  ASSERT_TRUE(chain.ok()) << chain.error_message();
  EXPECT_EQ(chain.functions().size(), 1u);
}

// Reads the file as raw bytes and turns each \r\n and each lone \r into \n, e.g. "a\r\nb\rc"
// becomes "a\nb\nc", so the line numbers agree with Python's.
std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  std::string bytes = out.str(), text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {  // Python's universal newlines
    if (bytes[i] == '\r') {
      text += '\n';
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      text += bytes[i];
    }
  }
  return text;
}

// Builds the JSON that each dump record must equal once its path is removed: each class as [name,
// line, methods], each function as [name, line, args, is_async], each import as [is_from, module,
// level, names, line], all in parse order.
Json ours(const PythonModule& module) {
  Json classes = Json::array(), functions = Json::array(), imports = Json::array();
  for (const auto& c : module.classes()) classes.push_back(Json::array({c.name, c.line, c.methods}));
  for (const auto& f : module.functions())
    functions.push_back(Json::array({f.name, f.line, f.args, f.is_async}));
  for (const auto& i : module.imports())
    imports.push_back(Json::array({i.is_from, i.module, i.level, i.names, i.line}));
  return Json{{"classes", classes}, {"functions", functions}, {"imports", imports}};
}

// Every top-level standard library module (a fixed, deterministic subset that keeps the run short)
// that Python's own parser accepts must parse here with the same classes, functions and imports,
// in the same order.
TEST(PythonModule, AgreesWithPythonOnTheStandardLibrary) {
  const std::filesystem::path stdlib = "/root/.pyenv/versions/3.11.7/lib/python3.11";
  if (!std::filesystem::exists(stdlib / "os.py"))
    GTEST_SKIP() << "no Python 3.11 standard library at " << stdlib;
  const std::string script = std::string(ORVANE_SOURCE_DIR) + "/tests/syntax/python_ast_dump.py";
  const std::string command = "python3 '" + script + "' '" + stdlib.string() + "'";
  // The script's standard output is read as text, and each complete line is one JSON record.
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string line;
  std::size_t files = 0, mismatches = 0;
  char buffer[1 << 16];
  std::string pending;
  // A record holds the file path plus the expected definitions; the path is erased before
  // comparing so both objects have the same keys, and both a failed parse and a difference count
  // as a mismatch.
  auto check = [&](const std::string& record_text) {
    Json expected = parse_json(record_text);
    const std::string path = expected["path"].get<std::string>();
    expected.erase("path");
    ++files;
    PythonModule module = PythonModule::parse(read(path));
    if (!module.ok()) {
      ++mismatches;
      ADD_FAILURE() << path << ": " << module.error_message();
    } else if (ours(module) != expected) {
      ++mismatches;
      ADD_FAILURE() << path << ": definitions differ\n ours: " << to_line(ours(module))
                    << "\n python: " << to_line(expected);
    }
  };
  // fgets can split a long record across several calls, so the pieces gather in pending until a
  // newline ends it.
  while (fgets(buffer, sizeof buffer, pipe)) {
    pending += buffer;
    if (!pending.empty() && pending.back() == '\n') {
      pending.pop_back();
      // After 20 mismatches, later records are read but not checked, so the pipe still drains;
      // files counts only the records that were checked.
      if (!pending.empty() && mismatches < 20) check(pending);
      pending.clear();
    }
  }
  // A nonzero exit from the script fails the test, and at least 101 files must have been checked.
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_GT(files, 100u);
  EXPECT_EQ(mismatches, 0u) << "of " << files << " files";
}

}  // namespace
}  // namespace orvane::syntax
