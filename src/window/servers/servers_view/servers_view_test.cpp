#include "support/both_looks.hpp"
// The Servers page as a new user meets it, in both looks: the empty page, a create
// refused without the EULA box, a create that runs the stand-in server program and
// selects the new server, Start and Stop reaching the program, and the disabled
// controls of a stopped server. The network panel's and the create dialog's tests are
// in network_panel_test.cpp and create_dialog_test.cpp.
#include "window/servers/servers_view/servers_view.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/digest.hpp"
#include "services/data_location/paths.hpp"
#include "support/window/servers_view_fixture.hpp"

namespace varneth::servers_view {
namespace {

// The tests that hold in both looks: each runs once in the glass look and once in the blocks look.
class ServersViewLooks : public testing::LookTest {};
INSTANTIATE_TEST_SUITE_P(BothLooks, ServersViewLooks, testing::k_both_looks, testing::look_name);

TEST_P(ServersViewLooks, CreateStartAndStopInBothLooks) {
    bool glass = GetParam();
    Page page(glass);
    page.window.draw();
    ASSERT_TRUE(page.shows(page.choice("server-create-empty", "server-create")));
    page.window.click(page.choice("server-create-empty", "server-create"));
    ASSERT_TRUE(page.shows("create-go"));
    page.window.click("create-go");
    EXPECT_TRUE(page.shows("create-eula-warning"));
    EXPECT_FALSE(page.page().adding_server_folder);

    page.type_into("field-0", "Cabin");
    page.window.click("create-eula");
    page.window.click("create-go");
    page.drain_until([](auto const& p) { return !p.adding_server_folder; });
    ASSERT_FALSE(page.page().server_problem) << *page.page().server_problem;
    EXPECT_EQ(page.page().server_notice, "Cabin is ready. Press Start, then give your friends the address below.");
    ASSERT_TRUE(page.page().selected_server);
    EXPECT_FALSE(page.shows("create-dialog"));
    auto words = page.program_words();
    EXPECT_NE(std::find(words.begin(), words.end(), "init"), words.end());

    // Stopped: the glass look offers Start alone and no command field; the blocks
    // look's Restart is faded and inert, every figure a dash.
    page.window.draw();
    if (glass) {
        EXPECT_FALSE(page.shows("server-restart"));
        EXPECT_TRUE(page.shows("server-command-idle"));
        EXPECT_EQ(page.window.window.find("server-console/placeholder")->text,
                  "The console shows up here once the server starts.");
    } else {
        ASSERT_TRUE(page.shows("server-restart"));
        EXPECT_EQ(page.window.window.find("server-restart")->style.opacity, 0.4f);
        EXPECT_EQ(page.window.window.find("server-console/placeholder")->text, "The server's log shows here while it runs.");
        EXPECT_FALSE(page.shows("field-3"));
        auto text = ui::testing::drawn_text(page.window.draw());
        EXPECT_NE(text.find("|Start the server to type commands|"), std::string::npos) << text;
        EXPECT_NE(text.find("|CONSOLE|"), std::string::npos);
    }
    auto dashes = page.window.window.find_all("server-figures");
    ASSERT_FALSE(dashes.empty());

    hosting::forget_hosted_servers();
    page.window.click("server-start");
    EXPECT_EQ(hosting::started_servers().size(), 1u);
    page.drain_until([](auto const& p) { return !p.server_busy; });
    words = page.program_words();
    EXPECT_NE(std::find(words.begin(), words.end(), "start"), words.end());
    hosting::forget_hosted_servers();

    // A running server's Stop reaches the server program when no panel answers.
    page.edit([](servers_page::ServersPage& servers) {
        servers.server_statuses[*servers.selected_server].phase = "running";
        servers.last_status_poll = std::chrono::steady_clock::now() + std::chrono::hours(1);
    });
    page.window.draw();
    EXPECT_EQ(std::count(words.begin(), words.end(), "stop"), 0);
    page.window.click("server-start");
    page.drain_until([](auto const& p) { return !p.server_busy; });
    words = page.program_words();
    EXPECT_EQ(std::count(words.begin(), words.end(), "stop"), 1);
}

TEST_P(ServersViewLooks, AddingAServerFolderThroughTheChooserInBothLooks) {
    bool glass = GetParam();
    Page page(glass);
    // A folder holding files of its own but no server becomes one where it stands.
    auto folder = page.root.path() / "games" / "My World";
    page.root.write(folder / "notes.txt", "mine");
    page.window.draw();
    ASSERT_TRUE(page.shows("server-add"));

    // Dismissed: nothing changes.
    page.window.click("server-add");
    ASSERT_EQ(page.ops.choices.size(), 1u);
    EXPECT_EQ(page.ops.choices[0].accept_label, "Add");
    EXPECT_TRUE(page.ops.choices[0].folders);
    EXPECT_FALSE(page.ops.choices[0].several);
    page.launcher.update([](Launcher& l) { l.handle_messages(); });
    EXPECT_FALSE(page.page().adding_server_folder);
    EXPECT_FALSE(page.page().server_problem);

    // A chooser that can't be shown says so in a toast; the portal's own words go to
    // standard error.
    page.ops.chosen = fail("no portal");
    page.window.click("server-add");
    page.launcher.update([](Launcher& l) { l.handle_messages(); });
    auto toast = glass_toast::current(page.launcher.read().now());
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->message, "Couldn't open the file chooser.");
    EXPECT_FALSE(page.page().adding_server_folder);

    // No version to set the server programs up with.
    page.ops.chosen = std::vector<std::filesystem::path>{folder};
    page.launcher.update([](Launcher& l) { l.shared.selected_version.reset(); });
    page.window.click("server-add");
    page.launcher.update([](Launcher& l) { l.handle_messages(); });
    page.drain_until([](auto const& p) { return !p.adding_server_folder; });
    EXPECT_EQ(page.page().server_problem, "Couldn't add that server folder.");
    EXPECT_EQ(page.page().server_problem_details, "Install a Varneth version first.");
    EXPECT_TRUE(page.page().hosted_servers.empty());

    page.launcher.update([&](Launcher& l) { l.shared.selected_version = page.server.version(); });
    page.window.draw();
    page.window.click("server-add");
    page.launcher.update([](Launcher& l) { l.handle_messages(); });
    page.drain_until([](auto const& p) { return !p.adding_server_folder; });
    ASSERT_FALSE(page.page().server_problem) << *page.page().server_problem;
    EXPECT_EQ(page.page().server_notice, "My World is ready. Press Start, then give your friends the address below.");
    ASSERT_EQ(page.page().hosted_servers.size(), 1u);
    EXPECT_EQ(page.page().hosted_servers[0].name, "My World");
    EXPECT_EQ(page.page().selected_server, std::filesystem::canonical(folder).string());
    auto words = page.program_words();
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words.front(), "init");
    EXPECT_EQ(base::read_whole_file(folder / "notes.txt").value(), "mine");
}

