#!/usr/bin/env python3
"""The layer check against small trees planted beside the real table: it passes on includes
the table allows and fails on each wrong one, in either include form."""
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

TOP = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else ".").resolve()
CHECK = TOP / "tools" / "check_layers.py"

# (file, the line it holds, fails): the headers named exist in the planted tree.
CASES = [
    ("sound/Voice.cpp", '#include "sound/Synth.h"', False),
    ("sound/Voice.cpp", "#include <sound/Synth.h>", False),
    ("sound/Voice.cpp", '#include "platform/ui/Window.h"', True),
    ("sound/Voice.cpp", "#include <platform/ui/Window.h>", True),
    ("platform/ui/Compositor.cpp", "#include <sound/Synth.h>", True),
    ("platform/ui/Compositor.cpp", "  #  include   <sound/Synth.h>", True),
    ("platform/ui/Compositor.cpp", "#include <sound/asound.h>", False),  # not ours: a system header
    ("platform/kernel/Clock.cpp", '#include "platform/ui/Window.h"', True),
    ("platform/headless/HeadlessBackend.cpp", '#include "platform/ui/Window.h"', True),
    ("platform/headless/HeadlessBackend.cpp", '#include "platform/script/Script.h"', True),
    ("app/OrganApp.cpp", '#include "platform/headless/HeadlessBackend.h"', True),
    ("app/OrganApp.cpp", "#include <platform/script/Script.h>", True),
    ("app/OrganApp.cpp", '#include "app/panel/ChordPanel.h"', False),
    ("app/main/main.cpp", "#include <platform/headless/HeadlessBackend.h>", False),
    ("app/main/main.cpp", '#include "platform/script/Script.h"', False),
    ("gfx/Surface.cpp", '#include "app/OrganApp.h"', True),
    ("keyboard/Keyboard.cpp", '#include "app/panel/ChordPanel.h"', True),
    ("platform/web/WebBackend.cpp", '#include "platform/kernel/Backend.h"', False),
    ("platform/other/OtherBackend.cpp", '#include "platform/kernel/Backend.h"', True),  # no row
    ("tools/draw_keyboard.cpp", '#include "app/OrganApp.h"', False),  # not the program's
]
HEADERS = ["sound/Synth.h", "platform/ui/Window.h", "platform/script/Script.h",
           "platform/headless/HeadlessBackend.h", "platform/kernel/Backend.h",
           "app/OrganApp.h", "app/panel/ChordPanel.h"]


def run_check(folder):
    done = subprocess.run([sys.executable, str(CHECK), str(folder)], capture_output=True, text=True)
    return done.returncode, done.stdout


class PlantedIncludes(unittest.TestCase):
    def plant(self, folder, file, line):
        (folder / "docs").mkdir()
        shutil.copy(TOP / "docs" / "ARCHITECTURE.md", folder / "docs" / "ARCHITECTURE.md")
        for header in HEADERS:
            (folder / header).parent.mkdir(parents=True, exist_ok=True)
            (folder / header).write_text("#pragma once\n")
        (folder / file).parent.mkdir(parents=True, exist_ok=True)
        (folder / file).write_text(f"// planted\n{line}\n")

    def test_each_case(self):
        for file, line, fails in CASES:
            with self.subTest(file=file, line=line), tempfile.TemporaryDirectory() as tmp:
                folder = pathlib.Path(tmp)
                self.plant(folder, file, line)
                code, out = run_check(folder)
                self.assertEqual(code, 1 if fails else 0, out)
                if fails:
                    self.assertIn(f"{file}:", out)

    def test_a_row_naming_no_row_fails(self):
        with tempfile.TemporaryDirectory() as tmp:
            folder = pathlib.Path(tmp)
            self.plant(folder, "sound/Voice.cpp", '#include "sound/Synth.h"')
            doc = folder / "docs" / "ARCHITECTURE.md"
            doc.write_text(doc.read_text().replace("| `midi/` | pure core | `keyboard/` |",
                                                   "| `midi/` | pure core | `keyboard/`, `nowhere/` |"))
            code, out = run_check(folder)
            self.assertEqual(code, 1)
            self.assertIn("'nowhere'", out)

    def test_the_tree_itself_passes(self):
        code, out = run_check(TOP)
        self.assertEqual(code, 0, out)


if __name__ == "__main__":
    unittest.main()
