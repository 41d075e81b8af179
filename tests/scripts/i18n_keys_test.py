#!/usr/bin/env python3
"""scripts/i18n-keys against small planted trees, and the real tables against the real code."""
import io
import json
import os
import runpy
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
SCRIPT = os.path.join(ROOT, "scripts", "i18n-keys")

SOURCE = r'''// tr("A comment is no call")
#include "services/i18n/i18n.hpp"
/* tr("Nor is a block comment") */
std::string_view tr(std::string_view text);
void page(bool open, std::string name, Thing thing) {
    show(tr("Play"));
    show(i18n::tr_with("Hello {name}, {count} left", {{"name", name}, {"count", "3"}}));
    show(tr(
        "A text written over "
        "two lines"));
    show(tr("Line one\nline \"two\" \xE2\x80\xA6 \u00e9\t\\"));
    show(tr(open ? "Close" : "Open"));
    show(tr(name == "x" ? "Equal" : "Not equal"));
    show(tr(R"(raw "quoted")"));
    show(tr(name));
    show(tr(""));
    show(tr("Joined" + name));
    show(thing.tr("A member of something else"));
    show("tr(\"Inside a text\")");
    char quote = '"';
    show(tr("Play"));
    show(row("Forwarded title", "Not a key"));
    show(look.button("an-id", "Forwarded by a member"));
}
struct Tab { std::string_view label; int page; };
constexpr Tab k_tabs[] = {{i18n::tr_key("Marked in a table"), 1}, {"Not marked", 2}, {i18n::tr_key("Marked"sv), 3}};

Element row(std::string_view title, std::string description) { return setting_row(tr(title), description); }
struct Look {
    Element button(std::string const& id, std::string_view label, bool strong = false) const { return soft(id, tr(label)); }
};
'''


# The real tree is read once for the tests that check it: reading it is most of what
# the script costs.
_real = {}


def real_tree():
    if not _real:
        _real["script"] = runpy.run_path(SCRIPT)
        _real["tree"] = _real["script"]["Tree"](ROOT)
    return _real["script"], _real["tree"]


def run(root, *options):
    done = subprocess.run([sys.executable, SCRIPT, "--root", root, *options], capture_output=True, text=True)
    return done.returncode, done.stdout.splitlines()


def plant(root, files):
    for path, text in files.items():
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), "w", encoding="utf-8") as planted:
            planted.write(text)


