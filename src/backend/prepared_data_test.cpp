/*
 * Checks, on real files in temporary folders, when prepared game data counts as ready, when a
 * version may take it from a sibling, and how long a readiness answer is remembered. Most tests
 * build version folders with `make_version`, spoil or complete one detail, run the call and look
 * at what is on disk afterwards. Table cases each get a new root, so none sees another's files.
 * The remembered answers outlive a root, so the tests that ask for them forget them first.
 */
#include "backend/prepared_data.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "backend/installed_versions.hpp"
#include "base/files.hpp"
#include "support/temp_root.hpp"

namespace varneth::backend {
namespace {

namespace fs = std::filesystem;
using testing::TempRoot;

// The Minecraft version differs from the 26.3 used when no lock can be read, so a path ending in
// 26.4 shows that the lock was really used.
constexpr std::string_view k_pins =
    R"({"minecraft": {"version": "26.4", "client_sha1": "c1", "server_sha1": "s1"}})";

// An installed version pinning `pins`, declaring `output` (when given) in its
// preparation code, and prepared when `prepared` is set.
fs::path make_version(TempRoot& root, std::string const& name, std::string_view pins,
                      std::optional<std::string> output, bool prepared) {
    auto folder = root.launcher_home() / "versions" / name;
    root.write(folder / ".installed", "");
    root.write(folder / "research-lock.json", std::string(pins));
    if (output) {
        root.write(folder / "crates/varneth-prepare/src/lib.rs",
                   "// preparation\npub const OUTPUT_VERSION: u32 = " + *output + ";\n");
    }
    if (prepared) {
        // The lock must be on disk by now, since this path is read from it: with `k_pins` it ends
        // in 26.4. Written later, the data would land under 26.3, where no later lookup would find
        // it.
        auto client = client_resources_dir(folder);
        root.write(client / "varneth-resources.json", R"({"facts_exporters_sha256": {}})");
        root.write(client / "registries.json", "{}");
        // Stands in the source so that the reuse test can tell a copied bundle from one that was
        // left out.
        root.write(client / "varneth-data.bin", "VNDATA..");
        root.write(client / "assets/minecraft/sounds.json", "{}");
    }
    return folder;
}

// The line is matched strictly but the number may carry a plus sign, and a CRLF ending is
// accepted. The range is that of 32 bits: 4294967295 is read, one more gives nothing. A line whose
// value can't be read doesn't end the search, so the 9 after the `x` is still found.
TEST(PreparedData, OutputVersionLine) {
    TempRoot root;
    struct Case {
        std::string lib;
        std::optional<std::uint32_t> version;
    };
    for (auto const& each : std::vector<Case>{
             {"pub const OUTPUT_VERSION: u32 = 3;\n", 3},
             {"x\r\npub const OUTPUT_VERSION: u32 = +7;\r\n", 7},
             {"pub const OUTPUT_VERSION: u32 = 3 ;\n", std::nullopt},
             {"pub const OUTPUT_VERSION: u32 = -3;\n", std::nullopt},
             {"pub const OUTPUT_VERSION: u32 = +;\n", std::nullopt},
             {"pub const OUTPUT_VERSION: u32 = 4294967296;\n", std::nullopt},
             {"pub const OUTPUT_VERSION: u32 = 4294967295;", 4294967295u},
             {"pub const OUTPUT_VERSION: u32 = x;\npub const OUTPUT_VERSION: u32 = 9;\n", 9},
             {"const OUTPUT_VERSION: u32 = 3;\n", std::nullopt},
         }) {
        SCOPED_TRACE(each.lib);
        root.write("v/crates/varneth-prepare/src/lib.rs", each.lib);
        EXPECT_EQ(prepared_output_version(root.path() / "v"), each.version);
    }
    // A folder without the source file gives no version, the same answer as a file without a
    // usable line.
    EXPECT_EQ(prepared_output_version(root.path() / "none"), std::nullopt);
}

// Before `arrange` runs, source and target have equal pins and output version 3, and the source
// alone is prepared, so reuse would succeed. Each case then changes what its name says, and a
// refusal can be put down to that change.
TEST(PreparedData, ReusesOnlyACompatibleSibling) {
    std::string const other_server = R"({"minecraft": {"version": "26.4", "client_sha1": "c1", "server_sha1": "s2"}})";
    std::string const exporter = "mods/varneth/src/test/java/dev/varnethlab/parity/VanillaHeightmapOracle.java";
    struct Case {
        std::string name;
        std::function<void(TempRoot&, fs::path const& source, fs::path const& target)> arrange;
        bool reused;
    };
    std::vector<Case> cases{
        {"same output version", [](TempRoot&, fs::path const&, fs::path const&) {}, true},
        {"other server pin",
         [&](TempRoot& root, fs::path const&, fs::path const& target) {
             root.write(target / "research-lock.json", other_server);
         },
         false},
        {"other output version",
         [](TempRoot& root, fs::path const&, fs::path const& target) {
             root.write(target / "crates/varneth-prepare/src/lib.rs", "pub const OUTPUT_VERSION: u32 = 4;\n");
         },
         false},
        {"output version on one side only",
         [](TempRoot&, fs::path const&, fs::path const& target) {
             // The source still declares 3. A version on one side is not enough, and the sources
             // aren't equal either.
             fs::remove(target / "crates/varneth-prepare/src/lib.rs");
         },
         false},
        {"same sources without output versions",
         [&](TempRoot& root, fs::path const& source, fs::path const& target) {
             // With no output version on either side, the preparation sources and the exporter
             // decide, so both folders get the same bytes. The cases below start from this state
             // and break one part of it.
             for (auto const& folder : {source, target}) {
                 root.write(folder / "crates/varneth-prepare/src/lib.rs", "fn main() {}\n");
                 root.write(folder / exporter, "class Oracle {}\n");
             }
         },
         true},
        {"a source file on one side only",
         [&](TempRoot& root, fs::path const& source, fs::path const& target) {
             for (auto const& folder : {source, target}) {
                 root.write(folder / "crates/varneth-prepare/src/lib.rs", "fn main() {}\n");
                 root.write(folder / exporter, "class Oracle {}\n");
             }
             // `lib.rs` is still equal on both sides; the extra file alone makes the two sets of
             // sources differ.
             root.write(target / "crates/varneth-prepare/src/extra.rs", "\n");
         },
         false},
        {"exporter sources must exist on both sides",
         [&](TempRoot& root, fs::path const& source, fs::path const& target) {
             // Equal preparation sources don't suffice: the exporter file is left out of both
             // folders, and being absent on both sides doesn't count as being equal.
             for (auto const& folder : {source, target}) {
                 root.write(folder / "crates/varneth-prepare/src/lib.rs", "fn main() {}\n");
             }
         },
         false},
        {"exporter list that is no object",
         [&](TempRoot& root, fs::path const& source, fs::path const& target) {
             for (auto const& folder : {source, target}) {
                 root.write(folder / "crates/varneth-prepare/src/lib.rs", "fn main() {}\n");
                 root.write(folder / exporter, "class Oracle {}\n");
             }
             // An empty array holds no exporter that could differ, yet it is refused because the
             // record must have an object here.
             root.write(client_resources_dir(source) / "varneth-resources.json", R"({"facts_exporters_sha256": []})");
         },
         false},
        {"exporter path leaving the version folder",
         [&](TempRoot& root, fs::path const& source, fs::path const& target) {
             for (auto const& folder : {source, target}) {
                 root.write(folder / "crates/varneth-prepare/src/lib.rs", "fn main() {}\n");
                 root.write(folder / exporter, "class Oracle {}\n");
             }
             // The key is a path relative to the version folder, and the `..` would lead out of
             // it, so the whole record is refused.
             root.write(client_resources_dir(source) / "varneth-resources.json",
                        R"({"facts_exporters_sha256": {"../outside.java": "00"}})");
         },
         false},
        {"target prepared already",
         [](TempRoot& root, fs::path const&, fs::path const& target) {
             // The record is empty and so not even valid JSON, but its presence is enough to keep
             // the target from being filled.
             root.write(client_resources_dir(target) / "varneth-resources.json", "");
         },
         false},
    };
    for (auto const& each : cases) {
        SCOPED_TRACE(each.name);
        TempRoot root;
        auto source = make_version(root, "v2026.1.1", k_pins, "3", true);
        auto target = make_version(root, "v2026.2.1", k_pins, "3", false);
        each.arrange(root, source, target);
        auto target_client = client_resources_dir(target);
        // Taken before the call, because one case puts a record in the target itself. That record
        // must still be there after a refusal, while in the other refused cases none may appear.
        bool had_record = fs::exists(target_client / "varneth-resources.json");

        auto reused = reuse_prepared_resources(versions_dir(), "v2026.2.1");
        EXPECT_EQ(reused, each.reused ? std::optional<std::string>("v2026.1.1") : std::nullopt);
        EXPECT_EQ(fs::exists(target_client / "registries.json"), each.reused);
        EXPECT_EQ(fs::exists(target_client / "varneth-resources.json"), each.reused || had_record);
        // The sounds file lies several folders deep, so this also shows that the copy takes in
        // subfolders.
        EXPECT_EQ(version_has_sounds("v2026.2.1"), each.reused);
        // The bundle is made anew for the target, never copied; no staging is left.
        EXPECT_FALSE(fs::exists(target_client / "varneth-data.bin"));
        // A refused target may have no such folder at all; with an error code the iterator then
        // starts at its end instead of throwing, and the loop has nothing to check.
        std::error_code missing;
        for (auto const& entry : fs::directory_iterator(target_client.parent_path(), missing)) {
            EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
        }
    }
}

// The second version shares output version 3 with the prepared first one and is filled from it.
// The third declares 4, has no match and stays unprepared until a sibling with 4 appears further
// down.
TEST(PreparedData, SharingWalksEveryInstalledVersion) {
    TempRoot root;
    make_version(root, "v2026.1.1", k_pins, "3", true);
    make_version(root, "v2026.2.1", k_pins, "3", false);
    make_version(root, "v2026.3.1", k_pins, "4", false);
    auto shared = share_prepared_resources();
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0].version, "v2026.2.1");
    EXPECT_EQ(shared[0].source, "v2026.1.1");
    EXPECT_TRUE(refresh_prepared_status("v2026.2.1"));
    EXPECT_FALSE(refresh_prepared_status("v2026.3.1"));
    // A second walk has nothing to do: v2026.2.1 now has its data and v2026.3.1 still has no
    // source.
    EXPECT_TRUE(share_prepared_resources().empty());

