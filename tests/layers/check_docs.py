#!/usr/bin/env python3
"""Keeps docs/*.md and README.md true to the tree.

names:  every backticked name in docs/*.md and README.md that looks like a code name must still exist:
        a repository path (src/..., tests/fuzz/corpus/<name>/, globs allowed) must exist;
        a qualified name (gameplay::stepFrame, ReplayState::folder) must have each part
        in the code and its last part in a file that also names its first part; a
        function or identifier (stepFrame(), runHeadless, kMaxBundleBytes) must occur
        as a word in the code; an option (--verify), a program (korvana-sim), an HTTP
        path (/replays.php) or another file name (kv.cfg) must occur in the code's text.
        Plain words, numbers and CAPITAL placeholders are prose and are left alone.
        A Markdown link to a file of the tree ([text](docs/page.md)) must lead to one.
layers: the code map of docs/ARCHITECTURE.md has one heading per folder of the layer
        table (tests/layers/layers.txt), "### `folder` (layer `area`)", and no others.

usage: check_docs.py names|layers|all [ROOT]   checks the tree at ROOT (default: the repository)
       check_docs.py --self-test
"""
import glob
import os
import re
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SKIP_DIRS = {".git", "node_modules", "__pycache__"}
SKIP_TOP = ("build", "docs")          # build folders (build, build-asan, ...) and the docs themselves
SKIP_SUFFIXES = (".md", ".png", ".lev", ".lvx", ".kvr", ".bmp", ".wav", ".ogg", ".dat")
FILE_EXTENSIONS = (
    "cpp", "h", "hpp", "py", "sh", "txt", "md", "in", "cmake", "cfg", "lev", "lvx", "kvr", "bmp", "wav",
    "ogg", "dat", "log", "php", "sig", "exe", "png", "json", "xml", "desktop", "conf", "clicks", "out",
    "secret", "public", "db",
)
WORD = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
IDENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")
QUALIFIED = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_~][A-Za-z0-9_]*)+$")
OPTION = re.compile(r"^--[a-z][a-z0-9-]*")
PROGRAM = re.compile(r"^[a-z][a-z0-9_]*(-[a-z0-9]+)+$")
DOTTED = re.compile(r"^[a-z][a-z0-9_]*\.[a-z<][a-z0-9_<>]*$")
PLACEHOLDER = re.compile(r"^[A-Z][A-Z0-9_]*$")  # NAME, FILE, N: words the reader fills in
HEADING = re.compile(r"^###\s+`([^`]+)`\s+\(layer `([^`]+)`\)")


class Index:
    """The code of a tree: its files, every word of them, and their whole text."""

    def __init__(self, root):
        self.root = root
        self.top = set(os.listdir(root))
        self.file_words = []
        self.words = set()
        texts = []
        for dirpath, dirnames, files in os.walk(root):
            rel_dir = os.path.relpath(dirpath, root).replace(os.sep, "/")
            dirnames[:] = [d for d in dirnames if d not in SKIP_DIRS and d != "corpus"
                           and not (rel_dir == "." and d.startswith(SKIP_TOP))]
            for name in files:
                # The checker's own made-up names are no part of the code.
                if name.endswith(SKIP_SUFFIXES) or (rel_dir, name) == ("tests/layers", "check_docs.py"):
                    continue
                try:
                    with open(os.path.join(dirpath, name), encoding="utf-8", errors="replace") as f:
                        text = f.read()
                except OSError:
                    continue
                words = set(WORD.findall(text))
                self.file_words.append(words)
                self.words |= words
                texts.append(text)
        self.text = "\n".join(texts)

    def path_exists(self, rel):
        pattern = re.sub(r"<[^>]*>", "*", rel).replace("...", "*")
        return bool(glob.glob(os.path.join(self.root, pattern.rstrip("/")) + ("/" if rel.endswith("/") else "")))


def is_path(token):
    if "/" in token:
        return True
    m = re.match(r"^[\w.*<>-]+\.([A-Za-z]+)$", token)
    return bool(m) and m.group(1) in FILE_EXTENSIONS


def looks_like_identifier(token):
    """camelCase, PascalCase with two humps, snake_case, kConstants: names, not prose."""
    if not IDENT.match(token) or token.isupper():
        return False
    if "_" in token.strip("_"):
        return True
    humps = re.findall(r"[A-Z]", token[1:])
    return (token[0].islower() and bool(humps)) or (token[0].isupper() and len(humps) >= 1)


