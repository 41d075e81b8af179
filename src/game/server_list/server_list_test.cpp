// Reading an instance's server list, and changing it with other writers at work, with
// a save cut off at each step, and with the instance deleted meanwhile.
#include "game/server_list/server_list.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "base/files.hpp"
#include "game/instances/create.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/removal.hpp"
#include "support/cut_writes.hpp"
#include "support/temp_root.hpp"

namespace varneth::server_list {
namespace {

// An entry without a `hidden` tag counts as shown, so `encode_server_list` keeps this one although
// it sets nothing but a name.
TEST(ServerList, ReadsEntriesAndRefusesANonCompoundTopLevel) {
    testing::TempRoot root;
    core::NbtCompound entry;
    entry.insert_or_assign(u"name", core::NbtValue(core::NbtString(u"Home")));
    auto list_bytes = encode_server_list({entry}).value();
    auto list_file = root.write("servers.dat", list_bytes);
    auto entries = read_servers_dat(list_file);
    ASSERT_TRUE(entries.has_value()) << entries.error();
    EXPECT_EQ(entries->size(), 1u);

    // This is well-formed NBT whose root is a bare integer. Taking it for an empty list would let
    // a later save push the file aside, so the read has to fail.
    auto int_bytes = core::nbt_write(core::NbtDocument{u"", core::NbtValue(std::int32_t{7})}, core::k_nbt_limits).value();
    auto int_file = root.write("int/servers.dat", int_bytes);
    auto refused = read_servers_dat(int_file);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), int_file.string() + ": not a game data file: its top level is not a compound");
    // The bytes are compared after the refusal to show that a failed read leaves the file as it
    // was.
    EXPECT_EQ(base::read_whole_file(int_file).value(), int_bytes);
}

// Gives the string under `key`, or an empty one when the tag is missing or is not a string, so an
// expectation on a text fails on a wrongly typed tag too.
std::string member(core::NbtCompound const& entry, std::u16string_view key) {
    auto const* value = entry.find(key);
    auto const* text = value ? value->get_if<core::NbtString>() : nullptr;
    return text ? core::nbt_string_to_text(*text) : std::string();
}

