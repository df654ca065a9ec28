#!/usr/bin/env python3
"""Checks the source tree's layout rules and prints each break:
- no include loop: no unit (a header with its source file) reaches itself through its includes;
- the libraries below the command (media/, pipeline/, split/, tune/) name no command-line option in a
  string, raise no usage error and handle no signal: only cli/ speaks to the person.
Usage: check_layout.py SOURCE_DIR. Exit status 1 when anything breaks a rule."""
import os
import re
import sys

root = sys.argv[1]
skipped = {"build", ".git", "googletest"}
units = {}
texts = {}
for folder, dirs, files in os.walk(root):
    dirs[:] = [d for d in dirs if d not in skipped]
    for name in files:
        if not re.search(r"\.(h|cpp)$", name):
            continue
        path = os.path.relpath(os.path.join(folder, name), root)
        unit = re.sub(r"\.(h|cpp)$", "", path)
        text = open(os.path.join(root, path), encoding="utf-8", errors="replace").read()
        texts[path] = text
        included = {m.group(1) for m in re.finditer(r'#include "([^"]+)\.h"', text)}
        units.setdefault(unit, set()).update(included - {unit})

breaks = []
state = {}


def visit(unit, chain):
    state[unit] = "open"
    chain.append(unit)
    for other in sorted(units.get(unit, ())):
        if state.get(other) == "open":
            breaks.append("include loop: " + " -> ".join(chain[chain.index(other):] + [other]))
        elif other not in state:
            visit(other, chain)
    chain.pop()
    state[unit] = "done"


for unit in sorted(units):
    if unit not in state:
        visit(unit, [])

below_command = ("media/", "pipeline/", "split/", "tune/")
rules = [
    (re.compile(r'"[^"\n]*(?<![\w-])--[a-z][a-z-]*'), "names a command-line option"),
    (re.compile(r"\bUsageError\b"), "raises a usage error"),
    (re.compile(r"\b(sigaction|signal\s*\(|SIGINT|SIGTERM|SIGPIPE)\b"), "handles signals"),
]
for path, text in sorted(texts.items()):
    if not path.startswith(below_command):
        continue
    for number, line in enumerate(text.splitlines(), 1):
        code = line.split("//", 1)[0]
        for pattern, what in rules:
            if pattern.search(code):
                breaks.append(f"{path}:{number}: {what}: {line.strip()}")

for line in breaks:
    print(line)
sys.exit(1 if breaks else 0)
