#!/usr/bin/env python3
"""Counts the member functions a class declares (constructors, destructor,
operators, static and virtual ones; implicit ones not), from clang's AST of
a source file that includes the class, with the flags of compile_commands.json.

usage: count_methods.py BUILD_DIR SOURCE CLASS [CLASS ...]
"""
import json
import shlex
import subprocess
import sys

KINDS = {"CXXMethodDecl", "CXXConstructorDecl", "CXXDestructorDecl",
         "CXXConversionDecl", "FunctionTemplateDecl"}


def clang_command(build_dir, source):
    entries = json.load(open(f"{build_dir}/compile_commands.json"))
    entry = next((e for e in entries if e["file"].endswith(source)), None)
    if entry is None:
        # A source compiled inside a unity file takes that file's flags.
        for e in entries:
            if "/Unity/" in e["file"]:
                with open(e["file"]) as unity:
                    if any(line.strip().endswith(source + '"') for line in unity):
                        entry = dict(e, file=next(
                            line.split('"')[1] for line in open(e["file"])
                            if line.strip().endswith(source + '"')))
                        break
    if entry is None:
        sys.exit(f"{source}: not in {build_dir}/compile_commands.json")
    args = shlex.split(entry["command"])[1:]
    kept, skip = [], False
    for a in args:
        if skip:
            skip = False
            continue
        if a == "-o":
            skip = True
            continue
        if a == "-c" or a.endswith(".cxx") or a == entry["file"] or a.startswith("-fsanitize") or a.startswith("-W"):
            continue
        kept.append(a)
    return entry, kept


def main():
    build_dir, source, classes = sys.argv[1], sys.argv[2], sys.argv[3:]
    entry, flags = clang_command(build_dir, source)
    status = 0
    for name in classes:
        cmd = ["clang++-14", "-fsyntax-only", "-Wno-everything", "-Xclang", "-ast-dump=json",
               "-Xclang", f"-ast-dump-filter={name}"] + flags + [entry["file"]]
        text = subprocess.run(cmd, cwd=entry["directory"], capture_output=True, text=True).stdout
        decoder, pos, found = json.JSONDecoder(), 0, None
        while pos < len(text):
            while pos < len(text) and text[pos].isspace():
                pos += 1
            if pos >= len(text):
                break
            if text[pos] != "{":
                pos = text.find("\n{", pos)
                if pos < 0:
                    break
                continue
            node, pos = decoder.raw_decode(text, pos)
            if (node.get("kind") == "CXXRecordDecl" and node.get("name") == name
                    and node.get("completeDefinition")):
                found = node
                break
        if found is None:
            print(f"{name}: definition not found", file=sys.stderr)
            status = 1
            continue
        methods = [n for n in found.get("inner", [])
                   if n.get("kind") in KINDS and not n.get("isImplicit")]
        bases = len(found.get("bases", []))
        print(f"{name}: {len(methods)} member functions, {bases} direct bases")
    return status


sys.exit(main())