TEST_P(ServersViewLooks, TheWorldCardsCopyTheChosenWorldInBothLooks) {
    bool glass = GetParam();
    Page page(glass);
    // No world yet: the copy card does nothing.
    page.window.draw();
    page.window.click(page.choice("server-create-empty", "server-create"));
    auto copy = page.choice("create-world-copy", "create-world-Copy one of my worlds");
    ASSERT_TRUE(page.shows(copy));
    page.window.click(copy);
    // The glass card is inert; the blocks choice says there is nothing to copy.
    EXPECT_EQ(page.page().server_dialog_state->new_world, glass);
    EXPECT_EQ(page.shows("create-no-worlds"), !glass);
    if (!glass) page.window.click("create-world-New world");
    EXPECT_TRUE(page.shows("field-1"));
    page.window.click("create-cancel");

    auto saves = page.root.varneth_home() / "saves";
    auto now = std::filesystem::file_time_type::clock::now();
    for (auto const* name : {"Old Farm", "New Farm"}) {
        page.root.write(saves / name / "level.dat", "");
        std::filesystem::last_write_time(saves / name / "level.dat",
                                         now - std::chrono::hours(std::string_view(name) == "Old Farm" ? 2 : 1));
    }
    page.root.write(saves / "Old Farm" / "region" / "r.0.0.mca", "blocks");
    ui::ImageData icon{0, 2, 2, std::vector<std::uint8_t>(16, 255)};
    page.root.write(saves / "Old Farm" / "icon.png", ui::image::encode_png(icon).value());

    page.window.draw();
    page.window.click(page.choice("server-create-empty", "server-create"));
    if (glass) {
        ASSERT_TRUE(page.shows("create-world-copy/detail"));
        EXPECT_EQ(page.window.window.find("create-world-copy/detail")->text, "2 worlds to pick from");
        page.drain_until([](auto const& p) { return !p.server_dialog_state->world_pictures.empty(); });
    }
    page.window.click(copy);
    page.window.draw();
    EXPECT_FALSE(page.shows("field-1"));
    ASSERT_TRUE(page.shows("create-copy-1"));
    EXPECT_EQ(page.page().server_dialog_state->copy_from, saves / "New Farm");
    page.window.click("create-copy-1");
    EXPECT_EQ(page.page().server_dialog_state->copy_from, saves / "Old Farm");
    page.window.draw();
    if (glass) {
        EXPECT_TRUE(page.shows("create-copy-1/tick"));
        EXPECT_FALSE(page.shows("create-copy-0/tick"));
        EXPECT_TRUE(page.shows("create-copy-1/thumbnail/picture"));
        EXPECT_FALSE(page.shows("create-copy-0/thumbnail/picture"));
    }

    page.window.click("create-eula");
    page.window.click("create-go");
    page.drain_until([](auto const& p) { return !p.adding_server_folder; });
    ASSERT_FALSE(page.page().server_problem) << *page.page().server_problem;
    auto calls = page.server.calls();
    auto init = std::find_if(calls.begin(), calls.end(), [](auto const& call) { return call.size() > 2 && call[2] == "init"; });
    ASSERT_NE(init, calls.end());
    auto world = std::find(init->begin(), init->end(), "--world");
    ASSERT_NE(world, init->end());
    EXPECT_EQ(*(world + 1), "old-farm");
    EXPECT_EQ(base::read_whole_file(std::filesystem::path((*init)[1]) / "old-farm" / "region" / "r.0.0.mca").value_or(""),
              "blocks");
}

TEST(ServersView, TheTabsAndTheConsoleField) {
    Page page(true);
    page.edit([&](servers_page::ServersPage& servers) {
        servers.servers_loaded = true;
        servers.hosted_servers = {hosted_servers::ServerEntry{"Cabin", page.root.path() / "cabin", std::nullopt}};
    });
    page.window.draw();
    // The first listed server is chosen and its tab 0 is drawn as Players and kept as 1.
    EXPECT_EQ(page.page().server_tab, servers_page::ServerTab::Players);
    EXPECT_TRUE(page.shows("server-players"));
    page.window.click("server-tab-Settings");
    EXPECT_TRUE(page.shows("server-settings"));
    // Until the server answers there is a notice in place of the rows; a server whose
    // program never gives its settings says what to do about it.
    auto drawn = [&] { return ui::testing::drawn_text(page.window.draw()); };
    page.edit([](servers_page::ServersPage& servers) { servers.background_service = servers_page::Tristate::Pending; });
    auto reading = drawn();
    EXPECT_NE(reading.find("|Reading the settings"), std::string::npos) << reading;
    page.edit([](servers_page::ServersPage& servers) { servers.background_service = servers_page::Tristate::Off; });
    EXPECT_NE(drawn().find("This server's Varneth is too old to show its settings here."), std::string::npos);
    EXPECT_FALSE(page.shows("server-settings-intro"));
    // The steppers stop at their range's end; the PvP switch waits for a running server.
    page.edit([](servers_page::ServersPage& servers) {
        servers.background_service = servers_page::Tristate::Off;
        servers.settings_writing = true;  // the write waits, so the queued value shows
        servers.server_config = std::make_shared<nlohmann::ordered_json const>(
            nlohmann::ordered_json{{"server", {{"max_players", 99}}}});
    });
    page.window.draw();
    EXPECT_TRUE(page.shows("server-settings-intro"));
    page.window.click("server.max_players-more");
    EXPECT_EQ(servers_page::server_setting_text(page.page(), "server.max_players"), "100");
    EXPECT_EQ(page.window.window.find("server.max_players-more")->style.opacity, 0.4f);
    EXPECT_EQ(page.window.window.find("pvp")->style.opacity, 0.4f);
    // The game mode's chooser queues the stored name, whatever the label reads.
    page.window.click("set-mode-Creative");
    EXPECT_EQ(servers_page::server_setting_text(page.page(), "world.game_mode"), "creative");
    page.edit([](servers_page::ServersPage& servers) { servers.settings_writing = false; });

    // Restore asks first; a second press on the same backup would restore it.
    page.edit([](servers_page::ServersPage& servers) {
        servers.server_backups = {{"2025-03-07_14-05-09-auto.zip", std::nullopt, 1'500'000}};
        servers.background_service = servers_page::Tristate::Off;
        servers.server_config = std::make_shared<nlohmann::ordered_json const>(nlohmann::ordered_json::object());
    });
    page.window.click("server-tab-Backups");
    ASSERT_TRUE(page.shows("restore-0"));
    // The glass row names the backup's time over its kind and size, its buttons after them.
    ASSERT_TRUE(page.shows("backup#0/restore-0"));
    EXPECT_EQ(page.window.window.find_texts("2025-03-07 14:05:09 UTC").size(), 1u);
    EXPECT_EQ(page.window.window.find_texts("Automatic · 1.5 MB").size(), 1u);
    page.window.click("restore-0");
    EXPECT_EQ(page.page().restore_confirmation, "2025-03-07_14-05-09-auto.zip");
    EXPECT_TRUE(page.shows("restore-info"));
    page.window.click("restore-cancel");
    EXPECT_FALSE(page.page().restore_confirmation);
    // A waiting restore is dropped by a change of tab.
    page.window.click("restore-0");
    ASSERT_TRUE(page.page().restore_confirmation);
    page.window.click("server-tab-Settings");
    EXPECT_FALSE(page.page().restore_confirmation);
    page.window.click("server-tab-Backups");

    // Commands go to a running server only.
    page.edit([](servers_page::ServersPage& servers) {
        servers.server_statuses[*servers.selected_server].phase = "running";
        servers.last_status_poll = std::chrono::steady_clock::now() + std::chrono::hours(1);
    });
    page.window.click("server-tab-Players");
    page.window.draw();
    page.window.click("field-3");
    page.window.send(ui::TextInputEvent{"//list"});
    page.window.key("enter");
    ASSERT_FALSE(page.page().server_console.empty());
    EXPECT_EQ(page.page().server_console.back(), "> list");
    page.drain_until([](auto const& p) { return p.server_console.size() == 2; });
    EXPECT_EQ(page.page().server_console.back(), "The server isn't running.");
}

