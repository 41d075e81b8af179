// The window and the command line at work on one data folder: the real window open under
// a private X server while the real program renames, makes and deletes instances, adds
// a saved server, changes a setting and turns No AI on and off. The window shows each
// change without a restart, and its own saves (the instance dialog's, a setting's, the No
// AI switch's) keep what the command line did.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "base/process.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/store.hpp"
#include "game/telemetry/choices.hpp"
#include "services/data_location/paths.hpp"
#include "services/settings/settings_file.hpp"
#include "support/private_display.hpp"
#include "support/stand_in.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"
#include "ui/window/app.hpp"
#include "window/instances/instances_page/instances_page.hpp"
#include "window/root/launcher_render/render.hpp"
#include "window/root/launcher/launcher.hpp"
#include "window/root/window_root/window_root.hpp"

namespace varneth::window_root {
namespace {

using namespace std::chrono_literals;
using launcher::Launcher;

// The command line, run as the user runs it; its failure is the test's.
void command(std::vector<std::string> args) {
    auto run = base::run_capture({.program = testing::built_program("varneth-launcher"), .args = args,
                                  .stdin_ = base::Stdio::Null, .stdout_ = base::Stdio::Pipe, .stderr_ = base::Stdio::Pipe});
    ASSERT_TRUE(run) << run.error();
    EXPECT_TRUE(run->status.succeeded()) << args[0] << " " << args[1] << ": " << run->stderr_text;
}

bool lists(Launcher const& l, std::string_view name) {
    return std::any_of(l.shared.instances.begin(), l.shared.instances.end(), [&](auto const& entry) { return entry.name == name; });
}

class RecordsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_x.display()) GTEST_SKIP() << m_x.problem();
        auto& env = m_root.env();
        env.set("DISPLAY", *m_x.display());
        env.set("SDL_VIDEODRIVER", "x11");
        env.unset("WAYLAND_DISPLAY");
        env.set("VARNETH_TELEMETRY_URL", "off");
        // Nothing leaves the machine: the code host is a closed port.
        env.set("VARNETH_ENDPOINT_GITHUB_API", "http://127.0.0.1:9");
        env.set("VARNETH_LAUNCHER_MOTION", "off");
        // Home opens on the selected instance's saved servers.
        env.set("VARNETH_LAUNCHER_PAGE", "multiplayer");
        for (char const* tool : {"wl-copy", "xclip", "xsel", "gsettings"}) m_tools.add_recorder(tool);
        env.set("PATH", m_tools.folder().string() + ":/usr/bin:/bin");
        auto values = settings::load_settings();
        values.welcomed = true;
        values.skip_opening = true;
        ASSERT_TRUE(settings::save_settings(values));
        command({"instance", "create", "vm"});
        command({"instance", "create", "Doomed"});
        command({"instance", "select", "vm"});
    }

    // Runs the window, calling `step` every 50 ms with its launcher until a step says it
    // is done; a minute without that fails.
    void run_window(std::function<bool(ui::window::App&, Launcher&)> step) {
        auto session = start_launcher_window(std::chrono::steady_clock::now());
        ASSERT_TRUE(session) << session.error();
        auto& app = *(*session)->app;
        auto& launcher = (*session)->shell->launcher;
        bool done = false;
        app.tasks().post_every(50ms, [&] {
            if (!done && launcher.update([&](Launcher& l) { return step(app, l); })) {
                done = true;
                app.quit(0);
            }
            return !done;
        });
        app.tasks().post_after(60s, [&app] { app.quit(1); });
        EXPECT_EQ((*session)->run(), 0);
        EXPECT_TRUE(done) << "the window never showed what the command line did";
    }

    testing::PrivateDisplay m_x{"1400x900x24"};
    testing::TempRoot m_root;
    testing::StandInPath m_tools{m_root.path() / "tools"};
};

