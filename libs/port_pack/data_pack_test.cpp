// Data packs read from folders and archives, rooted at their pack.mcmeta; names that
// leave the pack and oversized entries refuse the pack.
#include "port_pack/data_pack.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::port_pack {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Joins the names in map order, which is sorted, so one string shows what was kept and how it was
// rooted; contents aren't part of it.
std::string keys_of(std::map<std::string, std::string> const& files) {
    std::string keys;
    for (auto const& [key, bytes] : files) {
        keys += (keys.empty() ? "" : " ") + key;
    }
    return keys;
}

// Rooting shows in the keys: SamplePack/data/a.json comes back as data/a.json and other.txt is
// gone. In "two folders" B is written first, yet A is read, since the choice follows sorted names.
TEST(DataPack, Archives) {
    testing::TempRoot root;
    struct Case {
        std::string name;
        Entries entries;
        std::string result;  // the keys read, or the failure after "{path}: "
    } cases[] = {
        {"rooted in a folder", {{"other.txt", "x"}, {"SamplePack/", ""}, {"SamplePack/pack.mcmeta", "{}"},
                                {"SamplePack/data/a.json", "{}"}}, "data/a.json pack.mcmeta"},
        {"two folders", {{"B/pack.mcmeta", "{}"}, {"A/pack.mcmeta", "{}"}, {"A/x", ""}}, "pack.mcmeta x"},
        {"too deep", {{"a/b/pack.mcmeta", "{}"}}, "no pack.mcmeta"},
        {"root kept whole", {{"pack.mcmeta", "{}"}, {"other/x", ""}}, "other/x pack.mcmeta"},
        {"backslashes", {{"pack.mcmeta", "{}"}, {"data\\ns\\tags\\x.json", ""}}, "data/ns/tags/x.json pack.mcmeta"},
        {"harmless parts", {{"pack.mcmeta", "{}"}, {"a/./b", ""}, {"a//b", ""}}, "a/./b a//b pack.mcmeta"},
        {"climbs", {{"pack.mcmeta", "{}"}, {"../x", ""}}, "entry \"../x\" leaves the pack"},
        {"dot first", {{"pack.mcmeta", "{}"}, {"./x", ""}}, "entry \"./x\" leaves the pack"},
        {"absolute", {{"pack.mcmeta", "{}"}, {"/x", ""}}, "entry \"/x\" leaves the pack"},
        {"climbs inside", {{"pack.mcmeta", "{}"}, {"a/../b", ""}}, "entry \"a/../b\" leaves the pack"},
        {"a drive", {{"pack.mcmeta", "{}"}, {"C:/x", ""}}, "entry \"C:/x\" leaves the pack"},
        {"a drive behind a backslash", {{"pack.mcmeta", "{}"}, {"c:\\x", ""}}, "entry \"c:/x\" leaves the pack"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = root.path() / (c.name + ".zip");
        testing::make_zip(path, c.entries);
        auto files = read_data_pack(path);
        // The expected text is chosen by the outcome, so a pack that is read where a refusal was
        // expected still fails the check, its keys being compared with the message.
        EXPECT_EQ(files ? keys_of(*files) : files.error(), files ? c.result : path.native() + ": " + c.result);
    }

    auto big = root.path() / "big.zip";
    // One byte over the 64 MiB cap, the smallest size that must be refused.
    testing::make_zip_entries(big, {{"pack.mcmeta", "{}"}, {"data/huge.nbt", std::string((64u << 20) + 1, '\0'), {}, {}, true}});
    EXPECT_EQ(read_data_pack(big).error(), big.native() + ": data/huge.nbt: an entry unpacks to more than 64 MiB: refused");
    // An end record alone, 4 signature bytes and 18 zeroes, is a ZIP with no entries: it opens and
    // then fails for want of pack.mcmeta. The zero-length bad.zip below already fails to open as
    // an archive.
    auto empty = root.write("empty.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    EXPECT_EQ(read_data_pack(empty).error(), empty.native() + ": no pack.mcmeta");
    EXPECT_EQ(read_data_pack(root.path() / "gone.zip").error(),
              (root.path() / "gone.zip").native() + ": No such file or directory");
    EXPECT_EQ(read_data_pack(root.write("bad.zip", "")).error(),
              (root.path() / "bad.zip").native() + ": invalid Zip archive: ZIP end record not found");
}

TEST(DataPack, Folders) {
    testing::TempRoot root;
    root.write("pack/pack.mcmeta", "{}");
    root.write("pack/data/ns/tags/x.json", "[]");
    // The link leads from inside the pack to its own root, which the walk has listed by then, so
    // it adds no keys; without the record of visited folders the walk would enter the pack again
    // through it.
    std::filesystem::create_directory_symlink(root.path() / "pack", root.path() / "pack/data/loop");
    auto files = read_data_pack(root.path() / "pack").value();
    EXPECT_EQ(keys_of(files), "data/ns/tags/x.json pack.mcmeta");
    EXPECT_EQ(files.at("data/ns/tags/x.json"), "[]");
    root.write("none/x", "");
    EXPECT_EQ(read_data_pack(root.path() / "none").error(), (root.path() / "none").native() + ": no pack.mcmeta");
}

}  // namespace
}  // namespace varneth::port_pack