TEST_P(ServersViewLooks, AFullConsoleBuildsOnlyItsNewestLinesInBothLooks) {
    bool glass = GetParam();
    Page page(glass);
    page.edit([&](servers_page::ServersPage& servers) {
        auto folder = page.root.path() / "cabin";
        servers.servers_loaded = true;
        servers.hosted_servers = {hosted_servers::ServerEntry{"Cabin", folder, std::nullopt}};
        servers.selected_server = folder.string();
    });
    page.window.draw();
    // Lines that arrive move the view to the end.
    page.edit([](Launcher& l, servers_page::ServersPage& servers) {
        servers_page::StatusPolled polled{.log_owner = servers.selected_server, .log_cursor = 1};
        for (int i = 0; i < 1000; ++i) polled.log_lines.push_back("line " + std::to_string(i));
        l.text_fields.update([&](line_edit::TextFields& text_fields) { servers_page::apply(servers, text_fields, std::move(polled), l.servers_sender()); });
    });
    // What the player sent stands out from the server's own lines.
    page.edit([](servers_page::ServersPage& servers) {
        servers.server_console.push_back("> list");
        servers.server_console_scroll.scroll_to_bottom();
    });
    for (int i = 0; i < 3; ++i) page.window.draw();
    auto const& frame = page.window.draw();
    auto text = ui::testing::drawn_text(frame);
    EXPECT_NE(text.find("|line 999|"), std::string::npos) << text;
    EXPECT_EQ(text.find("|line 0|"), std::string::npos);
    auto palette = page.launcher.read().shared.palette;
    auto highlight = glass ? ui::Rgba::hex(palette.accent_set.soft) : palette.accent_ink().rgba();
    std::map<std::string, ui::Rgba> colours;
    for (auto const& primitive : frame.primitives) {
        auto const* run = std::get_if<ui::GlyphRun>(&primitive);
        if (!run) continue;
        std::string words;
        for (auto const& glyph : run->glyphs) words += glyph.glyph_id < 128 ? static_cast<char>(glyph.glyph_id) : '?';
        colours.emplace(words, run->color);
    }
    ASSERT_TRUE(colours.contains("> list"));
    ASSERT_TRUE(colours.contains("line 999"));
    EXPECT_EQ(colours["> list"], highlight);
    // The glass console is dimmer than the page's text.
    EXPECT_EQ(colours["line 999"], glass ? glass_ui::ink(0.75f) : palette.ink().rgba());
}

TEST(ServersView, PlayersGetCommandButtonsOnlyForMinecraftNames) {
    Page page(false);
    auto folder = page.root.path() / "cabin";
    page.root.write(folder / "whitelist.json", R"([{"name":"Alex","uuid":"u1"},{"name":"bad name; op me","uuid":"u2"}])");
    page.root.write(folder / "ops.json", R"([{"name":"alex"}])");
    page.edit([&](Launcher& l, servers_page::ServersPage& servers) {
        l.context.clock = &page.window.clock;
        servers.servers_loaded = true;
        servers.hosted_servers = {hosted_servers::ServerEntry{"Cabin", folder, std::nullopt}};
        servers.selected_server = folder.string();
        servers.server_tab = servers_page::ServerTab::Players;
    });
    page.window.draw();
    EXPECT_TRUE(page.shows("allowed-remove-Alex"));
    EXPECT_EQ(page.window.window.find_all("allowed-op-Alex").size(), 1u);
    EXPECT_FALSE(page.shows("allowed-remove-bad name; op me"));
    EXPECT_FALSE(page.shows("unban-Steve"));
    // The files are read again only once a second has passed.
    page.root.write(folder / "banned-players.json", R"([{"name":"Steve"}])");
    page.window.draw();
    EXPECT_FALSE(page.shows("unban-Steve"));
    page.window.clock.advance(1s);
    page.window.draw();
    EXPECT_TRUE(page.shows("unban-Steve"));
    EXPECT_EQ(page.window.window.find("unban-Steve")->style.opacity, 0.4f);  // stopped

    // A refused name stays in the field with the reason under it.
    page.window.click("field-4");
    page.window.send(ui::TextInputEvent{"no"});
    page.window.key("enter");
    EXPECT_EQ(page.launcher.read().text_fields.read().invalid_message, "A Minecraft name has 3 to 16 letters, digits or underscores.");
    EXPECT_EQ(page.launcher.read().text_fields.read().text(line_edit::Field::PlayerToAdd), "no");
}

// A refused port is said on its row, under the port's description, which stays; each
// description ends in its note after one blank (the blocks page is short enough for the
// port's row to be in view).
TEST_P(ServersViewLooks, ARefusedPortIsSaidUnderItsRowsDescription) {
    bool glass = GetParam();
    Page page(glass);
    page.edit([&](servers_page::ServersPage& servers) {
        page.host_cabin(servers);
        servers.server_tab = servers_page::ServerTab::Settings;
        servers.background_service = servers_page::Tristate::Off;
        servers.server_config = std::make_shared<nlohmann::ordered_json const>(
            nlohmann::ordered_json{{"server", {{"port", 25565}}}});
    });
    page.window.draw();
    if (glass) page.window.click("server-tab-Settings");
    EXPECT_FALSE(page.shows("setting-error"));
    page.type_into("field-6", "80");
    page.window.key("enter");
    auto text = ui::testing::drawn_text(page.window.draw());
    ASSERT_TRUE(page.shows("setting-error"));
    EXPECT_EQ(page.window.window.find_all("setting-error").size(), 1u);
    EXPECT_NE(text.find("Use a number from 1024 to 65535"), std::string::npos) << text;
    EXPECT_NE(text.find("Friends type it after the address"), std::string::npos) << text;
    EXPECT_NE(text.find("Operators can always join. Used from the next start."), std::string::npos) << text;
}

