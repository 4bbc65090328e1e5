"""Scores a mosaic plan against a maintainers' module split (used by decomposition_agreement.sh).

  decomposition_agreement.py score ANALYSIS PLAN MODULE_ROOT
      adjusted Rand index of file -> service against file -> module, where the modules are the
      folders directly under MODULE_ROOT (root-relative); files of the modules that no service
      holds count as one more group
  decomposition_agreement.py routes ANALYSIS TREE
      routes present in the tree (counted here, independently of the analyzer) against the
      routes the analysis found, per file
"""
import ast
import json
import math
import os
import re
import sys
from collections import Counter, defaultdict

import yaml


def load_plan(path):
    with open(path, encoding="utf-8") as f:
        return yaml.safe_load(f)


def service_of(path, components):
    best, best_len = None, -1
    for name, comp in components:
        if comp == "." or path == comp or path.startswith(comp.rstrip("/") + "/"):
            if len(comp) > best_len:
                best, best_len = name, len(comp)
    return best


def comb2(n):
    return n * (n - 1) / 2


def adjusted_rand(a, b):
    pairs = Counter(zip(a, b))
    rows, cols = Counter(a), Counter(b)
    index = sum(comb2(n) for n in pairs.values())
    sum_rows = sum(comb2(n) for n in rows.values())
    sum_cols = sum(comb2(n) for n in cols.values())
    expected = sum_rows * sum_cols / comb2(len(a))
    top = (sum_rows + sum_cols) / 2
    return 1.0 if top == expected else (index - expected) / (top - expected)


def score(analysis_path, plan_path, module_root):
    with open(analysis_path, encoding="utf-8") as f:
        analysis = json.load(f)
    plan = load_plan(plan_path)
    components = [(s["name"], c) for s in plan["zelkorae"] for c in s.get("components", [])]
    files = analysis["source"]["dependencies"]["file_dependencies"].keys()
    prefix = module_root.rstrip("/") + "/"
    truth, got = [], []
    unassigned = 0
    for f in sorted(files):
        if not f.startswith(prefix):
            continue
        rest = f[len(prefix):]
        if "/" not in rest:
            continue  # loose files beside the modules belong to none of them
        service = service_of(f, components)
        if service is None:
            unassigned += 1
        truth.append(rest.split("/", 1)[0])
        got.append(service or "(no service)")
    services = plan["zelkorae"]
    with_endpoints = sum(1 for s in services if s.get("api_endpoints"))
    with_deps = sum(1 for s in services if s.get("dependencies"))
    print(f"  files scored {len(truth)} in {len(set(truth))} modules; {unassigned} held by no service")
    print(f"  services {len(services)}: {with_endpoints} with endpoints, {with_deps} with dependencies")
    ari = adjusted_rand(truth, got)
    print(f"  adjusted Rand index {ari:.3f} (files no service holds, such as tests and migrations, as one group)")
    held = [(t, g) for t, g in zip(truth, got) if g != "(no service)"]
    if held and len(held) < len(truth):
        print(f"  adjusted Rand index {adjusted_rand(*zip(*held)):.3f} over the {len(held)} files a service holds")
    return ari


ROUTE_CALLS = {"path", "re_path", "url"}
EXPRESS = re.compile(r"\b(?:router|app|api|[A-Za-z_]+Router)\s*\.\s*(?:get|post|put|patch|delete|del|all)\s*\(\s*['\"`]")


def present_routes(tree):
    per_file = {}
    for d, dirs, names in os.walk(tree):
        dirs[:] = [x for x in dirs if x != "node_modules" and not x.startswith(".")]
        for n in names:
            full = os.path.join(d, n)
            rel = os.path.relpath(full, tree)
            if n.endswith(".py") and n.startswith("urls"):
                try:
                    module = ast.parse(open(full, encoding="utf-8").read())
                except (SyntaxError, UnicodeDecodeError):
                    continue
                count = 0
                for node in ast.walk(module):
                    if isinstance(node, ast.Call):
                        fn = node.func
                        name = fn.id if isinstance(fn, ast.Name) else fn.attr if isinstance(fn, ast.Attribute) else ""
                        if name in ROUTE_CALLS and node.args and isinstance(node.args[0], ast.Constant):
                            count += 1
                if count:
                    per_file[rel] = count
            elif n.endswith((".js", ".ts")) and not n.endswith(".d.ts"):
                try:
                    text = open(full, encoding="utf-8").read()
                except UnicodeDecodeError:
                    continue
                text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
                text = re.sub(r"^\s*//.*$", "", text, flags=re.M)
                count = len(EXPRESS.findall(text))
                if count:
                    per_file[rel] = count
    return per_file


def routes(analysis_path, tree):
    with open(analysis_path, encoding="utf-8") as f:
        analysis = json.load(f)
    found = Counter(e.get("file") for e in analysis["source"]["api_endpoints"])
    present = present_routes(tree)
    total = sum(present.values())
    covered = sum(min(n, found.get(f, 0)) for f, n in present.items())
    missing = sorted(((n - found.get(f, 0), f) for f, n in present.items() if found.get(f, 0) < n), reverse=True)
    print(f"  routes present {total} (counted by this script), found {covered}: "
          f"{100.0 * covered / max(total, 1):.1f} %")
    for gap, f in missing[:5]:
        print(f"    {gap} missing in {f}")
    return covered / max(total, 1)


if __name__ == "__main__":
    if sys.argv[1] == "score":
        score(*sys.argv[2:5])
    elif sys.argv[1] == "routes":
        routes(*sys.argv[2:4])
    else:
        sys.exit(__doc__)
