#!/usr/bin/env python3
"""Fails when the modules of a folder include each other in a cycle.

A module is a header and its source of the same name (play.h and play.cpp); module A uses
module B when a file of A includes B's header. The modules of the folder must form an
order: no two use each other, and no longer ring either.

usage: check_module_cycles.py FOLDER...     checks each folder (default: src/shell)
       check_module_cycles.py --self-test
"""
import os
import re
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")


def module_graph(folder, prefix):
    """{module: {modules it uses}} for the files of folder; prefix is how the files of
    the folder are included ("shell/")."""
    names = {os.path.splitext(n)[0] for n in os.listdir(folder) if n.endswith(SOURCE_SUFFIXES)}
    uses = {n: set() for n in names}
    for name in sorted(os.listdir(folder)):
        if not name.endswith(SOURCE_SUFFIXES):
            continue
        module = os.path.splitext(name)[0]
        with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
            for line in f:
                m = INCLUDE.match(line)
                if not m:
                    continue
                header = m.group(1)
                if header.startswith(prefix):
                    header = header[len(prefix):]
                elif "/" in header:
                    continue
                target = os.path.splitext(header)[0]
                if target in names and target != module:
                    uses[module].add(target)
    return uses


def cycles(uses):
    """The strongly connected parts of more than one module (Tarjan), each sorted."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(uses[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            part = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                part.append(w)
                if w == v:
                    break
            if len(part) > 1:
                found.append(sorted(part))

    sys.setrecursionlimit(10000)
    for v in sorted(uses):
        if v not in index:
            visit(v)
    return sorted(found)


def both_ways(uses):
    return sorted({tuple(sorted((a, b))) for a in uses for b in uses[a] if a in uses.get(b, ())})


def check(folder, prefix):
    uses = module_graph(folder, prefix)
    problems = [f"{folder}: {a} and {b} include each other" for a, b in both_ways(uses)]
    problems += [f"{folder}: modules in a ring of includes: {' '.join(part)}" for part in cycles(uses)
                 if len(part) > 2 or tuple(part) not in both_ways(uses)]
    return problems


def self_test():
    files = {
        "a.h": '#include "pkg/b.h"\n',
        "a.cpp": '#include "pkg/a.h"\n#include <vector>\n',
        "b.h": "",
        "b.cpp": '#include "pkg/b.h"\n#include "pkg/c.h"\n',  # b -> c
        "c.h": "",
        "c.cpp": '#include "pkg/d.h"\n',  # c -> d
        "d.h": "",
        "d.cpp": '#include "pkg/b.h"\n#include "other/x.h"\n',  # d -> b: the ring b c d
        "e.h": '#include "f.h"\n',
        "f.cpp": '#include "pkg/e.h"\n',  # e <-> f
    }
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            with open(os.path.join(root, name), "w") as f:
                f.write(text)
        problems = check(root, "pkg/")
    expected = ["e and f include each other", "modules in a ring of includes: b c d"]
    got = sorted(p.split(": ", 1)[1] for p in problems)
    if got != expected:
        print("self-test failed: expected", expected, "got:", *problems, sep="\n  ")
        return 1
    print("self-test passed")
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    root = os.path.dirname(os.path.dirname(HERE))
    folders = argv[1:] or [os.path.join(root, "src", "shell")]
    problems = []
    for folder in folders:
        prefix = os.path.basename(os.path.normpath(folder)) + "/"
        problems += check(folder, prefix)
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include cycle(s) between modules of one folder")
        return 1
    print("the modules of " + ", ".join(os.path.relpath(f, root) for f in folders) + " include each other one way only")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
