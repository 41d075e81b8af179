#!/usr/bin/env python3
"""scripts/check-layers against small planted trees, and against the real one."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers")

# A small tree in the launcher's shape: two libraries, two operations, the window, the terminal.
LAYERS = """# lowest first
libs/base
libs/ui
src/services/http
src/game/launch
src/window/pages
src/cli
src/startup
never libs/ -> src/
never src/services/ src/game/ src/cli/ -> src/window/
never src/services/ src/game/ src/window/ -> src/cli/
never libs/ !libs/base/loader.cpp -> <curl/>
"""
MODULES = {
    "libs/base": "varneth_library(base SOURCES a.cpp)\n",
    "libs/ui": "varneth_library(ui_core SOURCES a.cpp DEPS varneth::base)\n",
    "src/services/http": "varneth_library(http SOURCES a.cpp DEPS varneth::base)\n",
    "src/game/launch": "varneth_library(launch SOURCES a.cpp DEPS varneth::http)\n",
    "src/window/pages": "varneth_library(pages SOURCES a.cpp DEPS varneth::launch varneth::ui_core)\n",
    "src/cli": "varneth_library(cli SOURCES a.cpp DEPS varneth::launch)\nvarneth_tests(cli SOURCES a_test.cpp DEPS varneth::pages)\n",
    "src/startup": "varneth_library(startup SOURCES a.cpp DEPS varneth::cli varneth::pages)\n",
}
HEADERS = ("libs/base/result.hpp", "src/cli/b.hpp", "src/game/launch/b.hpp", "src/services/http/c.hpp",
           "src/window/pages/p.hpp")


def run(root=None):
    command = [sys.executable, SCRIPT] + (["--root", root] if root else [])
    done = subprocess.run(command, capture_output=True, text=True)
    return done.returncode, done.stdout


def plant(root, files):
    for path, text in files.items():
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), "w") as planted:
            planted.write(text)


class CheckLayers(unittest.TestCase):
    # The small tree with `layers` as its layers.txt and `files` planted over it: the
    # check exits with `status` and prints `lines`.
    def check_tree(self, layers, files, status, lines):
        with tempfile.TemporaryDirectory() as root:
            plant(root, {"layers.txt": layers})
            plant(root, {f"{module}/CMakeLists.txt": text for module, text in MODULES.items()})
            plant(root, {header: "" for header in HEADERS})
            plant(root, files)
            code, out = run(root)
            self.assertEqual(code, status, out)
            self.assertEqual(out.splitlines(), lines)

    def test_planted_trees(self):
        # (files planted over the small tree, expected exit status, expected lines)
        forbids_window = "which layers.txt:10 forbids"
        cases = [
            ({}, 0, []),
            ({"src/cli/a.cpp": '#include "base/result.hpp"\n#include "game/launch/b.hpp"\n'}, 0, []),
            ({"libs/base/a.cpp": '\n#include "cli/b.hpp"\n'}, 1,
             ["libs/base/a.cpp:2: module libs/base includes cli/b.hpp of module src/cli, which layers.txt:9 forbids"]),
            ({"src/services/http/a.hpp": '#  include "game/launch/b.hpp"\n'}, 1,
             ["src/services/http/a.hpp:1: module src/services/http includes game/launch/b.hpp of module src/game/launch, "
              "which is above it"]),
            # sideways into a never: the terminal reaching into the window
            ({"src/cli/a.cpp": '#include "window/pages/p.hpp"\n'}, 1,
             [f"src/cli/a.cpp:1: module src/cli includes window/pages/p.hpp of module src/window/pages, {forbids_window}"]),
            # a link that breaks a never, found in the library's list but not in its tests'
            ({"src/cli/CMakeLists.txt": "varneth_library(cli SOURCES a.cpp\n  DEPS varneth::launch varneth::pages)\n"}, 1,
             [f"src/cli/CMakeLists.txt:2: module src/cli links varneth::pages of module src/window/pages, {forbids_window}"]),
            ({"src/services/http/CMakeLists.txt": "varneth_library(http SOURCES a.cpp DEPS varneth::launch)\n"}, 1,
             ["src/services/http/CMakeLists.txt:1: module src/services/http links varneth::launch of module "
              "src/game/launch, which is above it"]),
            # test code may include anything; outside headers are not ours to check
            ({"libs/base/a_test.cpp": '#include "cli/b.hpp"\n',
              "src/services/http/test_server.hpp": '#include "window/pages/p.hpp"\n',
              "libs/base/b.cpp": '#include "httplib.h"\n#include <cli/b.hpp>\n'}, 0, []),
            # the test support's fakes stay out of the product, in code and in links, and a
            # fixture set down among a module's files is no test file of its own
            ({"tests/support/CMakeLists.txt": "add_library(varneth_microsoft_fake STATIC fake.cpp)\n",
              "tests/support/fake.hpp": "",
              "src/services/http/a.cpp": '#include "support/fake.hpp"\n',
              "src/services/http/a_test.cpp": '#include "support/fake.hpp"\n',
              "src/services/http/page_fixture.hpp": '#include "support/fake.hpp"\n',
              "src/game/launch/CMakeLists.txt": "varneth_library(launch SOURCES a.cpp DEPS varneth::microsoft_fake)\n"
                                                "varneth_tests(launch SOURCES a_test.cpp DEPS varneth::microsoft_fake)\n"}, 1,
             ["src/services/http/a.cpp:1: includes support/fake.hpp of the test support, which only tests may use",
              "src/services/http/page_fixture.hpp:1: includes support/fake.hpp of the test support, which only tests may use",
              "src/game/launch/CMakeLists.txt:1: module src/game/launch links varneth::microsoft_fake of the test support, "
              "which only tests may use"]),
            # an outside header kept to one file of the libraries
            ({"libs/base/loader.cpp": "#include <curl/curl.h>\n",
              "libs/base/loader_test.cpp": "#include <curl/curl.h>\n",
              "src/services/http/a.cpp": "#include <curl/curl.h>\n",
              "libs/ui/a.cpp": "#include <string>\n  #  include <curl/easy.h>\n"}, 1,
             ["libs/ui/a.cpp:2: module libs/ui includes <curl/easy.h>, which layers.txt:12 forbids there"]),
            ({"src/newthing/a.cpp": '#include "base/result.hpp"\n'}, 1,
             ["src/newthing/a.cpp: the folder src/newthing is not a module of layers.txt"]),
        ]
        for files, status, lines in cases:
            with self.subTest(files=files):
                self.check_tree(LAYERS, files, status, lines)

    def test_wings(self):
        # (layers.txt, files planted over the small tree, expected exit status, expected lines)
        wings = "wing libs/\nwing src/services/\nwing src/game/\nwing src/window/ src/cli/\nwing src/startup/\n"
        cases = [
            (wings + LAYERS, {}, 0, []),
            (wings + LAYERS, {"src/services/http/a.cpp": '#include "game/launch/b.hpp"\n'}, 1,
             ["src/services/http/a.cpp:1: module src/services/http includes game/launch/b.hpp of module src/game/launch, "
              "which is in the wing src/game, above the wing src/services"]),
            (wings + LAYERS, {"src/services/http/CMakeLists.txt": "varneth_library(http SOURCES a.cpp DEPS varneth::launch)\n"}, 1,
             ["src/services/http/CMakeLists.txt:1: module src/services/http links varneth::launch of module src/game/launch, "
              "which is in the wing src/game, above the wing src/services"]),
            # the order may not go back down a wing, and every module sits in one
            (wings + LAYERS.replace("src/services/http\nsrc/game/launch\n", "src/game/launch\nsrc/services/http\n"), {}, 1,
             ["layers.txt: the module src/services/http of the wing src/services is listed after the wing src/game",
              "src/game/launch/CMakeLists.txt:1: module src/game/launch links varneth::http of module src/services/http, "
              "which is above it"]),
            (wings.replace("wing src/startup/\n", "") + LAYERS, {}, 1, ["layers.txt: the module src/startup is in no wing"]),
        ]
        for layers, files, status, lines in cases:
            with self.subTest(layers=layers, files=files):
                self.check_tree(layers, files, status, lines)

    def test_one_header(self):
        # (lines added to layers.txt, files planted over the small tree, expected exit status, expected lines)
        never = "never libs/ src/ !src/window/pages/ -> src/window/pages/p.hpp\n"
        include = '#include "window/pages/p.hpp"\n'
        cases = [
            # the header's own folder and test code may include it, a file elsewhere may not
            (never, {"src/window/pages/a.cpp": include, "src/startup/a_test.cpp": include,
                     "src/startup/a.cpp": "\n" + include}, 1,
             ["src/startup/a.cpp:2: module src/startup includes window/pages/p.hpp, which layers.txt:13 forbids there"]),
            # a spare line spares its files and folders from the never line that names its target
            (never + "spare src/startup/a.cpp src/cli/ -> src/window/pages/p.hpp\n",
             {"src/startup/a.cpp": include, "src/startup/b.cpp": include}, 1,
             ["src/startup/b.cpp:1: module src/startup includes window/pages/p.hpp, which layers.txt:13 forbids there"]),
            (never + "spare src/startup/ -> src/window/pages/q.hpp\n", {}, 1,
             ["layers.txt:14: the spare line names no target of a never line"]),
        ]
        for added, files, status, lines in cases:
            with self.subTest(added=added, files=files):
                self.check_tree(LAYERS + added, files, status, lines)

    def test_the_tree_keeps_its_order(self):
        code, out = run()
        self.assertEqual(code, 0, out)


if __name__ == "__main__":
    unittest.main()