class I18nKeys(unittest.TestCase):
    def test_keys_of_a_planted_tree(self):
        with tempfile.TemporaryDirectory() as root:
            plant(root, {
                "src/window/page/page.cpp": SOURCE,
                "libs/ui/text.hpp": 'inline auto label() { return tr_with("{n} items", {{"n", "2"}}); }\n',
                "src/window/page/page_test.cpp": 'TEST(Page, Shows) { tr("Only a test passes this"); }\n',
                "assets/i18n/en.json": "{}",
            })
            self.assertEqual(run(root), (0, [
                "A text written over two lines",
                "Close",
                "Equal",
                "Forwarded by a member",
                "Forwarded title",
                "Hello {name}, {count} left",
                "Line one\\nline \"two\" \u2026 \u00e9\\t\\\\",
                "Marked",
                "Marked in a table",
                "Not equal",
                "Open",
                "Play",
                "raw \"quoted\"",
                "{n} items",
            ]))
            status, lines = run(root, "--json")
            self.assertEqual(status, 0)
            self.assertIn("Line one\nline \"two\" \u2026 \u00e9\t\\", json.loads("\n".join(lines)))

    def test_helpers_of_other_files(self):
        # A helper another file defines counts where its header is included, directly or
        # through another header, and one that hands its text on to such a helper counts too.
        with tempfile.TemporaryDirectory() as root:
            plant(root, {
                "src/window/widgets/widgets.hpp": (
                    "Element button(std::string const& id, std::string_view label, int kind);\n"
                    "Element plain(std::string_view label);\n"),
                "src/window/widgets/widgets.cpp": (
                    '#include "window/widgets/widgets.hpp"\n'
                    "Element button(std::string const& id, std::string_view label, int kind) { return soft(id, tr(label)); }\n"
                    "Element plain(std::string_view label) { return text(label); }\n"
                    "Element unlisted(std::string_view label) { return text(tr(label)); }\n"),
                "src/window/panels/panels.hpp": (
                    '#include "window/widgets/widgets.hpp"\n'
                    "Element action_button(Launcher const& l, std::string const& id, std::string_view label);\n"),
                "src/window/panels/panels.cpp": (
                    '#include "window/panels/panels.hpp"\n'
                    "Element action_button(Launcher const& l, std::string const& id, std::string_view label) {\n"
                    "    return widgets::button(id, std::string(label), 1);\n}\n"),
                "src/window/page/page.cpp": (
                    '#include "window/panels/panels.hpp"\n'
                    "void page(Launcher const& l) {\n"
                    '    show(widgets::button("save-id", "Save", 0));\n'
                    '    show(action_button(l, "stop-id", "Stop the server"));\n'
                    '    show(plain("Not translated"));\n'
                    '    show(unlisted("Not offered"));\n'
                    "    auto row = [&](std::string const& id, std::string label) { return text(tr(label)); };\n"
                    '    show(row("row-id", "Lambda row"));\n}\n'),
                "src/window/other/other.cpp": 'void other() { show(button("x", "Never included", 0)); }\n',
                "src/window/own/own.cpp": (
                    '#include "window/widgets/widgets.hpp"\n'
                    "Element button(std::string_view label, std::string const& id) { return text(tr(label)); }\n"
                    'void own() { show(button("Own first", "own-id")); show(widgets::button("w-id", "Qualified", 0)); }\n'),
                "assets/i18n/en.json": "{}",
            })
            self.assertEqual(run(root), (0, ["Lambda row", "Own first", "Qualified", "Save", "Stop the server"]))

    def test_tables_are_checked_against_the_keys(self):
        source = {"src/a/a.cpp": 'void f() { tr("Play"); tr_with("{count} mods", {}); tr("Quit"); tr("Stop"); }\n'}
        good = {"Play": "Jouer", "{count} mods": "{count} mods"}
        cases = [
            # A table outside the maintained languages may lack texts: they show in English.
            ({"en.json": "{}", "it.json": json.dumps(good)}, 0,
             ["assets/i18n/it.json: 2 of 4 texts (50.0 %)"]),
            ({"fr.json": json.dumps(good)}, 1,
             ['assets/i18n/fr.json: "Quit" has no translation; the text would show in English',
              'assets/i18n/fr.json: "Stop" has no translation; the text would show in English',
              "assets/i18n/fr.json: 2 of 4 texts (50.0 %)"]),
            ({"zh.json": json.dumps({**good, "Quit": "退出", "Stop": "停止"})}, 0,
             ["assets/i18n/zh.json: 4 of 4 texts (100.0 %)"]),
            ({"nl.json": json.dumps({**good, "Options": "Opties"})}, 1,
             ['assets/i18n/nl.json: "Options" is passed to tr by no code any more',
              "assets/i18n/nl.json: 2 of 4 texts (50.0 %)"]),
            ({"pt.json": json.dumps({"{count} mods": "{conta} mods", "Quit": "Sair {count}"})}, 1,
             ['assets/i18n/pt.json: "{count} mods" has the placeholders {count} but its translation {conta}',
              'assets/i18n/pt.json: "Quit" has the placeholders none but its translation {count}',
              "assets/i18n/pt.json: 2 of 4 texts (50.0 %)"]),
            ({"ru.json": '{\n  "Play": "Играть",\n}\n'}, 1, []),
            ({"pl.json": json.dumps({"Play": 1})}, 1,
             ["assets/i18n/pl.json: is not one JSON object of texts; the language would show in English"]),
        ]
        for tables, status, lines in cases:
            with self.subTest(tables=tables), tempfile.TemporaryDirectory() as root:
                plant(root, {**source, **{"assets/i18n/" + name: text for name, text in tables.items()}})
                got_status, got = run(root, "--check")
                self.assertEqual(got_status, status)
                if lines:
                    self.assertEqual(got, lines)
                else:
                    self.assertEqual(len(got), 1)
                    self.assertRegex(got[0], r"^assets/i18n/ru\.json: does not parse")

    def test_sentences_built_outside_the_window(self):
        service = (
            'Result<int> ask(std::string why, int status) {\n'
            '    if (status == 0) return fail("No connection: {}", why);\n'
            '    if (status == 1) return fail(fmt::format("{} answered {}", why, status));\n'
            '    if (status == 2) return fail("GitHub answered " + why);\n'
            '    if (status == 3) return fail(i18n::tr_with("Worded for the reader: {why}", {{"why", why}}));\n'
            '    if (status == 4) return fail(std::string(i18n::tr("Translated where it is built")));\n'
            '    headers.push_back("Bearer " + why);\n'
            '    auto url = fmt::format("{}/repos/{}/{}", api, owner, name);\n'
            '    return fail("{}: {}", url, why);\n}\n')
        with tempfile.TemporaryDirectory() as root:
            plant(root, {
                "src/services/host/host.cpp": service,
                "libs/base/text.cpp": 'Result<void> check() { return fail("Too long: {}", name); }\n',
                "src/window/page/page.cpp": 'void page() { show(fmt::format("{} of {} done", 1, 2)); }\n',
                "src/cli/print.cpp": 'void print() { out(fmt::format("Installed {}", tag)); }\n',
                "src/services/host/host_test.cpp": 'TEST(Host, Fails) { fail("Only a test builds this"); }\n',
                "assets/i18n/en.json": "{}",
            })
            self.assertEqual(run(root, "--built"), (1, [
                "libs/base/text.cpp: Too long: {}",
                "src/services/host/host.cpp: No connection: {}",
                "src/services/host/host.cpp: {} answered {}",
                "src/services/host/host.cpp: GitHub answered ",
            ]))
            self.assertEqual(run(root, "--built", "src/services"), (1, [
                "src/services/host/host.cpp: No connection: {}",
                "src/services/host/host.cpp: {} answered {}",
                "src/services/host/host.cpp: GitHub answered ",
            ]))
            self.assertEqual(run(root, "--built", "src/window", "src/cli/print.cpp"), (0, []))

    def test_shown_texts_against_the_built_sentences(self):
        service = (
            'Result<int> ask(std::string why, std::string host) {\n'
            '    if (why.empty()) return fail("No connection: {}", why);\n'
            '    if (host.empty()) return fail(\n'
            '        "{host} answered with "\n'
            '        "{status}", why);\n'
            '    if (why == host) return fail("GitHub answered " + why);\n'
            '    if (why == "a") return fail("{}: {}", host, why);\n'
            '    if (why == "b") return fail("No connection to the keychain: " + why);\n'
            '    if (why == "c") return fail("The world {} is taken: try again later.", host);\n'
            '    return fail(fmt::format("{} MiB", 3));\n}\n')
        shown = [
            "Pas de connexion\tversions/retry",
            "No connection: Could not resolve host\tversions/retry",
            "Impossible : GitHub answered 503, réessayez\tsettings/game-status",
            "mirror.example answered with 404\\nlater\tsettings/status",
            "api: refused\tservers/server-problem",
            "12 MiB",
            "No connection to the keychain: open it first\tsettings/keychain",
            "The world First Light is taken: try again later.\tworlds/notice",
            "Couldn't load it. No connection: Could not resolve host\tversions/line",
            "Mirror: No connection: refused\tversions/mirror",
            "",
        ]
        with tempfile.TemporaryDirectory() as root:
            plant(root, {
                "src/services/host/host.cpp": service,
                "src/window/page/page.cpp": (
                    'void page() { show(tr("No connection to the keychain: open it first")); }\n'
                    'void world(std::string name, std::string error) {\n'
                    '    show(tr_with("The world {name} is taken: try again later.", {{"name", name}}));\n'
                    '    show(tr_with("Couldn\'t load it. {error}", {{"error", error}}));\n'
                    '    show(tr_with("{name}: {error}", {{"name", name}, {"error", error}}));\n}\n'),
                "shown-texts.txt": "\n".join(shown) + "\n",
                "assets/i18n/en.json": "{}",
            })
            self.assertEqual(run(root, "--shown", os.path.join(root, "shown-texts.txt")), (1, [
                'versions/retry: "No connection: Could not resolve host" is built at src/services/host/host.cpp:2:'
                ' No connection: {}',
                'settings/game-status: "Impossible : GitHub answered 503, réessayez" is built at'
                ' src/services/host/host.cpp:6: GitHub answered ',
                'settings/status: "mirror.example answered with 404\\nlater" is built at src/services/host/host.cpp:4:'
                ' {host} answered with {status}',
                'versions/line: "Couldn\'t load it. No connection: Could not resolve host" is built at'
                ' src/services/host/host.cpp:2: No connection: {}',
                'versions/mirror: "Mirror: No connection: refused" is built at src/services/host/host.cpp:2: No connection: {}',
            ]))
            plant(root, {"clean.txt": "Pas de connexion\tversions/retry\n12 MiB\n"})
            self.assertEqual(run(root, "--shown", os.path.join(root, "clean.txt")), (0, []))

    def test_the_code_host_words_no_sentence_of_its_own(self):
        # Its failures are records the window words as it draws them.
        places = ["src/game/code_host_cache", "src/game/releases/code_host.cpp",
                  "src/game/releases/code_host.hpp"]
        script, tree = real_tree()
        self.assertEqual(script["collect_built"](ROOT, places, tree), [])

    def test_the_real_tables(self):
        script, tree = real_tree()
        out = io.StringIO()
        faults = script["check_tables"](ROOT, sorted(tree.keys()), out)
        print(out.getvalue(), end="")
        self.assertEqual(faults, 0, out.getvalue())


if __name__ == "__main__":
    unittest.main()
