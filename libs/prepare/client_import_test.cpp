/*
 * Imports a generated game into a temporary root and checks either the exact failure or a result
 * that `verify` accepts. Each case changes the installation first and reads the lock afterwards,
 * because an edited version JSON gets a new pin. The second test leaves the import aside and asks
 * which library is found neither in the installation nor in the staged local folder.
 */
#include "prepare/client_import.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "prepare/prepared_state.hpp"
#include "support/test_game.hpp"

namespace varneth::prepare {
namespace {

using test_game::TestGame;

// Rewrites the installation's version file through `change` and pins the result.
void change_version_json(TestGame const& game, std::function<void(pyjson::Value&)> const& change) {
    auto json = read_json_file(game.version_json()).value();
    change(json);
    ASSERT_TRUE(write_json_file(game.version_json(), json).has_value());
    // Must follow the write: the pin has to match the edited file, or the import would fail on the
    // manifest before reaching the part under test.
    test_game::write_lock(game);
}

// The reference points into `json`, so it holds only while the array is left as it is; the list
// must not be empty.
pyjson::Value& first_library(pyjson::Value& json) {
    return (*json.get("libraries")->as_array())[0];
}

TEST(ClientImport, BringsThePinnedGameIntoTheLocalFolder) {
    struct Case {
        char const* what;
        std::function<void(TestGame const&)> change;
        std::string outcome;  // "" for a verified import, else the failure
        std::vector<std::string> expected_in_log;
    };
    std::vector<Case> cases = {
        {"the plain game", [](auto const&) {}, "", {"Imported client 1.21 from "}},
        {"an old release with mappings",
         [](auto const& g) {
             change_version_json(g, [](pyjson::Value& j) {
                 // An empty object will do, since the import only asks whether the entry is there.
                 j.get("downloads")->insert("client_mappings", pyjson::Value::object());
             });
         },
         "This workflow targets unobfuscated releases. Older releases need a remapping stage.", {}},
        {"a library path leaving the folder",
         [](auto const& g) {
             change_version_json(g, [](pyjson::Value& j) {
                 first_library(j).get("downloads")->get("artifact")->insert("path",
                                                                             pyjson::Value::string("../../x.jar"));
             });
         },
         "Unsafe library path", {}},
        {"an absent netty transport",
         [](auto const& g) {
             change_version_json(g, [](pyjson::Value& j) {
                 // Only the name changes, and it is the name that decides whether an absent
                 // library may be skipped.
                 first_library(j).insert("name", pyjson::Value::string(
                                                     "io.netty:netty-transport-native-epoll:4.1:linux-x86_64"));
             });
             fs::remove(g.minecraft / "libraries" / g.client_library_path);
         },
         "",
         {"No io.netty:netty-transport-native-epoll:4.1:linux-x86_64 in "}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        varneth::testing::TempRoot temp;
        auto game = test_game::make_test_game(temp);
        c.change(game);
        // Read after the change, which may have rewritten the pins.
        auto lock = game.lock();
        std::vector<std::string> lines;
        auto imported = import_client({.root = game.root,
                                       .lock = &lock,
                                       .minecraft_dir = game.minecraft.string(),
                                       .server_jar = game.server_jar},
                                      [&](std::string const& line) { lines.push_back(line); });
        if (!c.outcome.empty()) {
            EXPECT_EQ(imported.error(), c.outcome);
            // Both refusals come before the first library copy, so the folder was never created.
            EXPECT_FALSE(fs::exists(game.local / "libraries"));
            continue;
        }
        ASSERT_TRUE(imported.has_value()) << imported.error();
        auto verified = verify(lock);
        EXPECT_TRUE(verified.has_value()) << verified.error();
        for (auto const& expected : c.expected_in_log) {
            // Matched by its start because the rest of the line holds a temporary path.
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](auto const& l) { return l.starts_with(expected); }))
                << expected;
        }
    }
}

TEST(ClientImport, TheFirstUnstagedLibraryMayBeStagedInstead) {
    varneth::testing::TempRoot temp;
    auto game = test_game::make_test_game(temp);
    auto json = read_json_file(game.version_json()).value();
    auto libraries = platform_libraries(json).value();
    auto folder = game.minecraft / "libraries";
    // The installation still has its libraries, so nothing needs staging.
    EXPECT_EQ(first_unstaged_library(libraries, folder, game.local), std::nullopt);
    test_game::stage_test_game(game);
    fs::remove(folder / game.client_library_path);
    // Without a local folder to look in, the removed library is reported by its path in the
    // installation.
    EXPECT_EQ(first_unstaged_library(libraries, folder, std::nullopt), folder / game.client_library_path);
    // The same gap is filled once the local folder is given, since the staged copy counts.
    EXPECT_EQ(first_unstaged_library(libraries, folder, game.local), std::nullopt);
}

}  // namespace
}  // namespace varneth::prepare