TEST(ServerList, AddedServersGoBeforeTheHiddenOnesAndTheOldFileIsKept) {
    testing::TempRoot root;
    auto folder = root.path() / "game";
    // The folder itself does not exist yet. `load_server_list` finds none of its three file names
    // there and answers with an empty list, not an error.
    auto list = load_server_list(folder);
    ASSERT_TRUE(list) << list.error();
    EXPECT_TRUE(list->empty());  // no file yet

    core::NbtCompound lan;
    lan.insert_or_assign(u"ip", core::NbtValue(core::nbt_string_from_text("192.168.1.2")));
    lan.insert_or_assign(u"hidden", core::NbtValue(std::int8_t{1}));
    list->push_back(lan);
    // The list holds just the hidden entry, so the search for the last shown one ends at `rend()`,
    // whose base is the front: this server lands at index 0. "Friends" then goes after it at index
    // 1, and the LAN entry is pushed to index 2. The blank name becomes the default one.
    ASSERT_TRUE(add_server_entry(*list, "  ", " play.example.org "));
    ASSERT_TRUE(add_server_entry(*list, "Friends", "friends.example.org"));
    auto refused = add_server_entry(*list, "Nowhere", "   ");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "A server needs an address.");
    std::vector<core::NbtCompound> scratch;
    // 253 characters of host and six of ":25565" make 259, exactly the longest address accepted.
    EXPECT_TRUE(add_server_entry(scratch, "Long", std::string(253, 'a') + ":25565"));
    // The length is checked before anything is encoded, so an oversized address gets this sentence
    // and not the writer's own error.
    EXPECT_EQ(add_server_entry(scratch, "Longer", std::string(100'000, 'a')).error(),
              "A server address has at most 259 characters: the address is too long.");
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ(member((*list)[0], u"name"), "Minecraft Server");
    EXPECT_EQ(member((*list)[0], u"ip"), "play.example.org");
    EXPECT_EQ(member((*list)[1], u"name"), "Friends");
    EXPECT_TRUE(is_hidden((*list)[2]));

    // The first save has no `servers.dat` to move aside. The second one renames that file to
    // `servers.dat_old`, which is why its bytes must equal `first`.
    ASSERT_TRUE(save_server_list({lan}, folder));
    auto first = base::read_whole_file(folder / "servers.dat").value();
    ASSERT_TRUE(save_server_list(*list, folder));
    EXPECT_EQ(base::read_whole_file(folder / "servers.dat_old").value(), first);
    // The last rename gives the new file its final name, so a finished save leaves nothing under
    // `servers.dat_new`.
    EXPECT_FALSE(std::filesystem::exists(folder / "servers.dat_new"));
    auto saved = load_server_list(folder);
    ASSERT_TRUE(saved) << saved.error();
    ASSERT_EQ(saved->size(), 3u);  // the hidden entry is kept
    EXPECT_EQ(member((*saved)[1], u"ip"), "friends.example.org");
}

// Builds an entry directly, without the trimming, default name and duplicate check of
// `add_server_entry`, so a test can hold hidden entries or odd names. The `hidden` tag is left out
// unless asked for, which reads as shown.
core::NbtCompound entry(std::string_view name, std::string_view ip, bool hidden = false) {
    core::NbtCompound made;
    made.insert_or_assign(u"name", core::NbtValue(core::nbt_string_from_text(name)));
    made.insert_or_assign(u"ip", core::NbtValue(core::nbt_string_from_text(ip)));
    if (hidden) made.insert_or_assign(u"hidden", core::NbtValue(std::int8_t{1}));
    return made;
}

// A number within the count of shown entries wins, then a name, then an address. In `three` the
// shown places are Lobby 1, "2" 2 and Third 3. "0" and "4" are numbers out of range and fall
// through to the names; "++2" keeps a plus after one is taken off, and the 23-digit text overflows
// 64 bits, so neither is a position.
TEST(ServerList, FindsByPositionThenNameThenAddressAmongTheShownEntries) {
    // A hidden entry first: positions count only the shown ones.
    std::vector<core::NbtCompound> three{entry("Secret", "secret.lan", true), entry("Lobby", "lobby.example"),
                                         entry("2", "two.example"), entry("Third", "lobby.lan")};
    // With one shown entry, "2" is past the count, so it can match by name alone.
    std::vector<core::NbtCompound> one{entry("2", "two.example")};
    struct Case {
        std::vector<core::NbtCompound> const* list;
        std::string text;
        std::string found;  // the address, or the error
    };
    for (auto const& each : std::vector<Case>{
             {&three, "2", "two.example"},
             {&three, " +2 ", "two.example"},
             {&three, "1", "lobby.example"},
             {&three, "0", "No server 0 in the list"},
             {&three, "4", "No server 4 in the list"},
             {&three, "++2", "No server ++2 in the list"},
             {&three, "+", "No server + in the list"},
             {&three, "-1", "No server -1 in the list"},
             {&three, "99999999999999999999999", "No server 99999999999999999999999 in the list"},
             {&one, "2", "two.example"},  // past the count: the name "2"
             {&three, "LOBBY", "lobby.example"},
             {&three, "LOBBY.LAN", "lobby.lan"},
             {&three, "Secret", "No server Secret in the list"},
             {&three, "secret.lan", "No server secret.lan in the list"},
         }) {
        SCOPED_TRACE(each.text);
        auto found = find_server_entry(*each.list, each.text);
        // One comparison covers both outcomes, since `found` in the table holds either the address
        // or the whole error.
        EXPECT_EQ(found ? found->server.address : found.error(), each.found);
    }
}

TEST(ServerList, RemovingAndAddingKeepTheHiddenEntriesInPlace) {
    testing::TempRoot root;
    std::vector<core::NbtCompound> list{entry("A", "a.example"), entry("LAN", "10.0.0.2", true), entry("B", "b.example"),
                                        entry("C", "c.example"), entry("World", "10.0.0.3", true)};
    // Place 1 among the shown entries is B, at index 2 of the whole list because the hidden LAN
    // entry between is skipped.
    auto removed = remove_server_entry(list, 1);
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_EQ(removed->name, "B");
    // A and C are left, so places 0 and 1 exist; the message counts from 1 and therefore says 3.
    EXPECT_EQ(remove_server_entry(list, 2).error(), "There is no server 3.");
    // C is now the last shown entry, so the new one goes right after it and before the hidden
    // World, while LAN keeps its place between A and C.
    ASSERT_TRUE(add_server_entry(list, "", "d.example"));
    ASSERT_TRUE(save_server_list(list, root.path()));
    auto saved = load_server_list(root.path()).value();
    std::vector<std::string> order;
    for (auto const& each : saved) order.push_back(member(each, u"ip") + (is_hidden(each) ? " hidden" : ""));
    EXPECT_EQ(order, (std::vector<std::string>{"a.example", "10.0.0.2 hidden", "c.example", "d.example",
                                               "10.0.0.3 hidden"}));
    auto rows = visible_servers(saved);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].name, "Minecraft Server");
}

