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

}  // namespace
}  // namespace varneth::server_list
