/*
 * Runs the file and process helpers against a real temporary folder and checks both the returned
 * result and what is left on disk. Failures come mainly from real obstacles: a child that exits in
 * the middle of a write, a link at the temporary name, a folder at the target, a FIFO, a plain
 * file used as a parent. The full disk is the exception, imitated by a hook on the file steps.
 * Error texts are compared word for word, so a change of wording breaks these tests just as a
 * change of behaviour does.
 */
#include "base/files.hpp"

#include <sys/stat.h>
#include <algorithm>
#include <array>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/file_copy.hpp"
#include "base/file_lock.hpp"
#include "base/process.hpp"
#include "base/write_steps.hpp"
#include "support/temp_root.hpp"

namespace varneth::base {
namespace {

using testing::TempRoot;

// Directory iteration promises no order, so the names are sorted before they are compared with a
// fixed list. Subfolders are listed by name but not entered.
std::vector<std::string> names_in(fs::path const& folder) {
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WriteFileAtomic, ReplacesWholeWithModeAndLeavesNoSibling) {
    TempRoot root;
    auto path = root.write("data/record.json", "old");
    ASSERT_TRUE(write_file_atomic(path, "new content", {.mode = 0600}));
    EXPECT_EQ(read_whole_file(path).value(), "new content");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask keeps the permission bits; st_mode also carries the file type, which would spoil
    // the comparison.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A temporary file left behind would appear here as a second name.
    EXPECT_EQ(names_in(path.parent_path()), std::vector<std::string>{"record.json"});
    // A file written from its parts holds them one after another.
    std::array<std::string_view, 4> const parts = {"one ", "", std::string_view("two\0", 4), " three"};
    ASSERT_TRUE(write_file_atomic(path, parts));
    // The parts hold 4 + 0 + 4 + 6 = 14 bytes. The explicit length keeps the NUL and what follows
    // it, which a plain C string would cut off.
    EXPECT_EQ(read_whole_file(path).value(), std::string("one two\0 three", 14));
    EXPECT_EQ(names_in(path.parent_path()), std::vector<std::string>{"record.json"});
}

TEST(WriteFileAtomic, CrashBeforeRenameLeavesOldFileWhole) {
    TempRoot root;
    // Old and new content differ in both letter and length, so a mixed, cut or replaced file can't
    // pass for the old one.
    std::string old_content(100000, 'o');
    auto path = root.write("data/record.json", old_content);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, which runs no destructors or exit handlers, as a crash would
    // not. Status 0 comes from the hook before the rename; status 1 means the write returned
    // without dying there.
    if (child == 0) {
        // The process dies after the new bytes are on disk but before the rename.
        best_effort(write_file_atomic(path, std::string(200000, 'n'),
                                      {.temp_name = "record.json.partial", .before_rename = [] { ::_exit(0); }}));
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Tells a normal exit from death by a signal; WEXITSTATUS has a meaning only after the former.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_whole_file(path).value(), old_content);
}

TEST(WriteFileAtomic, PlantedLinkAtTemporaryNameIsNotFollowed) {
    TempRoot root;
    auto victim = root.write("elsewhere/victim", "keep me");
    auto path = root.path() / "data/settings.json";
    fs::create_directories(path.parent_path());
    // The link takes the temporary name before the write does. Creating the file must then fail as
    // "File exists" instead of opening the link and writing into the victim.
    fs::create_symlink(victim, path.parent_path() / "settings.1.tmp");
    auto written = write_file_atomic(path, "{}", {.temp_name = "settings.1.tmp"});
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().find("settings.1.tmp: File exists"), std::string::npos) << written.error();
    EXPECT_EQ(read_whole_file(victim).value(), "keep me");
    // The write must stop at the temporary file, so the target isn't made either.
    EXPECT_FALSE(fs::exists(path));
}

TEST(WriteFileAtomic, FailedRenameRemovesTemporaryFile) {
    TempRoot root;
    // A folder stands where the file should go: the rename fails.
    auto path = root.path() / "data/occupied";
    // The system refuses to rename a regular file over a folder, so the write gets as far as its
    // last step before it fails.
    fs::create_directories(path / "inside");
    auto written = write_file_atomic(path, "x", {.temp_name = "occupied.tmp"});
    ASSERT_FALSE(written);
    // Searching backwards from position 0 makes this a test for a prefix: the message starts with
    // the target's path, not with that of the temporary file.
    EXPECT_EQ(written.error().rfind(path.string() + ": ", 0), 0u) << written.error();
    EXPECT_EQ(names_in(path.parent_path()), std::vector<std::string>{"occupied"});
}

// A copy says which side failed: a full disk is the target's, named by the file the copy
// was to replace, which stays whole; a source that can't be read is the source's.
TEST(FileCopy, AFailureSaysWhichSideAndLeavesTheOldFileWhole) {
    TempRoot root;
    auto source = root.write("from/pack.zip", std::string(200000, 's'));
    auto target = root.write("to/pack.zip", "old");
    // The hook answers with an errno for the step it wants to fail and 0 for the others. Here the
    // "write" step reports a full disk.
    set_file_step_hook([](std::string_view step, fs::path const&) { return step == "write" ? ENOSPC : 0; });
    auto full = copy_file_replacing(source, target);
    // Taken off before the first ASSERT, which leaves the test when it fails; a hook left in place
    // would make later writes in this process fail too.
    set_file_step_hook(nullptr);
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().side, CopySide::Target);
    EXPECT_EQ(full.error().text, target.string() + ": No space left on device");
    EXPECT_EQ(read_whole_file(target).value(), "old");
    EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"pack.zip"});

    auto gone = root.path() / "from/gone.zip";
    auto unread = copy_file_replacing(gone, target);
    ASSERT_FALSE(unread);
    EXPECT_EQ(unread.error().side, CopySide::Source);
    EXPECT_EQ(unread.error().text, gone.string() + ": No such file or directory");

    // The same pair now succeeds, which shows that the earlier failure came from the hook and left
    // nothing that blocks a second try.
    ASSERT_TRUE(copy_file_replacing(source, target));
    EXPECT_EQ(read_whole_file(target).value(), std::string(200000, 's'));
    EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"pack.zip"});
}