def check_token(token, index):
    """Why the token names nothing in the tree, or None."""
    token = token.strip(".,;:&*")
    call = re.match(r"^([A-Za-z_][A-Za-z0-9_:]*)\(", token)
    if call and not token.endswith("()"):
        token = call.group(1) + "()"  # a call written with its arguments: korvana_fuzz_target(<name>
    setting = re.match(r"^([A-Z][A-Z0-9]*_[A-Z0-9_]+)(=.*)?$", token)
    if setting:
        # A macro, CMake setting or environment variable: FUZZ_REQUIRE, KORVANA_WEB_HOST=...
        return None if setting.group(1) in index.text else "no such setting or macro in the code"
    if token.endswith("()"):
        token = token[:-2]
        if not (IDENT.match(token) or QUALIFIED.match(token)):
            return None
        if IDENT.match(token):
            return None if token in index.words else "no such function"
    if not token or "..." == token:
        return None
    if QUALIFIED.match(token):
        parts = token.split("::")
        missing = [p for p in parts if p not in index.words]
        if missing:
            return "no " + ", ".join(missing) + " in the code"
        if not any(parts[0] in w and parts[-1] in w for w in index.file_words):
            return f"no file names both {parts[0]} and {parts[-1]}"
        return None
    if OPTION.match(token):
        option = OPTION.match(token).group(0)
        return None if option in index.text else "no such option"
    if token.startswith("/"):
        # An HTTP path up to its query or its first placeholder (/download/NAME).
        literal = []
        for part in re.split(r"[?]", token)[0].split("/"):
            if PLACEHOLDER.match(part) or re.search(r"[<*]", part):
                literal.append("")
                break
            literal.append(part)
        literal = "/".join(literal)
        return None if len(literal) < 2 or literal in index.text else "no such path in the code"
    if is_path(token):
        if token.startswith(("$", "~")):
            tail = token.rstrip("/").split("/")[-1]
            return None if tail in index.text else "no such name in the code"
        first = token.split("/")[0]
        if first in index.top and not first.startswith("build"):
            return None if index.path_exists(token) else "no such file or folder"
        # A file of a game, build or install folder: its own name must be in the code.
        tail = token.rstrip("/").split("/")[-1]
        tail = re.split(r"[<*]", tail)[0] if re.search(r"[<*]", tail) else tail
        if len(tail) < 2 or tail in index.text:
            return None
        return "no such file name in the code"
    if DOTTED.match(token) and not is_path(token):
        # A test name as ctest knows it: layers.includes, fuzz.<name>.
        literal = re.split(r"[<*]", token)[0]
        return None if literal in index.text else "no such test name in the code"
    if PROGRAM.match(token):
        return None if token in index.text else "no such program or name in the code"
    if looks_like_identifier(token):
        return None if token in index.words else "no such name in the code"
    return None


def spans(text):
    """The backticked spans of a Markdown text outside fenced blocks, with line numbers."""
    fenced = False
    for number, line in enumerate(text.splitlines(), 1):
        if line.lstrip().startswith("```"):
            fenced = not fenced
            continue
        if fenced:
            continue
        for m in re.finditer(r"`([^`]+)`", line):
            yield number, m.group(1)


LINK = re.compile(r"\]\(([^)\s]+)\)")


def links(text):
    """The targets of the Markdown links outside fenced blocks, with line numbers."""
    fenced = False
    for number, line in enumerate(text.splitlines(), 1):
        if line.lstrip().startswith("```"):
            fenced = not fenced
            continue
        if not fenced:
            for m in LINK.finditer(line):
                yield number, m.group(1)


def check_text(name, text, index):
    problems = []
    for number, span in spans(text):
        for token in span.split():
            why = check_token(token, index)
            if why:
                problems.append(f"{name}:{number}: `{token}`: {why}")
    # Links to files of the tree, relative to the page (addresses and anchors are left alone).
    page_dir = os.path.dirname(os.path.join(index.root, name))
    for number, target in links(text):
        path = target.split("#", 1)[0]
        if not path or re.match(r"^[a-z]+:", path):
            continue
        if not os.path.exists(os.path.normpath(os.path.join(page_dir, path))):
            problems.append(f"{name}:{number}: `{target}`: the link leads to no file")
    return problems