    // After an install of a native build on the unprepared version, its base gets the
    // data once a compatible sibling exists.
    root.write(root.launcher_home() / "versions/native-x/native-mods.json", R"({"base": "v2026.3.1"})");
    make_version(root, "v2026.0.1", k_pins, "4", true);
    // The native build has no data of its own; its name leads to the base v2026.3.1, which takes
    // the data from v2026.0.1. The source may thus be older than the version it fills.
    prepare_after_install("native-x");
    EXPECT_TRUE(refresh_prepared_status("v2026.3.1"));
}

// Times are passed in, so no test has to wait. The first answer, false, is kept at 4999 ms
// although the data is there by then, and is read again at exactly 5 s.
TEST(PreparedData, CachedAnswerLivesFiveSeconds) {
    TempRoot root;
    forget_prepared_status();
    auto folder = make_version(root, "v2026.1.1", k_pins, std::nullopt, false);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(detail::cached_version_resources("v2026.1.1", start));
    make_version(root, "v2026.1.1", k_pins, std::nullopt, true);
    EXPECT_FALSE(detail::cached_version_resources("v2026.1.1", start + std::chrono::milliseconds(4999)));
    EXPECT_TRUE(detail::cached_version_resources("v2026.1.1", start + std::chrono::seconds(5)));

    fs::remove(client_resources_dir(folder) / "varneth-resources.json");
    auto later = start + std::chrono::seconds(6);
    // The answer read at 5 s is one second old here, so the removed record goes unnoticed until
    // the answers are forgotten.
    EXPECT_TRUE(detail::cached_version_resources("v2026.1.1", later));
    forget_prepared_status();
    EXPECT_FALSE(detail::cached_version_resources("v2026.1.1", later));
}

