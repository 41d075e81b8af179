/*
 * Runs `copy_sounds` on a test game moved into the versions folder, with small shell scripts as
 * the version's own preparation program, and compares the lines handed to the sink and whether
 * `sounds.json` arrived. Each case starts from a fresh temporary root, so a script or a copied
 * file from one case can't affect the next. The step number is process-wide and is put back to 0
 * at the end. The second test compares the label sentences word for word.
 */
#include "game/versions/sounds_copy.hpp"

#include <gtest/gtest.h>

#include "game/versions/installed_versions.hpp"
#include "prepare/files.hpp"
#include "support/test_game.hpp"

namespace varneth::versions {
namespace {

namespace fs = std::filesystem;

TEST(SoundsCopy, TheProgramCopiesOnlyWhenItKnowsHowAndIsNotTheLaunchersOwn) {
    // Answers `--help` with a usage line that names `sounds`; for other arguments it falls through
    // to whatever is appended.
    std::string const knows = "#!/bin/sh\nif [ \"$1\" = --help ]; then echo 'usage: varneth-prepare sounds'; exit 0; fi\n";
    // After the `--help` part it prints one line to standard output and three to standard error,
    // then exits with 1. The warning before the error must not reach the player; the text from
    // "error: boom" on must, "more" included.
    std::string const fails = knows + "echo copied one\necho 'warning: slow' >&2\necho 'error: boom' >&2\necho more >&2\nexit 1\n";
    // Its usage line lacks the word `sounds`. Called with `sounds` anyway, it leaves a `.ran` file
    // beside itself as evidence.
    std::string const older =
        "#!/bin/sh\nif [ \"$1\" = sounds ]; then echo ran >> \"$0.ran\"; fi\necho 'usage: varneth-prepare'\n";
    struct Case {
        char const* what;
        std::optional<std::string> program;
        bool same_stamp;
        bool minecraft_has_game;
        std::vector<std::string> lines;
        bool copied;
    };
    std::string const start = "Copying the sounds from your Minecraft install";
    std::vector<Case> cases = {
        {"no program: the built-in copy", std::nullopt, false, true, {start}, true},
        {"an older program is not asked", older, false, true, {start}, true},
        {"the launcher's own sources", fails, true, true, {start}, true},
        {"a failing program", fails, false, true,
         {start, "copied one", "No sound (the game will be silent): error: boom\nmore\n"}, false},
        {"no sounds in the folder", std::nullopt, false, false, {start}, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempRoot temp;
        auto game = prepare::test_game::make_test_game(temp);
        fs::path folder = versions_dir() / "V";
        // A rename doesn't create the parent of its target, so that has to exist first.
        fs::create_directories(folder.parent_path());
        fs::rename(game.root, folder);
        temp.write(fs::relative(folder / "crates/varneth-prepare/Cargo.toml", temp.path()), "[package]\n");
        temp.write(fs::relative(folder / "crates/varneth-prepare/src/lib.rs", temp.path()), "fn main() {}\n");
        temp.write(fs::relative(folder / "crates/varneth-prepare/build.rs", temp.path()), "fn main() {}\n");
        temp.write(fs::relative(folder / ".local/varneth-client/1.21/varneth-resources.json", temp.path()), "{}");
        if (c.program) {
            temp.write(fs::relative(folder / "varneth-prepare", temp.path()), *c.program);
            fs::permissions(folder / "varneth-prepare", fs::perms::owner_all);
        }
        // Computed from the version's own source folder, so it matches by construction. With
        // `fails` as the program, a successful copy then proves that the program was passed over.
        auto own = c.same_stamp ? prepare::prepare_source_stamp(folder / "crates/varneth-prepare") : std::nullopt;
        fs::path minecraft = c.minecraft_has_game ? game.minecraft : temp.path() / "empty";
        fs::create_directories(minecraft);
        std::vector<std::string> lines;
        copy_sounds("V", minecraft, [&](std::string const& line) { lines.push_back(line); }, own);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(fs::exists(folder / ".local/varneth-client/1.21/assets/minecraft/sounds.json"), c.copied);
        // Only the `older` script can write this file, so the check has force in that case.
        EXPECT_FALSE(fs::exists(folder / "varneth-prepare.ran"));
        // The step still reads 2 after the call returns, also when the copy failed.
        EXPECT_EQ(prepare_phase_now(), 2);
    }
    // A value outside the four steps reads as the first, never as the last.
    set_prepare_phase(7);
    EXPECT_EQ(prepare_phase_now(), 0);
    set_prepare_phase(0);
}

TEST(SoundsCopy, TheLabelSaysWhatIsPrepared) {
    EXPECT_EQ(preparation_label(false, false, "1.21"),
              "Not prepared. Varneth needs the files of your own Minecraft 1.21.");
    EXPECT_EQ(preparation_label(true, true, "1.21"), "Prepared for Minecraft 1.21");
    EXPECT_EQ(preparation_label(true, false, "1.21"),
              "Prepared for Minecraft 1.21, without its sounds: the game will be silent. Prepare again to copy them "
              "from your Minecraft install.");
}

}  // namespace
}  // namespace varneth::versions
