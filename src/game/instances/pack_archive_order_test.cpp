/*
 * Checks the copy order and the target paths, first on plain name lists and then together on a
 * real archive. The last test writes the entries in the order given and looks at which copy of a
 * file remains, which is what the order is for.
 */
#include "game/instances/pack_archive_order.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "archives/zip_archive.hpp"
#include "support/zip_maker.hpp"
#include "support/temp_root.hpp"

namespace varneth::instances {
namespace {

TEST(PackArchiveOrder, ClientOverridesComeLastEachGroupInArchiveOrder) {
    std::vector<std::string> names = {
        "client-overrides/options.txt", "overrides/b.txt",   "modrinth.index.json",
        "overrides/a.txt",              "Client-Overrides/x", "overrides/options.txt",
        "client-overrides/",
    };
    // The client entries at 0 and 6 move behind the rest and keep their own order. Index 4,
    // "Client-Overrides/x", stays among the others because the prefix is matched with its case.
    EXPECT_EQ(pack_entry_order(names), (std::vector<std::size_t>{1, 2, 3, 4, 5, 0, 6}));
    EXPECT_EQ(pack_entry_order({"client-overrides/a"}), (std::vector<std::size_t>{0}));
    EXPECT_TRUE(pack_entry_order({}).empty());
}

// A rest that climbs out is refused even after going down first: "a/../../escape.txt" enters one
// folder and leaves two. "overrides//etc/passwd" leaves "/etc/passwd", an absolute path. A
// harmless "./" is dropped, not refused.
TEST(PackArchiveOrder, TargetsStayInsideTheGameFolder) {
    struct Case {
        char const* name;
        std::optional<std::string> target;
    } cases[] = {
        {"overrides/options.txt", "options.txt"},
        {"client-overrides/config/a.toml", "config/a.toml"},
        {"client-overrides/", std::nullopt},
        {"overrides/", std::nullopt},
        {"overrides/config/", std::nullopt},
        {"Client-Overrides/options.txt", std::nullopt},
        {"mods/a.jar", std::nullopt},
        {"overrides", std::nullopt},
        {"overrides/../escape.txt", std::nullopt},
        {"overrides/a/../../escape.txt", std::nullopt},
        {"overrides//etc/passwd", std::nullopt},
        {"overrides/./config/a", "config/a"},
        {"overrides/a\\b", std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = pack_override_target(c.name);
        EXPECT_EQ(target ? std::optional<std::string>(target->text()) : std::nullopt, c.target);
    }
}

TEST(PackArchiveOrder, ClientCopyStaysWhenWrittenInOrder) {
    // options.txt under client-overrides/ at index 0 and under overrides/ at index 5.
    testing::TempRoot root;
    auto archive_path = root.path() / "pack.mrpack";
    testing::make_zip(archive_path, {{"client-overrides/options.txt", "client"},
                                     {"modrinth.index.json", "{}"},
                                     {"overrides/\x82t\x82.txt", "summer"},
                                     {"overrides/a", "1"},
                                     {"overrides/b", "2"},
                                     {"overrides/options.txt", "common"}});
    auto archive = archives::ZipArchive::open(archive_path).value();
    auto game = root.path() / "game";
    std::vector<std::string> written;
    for (auto index : pack_entry_order(archive->names())) {
        auto target = pack_override_target(archive->name(index));
        // The index file has no target, so five of the six entries are written.
        if (!target) continue;
        auto path = target->under(game);
        ASSERT_TRUE(base::create_folders(path.parent_path()));
        ASSERT_TRUE(base::write_file_atomic(path, archive->read(index, 1 << 20).value()));
        written.push_back(target->text());
    }
    // Both copies go to the same path; the client's is written second and replaces "common".
    EXPECT_EQ(base::read_whole_file(game / "options.txt").value(), "client");
    // options.txt appears twice because both copies really were written. The byte 0x82 in the
    // stored name comes back as the UTF-8 bytes C3 A9, so the file lands under a readable name.
    EXPECT_EQ(written, (std::vector<std::string>{"\xc3\xa9t\xc3\xa9.txt", "a", "b", "options.txt", "options.txt"}));
}

}  // namespace
}  // namespace varneth::instances
