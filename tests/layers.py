#!/usr/bin/env python3
"""Checks the include rules of the layer table and the folder order in docs/contributing.md
against the sources.

Every .cpp under src/ belongs to exactly one CMake target (the one whose target_sources or
add_library names it), and so does its header; a header without a source file is listed on its
own. The table lists the targets in order. A file may include only files of its
own target or of targets listed above it in the table, and its target must link theirs (directly
or through what it links). The folders under src/ are ordered too ("Folders, lowest first: ..."):
a file may include files of its own folder and of the folders before it, whatever their targets.
Prints every breach and exits 1 when there is one.

Usage: tests/layers.py [REPOSITORY]
"""
import os
import re
import sys

REPO = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
SRC = os.path.join(REPO, "src")
DOC = os.path.join(REPO, "docs", "contributing.md")


def layer_order():
    """The targets of the table's first column, top to bottom."""
    order = []
    in_table = False
    for line in open(DOC, encoding="utf-8"):
        if line.startswith("## "):
            in_table = line.strip() == "## Layers"
            continue
        if in_table and line.startswith("| `"):
            first = line.split("|")[1]
            order.append(re.findall(r"`(\w+)`", first))
    return order


def folder_order():
    """The folders of the sentence "Folders, lowest first: ..." under '## Layers', in order."""
    text = open(DOC, encoding="utf-8").read()
    section = text.split("\n## Layers\n", 1)[-1].split("\n## ", 1)[0]
    found = re.search(r"Folders, lowest first:(.*?)\.(?:\s|$)", section, re.DOTALL)
    return re.findall(r"`(\w+)`", found.group(1)) if found else []


def cmake_files():
    """(CMake file's folder, its text without comments) for every CMakeLists.txt under src/."""
    for folder, _, names in os.walk(SRC):
        if "CMakeLists.txt" in names:
            text = open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8").read()
            yield folder, re.sub(r"#[^\n]*", "", text)


def owners_and_links():
    owner, links, problems = {}, {}, []
    for folder, text in cmake_files():
        for call, target, args in re.findall(
            r"\b(target_sources|add_library|add_executable|target_link_libraries)\((\w+)([^)]*)\)",
            text,
        ):
            words = args.split()
            if call == "target_link_libraries":
                links.setdefault(target, set()).update(
                    w for w in words if w not in ("PUBLIC", "PRIVATE", "INTERFACE")
                )
                continue
            for word in words:
                if not re.search(r"\.(cpp|h)$", word):
                    continue
                path = os.path.relpath(os.path.join(folder, word), SRC)
                if path in owner and owner[path] != target:
                    problems.append(f"{path}: listed in {owner[path]} and in {target}")
                owner[path] = target
    # A header goes with its source file; only a header without one is listed on its own.
    for path in list(owner):
        if path.endswith(".cpp"):
            owner.setdefault(path[: -len(".cpp")] + ".h", owner[path])
    return owner, links, problems


def linked(links, target):
    """Everything `target` links, directly or through what it links."""
    seen, todo = set(), [target]
    while todo:
        for dependency in links.get(todo.pop(), ()):
            if dependency not in seen:
                seen.add(dependency)
                todo.append(dependency)
    return seen


def main():
    rows = layer_order()
    rank = {target: index for index, row in enumerate(rows) for target in row}
    if not rank:
        print(f"{DOC}: no layer table found under '## Layers'")
        return 1
    folders = {name: index for index, name in enumerate(folder_order())}
    if not folders:
        print(f"{DOC}: no folder order found under '## Layers'")
        return 1
    owner, links, problems = owners_and_links()
    for folder, _, names in os.walk(SRC):
        for name in sorted(names):
            if not re.search(r"\.(cpp|h)$", name):
                continue
            path = os.path.relpath(os.path.join(folder, name), SRC)
            target = owner.get(path)
            if target is None:
                problems.append(f"{path}: in no target (list it in its folder's CMakeLists.txt)")
                continue
            if target not in rank:
                problems.append(f"{path}: its target {target} is not in the layer table")
                continue
            text = open(os.path.join(folder, name), encoding="utf-8").read()
            own = path.split(os.sep)[0]
            if own not in folders:
                problems.append(f"{path}: its folder {own} is not in the folder order")
            for included in re.findall(r'^#include "([^"]+)"', text, re.MULTILINE):
                theirs = included.split("/")[0]
                if (
                    "/" in included
                    and theirs in folders
                    and own in folders
                    and folders[theirs] > folders[own]
                ):
                    problems.append(
                        f"{path}: folder {own} includes {included} of {theirs}, a folder above it"
                    )
                other = owner.get(included)
                if other is None or other == target:
                    continue  # generated (moc, configured) or the same layer
                if other not in rank:
                    problems.append(f"{path}: includes {included} of {other}, not in the table")
                elif rank[other] > rank[target]:
                    problems.append(
                        f"{path}: {target} includes {included} of {other}, a layer below it"
                    )
                elif other not in linked(links, target):
                    problems.append(
                        f"{path}: {target} includes {included} of {other} but does not link it"
                    )
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