def pages(root):
    """Every page the names check reads: docs/*.md and the README."""
    found = sorted(glob.glob(os.path.join(root, "docs", "*.md")))
    readme = os.path.join(root, "README.md")
    return found + ([readme] if os.path.exists(readme) else [])


def check_names(root, index=None):
    index = index or Index(root)
    problems = []
    for path in pages(root):
        with open(path, encoding="utf-8") as f:
            problems += check_text(os.path.relpath(path, root), f.read(), index)
    return problems


def layer_folders(table_path):
    pairs, section = set(), None
    with open(table_path, encoding="utf-8") as f:
        for raw in f:
            line = raw.split("#", 1)[0].strip()
            if line.startswith("[") and line.endswith("]"):
                section = line[1:-1]
            elif line and section == "folders":
                folder, area = line.split()
                pairs.add((folder.rstrip("/"), area))
    return pairs


def check_layers(root, table_path):
    arch = os.path.join(root, "docs", "ARCHITECTURE.md")
    if not os.path.exists(arch):
        return ["docs/ARCHITECTURE.md is missing"]
    with open(arch, encoding="utf-8") as f:
        named = {(m.group(1).rstrip("/"), m.group(2)) for m in map(HEADING.match, f) if m}
    table = layer_folders(table_path)
    problems = [f"docs/ARCHITECTURE.md has no heading \"### `{f}` (layer `{a}`)\" for the layer table's entry"
                for f, a in sorted(table - named)]
    problems += [f"docs/ARCHITECTURE.md names `{f}` (layer `{a}`), which the layer table does not have"
                 for f, a in sorted(named - table)]
    return problems


SCREEN_ROW = re.compile(r"^\s*&k\w+Row,")
SCREENS_SAID = re.compile(r"The table of screens has (\d+) rows")


def check_screens(root):
    """docs/ARCHITECTURE.md says how many rows the shell's table of screens has: as many
    as src/shell/screen_table.cpp lists and kScreenCount says."""
    table = os.path.join(root, "src", "shell", "screen_table.cpp")
    header = os.path.join(root, "src", "shell", "screen_table.h")
    arch = os.path.join(root, "docs", "ARCHITECTURE.md")
    if not (os.path.exists(table) and os.path.exists(header) and os.path.exists(arch)):
        return []
    with open(table, encoding="utf-8") as f:
        rows = sum(1 for line in f if SCREEN_ROW.match(line))
    with open(header, encoding="utf-8") as f:
        count = re.search(r"kScreenCount\s*=\s*(\d+)", f.read())
    with open(arch, encoding="utf-8") as f:
        said = SCREENS_SAID.findall(f.read())
    problems = []
    if count is None or int(count.group(1)) != rows:
        problems.append(f"src/shell/screen_table.cpp lists {rows} rows, kScreenCount says "
                        f"{count.group(1) if count else 'nothing'}")
    if [int(n) for n in said] != [rows]:
        problems.append(f"docs/ARCHITECTURE.md must say once \"The table of screens has {rows} rows\" "
                        f"(it says {', '.join(said) or 'nothing'})")
    return problems


