#!/usr/bin/env python3
"""Refuses two classes or structs of the same name with external linkage in the program.

C++ allows one definition of a class per program. Two different classes that share a qualified
name link without a word, and the linker then keeps the implicit members (destructors, the
vtable's entries) of only one of them: the program calls one class's code on the other's objects.
That is how the tray module once deleted a control-window row through a vtable entry of 0.
Types inside an anonymous namespace are the file's own and may share names.

  typenames.py SOURCE_DIR [FILE...]   FILEs default to every .h and .cpp under SOURCE_DIR/src
"""
import pathlib
import re
import sys

TOKEN = re.compile(
    r"""//[^\n]*|/\*.*?\*/|R"(?P<delim>[^(]*)\(.*?\)(?P=delim)"|"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*'"""
    r"""|^[ \t]*\#[^\n]*(?:\\\n[^\n]*)*|[A-Za-z_]\w*|::|[{};:<>()=,]|\S""",
    re.S | re.M,
)


def tokens(text):
    for match in TOKEN.finditer(text):
        token = match.group(0)
        if token.startswith(("//", "/*", '"', "'", "R\"")) or token.lstrip().startswith("#"):
            continue
        yield token


def definitions(text):
    """Qualified names of the classes and structs defined at namespace scope, with external
    linkage (not in an anonymous namespace, not nested in another class or a function)."""
    found = []
    # One entry per open brace: a namespace's name (None: anonymous) or False for anything else.
    scopes = []
    pending_namespace = None  # after `namespace [name]`, until its brace
    pending_class = None  # after `class Name` at namespace scope, until `{` or `;`
    previous = None
    toks = list(tokens(text))
    i = 0
    while i < len(toks):
        tok = toks[i]
        at_namespace_scope = all(scope is not False for scope in scopes)
        if tok == "namespace" and at_namespace_scope:
            pending_namespace = ""
        elif pending_namespace is not None and tok not in ("{", ";", "="):
            pending_namespace += tok
        elif tok in ("class", "struct") and previous not in ("enum", "friend") and at_namespace_scope \
                and pending_class is None and i + 1 < len(toks) and re.match(r"[A-Za-z_]", toks[i + 1]):
            pending_class = toks[i + 1]
            i += 1
        elif tok == "{":
            if pending_namespace is not None:
                scopes.append(pending_namespace or None)
                pending_namespace = None
            else:
                if pending_class is not None:
                    if None not in scopes:
                        found.append("::".join([s for s in scopes if s] + [pending_class]))
                    pending_class = None
                scopes.append(False)
        elif tok == "}":
            if scopes:
                scopes.pop()
        elif tok in (";", "(", ")", "="):
            # A declaration, a parameter or a template argument: no definition follows.
            pending_class = None
            if tok in (";", "="):
                pending_namespace = None
        previous = tok
        i += 1
    return found


def main(argv):
    root = pathlib.Path(argv[1])
    files = [pathlib.Path(f) for f in argv[2:]] or sorted(
        p for p in (root / "src").rglob("*") if p.suffix in (".h", ".cpp")
    )
    where = {}
    for path in files:
        for name in definitions(path.read_text(encoding="utf-8")):
            where.setdefault(name, set()).add(str(path.relative_to(root) if path.is_relative_to(root) else path))
    clashes = {name: paths for name, paths in where.items() if len(paths) > 1}
    for name, paths in sorted(clashes.items()):
        print(f"{name} is defined in {', '.join(sorted(paths))}: rename one (or put a file's "
              f"own type in an anonymous namespace)")
    if not where:
        print("no class definitions found: the scan is broken")
        return 1
    return 1 if clashes else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
