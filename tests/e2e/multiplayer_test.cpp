// The multiplayer command as a new user meets it, on a list the game wrote: the
// selected instance's servers listed in text and JSON, one added and one removed by
// position, with the game's hidden entry kept in its place; and a list that can't be
// read said to be so, and never overwritten.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "game_files/nbt.hpp"
#include "support/temp_root.hpp"
#include "launcher_run.hpp"

namespace varneth {
namespace {

namespace fs = std::filesystem;
using core::NbtCompound;
using core::NbtValue;

NbtCompound server(std::string const& name, std::string const& ip, bool hidden = false) {
    NbtCompound entry;
    entry.insert_or_assign(u"name", NbtValue(core::nbt_string_from_text(name)));
    entry.insert_or_assign(u"ip", NbtValue(core::nbt_string_from_text(ip)));
    if (hidden) entry.insert_or_assign(u"hidden", NbtValue(std::int8_t{1}));
    return entry;
}

TEST(MultiplayerCommand, ListsAddsAndRemovesKeepingTheGamesHiddenEntries) {
    testing::TempRoot root;
    auto file = root.varneth_home() / "servers.dat";
    EXPECT_EQ(launcher({"multiplayer"}).stdout_text, "No servers in " + file.string() + "\n");
    EXPECT_EQ(launcher({"--json", "multiplayer", "list"}).stdout_text, "[]\n");

    auto pictured = server("Lobby", "lobby.example");
    pictured.insert_or_assign(u"icon", NbtValue(core::nbt_string_from_text("iVBORw==")));
    core::NbtList entries{NbtValue(pictured), NbtValue(server("LAN world", "192.168.1.9:4000", true)),
                          NbtValue(server("Friends", "friends.example"))};
    NbtCompound top;
    top.insert_or_assign(u"servers", NbtValue(std::move(entries)));
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(core::write_nbt_file(file, {{}, NbtValue(std::move(top))}, core::NbtCompression::None, core::k_nbt_limits));

    auto json = nlohmann::ordered_json::parse(launcher({"--json", "multiplayer"}).stdout_text);
    EXPECT_EQ(json.dump(), R"([{"name":"Lobby","address":"lobby.example","icon":true},)"
                           R"({"name":"Friends","address":"friends.example","icon":false}])");
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out, err;
    };
    for (auto const& each : std::vector<Case>{
             {{"multiplayer"}, 0, "1. Lobby (lobby.example)\n2. Friends (friends.example)\n", ""},
             {{"--json", "multiplayer", "add", "  192.0.2.10:25565  "}, 0, "Added 192.0.2.10:25565.\n", ""},
             {{"multiplayer", "add", " "}, 1, "", "error: A server needs an address.\n"},
             {{"multiplayer", "remove", "+2"}, 0, "Removed Friends (friends.example).\n", ""},
             {{"multiplayer", "remove", "4"}, 1, "", "error: No server 4 in the list\n"},
             {{"multiplayer", "list"}, 0, "1. Lobby (lobby.example)\n2. Minecraft Server (192.0.2.10:25565)\n", ""},
         }) {
        SCOPED_TRACE(::testing::PrintToString(each.args));
        auto run = launcher(each.args);
        EXPECT_EQ(run.status.code, each.code);
        EXPECT_EQ(run.stdout_text, each.out);
        EXPECT_EQ(run.stderr_text, each.err);
    }
    auto saved = core::read_nbt_file(file, core::k_nbt_limits).value();
    auto const* list = core::nbt_get(saved.document.value, "servers")->get_if<core::NbtList>();
    ASSERT_EQ(list->size(), 3u);
    EXPECT_NE((*list)[1].get_if<NbtCompound>()->find(u"hidden"), nullptr);  // still second, still hidden

    // A name with control characters is printed escaped, never obeyed by the terminal.
    auto named = launcher({"multiplayer", "add", "--name", "Evil\x1b[2J", "evil.example"});
    EXPECT_EQ(named.status.code, 0) << named.stderr_text;
    auto listed = launcher({"multiplayer"}).stdout_text;
    EXPECT_NE(listed.find("3. Evil\\x1b[2J (evil.example)\n"), std::string::npos) << listed;

    // A damaged list is said to be unreadable, never shown as empty, and left alone.
    root.write(file, "not NBT at all");
    for (auto const& args : std::vector<std::vector<std::string>>{{"multiplayer"},
                                                                  {"multiplayer", "add", "a.example"},
                                                                  {"multiplayer", "remove", "1"}}) {
        auto refused = launcher(args);
        EXPECT_EQ(refused.status.code, 1);
        EXPECT_TRUE(refused.stderr_text.starts_with("error: Could not read the server list: ")) << refused.stderr_text;
    }
    EXPECT_EQ(base::read_whole_file(file).value(), "not NBT at all");
}

}  // namespace
}  // namespace varneth