def self_test():
    """A tiny tree with a few real names, docs naming them and made-up ones; then the
    real docs with a renamed function added."""
    files = {
        "src/alpha/step.h": "namespace alpha {\nstruct Frame { int nowMs; };\nvoid realStep(Frame&);\n}\n",
        "tools/main.cpp": 'const char* kUsage = "alpha-tool --real-option FILE";\nconst char* k = "kv.cfg";\n',
        "tests/layers/layers.txt": "[folders]\nsrc/alpha alpha\n",
        "docs/ARCHITECTURE.md": "### `src/alpha` (layer `alpha`)\n### `src/beta` (layer `beta`)\n",
        "docs/page.md": (
            "Real: `alpha::realStep`, `realStep()`, `alpha::Frame::nowMs`, `src/alpha/step.h`, `src/alpha/`,\n"
            "`alpha-tool --real-option FILE`, `kv.cfg`, `build/game/kv.cfg`, prose `the step`, `N`, `1.0`.\n"
            "```\nalpha::inAFence\n```\n"
            "Made up: `alpha::madeUpStep`, `madeUpStep()`, `src/alpha/gone.h`, `--made-up`, `gamma-tool`,\n"
            "`beta::Frame`, `kMadeUpLimit`, `missing.cfg`, `MADE_UP_SETTING`, `alpha.made_up`.\n"
            "Links: [ok](ARCHITECTURE.md), [web](https://example.org/x), [anchor](#top), [gone](lost.md).\n"
        ),
        "README.md": "See [the page](docs/page.md), [a gone page](docs/gone.md) and `alpha::readmeOnly`.\n",
    }
    expected = ["src/beta", "alpha::madeUpStep", "madeUpStep()", "src/alpha/gone.h", "--made-up", "gamma-tool",
                "beta::Frame", "kMadeUpLimit", "missing.cfg", "MADE_UP_SETTING", "alpha.made_up", "lost.md",
                "docs/gone.md", "alpha::readmeOnly"]
    with tempfile.TemporaryDirectory() as root:
        for rel, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
            with open(os.path.join(root, rel), "w") as f:
                f.write(text)
        problems = check_names(root)
        layers = check_layers(root, os.path.join(root, "tests/layers/layers.txt"))
    found = [re.search(r"`([^`]+)`", p).group(1) for p in problems]
    ok = True
    if sorted(found) != sorted(expected):
        print("self-test failed: expected", expected, "got:", *problems, sep="\n  ")
        ok = False
    if len(layers) != 1 or "src/beta" not in layers[0]:
        print("self-test failed: expected the extra layer src/beta, got:", *layers, sep="\n  ")
        ok = False
    # The real docs: a renamed function is caught.
    repo = os.path.dirname(os.path.dirname(HERE))
    arch = os.path.join(repo, "docs", "ARCHITECTURE.md")
    if os.path.exists(arch):
        with open(arch, encoding="utf-8") as f:
            text = f.read()
        renamed = text.replace("`gameplay::stepFrame`", "`gameplay::stepWorldFrame`", 1)
        if renamed == text:
            print("self-test failed: ARCHITECTURE.md no longer names `gameplay::stepFrame`")
            ok = False
        else:
            caught = check_text("ARCHITECTURE.md", renamed, Index(repo))
            if not any("gameplay::stepWorldFrame" in p for p in caught):
                print("self-test failed: a renamed gameplay::stepFrame went unnoticed")
                ok = False
    # A screen added to the table without the docs' count following it is caught.
    with tempfile.TemporaryDirectory() as root:
        rows = "const Screen* const kScreens[2] = {\n    &kMenuRow,\n    &kPlayRow,\n"
        for rel, text in {"src/shell/screen_table.h": "inline constexpr int kScreenCount = 2;\n",
                          "src/shell/screen_table.cpp": rows,
                          "docs/ARCHITECTURE.md": "The table of screens has 2 rows: ...\n"}.items():
            os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
            with open(os.path.join(root, rel), "w") as f:
                f.write(text)
        agreed = check_screens(root)
        with open(os.path.join(root, "src/shell/screen_table.cpp"), "a") as f:
            f.write("    &kNewRow,\n")
        with open(os.path.join(root, "src/shell/screen_table.h"), "w") as f:
            f.write("inline constexpr int kScreenCount = 3;\n")
        added = check_screens(root)
    if agreed or len(added) != 1 or "has 3 rows" not in added[0]:
        print("self-test failed: the screen count check gave", agreed, "then", added)
        ok = False
    print("self-test passed" if ok else "self-test FAILED")
    return 0 if ok else 1


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) < 2 or argv[1] not in ("names", "layers", "all"):
        print(__doc__)
        return 2
    what = argv[1]
    root = argv[2] if len(argv) > 2 else os.path.dirname(os.path.dirname(HERE))
    problems = []
    if what in ("names", "all"):
        problems += check_names(root)
        problems += check_screens(root)
    if what in ("layers", "all"):
        problems += check_layers(root, os.path.join(HERE, "layers.txt"))
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} problem(s): docs/*.md and README.md must name what the tree has; fix the page or the name")
        return 1
    print("docs/*.md and README.md name only what the tree has" if what == "names" else
          "the code map of docs/ARCHITECTURE.md names the layer table's layers" if what == "layers" else
          "docs/*.md agree with the tree and the layer table")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
