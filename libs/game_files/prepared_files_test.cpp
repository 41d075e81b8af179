/*
 * Checks the bundle writer against real folders in a temporary root. The first test assembles the
 * expected bytes with its own little and padded helpers, independent of the writer's, and compares
 * whole files. The second breaks a valid folder in one way per case and expects the exact message
 * with the earlier bundle intact, then calls read_bundle_batch directly with a wrong recorded
 * size.
 */
#include "game_files/prepared_files.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>

#include <fmt/format.h>

#include "base/files.hpp"
#include "support/temp_root.hpp"

namespace varneth::core {
namespace {

namespace fs = std::filesystem;

template <class Number>
std::string little(Number value) {
    std::string bytes;
    for (std::size_t i = 0; i < sizeof(Number); ++i) {
        bytes += static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// Pads the text itself, unlike the writer's function of that name, which works on a length. The
// outer remainder keeps 16 bytes at 16 instead of adding 8.
std::string padded(std::string bytes) {
    bytes.append((8 - bytes.size() % 8) % 8, '\0');
    return bytes;
}

std::string read_bundle(fs::path const& folder) {
    return base::read_whole_file(folder / "varneth-data.bin").value();
}

TEST(PreparedBundle, PacksTheFolderInTheFixedLayout) {
    testing::TempRoot temp;
    std::string const resources = R"({"schema": 7}   )";  // 16 bytes: no padding
    temp.write("prep/varneth-resources.json", resources);
    temp.write("prep/data/a/b.json", "ab");
    temp.write("prep/data/a.json", "a");
    // A ".tmp" file inside data is ordinary content and is packed; only temporaries of the bundle
    // beside it are cleared.
    temp.write("prep/data/x.tmp", "tmp");
    temp.write("prep/data/x.ogg.json", "j");
    temp.write("prep/assets/minecraft/sounds/s.ogg", "sound");
    temp.write("prep/assets/minecraft/lang/en.json", "en");
    temp.write("prep/worldgen/structure/minecraft/v.nbt", "nbt");
    // Lies outside worldgen/structure, so the walk does not reach it.
    temp.write("prep/worldgen/other.json", "left out");
    temp.write("prep/varneth-data.bin.4242.tmp", "stale");
    temp.write("prep/varneth-data.bin.old", "kept");
    auto folder = temp.path() / "prep";
    ASSERT_TRUE(write_prepared_bundle(folder, 8).has_value());

    // In the order the writer sorts them, by bytes: '.' comes before '/', and "x.ogg.json" before
    // "x.tmp".
    std::vector<std::pair<std::string, std::string>> const files = {
        {"assets/minecraft/lang/en.json", "en"},
        {"data/a.json", "a"},
        {"data/a/b.json", "ab"},
        {"data/x.ogg.json", "j"},
        {"data/x.tmp", "tmp"},
        {"worldgen/structure/minecraft/v.nbt", "nbt"},
    };
    // The header holds the canonical path, so the comparison also holds where the temporary folder
    // is reached through a link.
    std::string const root = fs::canonical(folder).string();
    std::string paths;
    for (auto const& file : files) {
        paths += file.first;
    }
    // The six paths add up to 112 bytes, already a multiple of 8, so the first content lies at 40
    // + 16 + 144 + 112 = 312 plus the padded root.
    std::uint64_t offset = 40 + padded(root).size() + resources.size() + 24 * files.size() + padded(paths).size();
    std::string expected = std::string("VNDATA\0\0", 8) + little(std::uint32_t{2}) +
                           little(static_cast<std::uint32_t>(files.size())) + little(std::uint64_t{root.size()}) +
                           little(std::uint64_t{resources.size()}) + little(std::uint64_t{paths.size()}) +
                           padded(root) + resources;
    // Path offsets run 0, 29, 40, 53, 68, 78, while data offsets grow by the content sizes 2, 1,
    // 2, 1, 3.
    std::uint32_t path_offset = 0;
    for (auto const& file : files) {
        expected += little(path_offset) + little(static_cast<std::uint32_t>(file.first.size())) + little(offset) +
                    little(std::uint64_t{file.second.size()});
        path_offset += file.first.size();
        offset += file.second.size();
    }
    expected += padded(paths);
    for (auto const& file : files) {
        expected += file.second;
    }
    EXPECT_EQ(read_bundle(folder), expected);
    EXPECT_FALSE(fs::exists(folder / "varneth-data.bin.4242.tmp"));
    EXPECT_TRUE(fs::exists(folder / "varneth-data.bin.old"));
}

TEST(PreparedBundle, FailuresKeepThePreviousBundle) {
    struct Case {
        char const* what;
        std::function<void(testing::TempRoot&)> change;
        // A function of the folder, because each case gets a new temporary root whose path is
        // known only when it runs.
        std::function<std::string(fs::path const&)> error;
    };
    // The loop link points to ".", which is prep/data itself, so it matches the id
    // collect_bundle_files puts in first.
    std::vector<Case> cases = {
        {"no resources record", [](auto& t) { fs::remove(t.path() / "prep/varneth-resources.json"); },
         [](fs::path const& f) { return (f / "varneth-resources.json").string() + ": No such file or directory"; }},
        {"a link loop", [](auto& t) { fs::create_directory_symlink(".", t.path() / "prep/data/loop"); },
         [](fs::path const& f) { return (f / "data/loop").string() + ": symbolic link loop"; }},
        {"a name that is not UTF-8", [](auto& t) { t.write("prep/assets/bad\xff.json", "x"); },
         [](fs::path const& f) { return (f / "assets/bad\xff.json").string() + " is not UTF-8"; }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempRoot temp;
        temp.write("prep/varneth-resources.json", "{}");
        temp.write("prep/data/a.json", "a");
        temp.write("prep/varneth-data.bin", "previous");
        c.change(temp);
        auto folder = temp.path() / "prep";
        auto written = write_prepared_bundle(folder, 2);
        ASSERT_FALSE(written.has_value());
        EXPECT_EQ(written.error(), c.error(folder));
        EXPECT_EQ(read_bundle(folder), "previous");
        EXPECT_FALSE(fs::exists(folder / fmt::format("varneth-data.bin.{}.tmp", ::getpid())));
    }

    // A file that changed size between the walk and the read.
    testing::TempRoot temp;
    auto grown = temp.write("prep/data/grown.json", "longer now");
    // Both entries name the same 10-byte file. Only the first records a wrong size, so one read
    // fails while the other succeeds.
    std::vector<BundleFile> batch = {{"data/grown.json", grown, 3}, {"data/other.json", grown, 10}};
    // With eight threads either reader may draw the bad entry; the error must be the same
    // whichever slot holds it.
    for (std::size_t threads : {1u, 8u}) {
        SCOPED_TRACE(threads);
        EXPECT_EQ(read_bundle_batch(batch, threads).error(), grown.string() + " changed");
    }
    batch[0].size = 10;
    // More threads than files: the readers that draw no index return empty lists, and both
    // contents still arrive.
    EXPECT_EQ(read_bundle_batch(batch, 8).value(), (std::vector<std::string>{"longer now", "longer now"}));
}

}  // namespace
}  // namespace varneth::core