// The MOTD and port fields show the chosen server's own values: what was typed into them
// for one server is gone when another is opened, and so is the delete confirmation's
// name, and opening the first again shows its saved values, not the typed text.
TEST(ServersView, AServerOpenedAgainShowsItsOwnSettingsInItsFields) {
    Page page(false);
    auto cabin = (page.root.path() / "cabin").string();
    auto lodge = (page.root.path() / "lodge").string();
    auto open = [&](std::string const& folder, nlohmann::ordered_json settings) {
        page.edit([&](Launcher& l, servers_page::ServersPage& servers) {
            l.text_fields.update([&](line_edit::TextFields& text_fields) { servers_page::change_selection(servers, text_fields, folder, l.servers_sender()); });
            servers.server_tab = servers_page::ServerTab::Settings;
            servers.last_status_poll = std::chrono::steady_clock::now() + std::chrono::hours(1);
            // The details as the page's worker delivers them.
            l.text_fields.update([&](line_edit::TextFields& fields) {
                servers_page::apply(servers, fields,
                                    servers_page::ServerDetailsRead{.folder = folder,
                                                              .settings = std::make_shared<nlohmann::ordered_json const>(
                                                                  std::move(settings))},
                                    l.servers_sender());
            });
        });
        page.window.draw();
    };
    auto field = [&](line_edit::Field id) { return page.launcher.read().text_fields.read().text(id); };
    page.edit([&](servers_page::ServersPage& servers) { page.host_cabin(servers, {"lodge"}); });
    open(cabin, {{"server", {{"motd", "Cabin days"}, {"port", 25570}}}});
    EXPECT_EQ(field(line_edit::Field::ServerMessage), "Cabin days");
    EXPECT_EQ(field(line_edit::Field::ServerPort), "25570");
    page.type_into("field-5", "Half typed");
    EXPECT_EQ(field(line_edit::Field::ServerMessage), "Half typed");
    page.launcher.update([](Launcher& l) { l.text_fields.update([&](line_edit::TextFields& text_fields) { text_fields.by_id(line_edit::Field::DeleteConfirmation).set_text("Cabin"); }); });

    open(lodge, {{"server", {{"motd", "Lodge nights"}, {"port", 25580}}}});
    EXPECT_EQ(field(line_edit::Field::ServerMessage), "Lodge nights");
    EXPECT_EQ(field(line_edit::Field::ServerPort), "25580");
    EXPECT_EQ(field(line_edit::Field::DeleteConfirmation), "");
    auto text = ui::testing::drawn_text(page.window.draw());
    EXPECT_NE(text.find("Lodge nights"), std::string::npos) << text;

    open(cabin, {{"server", {{"motd", "Cabin days"}, {"port", 25570}}}});
    EXPECT_EQ(field(line_edit::Field::ServerMessage), "Cabin days");
    // A later read of the same server's details keeps what is typed.
    page.type_into("field-6", "25590");
    page.edit([&](Launcher& l, servers_page::ServersPage& servers) {
        l.text_fields.update([&](line_edit::TextFields& fields) {
            servers_page::apply(servers, fields,
                                servers_page::ServerDetailsRead{.folder = cabin,
                                                          .settings = std::make_shared<nlohmann::ordered_json const>(
                                                              nlohmann::ordered_json{{"server", {{"port", 25570}}}})},
                                l.servers_sender());
        });
    });
    page.window.draw();
    EXPECT_EQ(field(line_edit::Field::ServerPort), "25590");
}

TEST(ServersView, TheAddressIsCopiedAndTickedForTwoSeconds) {
    Page page(true);
    auto clipboard = page.root.path() / "clipboard";
    page.root.env().set("VARNETH_LAUNCHER_CLIPBOARD", clipboard.string());
    page.root.env().set("VARNETH_LAUNCHER_TAILSCALE", (page.root.path() / "no-tailscale").string());
    int lan_reads = 0;
    page.edit([&](Launcher& l, servers_page::ServersPage& servers) {
        l.context.clock = &page.window.clock;
        servers.work.lan_address = [&lan_reads]() -> std::optional<std::string> {
            ++lan_reads;
            return "192.168.1.5";
        };
        servers.servers_loaded = true;
        servers.hosted_servers = {hosted_servers::ServerEntry{"Cabin", page.root.path() / "cabin", std::nullopt}};
    });
    page.window.draw();
    page.window.draw();
    page.window.draw();
    // Every frame draws the address, but the system is asked at most once a second.
    EXPECT_EQ(lan_reads, 1);
    ASSERT_TRUE(page.shows("address-copy"));
    EXPECT_TRUE(page.shows("copy-01"));
    page.window.click("address-copy");
    EXPECT_EQ(base::read_whole_file(clipboard).value_or(""), "192.168.1.5");
    EXPECT_TRUE(page.shows("tick-02"));
    page.window.clock.advance(1999ms);
    page.window.draw();
    EXPECT_TRUE(page.shows("tick-02"));
    page.window.clock.advance(1ms);
    page.window.draw();
    EXPECT_TRUE(page.shows("copy-01"));
}

// The glass panel's figures line, crash hint and command row follow the server's state.
TEST(ServersView, TheGlassPanelsFiguresAndHints) {
    struct Case {
        char const* name;
        std::string phase;
        nlohmann::ordered_json settings;
        std::optional<double> tps;
        std::uint64_t crashes;
        char const* figures;
    };
    for (auto const& each : std::vector<Case>{
             {"stopped, mode only", "stopped", {{"world", {{"game_mode", "creative"}}}}, std::nullopt, 0, "Creative"},
             {"stopped, another mode", "stopped",
              {{"world", {{"game_mode", "hardcore"}, {"name", "Vale"}}}, {"server", {{"max_players", 8}}}}, std::nullopt, 1,
              "hardcore · Vale · up to 8 players"},
             {"running, count only", "running", nlohmann::ordered_json::object(), std::nullopt, 3, "0 of 12 players"},
             {"running, with its speed", "running", nlohmann::ordered_json::object(), 19.96, 0, "0 of 12 players · 20.0 TPS"},
         }) {
        SCOPED_TRACE(each.name);
        Page page(true);
        page.edit([&](servers_page::ServersPage& servers) {
            auto& status = page.host_cabin(servers);
            servers.server_config = std::make_shared<nlohmann::ordered_json const>(each.settings);
            status.phase = each.phase;
            status.max_players = 12;
            status.tps = each.tps;
            status.crashes = each.crashes;
        });
        page.window.draw();
        EXPECT_EQ(page.window.window.find("server-figures/text")->text, each.figures);
        EXPECT_EQ(page.shows("server-crashes"), each.crashes > 0);
        if (each.crashes == 1) {
            // One pattern for every count, 1 included.
            auto text = ui::testing::drawn_text(page.window.draw());
            EXPECT_NE(text.find("The game crashed 1 times"), std::string::npos) << text;
        }
        bool active = each.phase != "stopped";
        // Start and Stop are both solid in the accent colour.
        EXPECT_EQ(page.fill("server-start"), ui::Rgba::hex(page.launcher.read().shared.palette.accent_set.accent, 1));
        EXPECT_EQ(page.shows("field-3"), active);
        EXPECT_EQ(page.shows("server-restart"), active);
        // Send waits for a command that is more than spaces.
        EXPECT_EQ(page.window.window.find("server-send")->style.opacity, 0.4f);
        if (active) {
            page.window.click("field-3");
            page.window.send(ui::TextInputEvent{"   "});
            page.window.draw();
            EXPECT_EQ(page.window.window.find("server-send")->style.opacity, 0.4f);
            page.window.send(ui::TextInputEvent{"list"});
            page.window.draw();
            EXPECT_NE(page.window.window.find("server-send")->style.opacity, 0.4f);
        }
    }
}

// The servers list ends with the partner's card in both looks: the picture under the
// glass servers, the caption over the banner in the blocks look. The player may hide it
// once it has been seen for three minutes.
TEST(ServersView, ThePartnerCardHidesOnlyAfterItWasSeen) {
    struct Look {
        bool glass;
        // What holds the picture, 220.5 high in either look.
        char const* picture;
        // The card's width, where the look fixes one.
        std::optional<float> width;
    };
    for (auto const& look : {Look{true, "partner-servers", std::nullopt}, Look{false, "partner-servers/banner", 600}}) {
        SCOPED_TRACE(look.glass ? "glass" : "blocks");
        Page page(look.glass);
        page.launcher.update([](Launcher& l) {
            l.shared.settings.partner_hidden = false;
            l.shared.settings.partner_seen_secs = 170;
        });
        page.window.draw();
        ASSERT_TRUE(page.shows("partner-servers"));
        if (look.width) { EXPECT_EQ(page.window.window.find("partner-servers")->bounds.size.width, *look.width); }
        EXPECT_EQ(page.window.window.find(look.picture)->bounds.size.height, 220.5f);
        EXPECT_FALSE(page.shows("partner-servers-hide"));
        page.launcher.update([](Launcher& l) { l.shared.settings.partner_seen_secs = 180; });
        page.window.draw();
        page.window.click("partner-servers-hide");
        EXPECT_TRUE(page.launcher.read().shared.settings.partner_hidden);
        page.window.draw();
        EXPECT_FALSE(page.shows("partner-servers"));
    }
}