TEST_F(RecordsWindowTest, WhatTheCommandLineChangesShowsInTheOpenWindowAndItsSavesKeepIt) {
    auto vm = instances::find_instance("vm").value();
    int stage = 0;
    run_window([&](ui::window::App& app, Launcher& l) {
        auto& window = app.ui();
        switch (stage) {
            case 0:
                // The window is up, on the instance the command line selected.
                if (!l.background_started || window.find_texts("vm").empty()) return false;
                l.answer_data_collection(telemetry::Choices{});
                instances_page::open_instance_form(launcher_render::instances_parts(l), *std::find_if(l.shared.instances.begin(), l.shared.instances.end(),
                                                                    [&](auto const& entry) { return entry.id == vm.id; }));
                stage = 1;
                return false;
            case 1:
                // The rename lands while the dialog is open, and the user saves a group
                // typed into it before the window has looked again.
                command({"instance", "rename", "vm", "VmCli"});
                l.text_fields.update([&](line_edit::TextFields& text_fields) { text_fields.by_id(line_edit::Field::InstanceGroup).set_text("Friends"); });
                instances_page::save_instance_form(launcher_render::instances_parts(l), launcher_render::form_window(l));
                stage = 2;
                return false;
            case 2: {
                if (l.instance_form.read() && l.instance_form.read()->saving) return false;
                auto saved = instances::find_instance(vm.id).value();
                EXPECT_EQ(saved.name, "VmCli") << "the dialog's save wrote its stale name back";
                EXPECT_EQ(saved.group, "Friends");
                command({"instance", "create", "Fresh"});
                command({"instance", "delete", "Doomed"});
                command({"multiplayer", "add", "--name", "Lobby", "lobby.example"});
                command({"settings", "proxy", "http://proxy.example:3128"});
                // The window saves another setting before it has read the proxy.
                l.shared.settings.game_args = "-Dvarneth.test=1";
                EXPECT_TRUE(l.commit_settings());
                stage = 3;
                return false;
            }
            case 3:
                // The window at rest looks again by itself and draws what it found.
                if (!lists(l, "VmCli") || !lists(l, "Fresh") || lists(l, "Doomed")) return false;
                if (window.find_texts("Lobby").empty() || window.find_texts("Fresh").empty()) return false;
                EXPECT_FALSE(window.find_texts("VmCli").empty());
                EXPECT_TRUE(window.find_texts("Doomed").empty());
                EXPECT_EQ(l.shared.settings.proxy, "http://proxy.example:3128");
                EXPECT_EQ(l.settings_state.read().network.proxy_field.text, "http://proxy.example:3128");
                return true;
        }
        return false;
    });
    auto file = settings::read_settings_file().value();
    EXPECT_EQ(file.proxy, "http://proxy.example:3128") << "the window's save undid the command line's setting";
    EXPECT_EQ(file.game_args, "-Dvarneth.test=1");
    EXPECT_EQ(file.instance, vm.id);
}

// The dialog stays open while the window reads the renamed instance: its name follows,
// the group typed meanwhile stays, and Save writes that group under the new name.
TEST_F(RecordsWindowTest, AnOpenDialogFollowsARenameAndKeepsWhatWasTyped) {
    auto vm = instances::find_instance("vm").value();
    int stage = 0;
    run_window([&](ui::window::App&, Launcher& l) {
        switch (stage) {
            case 0:
                if (!l.background_started) return false;
                instances_page::open_instance_form(launcher_render::instances_parts(l), *std::find_if(l.shared.instances.begin(), l.shared.instances.end(),
                                                                    [&](auto const& entry) { return entry.id == vm.id; }));
                l.text_fields.update([&](line_edit::TextFields& text_fields) { text_fields.by_id(line_edit::Field::InstanceGroup).set_text("Friends"); });
                command({"instance", "rename", "vm", "VmCli"});
                stage = 1;
                return false;
            case 1:
                if (l.text_fields.read().text(line_edit::Field::InstanceName) != "VmCli") return false;
                EXPECT_EQ(l.text_fields.read().text(line_edit::Field::InstanceGroup), "Friends");
                EXPECT_EQ(instances_page::unsaved_sentence(launcher_render::form_reads(l)), "Not saved yet: General.");
                instances_page::save_instance_form(launcher_render::instances_parts(l), launcher_render::form_window(l));
                stage = 2;
                return false;
            case 2:
                return !l.instance_form.read() || !l.instance_form.read()->saving;
        }
        return false;
    });
    auto saved = instances::find_instance(vm.id).value();
    EXPECT_EQ(saved.name, "VmCli");
    EXPECT_EQ(saved.group, "Friends");
}

