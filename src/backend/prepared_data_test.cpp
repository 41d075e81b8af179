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
        auto client = client_resources_dir(folder);
        root.write(client / "varneth-resources.json", R"({"facts_exporters_sha256": {}})");
        root.write(client / "registries.json", "{}");
        root.write(client / "varneth-data.bin", "VNDATA..");
        root.write(client / "assets/minecraft/sounds.json", "{}");
    }
    return folder;
}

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
    EXPECT_EQ(prepared_output_version(root.path() / "none"), std::nullopt);
}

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
             fs::remove(target / "crates/varneth-prepare/src/lib.rs");
         },
         false},
        {"same sources without output versions",
         [&](TempRoot& root, fs::path const& source, fs::path const& target) {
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
             root.write(target / "crates/varneth-prepare/src/extra.rs", "\n");
         },
         false},
        {"exporter sources must exist on both sides",
         [&](TempRoot& root, fs::path const& source, fs::path const& target) {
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
             root.write(client_resources_dir(source) / "varneth-resources.json", R"({"facts_exporters_sha256": []})");
         },
         false},
        {"exporter path leaving the version folder",
         [&](TempRoot& root, fs::path const& source, fs::path const& target) {
             for (auto const& folder : {source, target}) {
                 root.write(folder / "crates/varneth-prepare/src/lib.rs", "fn main() {}\n");
                 root.write(folder / exporter, "class Oracle {}\n");
             }
             root.write(client_resources_dir(source) / "varneth-resources.json",
                        R"({"facts_exporters_sha256": {"../outside.java": "00"}})");
         },
         false},
        {"target prepared already",
         [](TempRoot& root, fs::path const&, fs::path const& target) {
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
        bool had_record = fs::exists(target_client / "varneth-resources.json");

        auto reused = reuse_prepared_resources(versions_dir(), "v2026.2.1");
        EXPECT_EQ(reused, each.reused ? std::optional<std::string>("v2026.1.1") : std::nullopt);
        EXPECT_EQ(fs::exists(target_client / "registries.json"), each.reused);
        EXPECT_EQ(fs::exists(target_client / "varneth-resources.json"), each.reused || had_record);
        EXPECT_EQ(version_has_sounds("v2026.2.1"), each.reused);
        // The bundle is made anew for the target, never copied; no staging is left.
        EXPECT_FALSE(fs::exists(target_client / "varneth-data.bin"));
        std::error_code missing;
        for (auto const& entry : fs::directory_iterator(target_client.parent_path(), missing)) {
            EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
        }
    }
}

TEST(PreparedData, SharingWalksEveryInstalledVersion) {
    TempRoot root;
    make_version(root, "v2026.1.1", k_pins, "3", true);
    make_version(root, "v2026.2.1", k_pins, "3", false);
    make_version(root, "v2026.3.1", k_pins, "4", false);
    auto shared = share_prepared_resources();
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0].version, "v2026.2.1");
    EXPECT_EQ(shared[0].source, "v2026.1.1");
    EXPECT_TRUE(is_version_prepared("v2026.2.1"));
    EXPECT_FALSE(is_version_prepared("v2026.3.1"));
    EXPECT_TRUE(share_prepared_resources().empty());

    // After an install of a native build on the unprepared version, its base gets the
    // data once a compatible sibling exists.
    root.write(root.launcher_home() / "versions/native-x/native-mods.json", R"({"base": "v2026.3.1"})");
    make_version(root, "v2026.0.1", k_pins, "4", true);
    prepare_after_install("native-x");
    EXPECT_TRUE(is_version_prepared("v2026.3.1"));
}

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
    EXPECT_TRUE(detail::cached_version_resources("v2026.1.1", later));
    forget_prepared_status();
    EXPECT_FALSE(detail::cached_version_resources("v2026.1.1", later));
}

}  // namespace
}  // namespace varneth::backend