TEST(ReadFile, MissingFileIsNothingOtherErrorsNameThePath) {
    TempRoot root;
    // An absent file is a success that holds nothing, so value() is valid here. The same path
    // given to read_whole_file below is an error.
    EXPECT_EQ(read_file_if_exists(root.path() / "absent").value(), std::nullopt);
    auto folder = read_whole_file(root.path());
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), root.path().string() + ": Is a directory");
    auto missing = read_whole_file(root.path() / "absent");
    EXPECT_EQ(missing.error(), (root.path() / "absent").string() + ": No such file or directory");
    // A path the system finds too long is named by its start: the failure stays a line.
    auto const long_path = root.path() / std::string(300, 'n');
    auto too_long = read_whole_file(long_path);
    ASSERT_FALSE(too_long);
    // The name is 300 bytes long, above the 255 that Linux allows for one. The message keeps the
    // first 60 bytes of the path and an ellipsis in place of the rest.
    EXPECT_EQ(too_long.error(), long_path.string().substr(0, 60) + "…: File name too long");
}

// What stands at a record's place may be anything: a FIFO, a link to an endless
// device, a huge file. Each is refused at once by name, and nothing changes on disk.
TEST(ReadFile, RefusesWhatIsNoSmallRegularFileWithoutBlocking) {
    TempRoot root;
    auto fifo = root.path() / "fifo.json";
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so a reader
    // that opened it that way would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto endless = root.path() / "endless.json";
    std::filesystem::create_symlink("/dev/zero", endless);
    auto huge = root.path() / "huge.json";
    {
        auto fd = create_new_file(huge).value();
        // ftruncate sets the length without writing data, so a file of 50,000,000 bytes, well
        // above the limit of 16,777,216, costs almost no time.
        ASSERT_EQ(::ftruncate(fd.get(), 50'000'000), 0);
    }
    struct Case {
        std::filesystem::path path;
        std::string error;
    } cases[] = {
        {fifo, fifo.string() + ": not a regular file"},
        {endless, endless.string() + ": not a regular file"},
        {huge, huge.string() + ": larger than 16777216 bytes"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path.string());
        // Both readers must refuse with the same text. In particular, read_file_if_exists must not
        // report an unsuitable file as an absent one.
        auto whole = read_whole_file(c.path, k_record_file_limit);
        ASSERT_FALSE(whole);
        EXPECT_EQ(whole.error(), c.error);
        auto if_exists = read_file_if_exists(c.path, k_record_file_limit);
        ASSERT_FALSE(if_exists);
        EXPECT_EQ(if_exists.error(), c.error);
    }
    struct stat info {};
    // Checks that the refusals neither removed the FIFO nor changed the length of the huge file.
    ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(std::filesystem::file_size(huge), 50'000'000u);
    // At the limit exactly is still a record.
    auto limit = root.path() / "limit.json";
    {
        auto fd = create_new_file(limit).value();
        ASSERT_EQ(::ftruncate(fd.get(), 1000), 0);
    }
    // The limit is inclusive: 1000 bytes pass a limit of 1000 and fail one of 999.
    EXPECT_EQ(read_whole_file(limit, 1000).value().size(), 1000u);
    EXPECT_FALSE(read_whole_file(limit, 999));
}