// The record has to parse, whatever JSON value it holds, while other reports need only have some
// bytes.
TEST(PreparedData, ReadinessRule) {
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, std::string>> files;
        bool ready;
    };
    for (auto const& each : std::vector<Case>{
             {"record and reports", {{"varneth-resources.json", "{}"}, {"registries.json", "{}"}}, true},
             {"no record", {{"registries.json", "{}"}}, false},
             {"record that is no JSON", {{"varneth-resources.json", "{"}}, false},
             {"any JSON value will do", {{"varneth-resources.json", "[1, 2]"}}, true},
             {"an empty report", {{"varneth-resources.json", "{}"}, {"registries.json", ""}}, false},
             // Only "json" exactly, directly in the folder, is looked at.
             {"empty files of other names",
              {{"varneth-resources.json", "{}"}, {"notes.JSON", ""}, {".json", ""}, {"x.json.bak", ""},
               {"assets/pack.json", ""}},
              true},
         }) {
        SCOPED_TRACE(each.name);
        TempRoot root;
        for (auto const& [file, bytes] : each.files) {
            root.write(root.path() / "client" / file, bytes);
        }
        EXPECT_EQ(client_resources_ready(root.path() / "client"), each.ready);
    }

    // Entries named *.json are read through links; a folder so named is no empty file.
    TempRoot root;
    auto client = root.write(root.path() / "client/varneth-resources.json", "{}").parent_path();
    fs::create_directories(client / "folder.json");
    // Asked before the link is added, so that the false below can come from the dangling link
    // alone.
    EXPECT_TRUE(client_resources_ready(client));
    fs::create_symlink(root.path() / "gone.json", client / "dangling.json");
    EXPECT_FALSE(client_resources_ready(client));
}