// A row still listed for an instance the command line deleted: choosing it writes no dead
// id into the settings, and the list loses the row.
TEST_F(RecordsWindowTest, ChoosingAnInstanceDeletedElsewhereWritesNothing) {
    auto doomed = instances::find_instance("Doomed").value();
    run_window([&](ui::window::App&, Launcher& l) {
        if (!l.background_started) return false;
        command({"instance", "delete", "Doomed"});
        EXPECT_FALSE(launcher::remember_selected_instance(l, doomed));
        EXPECT_FALSE(lists(l, "Doomed"));
        EXPECT_NE(l.shared.settings.instance, doomed.id);
        return true;
    });
    EXPECT_NE(settings::read_settings_file().value().instance, doomed.id);
}

// The AI settings open in the real window while the command line turns No AI on and off:
// the switch, its sentence and the agents section follow without a restart, and a click
// of the mouse on the switch writes the other side of what it shows.
TEST_F(RecordsWindowTest, NoAiFromTheCommandLineShowsOnTheOpenPageAndItsSwitchWritesWhatItShows) {
    std::string const on_text = "On: every AI feature is hidden and off. The game opens no control socket, and varneth-ctl and "
                                "the MCP servers refuse.";
    std::string const off_text = "Hides and turns off every AI feature: agent control of the launcher and the game, varneth-ctl "
                                 "and the MCP servers.";
    auto shows = [&](ui::Window const& window, bool on) {
        return !window.find_texts(on ? on_text : off_text).empty() && window.find_texts(on ? off_text : on_text).empty() &&
               window.find("agents").has_value() == !on;
    };
    // The switch as the user sees it, clicked with the pointer through the X server.
    auto click_switch = [](ui::Window const& window) {
        auto found = window.find("no-ai");
        if (!found) return false;
        auto ids = base::run_capture({.program = "/usr/bin/xdotool", .args = {"search", "--name", "Varneth Launcher"},
                                      .stdin_ = base::Stdio::Null, .stdout_ = base::Stdio::Pipe, .stderr_ = base::Stdio::Pipe});
        if (!ids || !ids->status.succeeded() || ids->stdout_text.empty()) return false;
        auto at = ui::center(found->bounds);
        auto scale = window.scale_factor();
        auto click = base::run_capture(
            {.program = "/usr/bin/xdotool",
             .args = {"mousemove", "--window", ids->stdout_text.substr(0, ids->stdout_text.find('\n')),
                      std::to_string(int(at.x * scale)), std::to_string(int(at.y * scale)), "click", "1"},
             .stdin_ = base::Stdio::Null, .stdout_ = base::Stdio::Pipe, .stderr_ = base::Stdio::Pipe});
        return click && click->status.succeeded();
    };
    int stage = 0;
    run_window([&](ui::window::App& app, Launcher& l) {
        auto& window = app.ui();
        switch (stage) {
            case 0:
                if (!l.background_started) return false;
                l.answer_data_collection(telemetry::Choices{});
                launcher::open_settings_at(l, 8, "No AI");
                stage = 1;
                return false;
            case 1:
                // The page has read the file: No AI is off.
                if (!shows(window, false)) return false;
                command({"no-ai", "on"});
                stage = 2;
                return false;
            case 2:
                if (!shows(window, true)) return false;
                command({"no-ai", "off"});
                stage = 3;
                return false;
            case 3:
                if (!shows(window, false)) return false;
                EXPECT_TRUE(click_switch(window));
                stage = 4;
                return false;
            case 4:
                // The click wrote the side the switch showed turned over, and the page shows it.
                return data_location::no_ai_switch() && shows(window, true);
        }
        return false;
    });
}

}  // namespace
}  // namespace varneth::window_root
