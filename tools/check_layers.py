#!/usr/bin/env python3
"""Checks that every #include of the tree follows the layers: each folder may include only
its own headers and those of the folders below it (docs/ARCHITECTURE.md gives the picture).
Prints each include that breaks the rule and exits 1; exits 0 when all hold."""
import pathlib
import re
import sys

# folder -> the folders whose headers it may include besides its own. A file belongs to the
# most specific folder that holds it, and so does a header.
PLATFORM = ["platform/kernel", "platform/ui", "platform/shell", "platform/headless"]
ALLOWED = {
    "gfx": [],
    "sound": [],
    "keyboard": ["gfx"],
    "platform/kernel": [],
    "platform/ui": ["platform/kernel", "gfx"],
    "platform/shell": ["platform/kernel", "platform/ui", "gfx"],
    "platform/headless": ["platform/kernel", "platform/ui", "platform/shell", "gfx"],
    "platform/sdl": ["platform/kernel", "platform/ui", "platform/shell", "gfx"],
    "platform/midi": ["platform/kernel"],
    "platform/web": ["platform/kernel", "platform/ui", "platform/shell", "gfx"],
    "midi": ["keyboard"],
    "res": ["platform/ui", "platform/shell", "keyboard"],
    "gfx/display": ["gfx"] + PLATFORM,
    "keyboard/panel": ["keyboard", "gfx"] + PLATFORM,
    "sound/stream": ["sound", "platform/kernel"],
    "app": ["gfx", "gfx/display", "keyboard", "keyboard/panel", "sound", "sound/stream", "res",
            "midi", "platform/sdl", "platform/midi", "platform/web"] + PLATFORM,
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(path):
    """The most specific folder of ALLOWED that holds path, or None."""
    best = None
    for folder in ALLOWED:
        if path.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    return best


def allowed(folder, header):
    inner = folder_of(header)
    return inner == folder or inner in ALLOWED[folder]


def main():
    top = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    bad = []
    # Only the source folders: build trees beside them change while tests run.
    roots = sorted({folder.split("/")[0] for folder in ALLOWED})
    for path in sorted(p for root in roots if (top / root).is_dir() for p in (top / root).rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        rel = path.relative_to(top).as_posix()
        folder = folder_of(rel)
        if folder is None:
            continue
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m or "/" not in m.group(1):
                continue
            header = m.group(1)
            # The desktop backend's headers are for the program's entry only.
            if folder == "app" and header.startswith("platform/sdl/") and not rel.endswith("main.cpp"):
                bad.append(f"{rel}:{number}: {header} (only app/main.cpp picks a backend)")
            elif folder == "app" and header.startswith("platform/web/") and not rel.endswith("WebMain.cpp"):
                bad.append(f"{rel}:{number}: {header} (only app/WebMain.cpp picks the web backend)")
            elif not allowed(folder, header):
                bad.append(f"{rel}:{number}: {header} ({folder}/ may not include it)")
    for line in bad:
        print(line)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
