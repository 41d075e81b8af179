// The settings page's data collection: what is on and where it is kept, what each row
// sends, the data preview and deletion, the no-AI switch, and the consent prompt.
#include "window/settings_page/frame/settings_page.hpp"

#include <gtest/gtest.h>

#include "services/data_location/paths.hpp"
#include "support/both_looks.hpp"
#include "support/focus_walk.hpp"
#include "support/window/settings_page_fixture.hpp"

namespace varneth::settings_page {
namespace {

// The tests that hold in both looks: each runs once in the glass look and once in the blocks look.
class PrivacySectionLooks : public testing::LookTest {};
INSTANTIATE_TEST_SUITE_P(BothLooks, PrivacySectionLooks, testing::k_both_looks, testing::look_name);

// The data collection rows open with what is on and off and where the keeping is told.
TEST_P(PrivacySectionLooks, DataCollectionSaysWhatIsOnAndWhereItIsKept) {
    bool glass = GetParam();
    Page page(glass, {1280, 4800});
    EXPECT_EQ(page.text_of("data-intro"),
              "These reports are off until you turn them on. The \"I'm playing\" ping is on until you turn it off. What each "
              "one sends is below it; the privacy page on varneth-labs.github.io says how long it is kept.");
}

// Each collection row opens its own "What's sent?" detail; an unanswered consent shows
// every report off whatever flags it holds, and a switch saves all four with only that
// one on, closing a preview that no longer tells what would be sent.
TEST_P(PrivacySectionLooks, DataCollectionRowsSayWhatIsSentAndSaveOneChoice) {
    bool glass = GetParam();
    Page page(glass, {1280, 6000});
    page.root.env().set("VARNETH_TELEMETRY_URL", "off");
    page.launcher.update([](Launcher& l) {
        l.first_run.data_collection.consent = {};
        l.first_run.data_collection.consent.version = 1;
        l.first_run.data_collection.consent.choices = {true, true, true, true};
        l.settings_state.update([&](auto& state) { state.privacy.telemetry_preview = std::pair{std::string("Waiting"), std::string("{}")}; });
    });
    page.window.draw();
    for (auto id : {"data-perf", "data-crash", "data-bug", "data-benchmark", "data-ping"}) {
        EXPECT_TRUE(page.shows(id)) << id;
    }
    EXPECT_EQ(page.text_of("Crash reports/label"), "What's sent?");
    // Tab reaches the row's switch before the link under its description, and the
    // link's ring hugs its words.
    for (int i = 0; i < 200 && !ui::testing::path_matches_end(ui::testing::focused_path(page.window), "data-crash"); ++i) {
        page.window.key("tab");
    }
    ASSERT_TRUE(ui::testing::path_matches_end(ui::testing::focused_path(page.window), "data-crash"));
    page.window.key("tab");
    EXPECT_TRUE(ui::testing::path_matches_end(ui::testing::focused_path(page.window), "Crash reports"))
        << ui::testing::focused_path(page.window);
    EXPECT_LT(page.window.window.find("Crash reports")->bounds.size.width, 200);
    page.window.click("Crash reports/label");
    EXPECT_EQ(page.text_of("Crash reports/label"), "Hide what's sent");
    EXPECT_EQ(page.text_of("Crash reports detail"),
              "When the game crashes: the error, where in Varneth's code it happened, your graphics adapter and settings. No "
              "log, no world or server, no user name in paths.");
    EXPECT_FALSE(page.shows("Bug reports detail"));
    EXPECT_FALSE(page.shows("Performance statistics detail"));
    page.window.click("Benchmark uploads/label");
    EXPECT_EQ(page.text_of("Benchmark uploads detail"),
              "The results of benchmarks you run, for the community results on varneth-labs.github.io.");
    page.window.click("Crash reports/label");
    EXPECT_FALSE(page.shows("Crash reports detail"));
    EXPECT_TRUE(page.shows("Benchmark uploads detail"));
    EXPECT_EQ(page.text_of("data-never-sent"),
              "Never sent: your account name or UUID, world names, server addresses, chat, or your IP address. Each report "
              "is dated to the day, under a random install ID you can delete.");

    ASSERT_TRUE(page.shows("data-json"));
    page.window.click("data-bug");
    auto stored = telemetry::read_consent(page.root.varneth_home());
    EXPECT_TRUE(stored.is_answered());
    EXPECT_EQ(stored.choices, (telemetry::Choices{false, false, true, false}));
    EXPECT_FALSE(page.shows("data-json"));
    page.window.click("data-bug");
    EXPECT_EQ(telemetry::read_consent(page.root.varneth_home()).choices, telemetry::Choices{});
}

// The preview and the deletion run the telemetry service's own operations on a worker.
TEST(SettingsPage, DataPreviewAndDeletion) {
    Page page(true, {1280, 5000});
    page.root.env().set("VARNETH_TELEMETRY_URL", "off");
    auto settle = [&] {
        for (int i = 0; i < 24'000 && page.state().privacy.data_job_running; ++i) {
            page.launcher.update([](Launcher& l) { l.handle_messages(); });
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        page.window.draw();
    };
    page.window.click("data-view");
    settle();
    ASSERT_TRUE(page.shows("data-json"));
    EXPECT_NE(page.state().privacy.telemetry_preview->second.find("\"schema\""), std::string::npos);
    page.window.click("data-view");
    EXPECT_FALSE(page.shows("data-json"));

    page.window.click("data-delete");
    EXPECT_TRUE(page.state().privacy.delete_armed);
    EXPECT_FALSE(page.state().privacy.data_job_running);
    page.window.click("data-delete");
    EXPECT_TRUE(page.state().privacy.data_job_running);
    settle();
    EXPECT_EQ(page.state().privacy.data_notice, "Nothing was ever sent from here. Nothing is waiting, and this install has a new ID.");
    EXPECT_TRUE(page.shows("data-notice"));
    EXPECT_FALSE(page.state().privacy.delete_armed);
    // With an ID and sending switched off the service can't be asked: the ID stays.
    page.launcher.update([](Launcher& l) {
        telemetry::Choices choices;
        choices.crashes = true;
        l.answer_data_collection(choices);
    });
    auto id = page.launcher.read().first_run.data_collection.consent.install_id;
    ASSERT_FALSE(id.empty());
    page.window.click("data-delete");
    page.window.click("data-delete");
    settle();
    EXPECT_TRUE(page.state().privacy.data_notice.value_or("").starts_with("Sending is turned off here (VARNETH_TELEMETRY_URL=off), so the server"));
    EXPECT_EQ(page.launcher.read().first_run.data_collection.consent.install_id, id);

    // A report that arrives while the launcher runs is counted on the next visit.
    page.root.env().set("VARNETH_TELEMETRY_URL", "https://127.0.0.1:9/telemetry");
    page.launcher.update([](Launcher& l) { l.context.start_workers = true; });
    page.window.draw();
    settle();
    EXPECT_NE(page.text_of("data-line").find("0 waiting to be sent"), std::string::npos) << page.text_of("data-line");
    auto crash = telemetry::make_item(telemetry::day_number(), telemetry::Source::Game, "v1", telemetry::ReportKind::Crash,
                                      nlohmann::ordered_json::object());
    ASSERT_TRUE(crash);
    ASSERT_TRUE(telemetry::record_report(page.root.varneth_home(), *crash).value());
    page.window.draw();
    settle();
    EXPECT_NE(page.text_of("data-line").find("0 waiting to be sent"), std::string::npos) << "the same visit keeps its count";
    page.launcher.update([](Launcher& l) {
        l.switch_page(launcher::Page::Home);
        l.switch_page(launcher::Page::Settings);
    });
    page.window.draw();
    settle();
    page.launcher.update([](Launcher& l) { l.context.start_workers = false; });
    EXPECT_NE(page.text_of("data-line").find("1 waiting to be sent"), std::string::npos) << page.text_of("data-line");
}

// The No AI switch writes the extras file's line through its one writer, keeping the
// other lines; a file that can't be read shows why and the switch stays.
TEST(SettingsPage, NoAiSwitchWritesTheExtrasLine) {
    Page page(true, {1280, 5400});
    auto extras = page.root.varneth_home() / "varneth-extras.txt";
    page.root.write("varneth/varneth-extras.txt", "cape:blue\n");
    page.window.click("no-ai");
    EXPECT_EQ(page.state().agents.no_ai, true);
    EXPECT_EQ(base::read_whole_file(extras, 1024).value_or(""), "cape:blue\nnoAi:true\n");
    page.window.click("no-ai");
    EXPECT_EQ(page.state().agents.no_ai, false);
    EXPECT_EQ(base::read_whole_file(extras, 1024).value_or(""), "cape:blue\nnoAi:false\n");
    std::filesystem::remove(extras);
    std::filesystem::create_directories(extras);
    page.window.click("no-ai");
    EXPECT_EQ(page.state().agents.no_ai, false);
    auto said = page.text_of("agent-notice");
    EXPECT_TRUE(said.starts_with("Could not save No AI: ")) << said;
    EXPECT_NE(said.find(extras.string()), std::string::npos) << "the file and the system's reason follow: " << said;
}

// Another program (the command line, a second window) switches No AI while the page is
// open: the window's watch of its records shows each side without a restart, at rest and
// when the page is opened again, in both looks, and a click writes the other side of what
// the switch shows, which is what the file holds.
TEST_P(PrivacySectionLooks, NoAiFollowsTheFileWhileThePageIsOpen) {
    bool glass = GetParam();
    std::string const on_text = "On: every AI feature is hidden and off. The game opens no control socket, and varneth-ctl and "
                                "the MCP servers refuse.";
    std::string const off_text = "Hides and turns off every AI feature: agent control of the launcher and the game, varneth-ctl "
                                 "and the MCP servers.";
    Page page(glass, {1280, 5400}, Page::WatchRecords{});
    // As `no-ai on|off` writes it.
    auto elsewhere = [&](char const* state) { ASSERT_TRUE(data_location::set_no_ai_switch(std::string_view(state) == "on")); };
    // The window at rest: the drain's beat, a few seconds on.
    auto at_rest = [&] {
        page.clock.advance(std::chrono::seconds(6));
        page.launcher.update([](Launcher& l) { l.handle_messages(); });
        page.window.draw();
    };
    auto shows = [&](bool on) {
        EXPECT_FALSE(page.window.window.find_texts(on ? on_text : off_text).empty()) << (on ? "on" : "off");
        EXPECT_TRUE(page.window.window.find_texts(on ? off_text : on_text).empty());
        EXPECT_EQ(page.shows("agents"), !on) << "the agents section shows only while No AI is off";
    };
    shows(false);
    elsewhere("on");
    at_rest();
    shows(true);
    elsewhere("off");
    at_rest();
    shows(false);
    page.window.click("no-ai");
    EXPECT_TRUE(data_location::no_ai_switch());
    shows(true);
    // Written while the page is away, shown when it is opened again.
    page.launcher.update([](Launcher& l) { l.switch_page(launcher::Page::Home); });
    elsewhere("off");
    page.launcher.update([](Launcher& l) { l.switch_page(launcher::Page::Settings); });
    page.window.draw();
    shows(false);
    page.window.click("no-ai");
    EXPECT_TRUE(data_location::no_ai_switch());
    shows(true);
    at_rest();
    shows(true);
}

// The first-run question's "View what would be sent" shows the same preview.
TEST(SettingsPage, ConsentPromptShowsThePreview) {
    Page page(false, {1280, 4000});
    ui::testing::TestWindow prompt(
        [&](ui::Window&) {
            return page.launcher.update([&](Launcher& l) {
                return welcome::consent_overlay(launcher_render::welcome_reads(l), launcher_render::frame_link(l, page.launcher.downgrade()),
                                                launcher_render::welcome_window(page.launcher.downgrade()));
            });
        },
        {1280, 900});
    prompt.click("ask-view");
    for (int i = 0; i < 24'000 && page.state().privacy.data_job_running; ++i) {
        page.launcher.update([](Launcher& l) { l.handle_messages(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    prompt.draw();
    ASSERT_TRUE(prompt.window.find("ask-preview").has_value());
    EXPECT_TRUE(prompt.window.find("ask-preview/data-json").has_value());
    prompt.click("ask-view");
    EXPECT_FALSE(prompt.window.find("ask-preview").has_value());
}

// The question's report switches change the working choices only, each to the opposite
// of what it showed; "Save choices" then stores exactly those.
TEST(SettingsPage, ConsentSwitchesChangeOnlyTheWorkingChoicesUntilSaved) {
    Page page(false, {1280, 4000});
    ui::testing::TestWindow prompt(
        [&](ui::Window&) {
            return page.launcher.update([&](Launcher& l) {
                return welcome::consent_overlay(launcher_render::welcome_reads(l), launcher_render::frame_link(l, page.launcher.downgrade()),
                                                launcher_render::welcome_window(page.launcher.downgrade()));
            });
        },
        {1280, 1600});
    // Each row's description, its "What's sent?" link among it, is drawn at 12 px.
    auto link = prompt.window.find("ask-body/Performance statistics/label");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->text, "What's sent?");
    EXPECT_FLOAT_EQ(link->text_style.size, 12);
    ASSERT_FALSE(page.launcher.read().first_run.data_collection.working.performance);
    prompt.click("ask-perf");
    EXPECT_TRUE(page.launcher.read().first_run.data_collection.working.performance);
    EXPECT_FALSE(page.launcher.read().first_run.data_collection.consent.is_answered());
    // A second press from a frame that still shows the switch off leaves it on.
    page.launcher.update([](Launcher& l) { l.first_run.data_collection.working.performance = false; });
    prompt.draw();
    page.launcher.update([](Launcher& l) { l.first_run.data_collection.working.performance = true; });
    auto at = prompt.middle("ask-perf");
    prompt.window.dispatch(ui::MouseDownEvent{ui::MouseButton::Left, at, {}, 1});
    prompt.window.dispatch(ui::MouseUpEvent{ui::MouseButton::Left, at, {}, 1});
    EXPECT_TRUE(page.launcher.read().first_run.data_collection.working.performance);
    prompt.draw();
    prompt.click("ask-save");
    auto const& consent = page.launcher.read().first_run.data_collection.consent;
    EXPECT_TRUE(consent.is_answered());
    EXPECT_EQ(consent.choices, (telemetry::Choices{true, false, false, false}));
}

}  // namespace
}  // namespace varneth::settings_page