TEST(StaleTemporaries, OnlyOldOnesOfTheWritersPatternWhoseProcessIsGone) {
    TempRoot root;
    auto folder = root.path() / "records";
    std::filesystem::create_directories(folder);
    // Makes a file and moves its modification time back by `age`, so the test needs no waiting for
    // files to grow old.
    auto make = [&](std::string const& name, std::chrono::seconds age) {
        auto path = root.write("records/" + name, "x");
        auto when = std::filesystem::file_time_type::clock::now() - age;
        std::filesystem::last_write_time(path, when);
    };
    // A process number that is surely gone: a child that has been reaped.
    pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    auto old = std::chrono::seconds(120);
    make("w." + std::to_string(gone) + ".tmp", old);                // removed
    // The parent of the test process is alive while the test runs and is not the test itself, so
    // its file must stay although it is old enough.
    make("w." + std::to_string(::getppid()) + ".tmp", old);         // its process runs
    // Adding a "0" to the number gives a name of its own: 4321 becomes 43210. Its age of zero must
    // keep it, whether or not a process has that number.
    make("w." + std::to_string(gone + 0) + "0.tmp", std::chrono::seconds(0));  // too young
    make("unowned.tmp", old);                                       // removed: no process named
    make("other.txt", old);                                         // not the writer's
    std::filesystem::create_directory(folder / "dir.tmp");           // not a file
    // The link matches the pattern and points to an old regular file, so a check that followed
    // links would count it as removable.
    std::filesystem::create_symlink(folder / "other.txt", folder / "link.tmp");
    // Plays the writer's part by sorting names. An empty answer means a foreign file, `ours`
    // without an owner means no process needs to be checked, and stoi stops at the dot, so
    // "w.4321.tmp" gives 4321.
    auto classify = [](std::string_view name) -> TemporaryName {
        if (!name.ends_with(".tmp")) return {};
        if (name.starts_with("w.")) {
            return {.ours = true, .owner = std::stoi(std::string(name.substr(2)))};
        }
        return {.ours = true};
    };
    // The two are the old file of the reaped child and "unowned.tmp".
    EXPECT_EQ(remove_stale_temporaries(folder, classify), 2u);
    std::vector<std::string> left;
    for (auto const& entry : std::filesystem::directory_iterator(folder)) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    std::vector<std::string> kept{"dir.tmp", "link.tmp", "other.txt", "w." + std::to_string(gone) + "0.tmp",
                                  "w." + std::to_string(::getppid()) + ".tmp"};
    // Sorted at run time, because the order of the two process numbers changes from run to run.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(left, kept);
}