// A server deleted from its panel goes to the trash and the page says so in plain words.
TEST(ServersView, ADeletedServerGoesToTheTrashAndThePageSaysSo) {
    Page page(true);
    auto folder = page.root.path() / "servers" / "cabin";
    page.root.write(folder / "server.toml", "");
    ASSERT_TRUE(hosting::register_server({"Cabin", folder, std::nullopt}));
    page.edit([&](Launcher& l, servers_page::ServersPage& servers) {
        servers.hosted_servers = hosting::load_servers_json();
        servers.servers_loaded = true;
        servers.selected_server = folder.string();
        servers.background_service = servers_page::Tristate::Off;
        l.text_fields.update([&](line_edit::TextFields& text_fields) { text_fields.by_id(line_edit::Field::DeleteConfirmation).set_text("Cabin"); });
        l.text_fields.update([&](line_edit::TextFields& text_fields) { servers_page::delete_selected(servers, text_fields, l.servers_sender()); });
    });
    page.drain_until([](auto const& p) { return !p.server_busy; });
    EXPECT_EQ(page.page().server_notice, "Server moved to the trash.");
    EXPECT_FALSE(page.page().server_problem);
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_TRUE(hosting::load_servers_json().empty());
}

TEST_P(ServersViewLooks, TheUpdatesSectionChecksThenUpdatesInBothLooks) {
    bool glass = GetParam();
    Page page(glass);
    ASSERT_TRUE(hosting::install_server_runtime(page.server.version()));
    auto folder = page.root.path() / "cabin";
    std::filesystem::create_directories(folder);
    page.server.answer("update", R"(if [ "$2" = --check ]; then
printf '{"installed":"v0.3.0","available":true,"newest":"v0.4.0"}\n'; exit 0; fi)");
    page.edit([&](servers_page::ServersPage& servers) {
        servers.servers_loaded = true;
        servers.hosted_servers = {hosted_servers::ServerEntry{"Cabin", folder, std::nullopt}};
        servers.selected_server = folder.string();
        servers.server_tab = servers_page::ServerTab::Backups;
        servers.background_service = servers_page::Tristate::Off;
        servers.server_config = std::make_shared<nlohmann::ordered_json const>(
            nlohmann::ordered_json{{"updates", {{"keep", 0}}}});
        servers.last_status_poll = std::chrono::steady_clock::now() + std::chrono::hours(1);
    });
    page.window.draw();
    ASSERT_TRUE(page.shows("server-updates"));
    page.window.click("update-check");
    EXPECT_TRUE(page.page().checking_updates);
    page.window.draw();
    // While it checks, the button is faded and a second press asks nothing more.
    EXPECT_EQ(page.window.window.find("update-check")->style.opacity, 0.4f);
    page.window.click("update-check");
    page.drain_until([](auto const& p) { return !p.checking_updates; });
    ASSERT_FALSE(page.page().server_problem) << *page.page().server_problem;
    page.window.draw();
    ASSERT_TRUE(page.shows("update-now"));
    EXPECT_FALSE(page.shows("update-check"));
    page.window.click("update-now");
    EXPECT_EQ(page.page().server_busy, "Updating to v0.4.0");
    page.drain_until([](auto const& p) { return !p.server_busy; });
    EXPECT_EQ(page.page().server_notice, "Updated to Varneth v0.4.0. The world was backed up first (Backups).");
    auto words = page.program_words();
    EXPECT_EQ(std::count(words.begin(), words.end(), "update"), 2);
}

TEST(ServersView, TheKeptVersionsStepperStaysInItsRange) {
    struct Case {
        char const* stored;
        bool less;
        bool more;
    };
    for (auto const& c : {Case{"0", false, true}, Case{"5", true, false}, Case{"7", false, false}, Case{"+3", true, true},
                          Case{"3a", false, true}}) {
        SCOPED_TRACE(c.stored);
        Page page(false);
        page.edit([&](servers_page::ServersPage& servers) {
            servers.servers_loaded = true;
            servers.hosted_servers = {hosted_servers::ServerEntry{"Cabin", page.root.path() / "cabin", std::nullopt}};
            servers.selected_server = (page.root.path() / "cabin").string();
            servers.server_tab = servers_page::ServerTab::Backups;
            servers.background_service = servers_page::Tristate::Off;
            servers.server_config = std::make_shared<nlohmann::ordered_json const>(
                nlohmann::ordered_json{{"updates", {{"keep", c.stored}}}});
        });
        page.window.draw();
        ASSERT_TRUE(page.shows("updates.keep-less"));
        EXPECT_EQ(page.window.window.find("updates.keep-less")->style.opacity == 1.0f, c.less);
        EXPECT_EQ(page.window.window.find("updates.keep-more")->style.opacity == 1.0f, c.more);
    }
}

// A start problem's fix button names its fix: a port one the port it would take.
TEST(ServersView, TheProblemsFixButtonNamesItsFix) {
    using servers_page::FixKind;
    struct Case {
        FixKind kind;
        std::uint16_t value;
        char const* label;
    };
    for (auto const& c : {Case{FixKind::UsePort, 25566, "Use port 25566"}, Case{FixKind::PrepareFiles, 0, "Prepare the game files"},
                          Case{FixKind::AcceptEula, 0, "I agree to the EULA"}, Case{FixKind::OpenLogs, 0, "Open the logs"}}) {
        SCOPED_TRACE(c.label);
        Page page(false);
        page.edit([&](servers_page::ServersPage& servers) {
            servers.servers_loaded = true;
            servers.hosted_servers = {hosted_servers::ServerEntry{"Cabin", page.root.path() / "cabin", std::nullopt}};
            servers.selected_server = (page.root.path() / "cabin").string();
            servers.server_problem = "The server did not start.";
            servers.server_problem_fix = servers_page::ProblemFix{c.kind, c.value};
        });
        auto text = ui::testing::drawn_text(page.window.draw());
        ASSERT_TRUE(page.shows("problem-fix"));
        EXPECT_NE(text.find(c.label), std::string::npos) << text;
        EXPECT_TRUE(page.shows("problem-dismiss"));
    }
}

