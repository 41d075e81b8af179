// The tabs' shared state: late answers for another folder or an older read are
// dropped, and a removal takes the matching entry nearest to its row.
#include "window/tab_state/tab_state.hpp"

#include <gtest/gtest.h>

#include "game/server_list/server_list.hpp"
#include "support/temp_root.hpp"

namespace varneth::tab_state {
namespace {

TEST(TabState, LateAnswersOfAnotherFolderOrAnOlderReadAreDropped) {
    WorldsState worlds;
    ASSERT_TRUE(begin_worlds_load(worlds, "/a"));
    EXPECT_FALSE(begin_worlds_load(worlds, "/a"));  // one read at a time
    ASSERT_TRUE(begin_worlds_load(worlds, "/b"));   // another instance starts afresh
    apply_loaded_worlds(worlds, "/a", {worlds::World{.folder = "old"}});
    EXPECT_FALSE(worlds.loaded);
    apply_loaded_worlds(worlds, "/b", {worlds::World{.folder = "new"}});
    ASSERT_TRUE(worlds.loaded);
    EXPECT_EQ(worlds.worlds.front().folder, "new");

    PacksState packs;
    auto first = begin_packs_load(packs, "/a").value();
    // A change while the read runs makes it stale: the next read is the one kept.
    ASSERT_TRUE(begin_pack_action(packs));
    EXPECT_FALSE(begin_pack_action(packs));
    apply_pack_action(packs, Notice::done("Crisp is on."));
    auto second = begin_packs_load(packs, "/a").value();
    EXPECT_GT(second, first);
    apply_loaded_packs(packs, first, {{packs::InstancePack{.file_name = "stale"}}, {}});
    EXPECT_FALSE(packs.seen);
    apply_loaded_packs(packs, second, {{packs::InstancePack{.file_name = "fresh"}}, {}});
    ASSERT_TRUE(packs.seen);
    EXPECT_EQ(packs.resource_packs.front().file_name, "fresh");
    EXPECT_EQ(packs.notice.text, "Crisp is on.");
}

core::NbtCompound entry(std::string_view name, std::string_view ip, bool hidden = false) {
    core::NbtCompound made;
    made.insert_or_assign(u"name", core::NbtValue(core::nbt_string_from_text(name)));
    made.insert_or_assign(u"ip", core::NbtValue(core::nbt_string_from_text(ip)));
    if (hidden) made.insert_or_assign(u"hidden", core::NbtValue(std::int8_t{1}));
    return made;
}

TEST(TabState, RemovalTakesTheMatchingEntryNearestItsRow) {
    struct Case {
        std::size_t index;
        SavedServer server;
        std::vector<SavedServer> left;
    };
    SavedServer a{"A", "a.example"}, b{"B", "b.example"};
    Case const cases[] = {
        {3, a, {a, b, b}},        // the second A is nearer row 3 than the first
        {0, a, {b, a, b}},
        {1, {"A", "other"}, {a, b, a, b}},  // nothing matches: nothing changes
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.index);
        testing::TempRoot root;
        auto game = root.path();
        ASSERT_TRUE(server_list::save_server_list({entry("A", "a.example"), entry("LAN", "10.0.0.2", true), entry("B", "b.example"),
                                                   entry("A", "a.example"), entry("B", "b.example")},
                                                  game));
        ASSERT_TRUE(run_remove_server(game, c.index, c.server));
        EXPECT_EQ(read_saved_servers(game), c.left);
        EXPECT_EQ(server_list::load_server_list(game)->size(), c.left.size() + 1);  // the hidden one stays
    }
}

}  // namespace
}  // namespace varneth::tab_state
