#!/usr/bin/python3
"""Compiles, with clang++-14 and -fsyntax-only, the sources that the fuzz
build (clang 14) could refuse while g++ 12 takes them: the ones where a
lambda uses a structured binding of its enclosing function (C++20 allows
capturing them, clang 14 does not), found by a rough search, and the
software rasteriser, which had one. Each file gets the definitions, include
folders and language level that the build tree's compile_commands.json
gives it (or the unity bundle that includes it); warnings are left to the
build's own compiler.

    check_clang_syntax.py BUILD_DIR SOURCE_DIR [FILE...]

FILE (relative to SOURCE_DIR) replaces the search. Exit status 1 when a
file does not compile, 2 when clang++-14 or the compile commands are
missing.
"""
import concurrent.futures
import json
import os
import re
import shlex
import shutil
import subprocess
import sys

COMPILER = "clang++-14"
ALWAYS = ["viewer/render/qixvSoftwareRaster.cpp"]
FOLDERS = ["foundation", "files", "image", "codecs", "formats", "annotations", "viewer", "platform",
           "examples", "rocket", "shellex", "tools"]
BINDING = re.compile(r"\bauto\s*&{0,2}\s*\[\s*([A-Za-z_]\w*(?:\s*,\s*[A-Za-z_]\w*)*)\s*\]\s*[=:({]")
LAMBDA = re.compile(r"\[\s*(?:&|=|this|&?[A-Za-z_]\w*)[^\[\]]*\]\s*(?:\(|\{|mutable\b)|\[\s*\]\s*(?:\(|\{)")
# How far after a binding a lambda, and how far into the lambda a use of a
# bound name, are looked for.
LINES_AFTER = 80
BODY_CHARS = 3000


def uses_binding_in_lambda(text):
    lines = text.split("\n")
    for i, line in enumerate(lines):
        match = BINDING.search(line)
        if not match:
            continue
        names = [n.strip() for n in match.group(1).split(",")]
        tail = "\n".join(lines[i + 1:i + 1 + LINES_AFTER])
        for lam in LAMBDA.finditer(tail):
            body = tail[lam.end():lam.end() + BODY_CHARS]
            if any(re.search(r"\b%s\b" % re.escape(n), body) for n in names):
                return True
    return False


def candidates(source):
    found = set(ALWAYS)
    for folder in FOLDERS:
        for where, _, files in os.walk(os.path.join(source, folder)):
            for name in files:
                if not name.endswith(".cpp"):
                    continue
                path = os.path.join(where, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    if uses_binding_in_lambda(f.read()):
                        found.add(os.path.relpath(path, source))
    return sorted(found)


def command_of_each_file(build):
    """Absolute source path -> the argument list that compiles it (a unity
    bundle's for the files it includes)."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    commands = {}
    include = re.compile(r'^#include\s+"([^"]+)"', re.M)
    for e in entries:
        args = e["arguments"] if "arguments" in e else shlex.split(e["command"])
        path = os.path.normpath(os.path.join(e["directory"], e["file"]))
        commands.setdefault(path, (args, e["directory"]))
        if "/Unity/" in path:
            with open(path, encoding="utf-8", errors="replace") as f:
                for inner in include.findall(f.read()):
                    commands.setdefault(os.path.normpath(os.path.join(os.path.dirname(path), inner)),
                                        (args, e["directory"]))
    return commands


def clang_arguments(args):
    """The definitions, include folders and language level of a compile."""
    kept = []
    i = 1
    while i < len(args):
        a = args[i]
        if a in ("-isystem", "-I", "-D", "-include") and i + 1 < len(args):
            kept += [a, args[i + 1]]
            i += 2
            continue
        if a.startswith(("-D", "-I", "-std=")):
            kept.append(a)
        i += 1
    return kept


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    build, source = sys.argv[1], os.path.abspath(sys.argv[2])
    compiler = shutil.which(COMPILER)
    if not compiler:
        print(f"{COMPILER} is not installed (scripts/setup.sh --oracle installs it)")
        return 2
    if not os.path.exists(os.path.join(build, "compile_commands.json")):
        print(f"no compile_commands.json in {build}")
        return 2
    files = sys.argv[3:] or candidates(source)
    commands = command_of_each_file(build)

    def check(relative):
        path = os.path.join(source, relative)
        if path not in commands:
            return relative, False, "not compiled by this build tree"
        args, directory = commands[path]
        run = subprocess.run([compiler, *clang_arguments(args), "-fsyntax-only", "-w", path], cwd=directory,
                             capture_output=True, text=True)
        return relative, run.returncode == 0, run.stderr

    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=min(4, os.cpu_count() or 1)) as pool:
        for relative, ok, output in pool.map(check, files):
            if not ok:
                failed += 1
                print(f"FAILED {relative}\n{output}")
    print(f"{len(files) - failed} of {len(files)} files compile with {COMPILER}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
