// Reading an instance's server list.
#include "game/server_list/server_list.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/temp_root.hpp"

namespace varneth::server_list {
namespace {

TEST(ServerList, ReadsEntriesAndRefusesANonCompoundTopLevel) {
    testing::TempRoot root;
    core::NbtCompound entry;
    entry.insert_or_assign(u"name", core::NbtValue(core::NbtString(u"Home")));
    auto list_bytes = encode_server_list({entry}).value();
    auto list_file = root.write("servers.dat", list_bytes);
    auto entries = read_servers_dat(list_file);
    ASSERT_TRUE(entries.has_value()) << entries.error();
    EXPECT_EQ(entries->size(), 1u);

    auto int_bytes = core::nbt_write(core::NbtDocument{u"", core::NbtValue(std::int32_t{7})}, core::k_nbt_limits).value();
    auto int_file = root.write("int/servers.dat", int_bytes);
    auto refused = read_servers_dat(int_file);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), int_file.string() + ": the server list's top level is not a compound");
    EXPECT_EQ(base::read_whole_file(int_file).value(), int_bytes);
}

std::string member(core::NbtCompound const& entry, std::u16string_view key) {
    auto const* value = entry.find(key);
    auto const* text = value ? value->get_if<core::NbtString>() : nullptr;
    return text ? core::nbt_string_to_text(*text) : std::string();
}

TEST(ServerList, AddedServersGoBeforeTheHiddenOnesAndTheOldFileIsKept) {
    testing::TempRoot root;
    auto folder = root.path() / "game";
    auto list = load_server_list(folder);
    ASSERT_TRUE(list) << list.error();
    EXPECT_TRUE(list->empty());  // no file yet

    core::NbtCompound lan;
    lan.insert_or_assign(u"ip", core::NbtValue(core::nbt_string_from_text("192.168.1.2")));
    lan.insert_or_assign(u"hidden", core::NbtValue(std::int8_t{1}));
    list->push_back(lan);
    ASSERT_TRUE(add_server_entry(*list, "  ", " play.example.org "));
    ASSERT_TRUE(add_server_entry(*list, "Friends", "friends.example.org"));
    auto refused = add_server_entry(*list, "Nowhere", "   ");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "A server needs an address.");
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ(member((*list)[0], u"name"), "Minecraft Server");
    EXPECT_EQ(member((*list)[0], u"ip"), "play.example.org");
    EXPECT_EQ(member((*list)[1], u"name"), "Friends");
    EXPECT_TRUE(is_hidden((*list)[2]));

    ASSERT_TRUE(save_server_list({lan}, folder));
    auto first = base::read_whole_file(folder / "servers.dat").value();
    ASSERT_TRUE(save_server_list(*list, folder));
    EXPECT_EQ(base::read_whole_file(folder / "servers.dat_old").value(), first);
    EXPECT_FALSE(std::filesystem::exists(folder / "servers.dat_new"));
    auto saved = load_server_list(folder);
    ASSERT_TRUE(saved) << saved.error();
    ASSERT_EQ(saved->size(), 3u);  // the hidden entry is kept
    EXPECT_EQ(member((*saved)[1], u"ip"), "friends.example.org");
}

}  // namespace
}  // namespace varneth::server_list