// Without a lock, or with a version that is not a string, the folder falls back to 26.3. The array
// holds 26.4 to show that its content isn't picked up.
TEST(PreparedData, ClientFolderFollowsTheResearchLock) {
    TempRoot root;
    auto folder = root.launcher_home() / "versions/v2026.1.1";
    EXPECT_EQ(client_resources_dir(folder), folder / ".local/varneth-client/26.3");
    root.write(folder / "research-lock.json", R"({"minecraft": {"version": ["26.4"]}})");
    EXPECT_EQ(client_resources_dir(folder), folder / ".local/varneth-client/26.3");
    root.write(folder / "research-lock.json", std::string(k_pins));
    EXPECT_EQ(client_resources_dir(folder), folder / ".local/varneth-client/26.4");
    // A native build plays its base's data.
    root.write(root.launcher_home() / "versions/native-x/native-mods.json", R"({"base": "v2026.1.1"})");
    EXPECT_EQ(version_client_dir("native-x"), folder / ".local/varneth-client/26.4");
}

// The refresh at 1 s must store both its answer and its time. At 5 s the entry is 4 s old and
// still says true with the record gone; had it kept the first time, it would be read again there.
// At 6 s it is 5 s old and the folder is read.
TEST(PreparedData, RefreshReplacesTheCachedAnswer) {
    TempRoot root;
    forget_prepared_status();
    make_version(root, "v2026.1.1", k_pins, std::nullopt, false);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(detail::cached_version_resources("v2026.1.1", start));
    make_version(root, "v2026.1.1", k_pins, std::nullopt, true);
    EXPECT_TRUE(detail::refresh_prepared_status("v2026.1.1", start + std::chrono::seconds(1)));
    // The refreshed entry is young again, so a later question still takes it.
    fs::remove(client_resources_dir(root.launcher_home() / "versions/v2026.1.1") / "varneth-resources.json");
    EXPECT_TRUE(detail::cached_version_resources("v2026.1.1", start + std::chrono::seconds(5)));
    EXPECT_FALSE(detail::cached_version_resources("v2026.1.1", start + std::chrono::seconds(6)));
}

