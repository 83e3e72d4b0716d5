#!/usr/bin/env python3
"""Checks that the folders of src/ include one another only downwards.

The layers and what each may use are read from the tovelin_layer() lines of
CMakeLists.txt, the same lines that give each layer its include path. Every
#include "folder/file.h" (or <folder/file.h>, when folder is one of src/) from
one folder to another is listed; the check fails
when a folder includes one that is not among the layers below it, when core/
includes anything outside core/, when a folder of src/ is not a layer, or when
the folders include one another in a cycle. A source file may not declare
anything extern either: a hand re-declaration would reach a higher layer
without its header.

Usage: check_layers.py [SOURCE_ROOT] [--list]
"""
import os
import re
import sys

EXTERN = re.compile(r'^\s*extern\s+(?!"C")')
INCLUDE = re.compile(r'^\s*#\s*include\s+(?:"([^/"]+)/[^"]+"|<([^/>]+)/[^>]+>)')
LAYER = re.compile(r'^\s*tovelin_layer\(\s*(\w+)((?:\s+\w+)*)\s*\)', re.MULTILINE)


def read_layers(root):
    with open(os.path.join(root, "CMakeLists.txt")) as f:
        text = f.read()
    return {m.group(1): m.group(2).split() for m in LAYER.finditer(text)}


def below(layers, name):
    """Every layer that name may use: what it links, and what those link."""
    seen, todo = set(), list(layers.get(name, []))
    while todo:
        layer = todo.pop()
        if layer not in seen:
            seen.add(layer)
            todo.extend(layers.get(layer, []))
    return seen


def read_externs(src):
    """(folder, file, line number) for every extern declaration in a source file."""
    found = []
    for folder in sorted(os.listdir(src)):
        path = os.path.join(src, folder)
        if not os.path.isdir(path):
            continue
        for name in sorted(os.listdir(path)):
            if not name.endswith(".cpp"):
                continue
            with open(os.path.join(path, name), errors="replace") as f:
                for number, line in enumerate(f, 1):
                    if EXTERN.match(line):
                        found.append((folder, name, number))
    return found


def read_includes(src):
    """(folder, file, line number, included folder) for every include between folders."""
    found = []
    folders = {f for f in os.listdir(src) if os.path.isdir(os.path.join(src, f))}
    for folder in sorted(os.listdir(src)):
        path = os.path.join(src, folder)
        if not os.path.isdir(path):
            continue
        for name in sorted(os.listdir(path)):
            with open(os.path.join(path, name), errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    # <sys/stat.h> is the system's; <edit/word.h> is a layer's
                    target = m.group(1) or (m.group(2) if m.group(2) in folders else None)
                    if target and target != folder:
                        found.append((folder, name, number, target))
    return found


def find_cycle(edges):
    """One cycle of the folder graph as a list of folders, or None."""
    state = {}

    def visit(node, trail):
        state[node] = 1
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == 1:
                return trail[trail.index(nxt):] + [nxt]
            if nxt not in state:
                cycle = visit(nxt, trail + [nxt])
                if cycle:
                    return cycle
        state[node] = 2
        return None

    for node in sorted(edges):
        if node not in state:
            cycle = visit(node, [node])
            if cycle:
                return cycle
    return None


def check(root, listing=False):
    layers = read_layers(root)
    src = os.path.join(root, "src")
    includes = read_includes(src)
    faults = []
    if "core" in layers and layers["core"]:
        faults.append("core links %s: core must link nothing" % " ".join(layers["core"]))
    for folder in sorted(os.listdir(src)):
        if os.path.isdir(os.path.join(src, folder)) and folder not in layers:
            faults.append("src/%s is not a layer of CMakeLists.txt" % folder)
    edges = {}
    for folder, name, number, target in includes:
        edges.setdefault(folder, set()).add(target)
        if listing:
            print("src/%s/%s:%d -> %s" % (folder, name, number, target))
        if target not in below(layers, folder):
            faults.append("src/%s/%s:%d includes %s/, which is not below %s/"
                          % (folder, name, number, target, folder))
    for folder, name, number in read_externs(src):
        faults.append("src/%s/%s:%d declares something extern: include its header"
                      % (folder, name, number))
    cycle = find_cycle(edges)
    if cycle:
        faults.append("the folders include one another in a cycle: " + " -> ".join(cycle))
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    args = [a for a in sys.argv[1:] if a != "--list"]
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    sys.exit(check(root, "--list" in sys.argv))
