"""Prints, as JSON lines, Python's own view of every UTF-8 source file directly in the given roots that
ast.parse accepts: its classes, functions and imports in ast.walk order."""
import ast
import json
import os
import sys


def positional(args):
    return [a.arg for a in args.args]


def summary(tree):
    classes, functions, imports = [], [], []
    for node in ast.walk(tree):
        if isinstance(node, ast.ClassDef):
            methods = [n.name for n in node.body if isinstance(n, ast.FunctionDef)]
            classes.append([node.name, node.lineno, methods])
        elif isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)):
            functions.append([node.name, node.lineno, positional(node.args), isinstance(node, ast.AsyncFunctionDef)])
        elif isinstance(node, ast.Import):
            imports.append([False, "", 0, [a.name for a in node.names], node.lineno])
        elif isinstance(node, ast.ImportFrom):
            imports.append([True, node.module or "", node.level, [a.name for a in node.names], node.lineno])
    return {"classes": classes, "functions": functions, "imports": imports}


def main():
    for root in sys.argv[1:]:
        for directory, subdirs, files in os.walk(root):
            del subdirs[:]  # top level only: a fixed subset that keeps the comparison quick
            for name in sorted(files):
                if not name.endswith(".py"):
                    continue
                path = os.path.join(directory, name)
                try:
                    with open(path, encoding="utf-8") as f:
                        text = f.read()
                    tree = ast.parse(text)
                except (SyntaxError, UnicodeDecodeError, ValueError, OSError, RecursionError, MemoryError):
                    continue
                record = {"path": path}
                record.update(summary(tree))
                print(json.dumps(record))


main()
