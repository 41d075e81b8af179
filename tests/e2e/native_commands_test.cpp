// The unsigned-build and native-lock commands as a new user meets them: an import
// refused without consent, a program made with the C compiler imported once and found
// again, a file that is no game; a lock written for the one mod of a folder and kept.
#include <gtest/gtest.h>

#include <regex>

#include "base/files.hpp"
#include "support/developer_checkout.hpp"
#include "support/fake_rust_dist.hpp"
#include "support/temp_root.hpp"
#include "launcher_run.hpp"

namespace varneth {
namespace {

namespace fs = std::filesystem;

// GoogleTest makes a new fixture object for each test, so nothing one test writes under its root
// carries over to the next.
class NativeCommands : public ::testing::Test {
protected:
    testing::TempRoot root;
};

TEST_F(NativeCommands, ImportBuildAsksForConsentThenImportsOnce) {
    // The imported program brings no assets of its own. This installed version holds the game.txt
    // that is later found under the imported one.
    root.write(root.launcher_home() / "versions" / "v0.5.0" / "assets" / "game.txt", "game files");
    root.write(root.launcher_home() / "versions" / "v0.5.0" / ".installed", "");
    auto source = root.write(root.path() / "game.c",
                             "#include <stdio.h>\nint main(void) { puts(\"varneth-game-executable;\"); return 0; }\n");
    auto program = root.path() / "client" / "varneth-client";
    fs::create_directories(program.parent_path());
    // The single quotes keep a path with spaces as one argument. A failed compile ends the test
    // here, since the import needs a real executable.
    ASSERT_EQ(std::system(("cc -o '" + program.string() + "' '" + source.string() + "'").c_str()), 0);

    auto refused = launcher({"import-build", program.string()});
    EXPECT_NE(refused.status.code, 0);
    EXPECT_EQ(refused.stderr_text,
              "error: An imported build is unsigned: Varneth can't check where it came from. If you trust it, pass "
              "--trust-unsigned.\n");
    // A refusal leaves nothing behind: the versions folder still holds the one entry made above.
    EXPECT_EQ(base::utf8_entry_names(root.launcher_home() / "versions").value(), std::vector<std::string>{"v0.5.0"});

    auto imported = launcher({"import-build", program.string(), "--trust-unsigned"});
    ASSERT_EQ(imported.status.code, 0) << imported.stderr_text;
    std::smatch found;
    // The id carries a date and seven hex digits the test can't know beforehand, so a pattern
    // captures it twice, once as the imported name and once in the hint. Both must be the same id.
    std::regex line("Imported (imported-\\d{4}-\\d{2}-\\d{2}-[0-9a-f]{7}) and selected it\\. Prepare it next: "
                    "varneth-launcher prepare --version (\\S+)\n");
    // The match must cover the whole output, so an extra line fails it. The captures point into
    // imported.stdout_text, which has to stay unchanged while they are read.
    ASSERT_TRUE(std::regex_match(imported.stdout_text, found, line)) << imported.stdout_text;
    std::string id = found[1];
    EXPECT_EQ(found[2], id);
    EXPECT_TRUE(fs::exists(root.launcher_home() / "versions" / id / "assets" / "game.txt"));

    // With the asset deleted, a second import that copied again would put it back. That it stays
    // missing, under the same id, shows the existing version was found and reused.
    fs::remove(root.launcher_home() / "versions" / id / "assets" / "game.txt");
    auto again = launcher({"--json", "import-build", program.string(), "--trust-unsigned"});
    ASSERT_EQ(again.status.code, 0) << again.stderr_text;
    EXPECT_EQ(again.stdout_text, "{\n  \"imported\": \"" + id + "\",\n  \"prepared\": false\n}\n");
    EXPECT_FALSE(fs::exists(root.launcher_home() / "versions" / id / "assets" / "game.txt"));

    // The file name begins like the game's and consent is given, so what gets it refused is its
    // content.
    auto text = root.write(root.path() / "varneth-client-notes", "just some words\n");
    auto not_game = launcher({"import-build", text.string(), "--trust-unsigned"});
    EXPECT_NE(not_game.status.code, 0);
    EXPECT_EQ(not_game.stderr_text, "error: varneth-client-notes is not a Varneth game for this computer.\n");
}

TEST_F(NativeCommands, NativeLockWritesTheOneModsLockOnce) {
    auto empty = root.path() / "empty";
    fs::create_directories(empty);
    auto none = launcher({"native-lock", empty.string()});
    EXPECT_NE(none.status.code, 0);
    EXPECT_EQ(none.stderr_text, "error: " + empty.string() + " holds no native mod (varneth-mod.toml and Cargo.toml).\n");

    auto toolchain = testing::install_fake_toolchain(root.launcher_home());
    // The script drops arguments until --manifest-path comes first, which makes $2 the manifest,
    // then writes Cargo.lock beside it: for /a/mod/Cargo.toml that is /a/mod/Cargo.lock. It relies
    // on the launcher passing that option.
    root.write(toolchain / "bin" / "cargo",
               "#!/bin/sh\nwhile [ \"$1\" != --manifest-path ]; do shift; done\n"
               "printf 'version = 4\\n\\n[[package]]\\nname = \"demo\"\\nversion = \"1.0.0\"\\n' > "
               "\"$(dirname \"$2\")/Cargo.lock\"\n");
    // The launcher runs this file as a program, so its owner needs the execute right.
    fs::permissions(toolchain / "bin" / "cargo", fs::perms::owner_all);
    auto mod = root.path() / "mod";
    root.write(mod / "varneth-mod.toml", "id = \"demo\"\nname = \"Demo\"\nversion = \"1.0.0\"\napi = \"0.2\"\n"
                                         "capabilities = []\n[native]\ngame = \"1\"\nvarneth = \"r1\"\nmixins = \"\"\n");
    // An empty [replace] table is enough for a refusal. This run must not leave a Cargo.lock
    // either, or the successful run below would be refused for finding one.
    root.write(mod / "Cargo.toml", "[package]\nname = \"demo\"\nversion = \"1.0.0\"\n[replace]\n");
    auto replaced = launcher({"native-lock", mod.string()});
    EXPECT_NE(replaced.status.code, 0);
    EXPECT_EQ(replaced.stderr_text, "error: demo: [replace] is not allowed in a native mod\n");
    root.write(mod / "Cargo.toml", "[package]\nname = \"demo\"\nversion = \"1.0.0\"\n[dependencies]\n"
                                   "varneth-mod-api = { path = \".varneth/sdk/api/crates/varneth-mod-api\" }\n");

    auto locked = launcher({"native-lock", mod.string()});
    ASSERT_EQ(locked.status.code, 0) << locked.stderr_text;
    // Success is silent; joining the two streams checks both at once.
    EXPECT_EQ(locked.stdout_text + locked.stderr_text, "");
    // A missing lock reads as empty text and so fails the comparison.
    EXPECT_EQ(base::read_whole_file(mod / "Cargo.lock").value_or(""),
              "version = 4\n\n[[package]]\nname = \"demo\"\nversion = \"1.0.0\"\n");

    // The lock from the run before is still there, so the same command now refuses.
    auto kept = launcher({"native-lock", mod.string()});
    EXPECT_NE(kept.status.code, 0);
    EXPECT_EQ(kept.stderr_text, "error: Cargo.lock already exists; use --update-lock to replace its pins explicitly\n");
}

TEST_F(NativeCommands, DeveloperInstallPrintsTheLabelOnly) {
    testing::DeveloperCheckout fixture(root);
    auto run = launcher({"developer-install", fixture.checkout.string(), "--program", fixture.program.string(),
                         "--trust-unsigned"});
    ASSERT_EQ(run.status.code, 0) << run.stderr_text;
    // The 64 hex digits can't be predicted, so they are matched by form only. The full match also
    // rules out output after the label.
    std::regex line("Local unsigned developer build · " + fixture.head() + " · developer-[0-9a-f]{64}\n");
    EXPECT_TRUE(std::regex_match(run.stdout_text, line)) << run.stdout_text;
}

TEST_F(NativeCommands, DeveloperInstallTakesOnlyTheGameProgram) {
    // Consent is passed, so the refusal is about the program: a text file named game.
    auto other = root.write(root.path() / "target" / "game", "not the client");
    auto run = launcher({"developer-install", root.path().string(), "--program", other.string(), "--trust-unsigned"});
    EXPECT_NE(run.status.code, 0);
    EXPECT_EQ(run.stderr_text, "error: Choose a real varneth-client executable built for this computer.\n");
}

}  // namespace
}  // namespace varneth
