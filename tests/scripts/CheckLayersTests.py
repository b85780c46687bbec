"""The include-layer check (scripts/check_layers.py) run over small trees
made for each case in a temporary folder."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check_layers.py")


def run_check(files):
    """Writes the files (path: text) into a fresh tree and runs the check
    over it: (exit code, output)."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True, check=False)
        return done.returncode, done.stdout + done.stderr


class CheckLayersTest(unittest.TestCase):
    CASES = [
        # (what, files, exit code, text the output holds)
        ("includes pointing down pass",
         {"viewer/render/a.h": "",
          "viewer/gui/rocket/b.h": "",
          "viewer/app/c.cpp": '#include "viewer/render/a.h"\n#include "foundation/x.h"\n',
          "viewer/windows/d.cpp": '#include "viewer/gui/rocket/b.h"\n'},
         0, "1 passed, 0 failed"),
        ("an include pointing up fails",
         {"viewer/render/a.cpp": '#include "viewer/app/c.h"\n', "viewer/app/c.h": ""},
         1, "include points up a layer: viewer/render/a.cpp: viewer/app/c.h"),
        ("the settings table is the lowest viewer layer: every layer includes it, it none of them",
         {"viewer/settings/t.h": "",
          "viewer/gui/rocket/b.cpp": '#include "viewer/settings/t.h"\n',
          "viewer/settings/t.cpp": '#include "viewer/gui/rocket/b.h"\n', "viewer/gui/rocket/b.h": ""},
         1, "include points up a layer: viewer/settings/t.cpp: viewer/gui/rocket/b.h"),
        ("a library layer including the viewer fails",
         {"formats/a.cpp": '#include "viewer/render/a.h"\n', "viewer/render/a.h": ""},
         1, "include points up a layer: formats/a.cpp: viewer/render/a.h"),
        ("a viewer folder missing from the layer list fails",
         {"viewer/newpart/a.cpp": '#include "viewer/render/a.h"\n', "viewer/render/a.h": ""},
         1, "viewer folder is not in the layer list (VIEWER_LAYERS): viewer/newpart"),
        ("a header of such a folder alone fails too",
         {"viewer/newpart/sub/a.h": ""},
         1, "viewer folder is not in the layer list (VIEWER_LAYERS): viewer/newpart"),
        ("a source directly in viewer/ fails",
         {"viewer/loose.cpp": ""},
         1, "viewer folder is not in the layer list (VIEWER_LAYERS): viewer/loose.cpp"),
        ("a viewer folder without sources is not a layer to list",
         {"viewer/notes/readme.txt": "", "viewer/CMakeLists.txt": ""},
         0, "1 passed, 0 failed"),
    ]

    def test_cases(self):
        for what, files, code, text in self.CASES:
            with self.subTest(what):
                got_code, output = run_check(files)
                self.assertEqual(got_code, code, output)
                self.assertIn(text, output)


if __name__ == "__main__":
    unittest.main()
