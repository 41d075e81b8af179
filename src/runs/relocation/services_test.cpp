// What the move asks of the rest of the launcher: running processes, skips, records.
#include "runs/relocation/services.hpp"

#include "runs/relocation/guard.hpp"
#include "support/move_fixture.hpp"

namespace varneth::relocation {
namespace {

// A script named `ps` supplies the process list, so each case controls exactly what the check
// reads. The first case holds `lother`, which begins with the letters of root `l` but is a
// different folder.
TEST_F(MoveTest, NothingRunningReadsUnitsAndTheProcessList) {
    Roots const roots{root.path() / "l", root.path() / "g", root.path() / "l"};
    std::string const close = "Close games, servers and native builds before moving data (";
    struct Case {
        char const* name;
        std::string ps;
        std::string error;
    } const cases[] = {
        {"nothing of ours", "echo 'java            java -jar /opt/other.jar'\necho 'bash  bash " +
                                (root.path() / "lother").string() + "/x'", ""},
        {"a game in the game root", "echo 'java   java -Djava.library.path=" + (root.path() / "g/natives").string() + " Main'",
         close + "java is running)."},
        {"a build in the launcher root", "echo 'cargo  cargo build --manifest-path " +
                                             (root.path() / "l/native/Cargo.toml").string() + "'",
         close + "cargo is running)."},
        {"ps fails", "exit 1", "Could not check running games and builds; no files were moved."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The script exits with 9 unless it gets exactly the expected arguments, so a changed `ps`
        // call makes the cases with a readable list fail.
        bin.add("ps", "[ \"$*\" = '-A -o comm=,args=' ] || exit 9\n" + c.ps);
        auto checked = check_nothing_running(roots);
        EXPECT_EQ(checked ? "" : checked.error(), c.error);
    }
    // With an empty and successful process list, the unit files alone can cause the refusal below.
    bin.add("ps", "exit 0");
    root.write("home/.config/systemd/user/varneth-server-a.service", "");
    root.write("home/.config/systemd/user/varneth-server-b.service", "");
    auto checked = check_nothing_running(roots);
    ASSERT_FALSE(checked);
    // The compared text stops inside the first unit's name, so the test does not depend on whether
    // a or b is listed first.
    EXPECT_TRUE(checked.error().starts_with("Turn off running in the background on the Servers page, or run "
                                            "`varneth-server --dir <server folder> service uninstall` (add --system "
                                            "for a system service), before moving data: varneth-server-"))
        << checked.error();
}

TEST(ProcessLines, CutAtTheFirstBlankAfterTrimming) {
    using Split = std::optional<std::pair<std::string_view, std::string_view>>;
    // Only one separator goes: of the two spaces after `bash`, the second stays at the front of
    // the arguments.
    EXPECT_EQ(split_process_line("  bash  -c run"), (Split{{"bash", " -c run"}}));
    EXPECT_EQ(split_process_line("java\t-jar x.jar \n"), (Split{{"java", "-jar x.jar"}}));
    // U+00A0 takes two bytes in UTF-8, and both must go, or the arguments would start with a stray
    // byte.
    EXPECT_EQ(split_process_line("nbsp\u00a0args"), (Split{{"nbsp", "args"}}));
    // After trimming one word is left, so there are no arguments to search and no pair is
    // returned.
    EXPECT_EQ(split_process_line("  kworker  "), Split{});
    EXPECT_EQ(split_process_line(""), Split{});
}

TEST_F(MoveTest, LinkedGameSkipsOnlyOfARealFolder) {
    fs::path const l = root.path() / "l";
    root.write("l/linked-minecraft/versions/1.20/1.20.jar", "");
    // A plain file beside the version folders must add no skip.
    root.write("l/linked-minecraft/versions/note.txt", "");
    // `libraries` and `assets` are expected although neither was created, because they are listed
    // without a look at the disk.
    EXPECT_EQ(linked_game_copy_skips(l),
              (std::vector<fs::path>{l / "linked-minecraft/libraries", l / "linked-minecraft/assets",
                                     l / "linked-minecraft/versions/1.20/1.20.jar"}));
    // The same content is now reached through a link. A linked folder yields no skips at all, not
    // even the two fixed ones.
    fs::rename(l / "linked-minecraft", l / "real");
    fs::create_symlink(l / "real", l / "linked-minecraft");
    EXPECT_TRUE(linked_game_copy_skips(l).empty());
}

// The values cover a path below a root, a path equal to a root (`/d/g` becomes `/t/game`) and a
// near miss: `/d/gamer` shares letters with `/d/g` but not a whole component, so it stays.
TEST_F(MoveTest, RecordPathsMoveToTheTargetUnderTheLongestOldRoot) {
    Roots const old_roots{"/d/l", "/d/g", "/d/l/build"};
    Roots const target{"/t/launcher", "/t/game", "/t/launcher/build"};
    Roots const staged{root.path() / "s/launcher", root.path() / "s/game", root.path() / "s/launcher/build"};
    root.write("s/launcher/settings.json",
               R"({"z": 1, "minecraft_dir": "/d/l/build/x", "server_dir": "/d/gamer", "background": "/d/g", "a": [1, 2]})");
    root.write("s/launcher/servers.json", R"([{"name": "a", "dir": "/d/g/servers/a"}, {"name": "b"}])");
    // `instances.json` does not exist yet, so success here also shows that a missing record is
    // passed over.
    ASSERT_TRUE(relocate_record_paths(staged, old_roots, target));
    // The whole text is compared to pin the member order, with `z` still first, and the untouched
    // values as well as the paths.
    EXPECT_EQ(base::read_whole_file(staged.launcher / "settings.json").value(),
              "{\n  \"z\": 1,\n  \"minecraft_dir\": \"/t/launcher/build/x\",\n  \"server_dir\": \"/d/gamer\",\n"
              "  \"background\": \"/t/game\",\n  \"a\": [\n    1,\n    2\n  ]\n}");
    EXPECT_EQ(base::read_whole_file(staged.launcher / "servers.json").value(),
              "[\n  {\n    \"name\": \"a\",\n    \"dir\": \"/t/game/servers/a\"\n  },\n  {\n    \"name\": \"b\"\n  }\n]");
    EXPECT_FALSE(fs::exists(staged.launcher / "instances.json"));

    // The link leads to a readable, valid record, so the refusal can come only from its being a
    // link.
    fs::create_symlink(staged.launcher / "servers.json", staged.launcher / "instances.json");
    // The first two records are processed again before this failure; their moved paths now start
    // with `/t`, match no old root and stay the same.
    EXPECT_EQ(relocate_record_paths(staged, old_roots, target).error(),
              "Symbolic links and reparse points cannot be relocated: " + (staged.launcher / "instances.json").string());
    fs::remove(staged.launcher / "instances.json");
    root.write("s/launcher/instances.json", "{ broken");
    // Only the path and the colon are compared, which leaves the parser's own wording free to
    // change.
    EXPECT_TRUE(relocate_record_paths(staged, old_roots, target).error().starts_with(
        (staged.launcher / "instances.json").string() + ": "));
}

TEST_F(MoveTest, TargetLockAndStaging) {
    fs::path const target = root.path() / "t";
    fs::create_directories(target);
    // The link's destination does not exist; the lock must refuse the link itself and not create a
    // file through it.
    fs::create_symlink(root.path() / "elsewhere", target / ".relocation.lock");
    EXPECT_EQ(lock_move_target(target).error(),
              "Symbolic links and reparse points cannot be relocated: " + (target / ".relocation.lock").string());
    fs::remove(target / ".relocation.lock");
    auto lock = lock_move_target(target);
    ASSERT_TRUE(lock) << lock.error();
    // The first lock is still held by `lock`, and a second attempt fails even within the same
    // process.
    EXPECT_EQ(lock_move_target(target).error(), "Another move is using " + target.string());

    auto staging = create_staging_folder(target);
    ASSERT_TRUE(staging) << staging.error();
    EXPECT_TRUE(staging->filename().string().starts_with(".relocation-staging-"));
    // Six characters follow the fixed prefix.
    EXPECT_EQ(staging->filename().string().size(), std::string(".relocation-staging-").size() + 6);
    root.write("t/stray.txt", "");
    EXPECT_EQ(create_staging_folder(target).error(), "Another move is using " + target.string());
    // The three entries are the lock file, the first staging folder and the stray file, so the
    // refused call left no second staging folder behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()), 3);
}

}  // namespace
}  // namespace varneth::relocation