TEST(ServerList, AnIconIsItsDecodedPictureAndASaveFailureSaysSo) {
    auto with_icon = entry("Pictured", "p.example");
    with_icon.insert_or_assign(u"icon", core::NbtValue(core::nbt_string_from_text("iVBORw==")));
    // An icon that does not decode costs the row its picture, not its place: the server is still
    // listed.
    auto broken_icon = entry("Broken", "b.example");
    broken_icon.insert_or_assign(u"icon", core::NbtValue(core::nbt_string_from_text("not base64!")));
    auto rows = visible_servers({with_icon, broken_icon});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].icon, std::string("\x89PNG"));
    EXPECT_FALSE(rows[1].icon);

    testing::TempRoot root;
    // A plain file stands where the folder is needed, so the save can't get its lock. Just the
    // start of the message is checked, as the rest comes from the layer below.
    root.write("game", "a file where the folder should be");
    auto saved = save_server_list({}, root.path() / "game");
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().starts_with("Could not save the server list: ")) << saved.error();
}

// Goes through `load_server_list`, so it also sees a list left under `servers.dat_new` or
// `servers.dat_old`. Hidden entries are left out.
std::vector<std::string> addresses(std::filesystem::path const& folder) {
    std::vector<std::string> shown;
    for (auto const& row : visible_servers(load_server_list(folder).value())) shown.push_back(row.name + "=" + row.address);
    return shown;
}

