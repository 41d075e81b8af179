/*
 * Checks the wording of the time-played line directly, and the page's controls by clicking them in
 * a drawn test window. The click test gives each control a fresh page, clicks it and compares the
 * strings that the window's answers append to one list. A press works on the same objects that
 * drawing reads, so what a click changes shows both in the page's fields and in the next frame.
 * Both tests select an instance by putting it in the shared records and writing its id into the
 * settings.
 */
#include "window/home/glass_home/glass_home.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "support/test_frame.hpp"
#include "window/jobs/long_jobs/long_jobs.hpp"

namespace varneth::glass_home {
namespace {

instances::Instance folder_instance(std::string id) {
    instances::Instance entry;
    entry.id = id;
    entry.name = id;
    entry.kind = instances::InstanceKind::Folder;
    return entry;
}

// The status block's line tells the instance's whole time played in hours, not in the
// clock form of a running session.
TEST(PlayedLine, TellsTheTimePlayedInWholeHours) {
    struct Case {
        std::uint64_t seconds;
        char const* time;
    };
    // The rows cover the different units: 600 s is 600 / 60 = 10 minutes, 3900 s is 65 minutes and
    // loses its last five to read as 1 hour, and 45,000 s is 12.5 hours and loses the half.
    Case const cases[] = {{30, "under a minute"}, {600, "10 min"}, {3900, "1 hour"}, {45'000, "12 hours"}};
    shared_state::Shared shared;
    play_flow::Play playing{long_jobs::LongJobs()};
    auto now = std::chrono::steady_clock::now();
    auto played = folder_instance("a");
    // The check stops at "Last played ", so the test doesn't depend on how this moment is worded
    // at the time of day it runs.
    played.last_played = std::chrono::system_clock::now() - std::chrono::hours(30);
    shared.settings.instance = "a";
    for (auto const& c : cases) {
        SCOPED_TRACE(c.seconds);
        played.played_secs = c.seconds;
        // The list holds a copy, so it is filled again after each change to `played`.
        shared.instances = {played};
        EXPECT_TRUE(played_line(playing, shared, now).starts_with(std::string("You've played for ") + c.time + "! Last played "))
            << played_line(playing, shared, now);
    }
    // `played_secs` still holds the last row's 45,000 here: the missing moment alone brings the
    // "haven't played" line.
    played.last_played.reset();
    shared.instances = {played};
    EXPECT_EQ(played_line(playing, shared, now), "You haven't played this one yet. Press Play to start.");
}

// The page over its own state and what it reads, with the window's answers written down.
struct Page {
    shared_state::Shared shared;
    home_state::VersionsPage versions_page;
    operation_queue::OperationQueue operations{long_jobs::LongJobs()};
    launcher::Navigation nav;
    play_flow::Play playing{long_jobs::LongJobs()};
    launcher::NativeBuildState native;
    line_edit::TextFields fields;
    glass_ui::WidthCache widths = std::make_shared<std::map<std::string, float>>();
    ui::Entity<home_state::HomePage> home = ui::Entity<home_state::HomePage>::make();
    std::vector<std::string> asked;

    // The handlers hold `this`, so the page has to outlive the window that is drawn from it and
    // must not move meanwhile.
    HomeWindow answers() {
        HomeWindow window;
        // The press is put together for each call over the page's own members, so a body that
        // opens a menu changes the `nav` that the next frame reads.
        window.press = [this](PressBody const& body) {
            home::PlayWindow play;
            play.play = [this] { asked.push_back("play"); };
            play.prepare = [this](std::string const& tag) { asked.push_back("prepare " + tag); };
            home::PlayPress press{shared, versions_page, operations, nav, playing, native, std::move(play)};
            body(press);
        };
        window.open_instance_sheet = [this](instances::Instance const& entry, std::uint8_t section) {
            asked.push_back("sheet " + entry.id + " " + std::to_string(section));
        };
        window.open_selected_sheet = [this](std::uint8_t section) { asked.push_back("selected sheet " + std::to_string(section)); };
        window.choose_minecraft_folder = [this] { asked.push_back("minecraft folder"); };
        window.show_whats_new = [this](std::string const& tag) { asked.push_back("whats new " + tag); };
        window.show_servers = [this] { asked.push_back("servers"); };
        window.join_with_invite_code = [this] { asked.push_back("join"); };
        return window;
    }

    ui::Element draw(ui::Window& window) {
        HomeReads reads{{shared, versions_page, operations, playing, native}, home.read(), nav, fields, widths};
        HomeLink link{home.downgrade(), {}, answers()};
        return ui::div().w(1400).flex_col().child(
            body(reads, link, "", true, true, ui::div().w(56).h(56), std::nullopt, &window));
    }
};

// The controls change the page's own state or the menus through a press, and ask the
// window for the rest; the title's badge is the caller's element made a control.
TEST(HomeBody, ControlsChangeThePageOrAskTheWindow) {
    struct Case {
        char const* control;
        std::vector<std::string> asked;
    };
    Case const cases[] = {
        {"home-instance-icon", {"selected sheet 0"}},
        {"home-settings", {"selected sheet 0"}},
        {"home-version", {"selected sheet 1"}},
        {"official-players", {"servers"}},
        {"home-mods", {}},
        {"play-more", {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.control);
        // A new page for each row, so an open menu, a chosen tab or an earlier request can't carry
        // over into the next one.
        Page page;
        page.shared.instances = {folder_instance("a")};
        page.shared.settings.instance = "a";
        page.home.update([](home_state::HomePage& home) { home.official_players = 12; });
        ui::testing::TestWindow window([&](ui::Window& w) { return page.draw(w); }, {1400, 900});
        window.click(c.control);
        // The whole list is compared, so an unexpected extra request fails as well as a missing
        // one. The empty rows state that the control asks the window for nothing.
        EXPECT_EQ(page.asked, c.asked);
        if (std::string_view(c.control) == "home-mods") {
            EXPECT_EQ(page.home.read().home_tab, glass_ui::HomeTab::Mods);
        }
        if (std::string_view(c.control) == "play-more") {
            EXPECT_EQ(page.nav.open_menu, home::k_play_menu);
            EXPECT_TRUE(window.window.find(home::k_play_menu));
        }
    }
}

}  // namespace
}  // namespace varneth::glass_home
