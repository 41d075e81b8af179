/*
 * Tests run records against real folders in a temporary root: the text of the launch record, the
 * sweep, the gate and the helpers that work through folder handles. The sweep cases start from one
 * record that can be removed and change one thing in it, so a wrong count points at the rule that
 * the change breaks. The gate must exist before a sweep can lock it, so those cases first open the
 * run root as a launch would. Parser cases work the same way on text, replacing one piece of valid
 * JSON and comparing the exact error.
 */
#include "mod_package/holder/run_records.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "support/temp_root.hpp"

namespace varneth::mod_package::holder {
namespace {

namespace fs = std::filesystem;

// Uses lstat, so a link would give its own identity and not its target's. A failed call is
// reported but still returns {0, 0}, because `info` starts zeroed.
Identity identity(fs::path const& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// ASSERT_TRUE leaves this helper only; a test that calls it continues, with the failure recorded.
void write(fs::path const& path, std::string const& bytes) {
    ASSERT_TRUE(base::write_file_atomic(path, bytes));
}

// A finished record of one game folder under `root`, with its logs.
struct RecordSetup {
    fs::path root;
    fs::path game;
    fs::path folder;
    Record record;

    // Folders and marker are made before their identities are read, since device and inode exist
    // only then. The base is made canonical because the record stores the run root in that form.
    // `launch.json` is not written here, which lets a case alter `record` first.
    explicit RecordSetup(fs::path const& base) : root(fs::canonical(base)) {
        game = root / "game";
        folder = root / "run-records" / std::string(64, 'a');
        fs::create_directories(game);
        fs::create_directories(folder);
        write(game / ".installed", "");
        record.key.fill(7);
        record.entry.data = root.string();
        // Cases rely on this order: trees[0] is the game with its marker, and the record folder
        // comes last without one.
        record.entry.trees = {{game.string(), identity(game), identity(game / ".installed")},
                              {folder.string(), identity(folder), std::nullopt}};
        record.roots = {identity(game), identity(folder)};
        write(folder / "stdout.log", "started\n");
    }
    // Writes `record` as it is at the time of the call, so changes meant for the file must come
    // before it.
    void write_record() { write(folder / "launch.json", launch_record_json(record)); }
};

// The gate is a local, so its exclusive lock ends on return and the root can be locked again. A
// failed sweep returns 99, a count that no case expects.
std::size_t sweep(fs::path const& root) {
    auto gate = lock_run_gate_exclusive(root);
    EXPECT_TRUE(gate);
    auto removed = sweep_run_records(*gate);
    EXPECT_TRUE(removed) << removed.error();
    return removed ? *removed : 99;
}

TEST(RunRecords, SweepsOnlyRecordsItCanAccountFor) {
    struct Case {
        char const* label;
        std::function<void(RecordSetup&)> change;
        std::size_t removed;
    };
    // Only the first case leaves the record whole and expects 1; each of the others spoils one
    // condition and expects 0.
    Case const cases[] = {
        {"a finished record", [](RecordSetup& s) { s.write_record(); }, 1},
        {"another name", [](RecordSetup& s) { s.write_record(); write(s.folder / "notes.txt", ""); }, 0},
        {"a hard-linked log",
         [](RecordSetup& s) {
             s.write_record();
             fs::create_hard_link(s.folder / "stdout.log", s.root / "copy.log");
         },
         0},
        {"a 17 MiB log",
         [](RecordSetup& s) {
             s.write_record();
             write(s.folder / "stderr.log", "");
             // Resizing gives the log a length of 17,825,792 bytes without writing that much
             // content.
             fs::resize_file(s.folder / "stderr.log", 17u << 20);
         },
         0},
        {"a launch record past 64 KiB",
         [](RecordSetup& s) {
             // Each added 'x' is written as a byte number, "120,", so 70,000 of them take about
             // 280,000 characters, well over the limit of 65,536.
             s.record.entry.trees[0].path += std::string(70000, 'x');
             s.write_record();
         },
         0},
        {"no marker",
         [](RecordSetup& s) {
             // The marker file stays on disk; only its identity is dropped from the record.
             s.record.entry.trees[0].complete.reset();
             s.write_record();
         },
         0},
        {"a root that is no tree",
         [](RecordSetup& s) {
             // The run root is a real folder, but its identity matches neither tree in the record.
             s.record.roots[1] = identity(s.root);
             s.write_record();
         },
         0},
        {"another data folder",
         [](RecordSetup& s) {
             s.record.entry.data = s.game.string();
             s.write_record();
         },
         0},
        {"no launch record", [](RecordSetup&) {}, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        testing::TempRoot temp;
        // The returned root is a temporary that dies with this statement, which frees its shared
        // gate; otherwise the exclusive lock in `sweep` would fail.
        ASSERT_TRUE(open_run_root(temp.path()));  // makes run-leases and its gate
        RecordSetup setup(temp.path());
        c.change(setup);
        EXPECT_EQ(sweep(setup.root), c.removed);
        EXPECT_EQ(fs::exists(setup.folder), c.removed == 0);
    }
}

TEST(RunRecords, TheGateKeepsLaunchesAndTheSweepApart) {
    testing::TempRoot temp;
    // Nothing has opened this root yet, so there is no `run-leases` or gate, and the exclusive
    // lock reports that without making them.
    auto missing = lock_run_gate_exclusive(temp.path());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, RecordError::Kind::Io);
    EXPECT_EQ(missing.error().error_number, ENOENT);
    {
        // The launch's shared lock lasts until this block closes, after which the exclusive lock
        // can succeed.
        auto launch = open_run_root(temp.path());
        ASSERT_TRUE(launch);
        auto busy = lock_run_gate_exclusive(temp.path());
        ASSERT_FALSE(busy);
        EXPECT_EQ(busy.error().kind, RecordError::Kind::Locked);
    }
    auto gate = lock_run_gate_exclusive(temp.path());
    ASSERT_TRUE(gate);
    // There is no `run-records` folder here, which counts as zero records and not as an error.
    EXPECT_EQ(sweep_run_records(*gate).value(), 0u);
    auto launch = open_run_root(temp.path());
    ASSERT_FALSE(launch);
    EXPECT_EQ(launch.error().kind, RecordError::Kind::Locked);
}

TEST(RunRecords, ReadsAndWritesTheLaunchRecord) {
    Record record;
    record.entry.data = "/d";
    // Byte 0xff is never valid UTF-8, so this path shows that names survive as raw bytes: "/\xff"
    // becomes [47,255].
    record.entry.trees = {{std::string("/\xff", 2), {1, 2}, Identity{3, 4}}};
    record.roots = {Identity{1, 2}, Identity{1, 2}};
    std::string text = launch_record_json(record);
    EXPECT_EQ(text,
              "{\"version\":1,\"key\":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],\"entry\":{\"version\":1,\"data\":{\"Unix\":[47,"
              "100]},\"trees\":[{\"path\":{\"Unix\":[47,255]},\"identity\":[1,2],\"complete\":[3,4]}]},"
              "\"roots\":[[1,2],[1,2]]}");
    auto read = read_launch_record(text);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->entry.trees[0].path, std::string("/\xff", 2));
    EXPECT_EQ(read->entry.trees[0].complete, (Identity{3, 4}));

    // Replaces the first match only, so `from` must be long enough to pick the intended spot: the
    // outer version is matched together with the following "key". A pattern that is not found
    // makes `replace` throw.
    auto with = [&](std::string const& from, std::string const& to) {
        std::string changed = text;
        changed.replace(changed.find(from), from.size(), to);
        auto outcome = read_launch_record(changed);
        return outcome ? std::string("read") : outcome.error();
    };
    struct Case {
        char const* label;
        std::string from;
        std::string to;
        std::string expected;
    };
    // A tree may leave out `complete` as an object, but in array form needs all three elements,
    // with null for no marker. The relative path case works because [100] is just "d", without the
    // leading 47 for "/".
    Case const cases[] = {
        {"version 2", "{\"version\":1,\"key\"", "{\"version\":2,\"key\"", "unknown control version"},
        {"a relative data folder", "[47,100]", "[100]", "control path must be absolute"},
        {"a Windows path", "{\"Unix\":[47,100]}", "{\"Windows\":[47]}", "cannot deserialize Windows OS string on Unix"},
        {"no marker field", ",\"complete\":[3,4]", "", "read"},
        {"one root", "[[1,2],[1,2]]", "[[1,2]]", "invalid length, expected an array of length 2"},
        {"version 2 in the entry", "\"entry\":{\"version\":1", "\"entry\":{\"version\":2",
         "unknown control version"},
        {"an extra key", "\"roots\"", "\"extra\":0,\"roots\"",
         "unknown field `extra`, expected one of `version`, `key`, `entry`, `roots`"},
        {"an extra tree key", "\"complete\"", "\"x\":1,\"complete\"",
         "unknown field `x`, expected one of `path`, `identity`, `complete`"},
        {"a key given twice", "\"entry\":{\"version\":1", "\"entry\":{\"version\":1,\"version\":1",
         "duplicate field `version`"},
        {"no key", "\"key\":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],", "", "missing field `key`"},
        {"fifteen key bytes", "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]", "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]",
         "invalid length, expected an array of length 16"},
        {"a key byte of 256", "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]", "[256,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]",
         "invalid value 256, expected an integer 0 to 255"},
        {"a tree as an array", "{\"path\":{\"Unix\":[47,255]},\"identity\":[1,2],\"complete\":[3,4]}",
         "[{\"Unix\":[47,255]},[1,2],null]", "read"},
        {"a tree array of two", "{\"path\":{\"Unix\":[47,255]},\"identity\":[1,2],\"complete\":[3,4]}",
         "[{\"Unix\":[47,255]},[1,2]]", "invalid length 2, expected struct Tree with 3 elements"},
        {"no trees at all", "[{\"path\":{\"Unix\":[47,255]},\"identity\":[1,2],\"complete\":[3,4]}]", "[]",
         "read"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(with(c.from, c.to), c.expected);
    }
}

TEST(RunRecords, PrivateFoldersThroughHandles) {
    testing::TempRoot temp;
    // The path is made canonical first because `open_dir_handle` refuses a link in any component.
    auto root = open_dir_handle(fs::canonical(temp.path())).value();
    ASSERT_TRUE(make_private_dir_at(root.get(), "control"));
    EXPECT_EQ(fs::status(temp.path() / "control").permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(make_private_dir_at(root.get(), "control").error(), EEXIST);
    // The explicit length 3 keeps the null byte in the string; without the check a folder named
    // "a" would be made.
    EXPECT_EQ(make_private_dir_at(root.get(), std::string("a\0b", 3)).error(), EINVAL);
    // 300 bytes is over the usual 255-byte name limit and also too long for the helper's stack
    // buffer, so this takes its heap path.
    EXPECT_TRUE(make_private_dir_at(root.get(), std::string(300, 'n')).error() == ENAMETOOLONG);

    fs::create_directory_symlink(temp.path() / "control", temp.path() / "link");
    temp.write("file", "");
    EXPECT_TRUE(open_dir_at(root.get(), "control"));
    // With O_DIRECTORY and O_NOFOLLOW together, Linux reports a link as ENOTDIR, even one that
    // leads to a folder.
    EXPECT_EQ(open_dir_at(root.get(), "link").error(), ENOTDIR);  // not followed
    EXPECT_EQ(open_dir_at(root.get(), "file").error(), ENOTDIR);
    // EXDEV is how openat2 reports a name that would leave the starting folder.
    EXPECT_EQ(open_dir_at(root.get(), "..").error(), EXDEV);
    fs::create_symlink(temp.path() / "file", temp.path() / "file-link");
    EXPECT_TRUE(open_file_at(root.get(), "file"));
    // Without O_DIRECTORY, O_NOFOLLOW reports the link itself, as ELOOP.
    EXPECT_EQ(open_file_at(root.get(), "file-link").error(), ELOOP);  // not followed
    EXPECT_EQ(open_file_at(root.get(), "gone").error(), ENOENT);
}

}  // namespace
}  // namespace varneth::mod_package::holder