TEST_P(ServersViewLooks, PlayersShowTheFaceOfTheirDefaultSkin) {
    bool glass = GetParam();
    std::string const dashed = "069a79f4-44e9-4726-a5be-fca90e38aaf5";
    std::string const plain = "069a79f444e94726a5befca90e38aaf5";
    Page page(glass);
    auto client = hosting::server_runtime_dir() / "game-files" / "varneth-client" / "26.3";
    auto skin = heads::default_skin(client, plain);
    ASSERT_TRUE(skin);
    // A face of a half-transparent colour, its hat area clear.
    ui::ImageData picture{0, 64, 64, std::vector<std::uint8_t>(64 * 64 * 4)};
    for (std::uint32_t y = 8; y < 16; ++y) {
        for (std::uint32_t x = 8; x < 16; ++x) {
            std::uint8_t const colour[] = {51, 102, 153, 128};
            std::copy(std::begin(colour), std::end(colour), &picture.rgba[(y * 64 + x) * 4]);
        }
    }
    page.root.write(skin->file, ui::image::encode_png(picture).value());
    auto folder = page.root.path() / "cabin";
    page.root.write(folder / "whitelist.json",
                    "[{\"name\":\"Alex\",\"uuid\":\"" + plain + "\"},{\"name\":\"Nobody\",\"uuid\":\"not-a-uuid\"}]");
    page.root.write(folder / "ops.json", "[{\"name\":\"Steve\",\"uuid\":\"\"}]");
    page.edit([&](Launcher& l, servers_page::ServersPage& servers) {
        l.context.clock = &page.window.clock;
        servers.servers_loaded = true;
        servers.hosted_servers = {hosted_servers::ServerEntry{"Cabin", folder, std::nullopt}};
        servers.selected_server = folder.string();
        servers.server_tab = servers_page::ServerTab::Players;
        auto& status = servers.server_statuses[folder.string()];
        status.phase = "running";
        status.players = {{"Alex", dashed, 20}};
        servers.last_status_poll = std::chrono::steady_clock::now() + std::chrono::hours(1);
    });
    auto drawn = page.window.draw();
    // The dashed UUID of the status and the plain one of the list give one face: one
    // opaque picture filling its frame, drawn without smoothing so no seam shows.
    // The blocks look draws the faces of who is online a little smaller.
    for (auto [face, size] : {std::pair{"online-face#0", testing::EachLook<float>{.glass = 28, .blocks = 24}.in(glass)}, std::pair{"allowed-face#1", 28.0f}}) {
        SCOPED_TRACE(face);
        auto frame = page.window.window.find(face);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->bounds.size.width, size);
        auto picture = page.window.window.find(std::string(face) + "/face");
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->bounds, frame->bounds);
        auto image = std::find_if(drawn.primitives.begin(), drawn.primitives.end(), [&](auto const& primitive) {
            auto const* image = std::get_if<ui::Image>(&primitive);
            return image && image->bounds == frame->bounds;
        });
        ASSERT_NE(image, drawn.primitives.end());
        auto const& shown = std::get<ui::Image>(*image);
        EXPECT_TRUE(shown.nearest);
        ASSERT_EQ(shown.data->width, 8u);
        ASSERT_EQ(shown.data->height, 8u);
        EXPECT_EQ(std::vector<std::uint8_t>(shown.data->rgba.begin(), shown.data->rgba.begin() + 4),
                  (std::vector<std::uint8_t>{51, 102, 153, 255}));
    }
    // A name whose UUID is none gets an empty frame.
    ASSERT_TRUE(page.shows("allowed-face#2"));
    EXPECT_FALSE(page.shows("allowed-face#2/face"));
    // So does an operator who is on no allow list.
    ASSERT_TRUE(page.shows("allowed-face#3"));
    EXPECT_FALSE(page.shows("allowed-face#3/face"));
}

// The blocks page of one server: the moving bar over a running operation's line, the
// crash line naming the last crash, and a dot that tells a crashed-back server apart.
TEST(ServersView, TheBlocksServerPageShowsItsOperationCrashesAndState) {
    struct Case {
        char const* name;
        std::string phase;
        std::uint64_t crashes;
        std::optional<std::string> last_crash;
        bool busy;
        char const* line;  // drawn somewhere on the page, "" for nothing to look for
        char const* dot;   // "success", "muted" or "accent"
    };
    for (auto const& each : std::vector<Case>{
             {"running", "running", 0, std::nullopt, false, "", "success"},
             {"running after crashes", "running", 2, "a block update loop", false,
              "The game crashed 2 times and was restarted by itself (last: a block update loop).", "accent"},
             {"a crash of unknown cause", "running", 1, std::nullopt, false,
              "The game crashed 1 time and was restarted by itself.", "accent"},
             {"one crash with its cause", "running", 1, "out of memory", false,
              "The game crashed 1 time and was restarted by itself (last: out of memory).", "accent"},
             {"two crashes of unknown cause", "running", 2, std::nullopt, false,
              "The game crashed 2 times and was restarted by itself.", "accent"},
             {"stopping", "stopping", 0, std::nullopt, true, "Stopping Saving the world", "accent"},
             {"stopped", "stopped", 0, std::nullopt, false, "", "muted"},
         }) {
        SCOPED_TRACE(each.name);
        Page page(false);
        page.edit([&](servers_page::ServersPage& servers) {
            auto& status = page.host_cabin(servers);
            status.phase = each.phase;
            status.crashes = each.crashes;
            status.last_crash = each.last_crash;
            status.tps = 19.96;
            if (each.busy) {
                servers.server_busy = "Stopping";
                servers.server_notes = {"Saving the world"};
            }
        });
        auto text = ui::testing::drawn_text(page.window.draw());
        if (*each.line) {
            EXPECT_NE(text.find(each.line), std::string::npos) << text;
        }
        EXPECT_EQ(page.shows("server-crashes"), each.crashes > 0);
        EXPECT_EQ(page.shows("server-busy/bar"), each.busy);
        if (each.busy) {
            EXPECT_EQ(page.window.window.find("server-start")->style.opacity, 0.4f);
            EXPECT_EQ(page.window.window.find("server-restart")->style.opacity, 0.4f);
        }
        // Start (or Stop) and Restart are the page's large buttons.
        for (auto const* id : {"server-start", "server-restart"}) {
            auto button = page.window.window.find(id);
            ASSERT_TRUE(button) << id;
            EXPECT_EQ(button->bounds.size.height, 40) << id;
            EXPECT_GE(button->bounds.size.width, 132) << id;
        }
        auto const& palette = page.launcher.read().shared.palette;
        auto want = std::string(each.dot) == "success" ? palette.success.rgba()
                    : std::string(each.dot) == "muted" ? palette.ink_muted().rgba()
                                                       : palette.accent.rgba();
        EXPECT_EQ(page.fill("server-state/status-dot"), want);
        // Each figure stands over its name, a dash while the server is stopped.
        auto value = page.window.window.find("server-stat#1/value");
        auto label = page.window.window.find("server-stat#1/label");
        ASSERT_TRUE(value && label);
        EXPECT_LT(value->bounds.origin.y, label->bounds.origin.y);
        EXPECT_EQ(label->text, "TPS · 20 is full speed");
        EXPECT_EQ(value->text, each.phase == "stopped" ? "\u2013" : "20.0");
    }
}

// Settings saved while the server runs wait for a restart: the blocks page names them
// in their sorted order, and "Restart now" empties the list before the restart starts.
// A stopped server shows no such notice.
TEST(ServersView, TheBlocksRestartNoticeNamesThePendingSettings) {
    Page page(false);
    page.edit([&](servers_page::ServersPage& servers) {
        page.host_cabin(servers).phase = "stopped";
        servers.restart_pending = {"server.port", "server.motd"};
    });
    page.window.draw();
    EXPECT_FALSE(page.shows("restart-apply"));
    page.edit([&](servers_page::ServersPage& servers) { servers.server_statuses[*servers.selected_server].phase = "running"; });
    auto text = ui::testing::drawn_text(page.window.draw());
    EXPECT_NE(text.find("Saved. Restart to apply: the message in the server list, the port."), std::string::npos) << text;
    page.edit([](servers_page::ServersPage& servers) { servers.server_busy = "Backing up"; });
    page.window.draw();
    EXPECT_EQ(page.window.window.find("restart-apply")->style.opacity, 0.4f);
    page.window.click("restart-apply");
    EXPECT_EQ(page.page().restart_pending.size(), 2u);
    page.edit([](servers_page::ServersPage& servers) { servers.server_busy.reset(); });
    page.window.draw();
    page.window.click("restart-apply");
    EXPECT_TRUE(page.page().restart_pending.empty());
    EXPECT_EQ(page.page().server_busy, "Restarting");
    page.drain_until([](auto const& p) { return !p.server_busy; });
}

