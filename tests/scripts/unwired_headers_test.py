#!/usr/bin/env python3
"""scripts/unwired-headers against a small planted tree."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "unwired-headers")

# main.cpp reaches a.hpp; a.cpp (its implementation) reaches b.hpp; c.hpp is reached by
# nothing but its own source and a test; fake_fixture.hpp is test code.
TREE = {
    "src/startup/main.cpp": '#include "lib/a.hpp"\n',
    "libs/lib/a.hpp": "",
    "libs/lib/a.cpp": '#include "lib/a.hpp"\n#include "lib/b.hpp"\n',
    "libs/lib/b.hpp": "",
    "libs/lib/c.hpp": "",
    "libs/lib/c.cpp": '#include "lib/c.hpp"\n',
    "libs/lib/c_test.cpp": '#include "lib/c.hpp"\n',
    "libs/lib/fake_fixture.hpp": "",
}


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in {**TREE, **files}.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as planted:
                planted.write(text)
        done = subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True, text=True)
        return done.returncode, done.stdout.splitlines()


class UnwiredHeaders(unittest.TestCase):
    def test_planted_tree(self):
        listed = {"scripts/unwired-headers.txt": "# waiting\nlibs/lib/c.hpp The pages\n"}
        cases = [
            ({}, 1, ["libs/lib/c.hpp: no program reaches it; call it where it is needed or remove it"]),
            (listed, 0, ["libs/lib/c.hpp: waits for The pages"]),
            ({**listed, "libs/lib/b.hpp": '#include "lib/c.hpp"\n'}, 1,
             ["scripts/unwired-headers.txt: libs/lib/c.hpp is reached now (or gone); take it off the list"]),
        ]
        for files, status, lines in cases:
            with self.subTest(files=files):
                self.assertEqual(run(files), (status, lines))


if __name__ == "__main__":
    unittest.main()
