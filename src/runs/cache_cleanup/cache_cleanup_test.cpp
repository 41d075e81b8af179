// Choosing what the clean-up removes, and how cache folders are classified.
#include "runs/cache_cleanup/cache_cleanup.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "content/native_mods/build_log.hpp"
#include "mod_package/files/package_roots.hpp"
#include "support/temp_root.hpp"

namespace varneth::cache_cleanup {
namespace {

using namespace std::chrono_literals;
// Shifted as an unsigned 64-bit value, so `40 * k_gib` in the tests below doesn't overflow a
// 32-bit integer.
constexpr std::uint64_t k_gib = 1ull << 30;

// Only entry 0 goes, which fixes the age limit as inclusive: its last use lies exactly 604'800 s
// back. Entry 1 is a day too young, entry 2 is old enough but not removable, entry 3 has no known
// last use, and entry 4 was last used in the future, which must not count as old.
TEST(CacheCleanup, SevenDayPass) {
    auto now = std::chrono::system_clock::from_time_t(2'000'000'000);
    std::vector<CacheCandidate> candidates = {
        {.last_use = now - 604'800s, .size = 1, .removable = true, .kind = CandidateKind::Stale},
        {.last_use = now - 518'400s, .size = 1, .removable = true, .kind = CandidateKind::Stale},
        {.last_use = now - 900'000s, .size = 1, .removable = false, .kind = CandidateKind::Stale},
        {.last_use = std::nullopt, .size = 1, .removable = true, .kind = CandidateKind::Stale},
        {.last_use = now + 900'000s, .size = 1, .removable = true, .kind = CandidateKind::Stale},
        {.last_use = now - 900'000s, .size = 40 * k_gib, .removable = true, .kind = CandidateKind::Spare},
    };
    // A limit of 0 runs the seven-day pass only, so the old spare one stays.
    EXPECT_EQ(select_cache_removals(candidates, 0, now), (std::vector<std::size_t>{0}));
}

TEST(CacheCleanup, LimitPassOldestFirst) {
    auto now = std::chrono::system_clock::from_time_t(2'000'000'000);
    // Ages are taken back from the fixed `now`, so a larger age means an older candidate and an
    // earlier removal.
    auto spare = [&](std::chrono::seconds age, std::uint64_t gib) {
        return CacheCandidate{.last_use = now - age, .size = gib * k_gib, .removable = true,
                              .kind = CandidateKind::Spare};
    };
    // 30 GiB over a 25 GiB limit: down to at most 22.5 GiB, oldest first, equal times in
    // list order, and no further.
    std::vector<CacheCandidate> candidates = {spare(10s, 10), spare(100s, 4), spare(100s, 4), spare(50s, 12)};
    // Positions 1 and 2 are the oldest. Removing the first leaves 26 GiB, still over 22.5, and
    // removing the second leaves 22 GiB, which ends the pass before the 12 GiB entry at position 3
    // is reached.
    EXPECT_EQ(select_cache_removals(candidates, 25, now), (std::vector<std::size_t>{1, 2}));
    // 90 % of 40 GiB is 36 GiB, and the 30 GiB total is already below that, so nothing goes.
    EXPECT_EQ(select_cache_removals(candidates, 40, now), (std::vector<std::size_t>{}));
}

TEST(CacheCleanup, NativeModFoldersProtectTheirGameRevision) {
    testing::TempRoot root;
    auto home = root.path() / "home";
    // The native part has to come last: in TOML, keys after a `[native]` header would belong to
    // that table instead of the top level.
    auto manifest = [](std::string const& id, std::string const& native) {
        return "id = \"" + id + "\"\nname = \"Demo\"\nversion = \"1.0.0\"\napi = \"0.2\"\ncapabilities = [\"registries\"]\n" + native;
    };
    root.write(home / "varneth-native-mods/work/varneth-mod.toml",
               manifest("work", "[native]\ngame = \"1.21\"\nvarneth = \"" + std::string(40, 'c') +
                                    "\"\nmixins = \"" + std::string(40, 'd') + "\"\n"));
    root.write(home / "varneth-native-mods/work/Cargo.toml", "[package]\nname = \"work\"\n");
    root.write(home / "varneth-native-mods/work/src/lib.rs", "pub fn hooks() {}\n");
    root.write(home / "varneth-native-mods/plain/varneth-mod.toml", manifest("plain", ""));
    ProtectedRevisions revisions;
    auto plain = mod_package::files::open_code_mod(home / "varneth-native-mods/plain");
    // Opening the folder without a `[native]` table as a code mod is an error, yet the run below
    // must still end with `uncertain` false: a mod without native code is not a failed check.
    ASSERT_FALSE(plain);
    EXPECT_EQ(plain.error().text(), (home / "varneth-native-mods/plain").string() + ": plain is not a code mod");
    protect_home_packages(home, revisions);
    // Only the `varneth` revision becomes a key. The `mixins` revision, forty times "d", must not
    // show up here.
    EXPECT_EQ(revisions.keys, std::vector<std::string>{std::string(40, 'c')});
    EXPECT_TRUE(revisions.native_mods_present);
    EXPECT_FALSE(revisions.uncertain);

    root.write(home / "varneth-native-mods/broken.vmod", "not an archive");
    // The second call adds to the same `revisions`, so the flag that was false a moment ago can
    // only have been raised by the unreadable archive.
    protect_home_packages(home, revisions);
    EXPECT_TRUE(revisions.uncertain);
}

TEST(CacheCleanup, Classification) {
    struct Case {
        char const* relative;
        storage::StorageCategory category;
        // Nothing here means the item is no candidate at all, which is a different result from
        // `Keep`.
        std::optional<CandidateKind> kind;
    };
    using C = storage::StorageCategory;
    // The key is a prefix of the full revision in the folder names below. It keeps the source
    // folder, while the prebuilt game that starts with the same revision is still `Spare`.
    ProtectedRevisions revisions{.keys = {"abcdef"}, .native_mods_present = false, .uncertain = false};
    // The tool folders show that names are matched strictly: twelve lowercase hex digits make a
    // stale candidate, the same digits in upper case make none, and the pinned folder is kept.
    // Unfinished `.partial` and `.trash-` leftovers are `Stale`, so they go by age even without a
    // limit.
    for (auto const& each : std::vector<Case>{
             {"native/build.log", C::BuildFiles, CandidateKind::Keep},
             {"native/tools/0123456789ab", C::BuildFiles, CandidateKind::Stale},
             {"native/tools/0123456789AB", C::BuildFiles, std::nullopt},
             {"native/tools/e59da9094f0c", C::BuildFiles, CandidateKind::Keep},
             {"native/source/abcdef0123456789abcdef0123456789abcdef01", C::BuildFiles, CandidateKind::Keep},
             {"native/prebuilt/abcdef0123456789abcdef0123456789abcdef01-varneth-prebuilt-v6-x86_64-unknown-linux-gnu",
              C::PrebuiltGames, CandidateKind::Spare},
             {"native/prebuilt/x.partial", C::PrebuiltGames, CandidateKind::Stale},
             {"rust/1.99.1-x86_64", C::RustCompiler, CandidateKind::Stale},
             {".trash-1-2-3", C::OtherCaches, CandidateKind::Stale},
             {"mod-browser", C::OtherCaches, CandidateKind::Spare},
         }) {
        SCOPED_TRACE(each.relative);
        storage::StorageItem item{.relative = each.relative, .full = std::string("/d/") + each.relative,
                                             .category = each.category};
        EXPECT_EQ(classify_cache_entry(item, revisions, true), each.kind);
    }
    storage::StorageItem toolchain{.relative = "rust/1.99.1-x86_64", .full = "/d/rust/1.99.1-x86_64",
                                              .category = C::RustCompiler};
    // The toolchain is kept only when native mods are both present and allowed. The table above
    // covers allowed but not present, and the last check below covers present but not allowed;
    // both give `Stale`.
    revisions.native_mods_present = true;
    EXPECT_EQ(classify_cache_entry(toolchain, revisions, true), CandidateKind::Keep);
    EXPECT_EQ(classify_cache_entry(toolchain, revisions, false), CandidateKind::Stale);
}

TEST(CacheCleanup, AfterABuildTheToolchainStaysAndOldCompilersGo) {
    testing::TempRoot temp;
    auto home = temp.launcher_home();
    // Eight days is one more than the stale age, so the outcome doesn't hang on how long the test
    // takes.
    auto week_old = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - 8 * 24h);
    // Both compilers start with equally old marks, so age alone can't tell them apart. The pinned
    // one survives because the call under test marks it as used before it prunes.
    for (auto const* folder : {"rust/1.0", "rust/1.99.1-x86_64"}) {
        temp.write(std::string("launcher/") + folder + "/lib", std::string(3000, 'l'));
        auto mark = temp.write(std::string("launcher/") + folder + "/.last-used", "");
        struct timespec times[2] = {{week_old, 0}, {week_old, 0}};
        // Sets access and modification time of the mark only. The `lib` file beside it was written
        // just now, so the removal expected below shows that the mark decides the age.
        ASSERT_EQ(::utimensat(AT_FDCWD, mark.c_str(), times, 0), 0);
    }
    auto build_lock = native_mods::lock_native_build(home);
    ASSERT_TRUE(build_lock);
    auto report = mark_toolchain_used_and_prune(*build_lock);
    ASSERT_TRUE(report) << leases::native_cache_error_text(report.error());
    EXPECT_FALSE(std::filesystem::exists(home / "rust/1.0/lib"));
    EXPECT_TRUE(std::filesystem::exists(home / "rust/1.99.1-x86_64/lib"));
    // The rows are indexed by the category's enum value, so this lookup depends on the report
    // keeping them in enum order.
    auto const& row = report->rows[static_cast<std::size_t>(storage::StorageCategory::RustCompiler)];
    EXPECT_GT(row.freed_bytes, 0u);
    EXPECT_TRUE(cleanup_summary_text(*report).has_value());
}

TEST(CacheCleanup, AfterABuildTheRunGoesToTheBuildLog) {
    testing::TempRoot temp;
    auto home = temp.launcher_home();
    auto week_old = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - 8 * 24h);
    temp.write("launcher/rust/1.0/lib", std::string(3000, 'l'));
    auto mark = temp.write("launcher/rust/1.0/.last-used", "");
    struct timespec times[2] = {{week_old, 0}, {week_old, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, mark.c_str(), times, 0), 0);
    // The pinned mod tools stay, and the log names them.
    temp.write("launcher/native/tools/e59da9094f0c/bin/tool", std::string(2000, 't'));
    // Starts from a fresh log, so the lines found below come from this run.
    ASSERT_TRUE(native_mods::reset_native_build_log());
    {
        auto build_lock = native_mods::lock_native_build(home);
        ASSERT_TRUE(build_lock);
        // Returns nothing, so its effect can only be checked through the folders on disk and the
        // text of the log.
        prune_native_targets_after_build(*build_lock);
    }
    EXPECT_FALSE(std::filesystem::exists(home / "rust/1.0/lib"));
    auto log = base::read_whole_file(native_mods::native_build_log_path()).value();
    EXPECT_NE(log.find("Freed "), std::string::npos) << log;
    EXPECT_NE(log.find(" of old caches\n"), std::string::npos) << log;
    // The leading line feed requires the warning to start a line of its own, after earlier text in
    // the log. The byte count is left open, and only the text around it is checked.
    EXPECT_NE(log.find("\nwarning: " + (home / "native/tools/e59da9094f0c").string() + " ("), std::string::npos) << log;
    EXPECT_NE(log.find(" bytes)\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace varneth::cache_cleanup