TEST(ServerList, TheOfficialServerGoesFirstOnceAndFollowsItsMoves) {
    testing::TempRoot root;
    auto folder = root.path() / "game";
    auto marker = folder / "varneth_official_server.txt";
    std::vector<core::NbtCompound> list;
    ASSERT_TRUE(add_server_entry(list, "Lobby", "127.0.0.1:9"));
    ASSERT_TRUE(add_server_entry(list, "Old", "old.example"));
    // The game's own list may hold an address twice; the launcher adds it once.
    EXPECT_EQ(add_server_entry(list, "Old again", " OLD.example").error(),
              "OLD.example is already in the server list, as Old.");
    // One server however its address is written: the game's own port is the port of an
    // address without one.
    ASSERT_TRUE(add_server_entry(list, "Alpha", "127.0.0.1:25565"));
    // The port is compared as a number: "025565" parses to 25565, and an address without a port
    // gets 25565 as well. So the first two equal Alpha and the third equals Old.
    for (auto const* same : {"127.0.0.1", "127.0.0.1:025565", "old.example:25565"}) {
        SCOPED_TRACE(same);
        EXPECT_FALSE(add_server_entry(list, "Same", same));
    }
    EXPECT_EQ(add_server_entry(list, "Same", "127.0.0.1").error(), "127.0.0.1 is already in the server list, as Alpha.");
    std::vector<core::NbtCompound> others;
    // Brackets separate an IPv6 host from its port, so "[::1]" is host "::1" on 25565 and
    // "[::1]:25566" is another server.
    for (auto const* other : {"[::1]", "[::1]:25566", "127.0.0.1:9"}) {
        SCOPED_TRACE(other);
        EXPECT_TRUE(add_server_entry(others, "Other", other));
    }
    // With more than one colon and no brackets the whole text is the host, so "::1" matches
    // "[::1]" at the default port.
    EXPECT_EQ(add_server_entry(others, "Same", "::1").error(), "::1 is already in the server list, as Other.");
    // Alpha was added last; taking it out leaves Lobby and Old.
    list.erase(list.end() - 1);
    // `add_server_entry` would refuse a second "old.example" in `list`, so the duplicate is made
    // in an empty list and copied over.
    std::vector<core::NbtCompound> again;
    ASSERT_TRUE(add_server_entry(again, "Old again", "old.example"));
    list.push_back(again.front());
    ASSERT_TRUE(save_server_list(list, folder));

    // The marker records an address before this one: the old entries move, none is added.
    root.write(marker, "older.example\n");
    // The first entry at "old.example" takes the new address and the second is erased, since
    // moving both would list one server twice. The marker can be read, so a missing entry would
    // not be added either.
    ASSERT_TRUE(ensure_official_server_entry(folder, " new.example ", {"old.example"}));
    EXPECT_EQ(addresses(folder), (std::vector<std::string>{"Lobby=127.0.0.1:9", "Old=new.example"}));
    EXPECT_EQ(base::read_whole_file(marker).value(), "new.example");

    // No marker: the entry goes first, once; a user who removes it keeps it removed.
    std::filesystem::remove(marker);
    ASSERT_TRUE(ensure_official_server_entry(folder, "play.example", {}));
    // The marker now holds this address, so the second call returns before it locks or reads the
    // list.
    ASSERT_TRUE(ensure_official_server_entry(folder, "play.example", {}));
    EXPECT_EQ(addresses(folder), (std::vector<std::string>{"Varneth Official=play.example", "Lobby=127.0.0.1:9", "Old=new.example"}));
    auto saved = load_server_list(folder).value();
    // The official entry is the first shown one. The marker stays behind, and that is what stops
    // the next call from adding the server again.
    ASSERT_TRUE(remove_server_entry(saved, 0));
    ASSERT_TRUE(save_server_list(saved, folder));
    ASSERT_TRUE(ensure_official_server_entry(folder, "play.example", {}));
    EXPECT_EQ(addresses(folder).size(), 2u);

    // An empty address does nothing; an unreadable list is left as it is.
    ASSERT_TRUE(ensure_official_server_entry(folder, "", {}));
    // Without the marker the call has to go on to the list. Earlier saves left a
    // `servers.dat_old`, but it is not used in place of a `servers.dat` that stands and can't be
    // read.
    std::filesystem::remove(marker);
    root.write(folder / "servers.dat", "not nbt");
    auto refused = ensure_official_server_entry(folder, "play.example", {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "The server list can't be read.");
    EXPECT_EQ(base::read_whole_file(folder / "servers.dat").value(), "not nbt");
    // The marker is written after the list change succeeds. Were it written here, later calls
    // would return early and the server would never be added.
    EXPECT_FALSE(std::filesystem::exists(marker));
}

std::string testing_round_name(int writers, int round) {
    return std::to_string(writers) + " writers, round " + std::to_string(round);
}

// Reads, changes and saves in one hold of the list's lock. The empty name makes the entry
// "Minecraft Server", and an error of the add comes back unchanged.
Result<void> add_one(std::filesystem::path const& folder, std::string const& address) {
    return change_server_list(folder, [&](std::vector<core::NbtCompound>& list) { return add_server_entry(list, "", address); });
}

// If the read happened outside the lock, two writers could start from the same list and the later
// save would drop the other's server. That depends on timing, hence the many rounds, each in a
// folder of its own.
TEST(ServerList, WritersAtOnceKeepEveryServer) {
    testing::TempRoot root;
    for (int writers : {2, 8}) {
        for (int round = 0; round < 50; ++round) {
            SCOPED_TRACE(testing_round_name(writers, round));
            auto folder = root.path() / ("game-" + std::to_string(writers) + "-" + std::to_string(round));
            ASSERT_TRUE(save_server_list({entry("Home", "home.example")}, folder));
            ASSERT_TRUE(testing::run_at_once(writers, [&](int writer) {
                return add_one(folder, "w" + std::to_string(writer) + ".example").has_value();
            }));
            auto shown = addresses(folder);
            // The writers may finish in any order, but additions go after the last shown entry, so
            // Home stays first and the sort leaves it out.
            std::sort(shown.begin() + 1, shown.end());
            std::vector<std::string> expected{"Home=home.example"};
            for (int writer = 0; writer < writers; ++writer) {
                expected.push_back("Minecraft Server=w" + std::to_string(writer) + ".example");
            }
            std::sort(expected.begin() + 1, expected.end());
            ASSERT_EQ(shown, expected);
        }
    }
}

TEST(ServerList, ASaveCutOffAtAnyStepLeavesAWholeList) {
    testing::TempRoot root;
    std::vector<std::string> before{"A=a.example", "B=b.example"};
    std::vector<std::string> after{"A=a.example", "B=b.example", "Minecraft Server=new.example"};
    // The cut moves one step further on each pass, until the change finishes before its step is
    // reached.
    for (int step = 1;; ++step) {
        SCOPED_TRACE(step);
        auto folder = root.path() / ("game-" + std::to_string(step));
        // Two saves first, so a `servers.dat_old` already stands when the cut comes.
        ASSERT_TRUE(save_server_list({entry("A", "a.example")}, folder));
        ASSERT_TRUE(save_server_list({entry("A", "a.example"), entry("B", "b.example")}, folder));
        bool finished = testing::run_killed_at_step(step, [&] { best_effort(add_one(folder, "new.example")); });
        auto shown = addresses(folder);
        // A cut before `servers.dat_new` is complete leaves the old list. One between the two
        // renames leaves no `servers.dat`, and the complete new file is read instead.
        EXPECT_TRUE(shown == before || shown == after) << ::testing::PrintToString(shown);
        // The next change builds on that list, in whichever file it stood.
        ASSERT_TRUE(add_one(folder, "next.example"));
        auto next = addresses(folder);
        // Both outcomes begin with the same two servers; "new.example" may or may not stand
        // between them and the last one.
        EXPECT_EQ(std::vector<std::string>(next.begin(), next.begin() + 2), before);
        EXPECT_EQ(next.back(), "Minecraft Server=next.example");
        if (finished) {
            EXPECT_GT(step, 5);  // the cut fell on every step of the save before it finished
            break;
        }
        // Ends the test if the change never reports that it finished.
        ASSERT_LT(step, 50);
    }
}

// `multiplayer add` and `instance delete` at once, as two launchers: the instance ends
// deleted every time, in the Trash with the server when the add came first; an add
// that came after is refused in a sentence and makes nothing. A port's home that was
// never made is made by its first write, as on a first start.
TEST(ServerList, AnAddRacingADeleteNeverBringsTheInstanceBack) {
    testing::TempRoot root;
    auto trash = root.path() / "trash";
    // Set before any removal, so deleted instances land inside the temporary root, where the test
    // can read their lists.
    root.env().set("VARNETH_LAUNCHER_TRASH", trash.string());
    auto gone = [](std::filesystem::path const& home) {
        return "Could not save the server list: " + home.string() + " is no longer there: its instance was deleted.";
    };
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        auto made = instances::create_instance_in_roots("Round " + std::to_string(round), "1.21.4").value();
        ASSERT_TRUE(save_server_list({entry("Home", "home.example")}, made.home));
        ASSERT_TRUE(testing::run_at_once(2, [&](int writer) {
            if (writer == 0) return instances::remove_instance(made.id).has_value();
            auto added = add_one(made.home, "new.example");
            // The add may win or lose the race, but when it loses this is the one error accepted.
            return added || added.error() == gone(made.home);
        }));
        EXPECT_FALSE(std::filesystem::exists(made.folder));
        EXPECT_FALSE(instances::find_instance(made.id));
        // The deleted instance's list is read from the Trash: Home must be there in either case,
        // the new server just when its add came first.
        auto shown = addresses(trash / made.id);
        EXPECT_TRUE(shown == std::vector<std::string>{"Home=home.example"} ||
                    shown == (std::vector<std::string>{"Home=home.example", "Minecraft Server=new.example"}))
            << ::testing::PrintToString(shown);
        // With the delete finished, the add must fail before its lock file or a save could make
        // the folder again.
        auto late = add_one(made.home, "late.example");
        ASSERT_FALSE(late);
        EXPECT_EQ(late.error(), gone(made.home));
        EXPECT_FALSE(std::filesystem::exists(made.folder));
    }
    // The port's own folder stands but its `home` does not, so the write is allowed to make it.
    // The port "gone" below has no folder at all and is refused like a deleted instance.
    auto port = root.write("varneth/ports/sky/pack.json", "{}").parent_path();
    ASSERT_TRUE(add_one(port / "home", "sky.example"));
    EXPECT_EQ(addresses(port / "home"), std::vector<std::string>{"Minecraft Server=sky.example"});
    EXPECT_EQ(add_one(root.path() / "varneth/ports/gone/home", "x.example").error(),
              gone(root.path() / "varneth/ports/gone/home"));
}