// A caller whose sentence names the subject its own way asks for the reason alone and
// never takes the whole sentence apart.
TEST(StaleTemporaries, TheAtomicWritersOwnNamesCarryTheirProcess) {
    // A name counts when the target's name is followed by a process number above zero, a second
    // number and ".tmp", with nothing after it. The refused names each break one part of that: a
    // missing or empty number, zero, a letter, a longer base name, a tail.
    struct Case {
        std::string name;
        std::optional<pid_t> owner;  // none: not one of ours
    };
    for (auto const& each : std::vector<Case>{
             {"servers.dat_new.123.0.tmp", 123},
             {"servers.dat_new.9.41.tmp", 9},
             {"servers.dat_new.123.tmp", std::nullopt},
             {"servers.dat_new..0.tmp", std::nullopt},
             {"servers.dat_new.0.0.tmp", std::nullopt},
             {"servers.dat_new.12a.0.tmp", std::nullopt},
             {"servers.dat_newer.1.0.tmp", std::nullopt},
             {"servers.dat_new.1.0.tmp.keep", std::nullopt},
             {"servers.dat_new", std::nullopt},
         }) {
        SCOPED_TRACE(each.name);
        auto kind = atomic_write_temporary("servers.dat_new", each.name);
        EXPECT_EQ(kind.ours, each.owner.has_value());
        EXPECT_EQ(kind.owner, each.owner);
    }
}

TEST(FailureText, ReasonOnlyLeavesNamingTheSubjectToTheCaller) {
    TempRoot root;
    // Nothing can be made or opened below a plain file.
    fs::path const below = root.write("plain", "x") / "below";
    std::string const not_a_folder = system_error_text(ENOTDIR);
    // Turns a success into a text of its own, so that a call that should have failed shows up as a
    // readable mismatch.
    auto error_of = [](auto const& result) { return result ? std::string("(succeeded)") : result.error(); };
    struct Case {
        char const* what;
        // A callable, not a stored result, because each case runs twice: once for the whole
        // sentence and once for the reason alone.
        std::function<std::string(FailureText)> run;
        std::string whole;
        std::string reason;
    };
    Case const cases[] = {
        {"create_folders", [&](FailureText text) { return error_of(create_folders(below, text)); },
         below.string() + ": " + not_a_folder, not_a_folder},
        {"read_file_if_exists", [&](FailureText text) { return error_of(read_file_if_exists(below, k_whole_file_limit, text)); },
         below.string() + ": " + not_a_folder, not_a_folder},
        {"write_file_atomic",
         [&](FailureText text) {
             // The whole sentence names "f.tmp" and not "f", since making the temporary file is
             // the step that fails.
             return error_of(write_file_atomic(below / "f", "", {.temp_name = "f.tmp", .failure_text = text}));
         },
         (below / "f.tmp").string() + ": " + not_a_folder, not_a_folder},
        {"FileLock::open", [&](FailureText text) { return error_of(FileLock::open(below, text)); },
         below.string() + ": " + not_a_folder, not_a_folder},
        {"spawn", [&](FailureText text) { return error_of(spawn({.program = "varneth-no-such-program"}, text)); },
         "Cannot start varneth-no-such-program: it was not found on PATH", "it was not found on PATH"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.run(FailureText::Whole), c.whole);
        EXPECT_EQ(c.run(FailureText::ReasonOnly), c.reason);
    }
}

}  // namespace
}  // namespace varneth::base
