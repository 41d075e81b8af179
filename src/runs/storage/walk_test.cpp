// The walk's fixed order and refusals, old logs by age, and measured sizes.
#include "runs/storage/walk.hpp"

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "services/data_location/paths.hpp"
#include "support/stand_in.hpp"
#include "support/temp_root.hpp"

namespace varneth::storage {
namespace {

namespace fs = std::filesystem;
using Kind = leases::NativeCacheError::Kind;
using namespace std::chrono_literals;

// Each test makes its own, so no files carry over between tests. The clock is a fixed moment, so
// an age in a test does not hang on the day it runs.
struct Fixture {
    testing::TempRoot temp;
    std::chrono::system_clock::time_point now = std::chrono::system_clock::from_time_t(2'000'000'000);

    // `walk()` takes the canonical path of this folder, and `fs::canonical` throws when the folder
    // does not exist.
    Fixture() { fs::create_directories(temp.launcher_home()); }

    // Runs the walk over the temporary launcher home at the fixed time. Both version questions
    // answer no, so neither the processes nor the build records of the machine running the tests
    // can change the result. A root that cannot be opened comes back as the walk's own error.
    leases::StorageResult<std::vector<StorageItem>> walk() {
        auto root = open_storage_root(fs::canonical(temp.launcher_home()));
        if (!root) {
            return tl::unexpected(root.error());
        }
        return walk_storage_items({.lock_root = *root,
                                   .now = now,
                                   .versions = {.used_by_native_build = [](auto const&) { return false; },
                                                .running = [](auto const&) { return false; }}});
    }

    // Keeps the walk's order, which the tests compare. `value()` throws when the walk was refused,
    // so a test that calls this also checks that the walk succeeded.
    std::vector<std::string> relatives() {
        std::vector<std::string> out;
        auto items = walk().value();
        for (auto const& item : items) {
            out.push_back(item.relative.string());
        }
        return out;
    }
};

TEST(StorageWalk, FreshFolderGivesTheFixedItems) {
    Fixture fixture;
    auto items = fixture.relatives();
    std::vector<std::string> fixed = {"native/server-builds", "cargo", "tmp", "native/built.json",
                                      "native/internals.json", "native/build.log", "native/catalog.partial",
                                      "cache/github", "mod-browser", "profile-heads"};
    // Stops the test when the list is too short, since the next line steps `fixed.size()` items
    // past `begin()`.
    ASSERT_GE(items.size(), fixed.size());
    EXPECT_EQ(std::vector<std::string>(items.begin(), items.begin() + fixed.size()), fixed);
    // Then each instance's three caches.
    // No installed version: no instance resolves, so none adds items.
    EXPECT_EQ(items.size(), fixed.size());
    for (std::size_t i = fixed.size(); i < items.size(); i += 3) {
        EXPECT_EQ(items[i], ".varneth-cache");
        EXPECT_EQ(items[i + 1], "wasm-cache");
        EXPECT_EQ(items[i + 2], "cache");
    }
}

TEST(StorageWalk, RefusesLinksAndOddEntries) {
    struct Case {
        char const* name;
        std::function<void(fs::path const&)> setup;
    };
    for (auto const& each : std::vector<Case>{
             {"link in native/source",
              [](fs::path const& home) {
                  fs::create_directories(home / "native/source");
                  // The target exists and is a folder, so the refusal comes from the entry being a
                  // link and not from a dangling target.
                  fs::create_directory_symlink("/", home / "native/source/x");
              }},
             {"link in native/target",
              [](fs::path const& home) {
                  fs::create_directories(home / "native/target");
                  fs::create_directory_symlink("/", home / "native/target/x");
              }},
         }) {
        SCOPED_TRACE(each.name);
        // A fresh folder for each case, so the link of the first case cannot cause the refusal of
        // the second.
        Fixture fixture;
        each.setup(fixture.temp.launcher_home());
        auto walked = fixture.walk();
        ASSERT_FALSE(walked);
        EXPECT_EQ(walked.error().kind, Kind::UnexpectedEntry);
    }
}

// A `release` folder is listed both directly below `native/target` and below a target triple. A
// plain file beside them is left out without failing the walk.
TEST(StorageWalk, NativeTargetEntries) {
    Fixture fixture;
    auto home = fixture.temp.launcher_home();
    fs::create_directories(home / "native/target/x86_64-unknown-linux-gnu/release");
    fs::create_directories(home / "native/target/release");
    fixture.temp.write("launcher/native/target/.cargo-lock", "");
    auto items = fixture.relatives();
    EXPECT_NE(std::find(items.begin(), items.end(), "native/target/x86_64-unknown-linux-gnu/release"), items.end());
    EXPECT_NE(std::find(items.begin(), items.end(), "native/target/release"), items.end());
    EXPECT_EQ(std::find(items.begin(), items.end(), "native/target/.cargo-lock"), items.end());
}

TEST(StorageWalk, OldLogsByAge) {
    Fixture fixture;
    auto game = fs::path(data_location::varneth_home());
    // The main instance is walked only while it plays an installed version.
    fixture.temp.write("launcher/versions/v0.3.1/.installed", "");
    // Writes a log below the temporary root and then sets its times. The order matters: writing
    // afterwards would set the modification time to the real clock again. A failed assertion in
    // here leaves only the lambda, and the test goes on.
    auto at_age = [&](char const* name, std::chrono::seconds age) {
        auto path = fixture.temp.path() / "varneth" / "logs" / name;
        fixture.temp.write(fs::relative(path, fixture.temp.path()), "log");
        // For b.log this is 2'000'000'000 - 1'209'601 = 1'998'790'399, one second before the
        // fourteen-day mark on which a.log falls.
        auto when = std::chrono::system_clock::to_time_t(fixture.now - age);
        // Access time first, then modification time. The nanoseconds are zero so that a.log is
        // exactly fourteen days old and not a fraction more or less.
        struct timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    at_age("a.log", 1'209'600s);   // exactly fourteen days: stays
    at_age("b.log", 1'209'601s);   // just older: goes
    at_age("c.log", 2'000'000s);   // oldest: goes
    at_age("newest.log", 10s);  // the newest is always kept
    auto items = fixture.relatives();
    // The instance's three caches close the list, so its old logs must come before them.
    auto tail = std::vector<std::string>(items.end() - 3, items.end());
    EXPECT_EQ(tail, (std::vector<std::string>{".varneth-cache", "wasm-cache", "cache"}));
    auto has = [&](char const* relative) { return std::find(items.begin(), items.end(), relative) != items.end(); };
    EXPECT_FALSE(has("logs/a.log"));
    EXPECT_TRUE(has("logs/b.log"));
    EXPECT_TRUE(has("logs/c.log"));
    EXPECT_FALSE(has("logs/newest.log"));

    // A folder among the logs fails the whole walk, although the same logs were listed without
    // trouble just before.
    fs::create_directories(game / "logs/folder");
    auto walked = fixture.walk();
    ASSERT_FALSE(walked);
    EXPECT_EQ(walked.error().kind, Kind::UnexpectedEntry);
}

// One file with two names, in folders of two categories: each category counts it in full, the
// total counts it once.
TEST(StorageMeasure, AllocatedBytesAndHardLinks) {
    Fixture fixture;
    auto home = fixture.temp.launcher_home();
    auto data = fixture.temp.write("launcher/cargo/data", std::string(100, 'x'));
    fs::create_directories(home / "mod-browser");
    fs::create_hard_link(data, home / "mod-browser/data");
    auto items = fixture.walk().value();
    std::vector<Measurement> measurements;
    for (auto const& item : items) {
        // Each item is measured by itself, so the shared file appears in the measurement of
        // `cargo` and in that of `mod-browser`.
        measurements.push_back(measure_storage_item(item).value());
    }
    struct stat file, cargo, browser;
    ASSERT_EQ(::stat(data.c_str(), &file), 0);
    ASSERT_EQ(::stat((home / "cargo").c_str(), &cargo), 0);
    ASSERT_EQ(::stat((home / "mod-browser").c_str(), &browser), 0);
    // `st_blocks` counts units of 512 bytes. The expected sizes are read from the file system
    // because 100 bytes of text may take, say, 8 blocks, which is 4096 bytes.
    auto file_bytes = static_cast<std::uint64_t>(file.st_blocks) * 512;
    auto cargo_bytes = static_cast<std::uint64_t>(cargo.st_blocks) * 512;
    auto browser_bytes = static_cast<std::uint64_t>(browser.st_blocks) * 512;
    EXPECT_EQ(category_bytes(items, measurements, StorageCategory::RustCompiler), cargo_bytes + file_bytes);
    EXPECT_EQ(category_bytes(items, measurements, StorageCategory::OtherCaches), browser_bytes + file_bytes);
    // If the file and both folders took 4096 bytes each, each category would hold 8192 and the
    // total 12288, not 16384. The listed items that do not exist must add nothing.
    EXPECT_EQ(unique_total_bytes(measurements), cargo_bytes + browser_bytes + file_bytes);

    // Made only now, since the measurements above need a tree without links.
    fs::create_directory_symlink("/", home / "cargo/link");
    auto refused = folder_size(home / "cargo");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, Kind::UnexpectedEntry);
    // A missing folder has size zero and is no error.
    EXPECT_EQ(folder_size(home / "gone").value(), 0u);
}

// The walk through folder descriptors must read what the walk by path reads, past
// the depth where it goes on by path too, and refuse the same entries at the same
// paths; measuring many items at once keeps their order and the first refusal.
TEST(StorageMeasure, DescriptorWalkAgreesWithTheWalkByPath) {
    Fixture fixture;
    auto root = fixture.temp.launcher_home() / "tree";
    auto data = fixture.temp.write("launcher/tree/a/data", std::string(5000, 'x'));
    fixture.temp.write("launcher/tree/b/c/small", "x");
    fs::create_hard_link(data, root / "b/c/same");
    fixture.temp.write("launcher/tree/b/\xff\xfe-not-utf8", std::string(9000, 'y'));
    fs::path deep = root / "deep";
    // With `deep` itself this makes 231 nested folders, the number the count below relies on.
    for (int level = 0; level < 230; ++level) {
        deep /= "d";
    }
    fs::create_directories(deep);
    // The temporary stream closes at the end of the statement, so the byte is written out before
    // anything is measured.
    std::ofstream(deep / "bottom") << "z";
    // A folder whose listing takes several reads and outgrows the first buffer.
    fs::create_directories(root / "many");
    for (int i = 0; i < 2000; ++i) {
        std::ofstream(root / "many" / fmt::format("a-file-with-a-longer-name-{:04}", i)) << i;
    }
    fs::create_directory_symlink("/", root / "a/link");

    auto item_at = [](fs::path const& full, bool links_tolerated) {
        return StorageItem{.relative = full.filename(), .full = full, .links_tolerated = links_tolerated};
    };
    // The reference result. Each call starts with an empty `seen`, so files met in an earlier call
    // count again; `map` turns the empty success into the entries and passes a refusal on.
    auto by_path = [](fs::path const& full, bool links_tolerated) {
        SeenFiles seen;
        Measurement out;
        return measure_tree(full, seen, links_tolerated, out).map([&] { return out; });
    };
    // `MeasuredEntry` has no equality, so entries are compared as pairs of inode and bytes. The
    // vectors keep their order, so both walks must also visit the tree in the same order.
    auto entries = [](Measurement const& measurement) {
        std::vector<std::pair<ino_t, std::uint64_t>> out;
        for (auto const& entry : measurement) {
            out.emplace_back(entry.inode, entry.bytes);
        }
        return out;
    };

    auto tolerant = measure_storage_item(item_at(root, true));
    ASSERT_TRUE(tolerant);
    EXPECT_EQ(entries(*tolerant), entries(by_path(root, true).value()));
    // tree, a, data; b, c, small (not the second name of data, nor the name that is no
    // UTF-8); deep and its 230 folders; bottom; many and its files.
    EXPECT_EQ(tolerant->size(), 3U + 3 + 231 + 1 + 1 + 2000);

    auto strict = measure_storage_item(item_at(root, false));
    ASSERT_FALSE(strict);
    EXPECT_EQ(strict.error().kind, Kind::UnexpectedEntry);
    // The tree holds only this one link here, so the reported path does not depend on the listing
    // order.
    EXPECT_EQ(strict.error().path, root / "a/link");
    EXPECT_EQ(by_path(root, false).error().path, root / "a/link");

    fs::remove(root / "a/link");
    // A FIFO holds no bytes: both walks pass over it, and never wait on it.
    ASSERT_EQ(::mkfifo((deep / "pipe").c_str(), 0600), 0);
    auto fifo = measure_storage_item(item_at(root, true));
    ASSERT_TRUE(fifo);
    EXPECT_EQ(entries(*fifo), entries(*tolerant));
    EXPECT_EQ(entries(by_path(root, true).value()), entries(*tolerant));
    fs::remove(deep / "pipe");

    // `gone` does not exist and must give an empty measurement in its place. The last item
    // contains `a` and `b` again and must still be measured in full, as `by_path` does with its
    // fresh set.
    std::vector<StorageItem> items = {item_at(root / "a", false), item_at(root / "gone", false),
                                      item_at(root / "b", false), item_at(root, false)};
    auto all = measure_storage_items(items);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(entries((*all)[i]), entries(by_path(items[i].full, false).value()));
    }
    // Now the third and the fourth item both fail. The third must be the one reported, even if the
    // fourth is refused sooner on another thread.
    fs::create_directory_symlink("/", root / "b/link");
    fs::create_directory_symlink("/", root / "deep/link");
    auto refused = measure_storage_items(items);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().path, root / "b/link");
}

// The running-game check of a walk lists the processes once, however many versions it
// asks about, and counts every version as running when the listing fails.
TEST(StorageWalk, OneProcessListingAnswersEveryVersion) {
    testing::TempRoot temp;
    auto game = data_location::launcher_home() / "versions" / "v0.3.1";
    struct Case {
        char const* name;
        int exit_code;
        std::vector<bool> running;
    } const cases[] = {
        {"the game of one version runs", 0, {true, false, true}},
        {"ps fails", 1, {true, true, true}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        testing::StandInPath bin(temp.path() / "bin" / c.name);
        bin.put_first_on_path(temp.env());
        // Both cases print the same listing, with v0.3.1 in a Java command line. Only the exit
        // code differs, so the second case shows that the output of a failed `ps` is not believed.
        bin.add_recorder("ps", c.exit_code, "/usr/bin/java -cp " + (game / "client.jar").string() + "\nbash\n");
        // New questions for each case, so the second case has to list the processes again.
        auto questions = default_version_questions();
        std::vector<bool> running;
        // v0.3.1 is asked twice to show that a repeated question gets the same answer without
        // another listing.
        for (auto const* name : {"v0.3.1", "v0.3.2", "v0.3.1"}) {
            running.push_back(questions.running(name));
        }
        EXPECT_EQ(running, c.running);
        // Exactly one call for three questions. `-ww` lifts the width limit, so a long class path
        // is not cut off.
        EXPECT_EQ(bin.calls("ps"), (std::vector<std::vector<std::string>>{{"-A", "-ww", "-o", "args="}}));
    }
}

}  // namespace
}  // namespace varneth::storage
