#include "support/both_looks.hpp"
// The Servers page's create dialog: the mode and difficulty, the friends, the players
// and the accounts reach the new server.
#include "window/servers/servers_view/servers_view.hpp"

#include <gtest/gtest.h>

#include "support/window/servers_view_fixture.hpp"

namespace varneth::servers_view {
namespace {

// The tests that hold in both looks: each runs once in the glass look and once in the blocks look.
class CreateDialogLooks : public testing::LookTest {};
INSTANTIATE_TEST_SUITE_P(BothLooks, CreateDialogLooks, testing::k_both_looks, testing::look_name);

TEST_P(CreateDialogLooks, TheCreateDialogsModeAndDifficultyReachTheNewServer) {
    bool glass = GetParam();
    Page page(glass);
    page.window.draw();
    page.window.click(page.choice("server-create-empty", "server-create"));
    // One mode and one difficulty are chosen at a time: the defaults first.
    EXPECT_EQ(page.page().server_dialog_state->game_mode, "survival");
    EXPECT_EQ(page.page().server_dialog_state->difficulty, "normal");
    page.window.click(page.choice("create-mode-creative", "create-mode-Creative"));
    page.window.click(page.choice("create-difficulty-hard", "create-difficulty-Hard"));
    EXPECT_EQ(page.page().server_dialog_state->game_mode, "creative");
    EXPECT_EQ(page.page().server_dialog_state->difficulty, "hard");
    if (glass) {
        // The aside shows the chosen mode's own built-in picture, drawn in its box.
        auto draws = [&](std::size_t index) {
            auto const& frame = page.window.draw();
            auto box = page.window.window.find("create-picture");
            auto const& picture = glass_ui::server_dialog_pictures()[index];
            for (auto const& primitive : frame.primitives) {
                auto const* image = std::get_if<ui::Image>(&primitive);
                if (image && image->data == picture && box && image->bounds.contains(ui::center(box->bounds))) return true;
            }
            return false;
        };
        EXPECT_TRUE(draws(1));
        EXPECT_FALSE(draws(0));
        page.window.click(page.choice("create-mode-adventure", "create-mode-Adventure"));
        EXPECT_TRUE(draws(2));
        page.window.click(page.choice("create-mode-creative", "create-mode-Creative"));
        // The glass cards carry their second line; the chosen one alone is filled strongly.
        EXPECT_EQ(page.window.window.find("create-mode-creative/detail")->text, "Fly and build with every block");
        EXPECT_EQ(page.fill("create-mode-creative"), glass_ui::ink(0.12f));
        EXPECT_EQ(page.fill("create-mode-survival"), glass_ui::ink(0.04f));
        EXPECT_EQ(page.fill("create-difficulty-hard"), glass_ui::ink(0.14f));
    }
    page.type_into("field-0", "Cabin");
    page.window.click("create-eula");
    page.window.click("create-go");
    page.drain_until([](auto const& p) { return !p.adding_server_folder; });
    ASSERT_FALSE(page.page().server_problem) << *page.page().server_problem;
    bool mode = false;
    bool difficulty = false;
    for (auto const& call : page.server.calls()) {
        mode |= std::find(call.begin(), call.end(), "world.game_mode=creative") != call.end();
        difficulty |= std::find(call.begin(), call.end(), "world.difficulty=hard") != call.end();
    }
    EXPECT_TRUE(mode);
    EXPECT_TRUE(difficulty);
}

// The dialog's own rules as a user meets them: its defaults in each look, the friend
// names the glass list takes and refuses, the player count kept in range, the accounts
// switch and the friends reaching the server program.
TEST_P(CreateDialogLooks, TheCreateDialogsFriendsPlayersAndAccounts) {
    bool glass = GetParam();
    Page page(glass);
    page.edit([&](Launcher& l, servers_page::ServersPage& servers) {
        l.shared.accounts.accounts.push_back({"0123456789abcdef0123456789abcdef", "Alex", std::nullopt, std::nullopt});
        l.shared.accounts.selected = l.shared.accounts.accounts[0].uuid;
        for (auto const* name : {"One", "Two", "Three"}) {
            servers.hosted_servers.push_back({name, page.root.path() / name, std::nullopt});
        }
    });
    page.window.draw();
    page.window.click("server-create");
    ASSERT_TRUE(page.page().server_dialog_state);
    auto const& fields = page.launcher.read().text_fields.read();
    // Glass: empty fields, the own name first on the list. Blocks: the next free
    // name, selected so the first key replaces it, and the own name typed.
    EXPECT_EQ(fields.text(line_edit::Field::NewServerName), glass ? "" : "Server 4");
    EXPECT_EQ(fields.text(line_edit::Field::AllowedPlayers), glass ? "" : "Alex");
    EXPECT_EQ(page.launcher.read().text_fields.read().select_all_field, glass ? line_edit::Field::None : line_edit::Field::NewServerName);
    EXPECT_EQ(page.page().server_dialog_state->friends, glass ? std::vector<std::string>{"Alex"} : std::vector<std::string>{});

    // At most 100 players, at least 1; a value out of range is pulled back in.
    page.edit([](servers_page::ServersPage& servers) { servers.server_dialog_state->max_players = 99; });
    page.window.draw();
    page.window.click("create-more");
    EXPECT_EQ(page.page().server_dialog_state->max_players, 100u);
    if (glass) {
        page.window.draw();
        page.window.click("create-more");
        EXPECT_EQ(page.page().server_dialog_state->max_players, 100u);
        EXPECT_EQ(page.window.window.find("create-more")->style.opacity, 0.35f);
    }
    page.edit([](servers_page::ServersPage& servers) { servers.server_dialog_state->max_players = 150; });
    page.window.draw();
    page.window.click("create-fewer");
    EXPECT_EQ(page.page().server_dialog_state->max_players, 100u);

    if (glass) {
        // The friends and the switch sit at the foot of the scrolling body.
        page.edit([](servers_page::ServersPage& servers) { servers.server_dialog_scroll.set_offset({0, -2000}); });
        page.window.draw();
        // The list takes 3 to 16 ASCII letters, digits or "_", each name once (case counts).
        struct Case {
            std::string typed;
            bool taken;
        };
        for (auto const& each : std::vector<Case>{{"Al", false},
                                                  {"Seventeen_chars_x", false},
                                                  {"Jörg", false},
                                                  {"Alex", false},
                                                  {"Sam_2024", true},
                                                  {"alex", true}}) {
            SCOPED_TRACE(each.typed);
            auto before = page.page().server_dialog_state->friends.size();
            page.type_into("field-2", each.typed);
            page.window.draw();
            EXPECT_EQ(page.window.window.find("create-friend-add")->style.opacity == 0.4f, !each.taken);
            page.window.key("enter");
            EXPECT_EQ(page.page().server_dialog_state->friends.size(), before + (each.taken ? 1 : 0));
            EXPECT_EQ(page.launcher.read().text_fields.read().text(line_edit::Field::AllowedPlayers).empty(), each.taken);
        }
        page.launcher.update([](Launcher& l) { l.text_fields.update([&](line_edit::TextFields& text_fields) { text_fields.by_id(line_edit::Field::AllowedPlayers).set_text({}); }); });
        page.window.draw();
        // The first is the operator and cannot be removed; the others can.
        EXPECT_FALSE(page.shows("create-friend-remove-0"));
        page.window.click("create-friend-remove-1");
        EXPECT_EQ(page.page().server_dialog_state->friends, (std::vector<std::string>{"Alex", "alex"}));
        page.window.click("create-accounts");
        EXPECT_FALSE(page.page().server_dialog_state->check_accounts);
    } else {
        page.type_into("field-2", "Alex, Sam  Alex");
    }

    page.window.click("create-eula");
    page.window.click("create-go");
    page.drain_until([](auto const& p) { return !p.adding_server_folder; });
    ASSERT_FALSE(page.page().server_problem) << *page.page().server_problem;
    auto calls = page.server.calls();
    auto config = std::find_if(calls.begin(), calls.end(), [](auto const& call) {
        return std::find(call.begin(), call.end(), "--op=Alex") != call.end();
    });
    ASSERT_NE(config, calls.end());
    auto const& words = *config;
    std::vector<std::string> players;
    for (auto const& word : words) {
        if (word.starts_with("--player=")) players.push_back(word.substr(9));
    }
    EXPECT_EQ(players, glass ? (std::vector<std::string>{"Alex", "alex"}) : (std::vector<std::string>{"Alex", "Sam"}));
    // Accounts are checked unless the glass switch turned it off; the blocks look has no switch.
    EXPECT_EQ(std::find(words.begin(), words.end(), "--offline") != words.end(), glass);
    EXPECT_EQ(page.page().hosted_servers.back().name, "Server 4");
}

}  // namespace
}  // namespace varneth::servers_view