TEST(ServerList, AListLeftUnderTheOtherNamesIsRead) {
    testing::TempRoot root;
    auto folder = root.path() / "game";
    // Encodes the bytes without a save, so a file can be put under whichever name the case needs.
    auto bytes = [](std::string const& address) { return encode_server_list({entry("S", address)}).value(); };
    struct Case {
        std::string fresh, old;  // "" for no file
        std::string shown;
    };
    // No case has a `servers.dat`, which would be the one file read. The new name is tried before
    // the old; in the third case it does not parse, so the loop moves on to `servers.dat_old`.
    for (auto const& each : std::vector<Case>{
             {bytes("new.example"), bytes("old.example"), "S=new.example"},
             {"", bytes("old.example"), "S=old.example"},
             {"cut off", bytes("old.example"), "S=old.example"},
             {bytes("new.example"), "", "S=new.example"},
         }) {
        SCOPED_TRACE(each.shown);
        // Clears the files of the case before, which could otherwise be read in place of a missing
        // one.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        if (!each.fresh.empty()) root.write(folder / "servers.dat_new", each.fresh);
        if (!each.old.empty()) root.write(folder / "servers.dat_old", each.old);
        EXPECT_EQ(addresses(folder), std::vector<std::string>{each.shown});
    }
}

TEST(ServerList, ASaveRemovesTheTemporariesOfSavesCutOff) {
    testing::TempRoot root;
    auto folder = root.path() / "game";
    auto gone = testing::gone_process();
    auto name = [](pid_t pid) { return "servers.dat_new." + std::to_string(pid) + ".0.tmp"; };
    auto stale = root.write(folder / name(gone), "cut off");
    auto running = root.write(folder / name(::getpid()), "still being written");
    // The added ending means this is not a temporary's name, so the cleanup has to pass it by
    // although the process in it is gone.
    auto fresh = root.write(folder / (name(gone) + ".keep"), "not ours");
    // Ten minutes is past the five that `write_server_list` gives the cleanup, so age can't be
    // what spares the ".keep" file.
    for (auto const& file : {stale, running, fresh}) testing::make_older(file, std::chrono::minutes(10));
    ASSERT_TRUE(save_server_list({entry("A", "a.example")}, folder));
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(running));
    EXPECT_TRUE(std::filesystem::exists(fresh));
}

}  // namespace
}  // namespace varneth::server_list