// The blocks list, while no server is open: a row per server numbered from 0, its state
// and its folder while stopped, else its players; Open opens it. A selected server that
// has left the list keeps its page, untitled, until the back link leads to the list.
TEST(ServersView, TheBlocksListOpensAServerByItsRowButton) {
    Page page(false);
    page.edit([&](servers_page::ServersPage& servers) {
        page.host_cabin(servers, {"Barn"});
        auto& running = servers.server_statuses[(page.root.path() / "Barn").string()];
        running.phase = "running";
        running.players = {hosted_servers::StatusPlayer{"ann", "", std::nullopt}};
        running.max_players = 8;
        servers.selected_server = (page.root.path() / "gone").string();
    });
    page.window.draw();
    ASSERT_TRUE(page.shows("servers-page"));
    EXPECT_FALSE(page.shows("server-create"));
    EXPECT_EQ(ui::testing::drawn_text(page.window.draw()).find("Cabin"), std::string::npos);
    page.window.click("servers-back");
    EXPECT_FALSE(page.page().selected_server);
    ASSERT_TRUE(page.shows("server-create"));
    ASSERT_TRUE(page.shows("server-open-0"));
    ASSERT_TRUE(page.shows("server-open-1"));
    auto drawn = ui::testing::drawn_text(page.window.draw());
    EXPECT_NE(drawn.find("1 of 8 players"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find(widgets::display_path(page.root.path() / "cabin")), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("Host a world for your friends on this computer."), std::string::npos);
    page.window.click("server-open-1");
    EXPECT_EQ(page.page().selected_server, (page.root.path() / "Barn").string());
    EXPECT_FALSE(page.shows("server-open-0"));
}

// The glass list: its two action rows carry their icons, the selected row keeps its fill
// under the pointer, and every dot is 7 px.
TEST(ServersView, TheGlassListsActionRowsAndSelectedRow) {
    Page page(true);
    page.edit([&](servers_page::ServersPage& servers) { page.host_cabin(servers, {"Barn"}); });
    page.window.draw();
    EXPECT_TRUE(page.shows("server-create/icon"));
    EXPECT_TRUE(page.shows("server-add/icon"));
    for (auto row : {"server-row-0", "server-row-1"}) {
        page.window.send(ui::MouseMoveEvent{page.window.middle(row), std::nullopt, {}});
        page.window.draw();
    }
    page.window.send(ui::MouseMoveEvent{page.window.middle("server-row-0"), std::nullopt, {}});
    page.window.draw();
    EXPECT_TRUE(page.window.window.find("server-row-0")->hovered);
    EXPECT_EQ(page.fill("server-row-0"), glass_ui::ink(0.1f));
    page.window.send(ui::MouseMoveEvent{page.window.middle("server-row-1"), std::nullopt, {}});
    page.window.draw();
    EXPECT_EQ(page.fill("server-row-1"), glass_ui::ink(0.06f));
    // The rows and the panel's state line carry the same small round dot.
    for (auto dot : {"server-row-1/status-dot", "server-state/status-dot"}) {
        auto found = page.window.window.find(dot);
        ASSERT_TRUE(found) << dot;
        EXPECT_EQ(found->bounds.size.width, 7) << dot;
    }
}

// "Open the logs" opens the server's logs folder with the desktop, says so in a toast
// and turns the page to the tab that holds the console.
TEST_P(ServersViewLooks, TheLogsFixOpensTheLogsFolderAndSaysSo) {
    bool glass = GetParam();
    Page page(glass);
    testing::StandInPath stand_ins(page.root.path() / "opener");
    stand_ins.add_recorder("xdg-open");
    stand_ins.put_first_on_path(page.root.env());
    page.edit([&](servers_page::ServersPage& servers) {
        page.host_cabin(servers);
        servers.server_tab = servers_page::ServerTab::Settings;
        servers.server_problem = "The server stopped on its own.";
        servers.server_problem_fix = servers_page::ProblemFix{servers_page::FixKind::OpenLogs, 0};
    });
    page.window.draw();
    page.window.click("problem-fix");
    EXPECT_FALSE(page.page().server_problem);
    EXPECT_EQ(page.page().server_tab, glass ? servers_page::ServerTab::Players : servers_page::ServerTab::Overview);
    auto toast = glass_toast::current(page.launcher.read().now());
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->message.rfind("Opened ", 0), 0u) << toast->message;
    EXPECT_NE(toast->message.find("cabin/logs"), std::string::npos) << toast->message;
}

// With no prepared game files to copy, "Prepare the game files" closes the dialog and
// turns to Home, where getting the selected version ready shows its progress: the play
// starts for it there, and with no version selected nothing starts.
TEST_P(ServersViewLooks, PreparingUnpreparedGameFilesTurnsToHome) {
    bool glass = GetParam();
  for (bool selected : {false, true}) {
    SCOPED_TRACE(selected ? "a version selected" : "no version");
    Page page(glass);
    // Installed, and never prepared.
    std::string const version = "v0.4.0";
    page.root.write(page.root.launcher_home() / "versions" / version / ".installed", "");
    page.edit([&](Launcher& l, servers_page::ServersPage& servers) {
        l.shared.selected_version.reset();
        if (selected) l.shared.selected_version = version;
        l.shared.settings.instance_versions_migrated = true;
        servers.servers_loaded = true;
        servers.server_dialog_state.emplace();
        servers.server_problem = "Prepare the game files first.";
        servers.server_problem_fix = servers_page::ProblemFix{servers_page::FixKind::PrepareFiles, 0};
    });
    page.window.draw();
    page.window.click("create-fix");
    EXPECT_EQ(page.launcher.read().nav.page, launcher::Page::Home);
    EXPECT_FALSE(page.page().server_dialog_state);
    EXPECT_FALSE(page.page().server_problem);
    EXPECT_FALSE(page.page().server_busy);
    EXPECT_EQ(page.launcher.read().playing.launching(), selected ? std::optional(version) : std::nullopt);
  }
}

// The glass Restart goes through the server program; when the program fails because the
// port is taken, the page offers the free port as its fix, as the blocks look's does.
TEST(ServersView, AGlassRestartThatFindsThePortTakenOffersAnotherPort) {
    Page page(true);
    page.create_glass_cabin();
    ASSERT_TRUE(page.page().selected_server);
    page.edit([](servers_page::ServersPage& servers) {
        servers.server_statuses[*servers.selected_server].phase = "running";
        servers.last_status_poll = std::chrono::steady_clock::now() + std::chrono::hours(1);
    });
    page.server.answer("restart", "echo 'Failed to bind: Address in use' >&2; exit 1");
    page.window.draw();
    page.window.click("server-restart");
    page.drain_until([](auto const& p) { return !p.server_busy; });
    ASSERT_TRUE(page.page().server_problem);
    ASSERT_TRUE(page.page().server_problem_fix);
    EXPECT_EQ(page.page().server_problem_fix->kind, servers_page::FixKind::UsePort);
    auto port = page.page().server_problem_fix->value;
    EXPECT_GT(port, 25565);
    page.edit([](servers_page::ServersPage& servers) {
        servers.last_status_poll = std::chrono::steady_clock::now() + std::chrono::hours(1);
    });
    auto text = ui::testing::drawn_text(page.window.draw());
    EXPECT_NE(text.find("Use port " + std::to_string(port)), std::string::npos) << text;
}

