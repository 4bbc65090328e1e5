/*
 * Checks ScriptModule::parse on JavaScript, TypeScript and TSX. It covers the imports it finds
 * (require, static import, dynamic import and re-export), route calls on an object, classes with
 * their methods, functions, bindings of names to calls, and the default export. Helpers flatten
 * imports, route calls and bindings into strings, so each aspect is checked with one vector
 * comparison. The last test also covers broken text and the mapping from file name to dialect in
 * script_dialect_for.
 */
#include "syntax/script_syntax.h"

#include <gtest/gtest.h>

namespace orvane::syntax {
namespace {

std::vector<std::string> sources(const ScriptModule& m) {
  std::vector<std::string> out;
  for (const ScriptImport& i : m.imports()) out.push_back(i.source);
  return out;
}

// Renders "object.verb path | arg | arg", with each remaining argument as its source text, e.g.
// "router.post / | create".
std::vector<std::string> calls(const ScriptModule& m) {
  std::vector<std::string> out;
  for (const ScriptRouteCall& c : m.route_calls()) {
    std::string line = c.object + "." + c.verb + " " + c.path;
    for (const std::string& a : c.arguments) line += " | " + a;
    out.push_back(line);
  }
  return out;
}

// "name=callee(argument)" per binding.
std::vector<std::string> bindings(const ScriptModule& m) {
  std::vector<std::string> out;
  for (const ScriptBinding& b : m.bindings())
    out.push_back(b.name + "=" + b.callee + "(" + b.argument.value_or("") + ")");
  return out;
}

// An Express app that mounts a router from another file.
TEST(ScriptModule, ExpressAppWithAMountedRouter) {
  const ScriptModule app = ScriptModule::parse(
      "const express = require('express');\n"
      "const users = require('./routes/users');\n"
      "// require('./commented-out') is not an import\n"
      "const app = express();\n"
      "app.use(express.json());\n"
      "app.use('/api/users', auth, users);\n"
      "app.get('/health', (req, res) => res.send('ok'));\n"
      "const lazy = () => import('./lazy.js');\n"
      "module.exports = app;\n",
      ScriptDialect::javascript);
  EXPECT_TRUE(app.ok());
  // The require inside the comment is not found, while import() inside an arrow function is;
  // sources appear in the order they occur in the text.
  EXPECT_EQ(sources(app), (std::vector<std::string>{"express", "./routes/users", "./lazy.js"}));
  EXPECT_EQ(app.imports()[1].kind, ScriptImport::Kind::require);
  EXPECT_EQ(app.imports()[1].line, 2u);
  EXPECT_EQ(app.imports()[2].kind, ScriptImport::Kind::dynamic_import);
  // app.use(express.json()) has no path string as its first argument and is not listed. The path
  // is taken out of the argument list, and an inline arrow function keeps its full source text.
  EXPECT_EQ(calls(app), (std::vector<std::string>{"app.use /api/users | auth | users",
                                                  "app.get /health | (req, res) => res.send('ok')"}));
  // The arrow function bound to lazy counts as a function; the inline handler passed to app.get
  // does not.
  ASSERT_EQ(app.functions().size(), 1u);
  EXPECT_EQ(app.functions()[0].name, "lazy");
  // The argument is shown without its quotes, and express() has none; module.exports = app makes
  // app the default export.
  EXPECT_EQ(bindings(app), (std::vector<std::string>{"express=require(express)",
                                                     "users=require(./routes/users)", "app=express()"}));
  EXPECT_EQ(app.default_export(), "app");

  const ScriptModule router = ScriptModule::parse(
      "import { Router } from 'express';\n"
      "import * as db from '../db';\n"
      "export { helper } from './helpers';\n"
      "const router = Router();\n"
      "router.post(\"/\", create);\n"
      "router.delete(`/:id`, remove);\n"
      "router.get(`/${x}`, skipped);\n"
      "export default router;\n"
      "function create(req, res) {}\n"
      "export class UserController extends Base {\n"
      "  list() {}\n"
      "  static find(id) {}\n"
      "}\n",
      ScriptDialect::javascript);
  // "export ... from" counts as an import, with kind export_from, in third place.
  EXPECT_EQ(sources(router), (std::vector<std::string>{"express", "../db", "./helpers"}));
  EXPECT_EQ(router.imports()[2].kind, ScriptImport::Kind::export_from);
  EXPECT_EQ(router.imports()[0].binding, "") << "a named import binds no default";
  EXPECT_EQ(bindings(router), std::vector<std::string>{"router=Router()"});
  EXPECT_EQ(router.default_export(), "router");
  // A default import binds its name even next to named imports. A require chained across a line
  // break gives a binding whose callee is the whole chain with the line break and indentation
  // removed, and no default export is found.
  const ScriptModule mounted =
      ScriptModule::parse("import users, { x } from './users';\nconst r = require('express')\n  .Router();\n",
                          ScriptDialect::javascript);
  EXPECT_EQ(mounted.imports()[0].binding, "users");
  EXPECT_EQ(bindings(mounted), std::vector<std::string>{"r=require('express').Router()"});
  EXPECT_EQ(mounted.default_export(), "");
  // Backtick paths without a substitution are read as paths; `/${x}` has one, so that call is
  // skipped.
  EXPECT_EQ(calls(router),
            (std::vector<std::string>{"router.post / | create", "router.delete /:id | remove"}));
  ASSERT_EQ(router.classes().size(), 1u);
  EXPECT_EQ(router.classes()[0].name, "UserController");
  // The static method is listed with the others in declaration order, and the class line is that
  // of its export declaration.
  EXPECT_EQ(router.classes()[0].methods, (std::vector<std::string>{"list", "find"}));
  EXPECT_EQ(router.classes()[0].line, 10u);
  // Only the declaration create counts here; class methods are not functions.
  ASSERT_EQ(router.functions().size(), 1u);
  EXPECT_EQ(router.functions()[0].name, "create");
}

TEST(ScriptModule, TypeScriptAndTsxAndBrokenText) {
  const ScriptModule ts = ScriptModule::parse(
      "import type { Order } from './models/order';\n"
      "import express, { Request, Response } from 'express';\n"
      "interface Repo { find(id: string): Order }\n"
      "export abstract class OrderService implements Repo {\n"
      "  constructor(private readonly repo: Repo) {}\n"
      "  abstract find(id: string): Order;\n"
      "  total(order: Order): number { return 0; }\n"
      "}\n"
      "export const handler = async (req: Request, res: Response): Promise<void> => {};\n"
      "const router = express.Router();\n"
      "router.get<{ id: string }>('/orders/:id', handler);\n",
      ScriptDialect::typescript);
  EXPECT_TRUE(ts.ok());
  // "import type" still counts as an import.
  EXPECT_EQ(sources(ts), (std::vector<std::string>{"./models/order", "express"}));
  ASSERT_EQ(ts.classes().size(), 1u);
  EXPECT_EQ(ts.classes()[0].name, "OrderService");
  // The interface is not a class, while the constructor and the abstract find both count as
  // methods.
  EXPECT_EQ(ts.classes()[0].methods, (std::vector<std::string>{"constructor", "find", "total"}));
  ASSERT_EQ(ts.functions().size(), 1u);
  EXPECT_EQ(ts.functions()[0].name, "handler");
  // Type arguments after get do not hide the call.
  EXPECT_EQ(calls(ts), (std::vector<std::string>{"router.get /orders/:id | handler"}));

  const ScriptModule tsx = ScriptModule::parse(
      "import React from 'react';\n"
      "export function Cart(props: { items: string[] }) { return <ul>{props.items.length}</ul>; }\n",
      ScriptDialect::tsx);
  // JSX inside the function body parses under the tsx dialect.
  EXPECT_TRUE(tsx.ok());
  EXPECT_EQ(sources(tsx), std::vector<std::string>{"react"});
  ASSERT_EQ(tsx.functions().size(), 1u);
  EXPECT_EQ(tsx.functions()[0].name, "Cart");

  // What can be read is still read; the error is reported.
  const ScriptModule broken = ScriptModule::parse(
      "import a from './a';\nfunction ( {\nconst b = require('./b');\n", ScriptDialect::javascript);
  EXPECT_FALSE(broken.ok());
  ASSERT_TRUE(broken.error().has_value());
  EXPECT_EQ(sources(broken).front(), "./a");

  struct Row {
    const char* file;
    std::optional<ScriptDialect> dialect;
  };
  // The mapping goes by extension: .ts and .tsx have their own dialects, .mjs and .jsx read as
  // plain JavaScript, .py gives none, and a bare name without a dot, even "ts", gives none.
  for (const Row& row : std::vector<Row>{{"a.ts", ScriptDialect::typescript},
                                         {"a.tsx", ScriptDialect::tsx},
                                         {"a.mjs", ScriptDialect::javascript},
                                         {"a.jsx", ScriptDialect::javascript},
                                         {"a.py", std::nullopt},
                                         {"ts", std::nullopt}}) {
    SCOPED_TRACE(row.file);
    EXPECT_EQ(script_dialect_for(row.file), row.dialect);
  }
}

}  // namespace
}  // namespace orvane::syntax
