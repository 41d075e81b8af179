#!/usr/bin/env python3
"""scripts/check-layers against small planted trees, and against the real one."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers")


def run(root=None):
    command = [sys.executable, SCRIPT] + (["--root", root] if root else [])
    done = subprocess.run(command, capture_output=True, text=True)
    return done.returncode, done.stdout


class CheckLayers(unittest.TestCase):
    def test_planted_includes(self):
        # (file, its text, expected exit status, expected line or None)
        cases = [
            ("src/cli/a.cpp", '#include "base/result.hpp"\n', 0, None),
            ("src/cli/a.cpp", '#include "cli/b.hpp"\n', 0, None),
            ("libs/base/a.cpp", '\n#include "cli/b.hpp"\n', 1,
             "libs/base/a.cpp:2: module base includes cli/b.hpp of module cli, which is above it"),
            ("src/backend/versions/a.cpp", '#include "backend/b.hpp"\n', 1,
             "src/backend/versions/a.cpp:1: module backend/versions includes backend/b.hpp of module backend, which is above it"),
            ("src/settings/a.hpp", '#  include "http/c.hpp"\n', 1,
             "src/settings/a.hpp:1: module settings includes http/c.hpp of module http, which is above it"),
            ("libs/base/a_test.cpp", '#include "cli/b.hpp"\n', 0, None),
            ("src/account/test_keyring.hpp", '#include "cli/b.hpp"\n', 0, None),
            ("libs/base/a.cpp", '#include "httplib.h"\n#include <cli/b.hpp>\n', 0, None),
            ("src/newthing/a.cpp", '#include "base/result.hpp"\n', 1,
             "src/newthing/a.cpp: the folder newthing is not in the module list of scripts/check-layers"),
        ]
        for file, text, status, line in cases:
            with self.subTest(file=file, text=text), tempfile.TemporaryDirectory() as root:
                for present in ("libs/base/result.hpp", "src/cli/b.hpp", "src/backend/b.hpp", "src/http/c.hpp"):
                    os.makedirs(os.path.join(root, os.path.dirname(present)), exist_ok=True)
                    open(os.path.join(root, present), "w").close()
                os.makedirs(os.path.join(root, os.path.dirname(file)), exist_ok=True)
                with open(os.path.join(root, file), "w") as planted:
                    planted.write(text)
                code, out = run(root)
                self.assertEqual(code, status, out)
                if line:
                    self.assertEqual(out.splitlines(), [line])

    def test_the_tree_keeps_its_order(self):
        code, out = run()
        self.assertEqual(code, 0, out)


if __name__ == "__main__":
    unittest.main()