// A running operation's line shows its label in the window's language once, with the
// ellipsis after it, in both looks.
TEST_P(ServersViewLooks, TheOperationLineShowsItsTranslatedLabelOnce) {
    bool glass = GetParam();
    struct LanguageGuard {
        ~LanguageGuard() { i18n::set_language(i18n::english); }
    } guard;
    Page page(glass);
    i18n::set_language(i18n::language_from_code("de"));
    ASSERT_NE(i18n::tr("Backing up"), "Backing up");
    page.edit([&](servers_page::ServersPage& servers) {
        page.host_cabin(servers).phase = "running";
        // The label as the Backup button sets it: already in the window's language.
        servers.server_busy = std::string(i18n::tr("Backing up"));
        servers.server_notes = {"world.zip"};
    });
    // The drawn text leaves out the ellipsis.
    auto text = ui::testing::drawn_text(page.window.draw());
    EXPECT_NE(text.find("|" + std::string(i18n::tr("Backing up")) + " world.zip|"), std::string::npos) << text;
}

// A problem hosting words in English shows as a sentence in the player's language, a
// sentence of its own for a kind the player acts on, and hosting's words stand only
// under it, in the details line: on the empty page, beside a server, in both looks.
TEST_P(ServersViewLooks, AProblemIsWordedInThePlayersLanguageWithHostingsWordsUnderIt) {
    bool glass = GetParam();
    struct LanguageGuard {
        ~LanguageGuard() { i18n::set_language(i18n::english); }
    } guard;
    std::string const files = "The server needs the game files from your own Minecraft. Prepare them: it takes a few minutes, once.";
    struct Case {
        hosting::StartProblem problem;
        std::string sentence;
        bool details;
    };
    Case const cases[] = {
        {hosting::other_problem("Cannot start varneth-server: it was not found on PATH"), "Couldn't create the server.", true},
        {{hosting::ProblemKind::PortInUse,
          "Port 25565 is already used by another program (maybe another server). Use a free port instead: friends then add it to "
          "the address.",
          25566},
         "Another program already uses the server's port (maybe another server). Use a free port instead: friends then add it to "
         "the address.",
         true},
        {{hosting::ProblemKind::GameFiles, files}, files, false},
    };
    for (bool beside_a_server : {false, true}) {
        for (auto const& c : cases) {
            SCOPED_TRACE(std::string(beside_a_server ? "server " : "empty ") + c.sentence);
            Page page(glass);
            i18n::set_language(i18n::language_from_code("fr"));
            page.edit([&](Launcher& l, servers_page::ServersPage& servers) {
                if (beside_a_server) page.host_cabin(servers).phase = "stopped";
                l.text_fields.update([&](line_edit::TextFields& text_fields) { servers_page::apply(servers, text_fields, servers_page::create_failed(c.problem), l.servers_sender()); });
            });
            page.window.draw();
            auto said = std::string(i18n::tr(c.sentence));
            ASSERT_NE(said, c.sentence) << "the French table lacks it";
            bool sentence = false;
            bool details = false;
            for (auto const& shown : page.window.window.shown_texts()) {
                bool under = shown.near.ends_with("/details") || shown.near == "details";
                sentence = sentence || (!under && shown.text == said);
                details = details || (under && shown.text == c.problem.message);
                if (!under) {
                    EXPECT_EQ(shown.text.find(c.problem.message), std::string::npos) << shown.near;
                }
            }
            EXPECT_TRUE(sentence) << said;
            EXPECT_EQ(details, c.details);
        }
    }
}

// The glass Settings tab's steppers are square icon buttons; at 100 players the more
// button is spent, and the less one writes 99.
TEST(ServersView, TheGlassPlayerStepperStepsWithItsIcons) {
    Page page(true);
    page.edit([&](servers_page::ServersPage& servers) {
        page.host_cabin(servers);
        servers.server_tab = servers_page::ServerTab::Settings;
        servers.background_service = servers_page::Tristate::Off;
        servers.settings_writing = true;  // the write waits in the queue, where the test reads it
        servers.server_config =
            std::make_shared<nlohmann::ordered_json const>(nlohmann::ordered_json{{"server", {{"max_players", 100}}}});
    });
    page.window.draw();
    ASSERT_TRUE(page.shows("server.max_players-more/plus-sign"));
    ASSERT_TRUE(page.shows("server.max_players-less/minus-sign"));
    EXPECT_EQ(page.window.window.find("server.max_players-more")->style.opacity, 0.4f);
    page.window.click("server.max_players-more");
    EXPECT_TRUE(page.page().pending_setting_writes.empty());
    page.window.click("server.max_players-less");
    ASSERT_EQ(page.page().pending_setting_writes.size(), 1u);
    EXPECT_EQ(page.page().pending_setting_writes.front().second, "99");
}

// Start readies the Java jars the server's ported mods need, as Play does: a missing
// one is asked about in the window's prompt, a "Cancel" starts nothing and says which
// file to supply, and a jar in the cache starts without a question.
TEST(ServersView, StartAsksBeforeItDownloadsTheJarsOfThePortedMods) {
    Page page(true);
    page.create_glass_cabin();
    ASSERT_TRUE(page.page().selected_server);
    auto sha512 = base::digest_hex(base::DigestKind::Sha512, "lib jar");
    auto home = data_location::varneth_home();
    page.root.write(home / "varneth-mods/on/varneth-mod.toml",
                    "id = \"on\"\nname = \"N\"\nversion = \"1.0.0\"\napi = \"0.2\"\ncapabilities = [\"registries\"]\n"
                    "[[jar]]\nid = \"lib\"\nversion = \"1.0\"\nsha512 = \"" + sha512 + "\"\n");
    page.root.write(home / "varneth-mods.txt", "mod.on:true\n");
    auto starts = [&] {
        auto words = page.program_words();
        return std::count(words.begin(), words.end(), "start");
    };

    hosting::forget_hosted_servers();
    page.window.click("server-start");
    for (int i = 0; i < 4000 && !page.launcher.read().prompt; ++i) {
        page.launcher.update([](Launcher& l) { l.handle_messages(); });
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(page.launcher.read().prompt);
    auto const& prompt = *page.launcher.read().prompt;
    EXPECT_EQ(prompt.title, "Download 1 original Java jars from Modrinth?");
    EXPECT_NE(prompt.detail.find("lib 1.0\nSHA-512: " + sha512), std::string::npos) << prompt.detail;
    EXPECT_EQ(prompt.answers, (std::vector<std::string>{"Cancel", "Download jars"}));
    page.launcher.update([](Launcher& l) { launcher::answer_prompt(l.prompt, l.context.redraw, 0); });
    page.drain_until([](auto const& p) { return !p.server_busy; });
    EXPECT_EQ(starts(), 0);
    ASSERT_TRUE(page.page().server_problem_details);
    EXPECT_NE(page.page().server_problem_details->find((home / "jars" / (sha512 + ".jar")).string()), std::string::npos)
        << *page.page().server_problem_details;

    page.root.write(home / "jars" / (sha512 + ".jar"), "lib jar");
    hosting::forget_hosted_servers();
    page.window.click("server-start");
    page.drain_until([](auto const& p) { return !p.server_busy; });
    EXPECT_FALSE(page.launcher.read().prompt);
    EXPECT_FALSE(page.page().server_problem) << *page.page().server_problem;
    EXPECT_EQ(starts(), 1);
    hosting::forget_hosted_servers();
}

}  // namespace
}  // namespace varneth::servers_view