TEST(PreparedData, FillsMissingReports) {
    // Both sets of pins differ from `k_pins` in the client, so the server pin alone decides
    // between the two cases that use them.
    std::string const other_server = R"({"minecraft": {"version": "26.4", "client_sha1": "c9", "server_sha1": "s2"}})";
    std::string const other_client = R"({"minecraft": {"version": "26.4", "client_sha1": "c9", "server_sha1": "s1"}})";
    struct Case {
        std::string name;
        std::function<void(TempRoot&, fs::path const& target)> arrange;
        std::optional<std::string> registries;
        std::optional<std::string> commands;
    };
    // Each place gets its own text, so the expected string tells where a report came from. The
    // sibling's client folder has no `commands.json`, which leaves its generated output as the
    // source for that one.
    auto sibling = [](TempRoot& root, std::string const& name, std::string const& pins) {
        auto folder = make_version(root, name, pins, std::nullopt, true);
        root.write(client_resources_dir(folder) / "registries.json", name + " prepared");
        root.write(folder / ".local/datagen/out/reports/registries.json", name + " output");
        root.write(folder / ".local/datagen/out/reports/commands.json", name + " output");
        return folder;
    };
    std::vector<Case> cases{
        {"the version's own output first",
         [&](TempRoot& root, fs::path const& target) {
             sibling(root, "v2026.1.1", std::string(k_pins));
             // The sibling offers this report too, so finding "own output" proves the order. The
             // target has no registries of its own, and that one comes from the sibling.
             root.write(target / ".local/datagen/out/reports/commands.json", "own output");
         },
         "v2026.1.1 prepared", "own output"},
        // Only the server pin and the version count: the client pin may differ.
        {"a sibling with the same report pins",
         [&](TempRoot& root, fs::path const&) { sibling(root, "v2026.1.1", other_client); },
         "v2026.1.1 prepared", "v2026.1.1 output"},
        {"a sibling with another server",
         [&](TempRoot& root, fs::path const&) { sibling(root, "v2026.1.1", other_server); }, std::nullopt,
         std::nullopt},
        {"a sibling that is not installed",
         [&](TempRoot& root, fs::path const&) {
             auto folder = sibling(root, "v2026.1.1", std::string(k_pins));
             // The files all stay in place; without the marker the folder is no longer looked at
             // as a source.
             fs::remove(folder / ".installed");
         },
         std::nullopt, std::nullopt},
        {"a report present stays",
         [&](TempRoot& root, fs::path const& target) {
             sibling(root, "v2026.1.1", std::string(k_pins));
             root.write(client_resources_dir(target) / "registries.json", "kept");
         },
         "kept", "v2026.1.1 output"},
        {"an unprepared version is left alone",
         [&](TempRoot& root, fs::path const& target) {
             sibling(root, "v2026.1.1", std::string(k_pins));
             fs::remove(client_resources_dir(target) / "varneth-resources.json");
         },
         std::nullopt, std::nullopt},
        {"a version without a research lock",
         [&](TempRoot& root, fs::path const& target) {
             sibling(root, "v2026.1.1", std::string(k_pins));
             fs::remove(target / "research-lock.json");
             // With the lock gone the client folder moves from 26.4 to 26.3, so the record is
             // written again there. Otherwise the target would merely be unprepared, which the
             // case above covers.
             root.write(client_resources_dir(target) / "varneth-resources.json", "{}");
         },
         std::nullopt, std::nullopt},
    };
    for (auto const& each : cases) {
        SCOPED_TRACE(each.name);
        TempRoot root;
        auto target = make_version(root, "v2026.2.1", k_pins, std::nullopt, false);
        // A bare record makes the target count as prepared while both reports are missing.
        // Building it with `prepared` set would have put a `registries.json` there already.
        root.write(client_resources_dir(target) / "varneth-resources.json", "{}");
        each.arrange(root, target);
        fill_missing_reports(versions_dir(), "v2026.2.1");
        // Worked out after `arrange`, since a case may remove the lock and so change the folder.
        auto client = client_resources_dir(target);
        auto read = [&](std::string const& file) -> std::optional<std::string> {
            auto text = base::read_whole_file(client / file);
            return text ? std::optional<std::string>(*text) : std::nullopt;
        };
        EXPECT_EQ(read("registries.json"), each.registries);
        EXPECT_EQ(read("commands.json"), each.commands);
        std::error_code missing;
        // Reports are filled in one by one, so a leftover hidden file would lie in the client
        // folder itself, not beside it.
        for (auto const& entry : fs::directory_iterator(client, missing)) {
            EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
        }
    }
}

}  // namespace
}  // namespace varneth::backend
