#!/usr/bin/env python3
"""Fails on any #include that runs against the layer table (layers.txt beside it).

usage: check_layers.py [ROOT]     checks the tree at ROOT (default: the repository)
       check_layers.py --self-test
"""
import os
import re
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
STD_C_HEADERS = {
    "assert.h", "ctype.h", "errno.h", "float.h", "inttypes.h", "limits.h", "locale.h", "math.h",
    "setjmp.h", "signal.h", "stdarg.h", "stdbool.h", "stddef.h", "stdint.h", "stdio.h", "stdlib.h",
    "string.h", "time.h", "wchar.h",
}


def read_table(path):
    folders, generated, areas, libraries = [], {}, {}, {}
    section = None
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            if line.startswith("[") and line.endswith("]"):
                section = line[1:-1]
                continue
            if section == "folders":
                folder, area = line.split()
                folders.append((folder.rstrip("/") + "/", area))
            elif section == "generated":
                name, area = line.split()
                generated[name] = area
            elif section == "areas":
                name, rest = line.split(":", 1)
                uses, _, libs = rest.partition("|")
                areas[name.strip()] = (set(uses.split()), set(libs.split()))
            elif section == "libraries":
                name, *patterns = line.split()
                libraries[name] = patterns
            else:
                raise SystemExit(f"{path}:{number}: line outside a section")
    # The longest folder first, so src/editor/app wins over src/editor.
    folders.sort(key=lambda item: -len(item[0]))
    return folders, generated, areas, libraries


def area_of(relpath, folders):
    for folder, area in folders:
        if relpath.startswith(folder):
            return area
    return None


def library_of(header, libraries):
    for name, patterns in libraries.items():
        for p in patterns:
            if p.endswith("/") and header.startswith(p):
                return name
            if p.endswith("*") and header.startswith(p[:-1]) and "/" not in header:
                return name
            if header == p:
                return name
    return None


def is_standard(header):
    return ("/" not in header and "." not in header) or header in STD_C_HEADERS


def check(root, table_path):
    folders, generated, areas, libraries = read_table(table_path)
    problems = []
    for top in ("src", "tools", "server", "patcher", "web"):
        for dirpath, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                area = area_of(rel, folders)
                if area is None:
                    problems.append(f"{rel}: the folder has no area in the layer table")
                    continue
                uses, libs = areas[area]
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        kind, header = m.groups()
                        where = f"{rel}:{number}: {area} includes {kind}{header}{'>' if kind == '<' else kind}"
                        if kind == '"':
                            if "/" in header:
                                target = area_of("src/" + header, folders)
                                if target is None:
                                    problems.append(f"{where}: no area holds it")
                                elif target != area and target not in uses:
                                    problems.append(f"{where}: {area} may not use {target}")
                            elif os.path.exists(os.path.join(dirpath, header)):
                                pass  # a header of the same folder
                            elif header in generated:
                                target = generated[header]
                                if target != area and target not in uses:
                                    problems.append(f"{where}: {area} may not use {target}")
                            else:
                                problems.append(f"{where}: neither beside it nor a generated header")
                        else:
                            lib = library_of(header, libraries)
                            if lib is not None:
                                if lib not in libs:
                                    problems.append(f"{where}: {area} may not use {lib}")
                            elif not is_standard(header):
                                problems.append(f"{where}: a library the layer table does not know")
    return problems


def self_test():
    """A tiny tree with one allowed and three forbidden includes."""
    table = """
[folders]
src/common common
src/gameplay gameplay
src/render render
[generated]
[areas]
common: |
gameplay: common |
render: common gameplay | gl
[libraries]
gl GL/
sdl SDL.h
"""
    files = {
        "src/common/a.h": '#include <vector>\n#include <stdio.h>\n',
        "src/gameplay/b.cpp": '#include "common/a.h"\n#include "gameplay/b.h"\n',
        "src/gameplay/b.h": '#include "render/c.h"\n',  # up a layer
        "src/render/c.h": '#include <GL/gl.h>\n#include "gameplay/b.h"\n',
        "src/common/d.cpp": '#include <SDL.h>\n#include <mystery/lib.h>\n',  # a library the core may not use; an unknown one
    }
    with tempfile.TemporaryDirectory() as root:
        for rel, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
            with open(os.path.join(root, rel), "w") as f:
                f.write(text)
        with open(os.path.join(root, "layers.txt"), "w") as f:
            f.write(table)
        problems = check(root, os.path.join(root, "layers.txt"))
    expected = ["src/common/d.cpp:1", "src/common/d.cpp:2", "src/gameplay/b.h:1"]
    found = sorted(p.split(": ")[0] for p in problems)
    if found != expected:
        print("self-test failed: expected problems at", expected, "got:", *problems, sep="\n  ")
        return 1
    print("self-test passed")
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(HERE))
    problems = check(root, os.path.join(HERE, "layers.txt"))
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include(s) against the layer table ({os.path.join(HERE, 'layers.txt')})")
        return 1
    print("every include keeps to the layer table")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
