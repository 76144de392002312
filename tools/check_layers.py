#!/usr/bin/env python3
"""Checks that every #include of the program's sources follows the layers.

The table of the layers is the one in docs/ARCHITECTURE.md, section "What each folder may
include": a row a folder (or a single file), its layer, and the folders whose headers it may
include besides its own, each in backquotes. A file belongs to the most specific row that
holds it, and so does a header. Both include forms are read: "platform/ui/Window.h" and
<platform/ui/Window.h> (an angle include counts when the header is one of the tree's own).

Prints each include that breaks the table, each source file that no row holds and each row
that names a folder of no row, and exits 1; exits 0 when all hold.

    check_layers.py [TOP]      TOP is the top of the tree (default: the current folder)
"""
import pathlib
import re
import sys

SECTION = "## What each folder may include"
INCLUDE = re.compile(r'^\s*#\s*include\s*(["<])([^">]+)[">]')
PATH = re.compile(r"`([^`]+)`")
SOURCES = (".h", ".cpp")


def read_table(top):
    """The table of docs/ARCHITECTURE.md: {row: set of rows it may include}, rows in order."""
    text = (top / "docs" / "ARCHITECTURE.md").read_text()
    if SECTION not in text:
        raise SystemExit(f"docs/ARCHITECTURE.md: no section '{SECTION}'")
    table = {}
    for line in text.split(SECTION, 1)[1].splitlines()[1:]:
        if line.startswith("## "):
            break
        if not line.startswith("|") or line.startswith("|---") or line.startswith("| folder"):
            continue
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if len(cells) != 3:
            raise SystemExit(f"docs/ARCHITECTURE.md: a row of the layer table needs 3 cells: {line}")
        names = PATH.findall(cells[0])
        if len(names) != 1:
            raise SystemExit(f"docs/ARCHITECTURE.md: a row names one folder or file: {line}")
        table[names[0].rstrip("/")] = {name.rstrip("/") for name in PATH.findall(cells[2])}
    if not table:
        raise SystemExit("docs/ARCHITECTURE.md: the layer table has no rows")
    return table


def row_of(table, path):
    """The most specific row of the table that holds path, or None."""
    best = None
    for row in table:
        if (path == row or path.startswith(row + "/")) and (best is None or len(row) > len(best)):
            best = row
    return best


def check(top):
    """The problems found under top, one line each."""
    table = read_table(top)
    problems = [f"docs/ARCHITECTURE.md: '{row}' may include '{name}', which is no row of the table"
                for row, names in table.items() for name in sorted(names) if name not in table]
    roots = sorted({row.split("/")[0] for row in table})
    files = sorted(p for root in roots if (top / root).is_dir() for p in (top / root).rglob("*")
                   if p.suffix in SOURCES and p.is_file())
    for path in files:
        rel = path.relative_to(top).as_posix()
        row = row_of(table, rel)
        if row is None:
            problems.append(f"{rel}: no row of the layer table holds it")
            continue
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m or "/" not in m.group(2):
                continue
            form, header = m.groups()
            if header.split("/")[0] not in roots:
                continue
            # An angle include of a header the tree does not have is a system header.
            if form == "<" and not (top / header).is_file():
                continue
            inner = row_of(table, header)
            shown = f'"{header}"' if form == '"' else f"<{header}>"
            if inner is None:
                problems.append(f"{rel}:{number}: {shown} (no row of the layer table holds it)")
            elif inner != row and inner not in table[row]:
                problems.append(f"{rel}:{number}: {shown} ({row}/ may not include {inner}/)")
    return problems


def main():
    top = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    problems = check(top)
    for line in problems:
        print(line)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
