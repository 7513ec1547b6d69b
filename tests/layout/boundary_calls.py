#!/usr/bin/env python3
"""Fails if a call across the plugin's boundary is one on which Darwin i386
and Linux i386 disagree: a function, or a pointer to one, that returns a
struct or union (in registers on Darwin, through a hidden pointer on Linux),
or that takes or returns long double (16 bytes on Darwin, 12 on Linux).
Reads clang's syntax tree of the headers given: the platform's declarations
and the plugin's members, the functions the host calls by declaration.

    boundary_calls.py clang include-dir header..."""

import json
import subprocess
import sys


def walk(node):
    yield node
    for child in node.get("inner", []):
        yield from walk(child)


def main(argv):
    clang, include, headers = argv[1], argv[2], argv[3:]
    source = "".join(f'#include "{h}"\n' for h in headers)
    dump = subprocess.run(
        [clang, "-target", "i386-apple-macosx10.6", "-std=c++20", "-nostdlibinc", "-nostdinc++",
         "-fsyntax-only", "-I", include, "-I", include + "/platform", "-x", "c++", "-", "-Xclang", "-ast-dump=json"],
        input=source, capture_output=True, text=True, check=True).stdout
    nodes = list(walk(json.loads(dump)))
    records = {n["name"] for n in nodes
               if n.get("kind") in ("RecordDecl", "CXXRecordDecl") and n.get("tagUsed") in ("struct", "union")
               and n.get("name")}
    records |= {n["name"] for n in nodes if n.get("kind") == "TypedefDecl"
                and n["type"]["qualType"].split()[-1] in records
                and not n["type"]["qualType"].endswith("*")}
    faults, calls = [], 0
    for n in nodes:
        if n.get("kind") not in ("FunctionDecl", "TypedefDecl", "FieldDecl", "ParmVarDecl"):
            continue
        kind = n["type"]["qualType"]
        if "(" not in kind:
            continue
        calls += 1
        returned = kind[:kind.index("(")].replace("const ", "").replace("volatile ", "").strip()
        if returned.split()[-1] in records and not returned.endswith("*"):
            faults.append(f"{n.get('name', '?')}: returns {returned}, a struct: Darwin i386 returns it in registers")
        if "long double" in kind:
            faults.append(f"{n.get('name', '?')}: long double is 16 bytes on Darwin i386, 12 on Linux i386")
    for fault in faults:
        print(fault)
    if faults:
        sys.exit(1)
    print(f"{calls} function types across the boundary, none returning a struct or using long double")


if __name__ == "__main__":
    main(sys.argv)
