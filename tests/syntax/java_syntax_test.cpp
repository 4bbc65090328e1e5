/*
 * Checks what JavaUnit::parse reads from Java source: the package, the imports, the classes, and
 * the routes derived from Spring mapping annotations joined to a class-level prefix. routes_of
 * flattens each route into one string, so a single vector comparison checks the method, path,
 * class, handler and line together. The tests also show that a class without a controller
 * annotation serves nothing and that broken text still yields its package and imports. They cover
 * the slash rules of join_spring_path and confirm that an annotation value nested under very deep
 * braces is still found.
 */
#include "syntax/java_syntax.h"

#include <gtest/gtest.h>

namespace orvane::syntax {
namespace {

// Renders each route as "METHOD path Class.handler:line", e.g. "GET /api/orders/{id}
// OrderController.get:14", in the order unit.routes() returns them.
std::vector<std::string> routes_of(const JavaUnit& unit) {
  std::vector<std::string> out;
  for (const JavaRoute& r : unit.routes())
    out.push_back(r.method + " " + r.path + " " + r.class_name + "." + r.handler + ":" +
                  std::to_string(r.line));
  return out;
}

// A Spring controller: a class-level prefix joined to each method's mapping.
TEST(JavaUnit, SpringControllerRoutesPackageAndImports) {
  const JavaUnit unit = JavaUnit::parse(
      "package com.shop.orders;\n"
      "\n"
      "import org.springframework.web.bind.annotation.*;\n"
      "import static java.util.Objects.requireNonNull;\n"
      "import com.shop.users.UserClient;\n"
      "\n"
      "@RestController\n"
      "@RequestMapping(\"/api/orders\")\n"
      "public class OrderController {\n"
      "  private final UserClient users;\n"
      "  @GetMapping\n"
      "  public List<Order> list() { return null; }\n"
      "  @GetMapping(\"/{id}\")\n"
      "  public Order get(@PathVariable long id) { return null; }\n"
      "  @PostMapping(value = \"/\", consumes = \"application/json\")\n"
      "  public Order create(@RequestBody Order o) { return o; }\n"
      "  @org.springframework.web.bind.annotation.DeleteMapping(path = {\"/{id}\", \"/remove/{id}\"})\n"
      "  public void delete(long id) {}\n"
      "  @RequestMapping(value = \"items\", method = {RequestMethod.PUT, RequestMethod.PATCH})\n"
      "  public void items() {}\n"
      "  @RequestMapping(\"/any\")\n"
      "  public void any() {}\n"
      "  private void helper() {}\n"
      "  static class Line { int qty; }\n"
      "}\n");
  EXPECT_TRUE(unit.ok());
  EXPECT_EQ(unit.package(), "com.shop.orders");
  ASSERT_EQ(unit.imports().size(), 3u);
  EXPECT_EQ(unit.imports()[0].name, "org.springframework.web.bind.annotation.*");
  EXPECT_TRUE(unit.imports()[1].is_static);
  EXPECT_EQ(unit.imports()[1].name, "java.util.Objects.requireNonNull");
  EXPECT_EQ(unit.imports()[2].name, "com.shop.users.UserClient");
  ASSERT_EQ(unit.classes().size(), 2u);
  EXPECT_EQ(unit.classes()[0].name, "OrderController");
  // The seven methods are list, get, create, delete, items, any and helper; the field is not among
  // them, and the nested class Line is counted as the second class instead.
  EXPECT_EQ(unit.classes()[0].methods.size(), 7u);
  EXPECT_EQ(unit.classes()[1].name, "Line");
  EXPECT_EQ(routes_of(unit), (std::vector<std::string>{
                                 "GET /api/orders OrderController.list:12",
                                 "GET /api/orders/{id} OrderController.get:14",
                                 "POST /api/orders OrderController.create:16",
                                 "DELETE /api/orders/{id} OrderController.delete:18",
                                 "DELETE /api/orders/remove/{id} OrderController.delete:18",
                                 "PUT /api/orders/items OrderController.items:20",
                                 "PATCH /api/orders/items OrderController.items:20",
                                 "ANY /api/orders/any OrderController.any:22",
                             }));
}

TEST(JavaUnit, OnlyControllersServeRoutesAndBrokenTextStillReads) {
  // Without a controller annotation a mapping is not served; a controller without a class prefix
  // serves its paths from the root.
  const JavaUnit unit = JavaUnit::parse(
      "class Plain { @GetMapping(\"/no\") void no() {} }\n"
      "@Controller class Pages { @GetMapping(\"home\") String home() { return \"home\"; } }\n"
      "@RestController enum Odd { A; @GetMapping(\"/e\") void e() {} }\n");
  // Plain has no controller annotation, so /no is dropped. Pages has no prefix, so "home" gains a
  // leading slash. An enum marked @RestController still serves its mapping. The lines are 2 and 3
  // because each declaration sits on its own line.
  EXPECT_EQ(routes_of(unit), (std::vector<std::string>{"GET /home Pages.home:2", "GET /e Odd.e:3"}));
  EXPECT_EQ(unit.package(), "");

  // The unnamed class and the unclosed parameter list make the parse fail, yet the package and the
  // import that come before the fault are still reported.
  const JavaUnit broken = JavaUnit::parse("package a.b;\nimport x.Y;\nclass { void f( }\n");
  EXPECT_FALSE(broken.ok());
  EXPECT_EQ(broken.package(), "a.b");
  ASSERT_EQ(broken.imports().size(), 1u);

  struct Row {
    const char* prefix;
    const char* path;
    const char* joined;
  };
  // In these rows the joined path starts with one slash, trailing slashes are dropped unless only
  // the root is left, and runs of slashes collapse; e.g. "/a//" + "//b" gives "/a/b", and two
  // empty parts give "/".
  for (const Row& row : std::vector<Row>{{"", "", "/"},
                                         {"/api", "", "/api"},
                                         {"api/", "/x/", "/api/x"},
                                         {"", "x", "/x"},
                                         {"/a//", "//b", "/a/b"}}) {
    SCOPED_TRACE(std::string(row.prefix) + " + " + row.path);
    EXPECT_EQ(join_spring_path(row.prefix, row.path), row.joined);
  }
}

TEST(JavaUnit, DeeplyNestedAnnotationListsReadWithoutExhaustingTheStack) {
  // Hostile input: mapping values nested far past any call stack's depth.
  const int depth = 200000;
  // 200000 opening braces, the string, then 200000 closing braces; the route must still come out
  // as /deep, so the value is found at the bottom of the nesting.
  const std::string source = "@RestController class Deep { @GetMapping(value = " + std::string(depth, '{') +
                             "\"/deep\"" + std::string(depth, '}') + ") void deep() {} }\n";
  const JavaUnit unit = JavaUnit::parse(source);
  EXPECT_EQ(routes_of(unit), (std::vector<std::string>{"GET /deep Deep.deep:1"}));
}

}  // namespace
}  // namespace orvane::syntax
