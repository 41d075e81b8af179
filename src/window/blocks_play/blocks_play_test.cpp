/*
 * Drives the Home page in a test window, in either look, over a data folder made for the test. A
 * test sets up the `Launcher` through `page.set` or by clicking controls by id, then reads back
 * the drawn words and ids, the launcher's state and the clipboard held by `page.ops`. Cases that
 * would disturb one another each build a new `Page`. The last test checks the resources text by
 * itself, without a page.
 */
#include "window/blocks_play/blocks_play.hpp"

#include <gtest/gtest.h>

#include "support/launcher_page.hpp"
#include "window/glass_toast/toast.hpp"
#include "window/glass_ui/look.hpp"

namespace varneth::blocks_play {
namespace {

// The page over a data folder holding the versions given, in the look asked for.
struct Page : testing::LauncherPage {
    Page(bool glass_look, std::vector<std::string> const& installed)
        : LauncherPage(glass_look, installed, [](Launcher& l, ui::WeakEntity<Launcher> const& handle) {
              return render_home(l, handle);
          }) {}
};

TEST(HomePage, OneInstalledVersionPreparesThenPlays) {
    for (bool glass : {true, false}) {
        SCOPED_TRACE(glass ? "glass" : "blocks");
        Page page(glass, {"v0.3.0"});
        EXPECT_FALSE(page.shows_id("home-no-version"));
        EXPECT_TRUE(page.shows("0.3.0"));
        EXPECT_TRUE(page.shows("Prepare & play"));
        page.frame->click("play");
        EXPECT_TRUE(page.state().preparing);
        // The pending preparation keeps the version's full name with its "v", paired with the same
        // instance name that the copied `play --instance` command uses.
        EXPECT_EQ(page.state().pending_preparation, (std::pair<std::string, std::string>("v0.3.0", "varneth")));
        EXPECT_TRUE(page.shows("Preparing"));
        EXPECT_TRUE(page.shows_id("home-preparing"));
        EXPECT_TRUE(page.shows("Checking Java and your Minecraft install"));
    }
}

TEST(HomePage, PlayMenuCopiesTheCommandAndStaysClosedOnItsOwnButton) {
    for (bool glass : {true, false}) {
        SCOPED_TRACE(glass ? "glass" : "blocks");
        Page page(glass, {"v0.3.0"});
        page.frame->click("play-more");
        ASSERT_TRUE(page.shows_id("play-menu"));
        EXPECT_TRUE(page.shows_id("play-prepare"));
        // Nothing is prepared yet, so the menu offers `play-prepare` and has no `play-skip`.
        EXPECT_FALSE(page.shows_id("play-skip"));
        // The press on "play-more" closes the menu from outside; its click must not
        // open it again.
        page.frame->click("play-more");
        EXPECT_FALSE(page.shows_id("play-menu"));
        page.frame->click("play-more");
        page.frame->click("play-command");
        EXPECT_EQ(page.ops.clipboard, "varneth-launcher play --instance varneth");
        EXPECT_FALSE(page.shows_id("play-menu"));
    }
}

TEST(HomePage, FolderMenuCountsScreenshotsAndTakesTurnsWithThePlayMenu) {
    Page page(true, {"v0.3.0"});
    struct Case {
        std::vector<std::string> shots;
        char const* text;
    };
    Case const cases[] = {{{}, "0 screenshots"}, {{"a.png"}, "1 screenshot"}, {{"a.png", "b.png"}, "2 screenshots"}};
    auto home = page.state().instances.front().home;
    // The Play menu is opened first, so that the folder button can be seen to close it.
    page.frame->click("play-more");
    ASSERT_TRUE(page.shows_id("play-menu"));
    page.frame->send(ui::MouseMoveEvent{page.frame->middle("folder-group"), std::nullopt, {}});
    page.frame->click("folder-more");
    EXPECT_FALSE(page.shows_id("play-menu"));
    EXPECT_TRUE(page.shows_id("folder-menu"));
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        // The files add up in one folder while the menu stays open: the last case writes `a.png`
        // over itself and adds `b.png`, giving 2, not 3. The changing count shows that the folder
        // is read again.
        for (auto const& shot : c.shots) page.root.write(home / "screenshots" / shot, "png");
        EXPECT_TRUE(page.shows(c.text));
    }
    EXPECT_TRUE(page.shows("Not found"));  // no Minecraft folder chosen
    page.frame->click("folder-more");
    EXPECT_FALSE(page.shows_id("folder-menu"));
}

TEST(HomePage, GlassEditControlsOpenTheInstanceDialog) {
    struct Case {
        char const* control;
        std::uint8_t section;
    };
    for (auto const& c : {Case{"home-settings", 0}, Case{"home-version", 1}, Case{"folder-edit-instance", 0}}) {
        SCOPED_TRACE(c.control);
        Page page(true, {"v0.3.0"});
        // A permission request is planted so that opening the dialog can be seen to clear it.
        page.set([](Launcher& l) {
            l.native_permission = launcher::permission::BuildInstance{{"glow-worms"}, l.instances.front().home};
        });
        // This control sits in the folder menu, which must be open before it can be clicked; the
        // check on `open_menu` then shows that picking it closes the menu.
        if (std::string_view(c.control) == "folder-edit-instance") {
            page.frame->send(ui::MouseMoveEvent{page.frame->middle("folder-group"), std::nullopt, {}});
            page.frame->click("folder-more");
        }
        page.frame->click(c.control);
        ASSERT_TRUE(page.state().instance_form);
        EXPECT_EQ(page.state().instance_form->editing, page.state().instances.front().id);
        EXPECT_EQ(page.state().sheet_tab, c.section);
        EXPECT_FALSE(page.state().native_permission);
        EXPECT_FALSE(page.state().open_menu);
    }
}

TEST(HomePage, CrashNoticeCopiesTheReportWithoutTheSession) {
    struct Case {
        bool with_report;
        char const* hint;
    };
    for (auto const& c : {Case{true, "attach the crash report"}, Case{false, "ended without a crash report"}}) {
        SCOPED_TRACE(c.hint);
        Page page(true, {"v0.3.0"});
        std::optional<std::filesystem::path> report;
        if (c.with_report) {
            // The session line stands between two others, so the copied text shows that the whole
            // line is dropped and its neighbours stay in order.
            report = page.root.write("varneth/crash-reports/crash-1.txt", "Crash\nYour Session ID is token:x\nat Main\n");
        }
        page.set([&](Launcher& l) { l.launch_notice = launcher::LaunchNotice{"Exited with 1", report, false, false, false}; });
        EXPECT_TRUE(page.shows("Varneth crashed"));
        EXPECT_TRUE(page.shows(c.hint));
        // Without a report there is nothing to copy, so the copy button is gone while the logs
        // button stays.
        EXPECT_EQ(page.shows_id("crash-copy"), c.with_report);
        EXPECT_TRUE(page.shows_id("crash-logs"));
        if (c.with_report) {
            page.frame->click("crash-copy");
            EXPECT_EQ(page.ops.clipboard, "Crash\nat Main\n");
            EXPECT_TRUE(page.shows("Copied"));
        }
        page.frame->click("crash-dismiss");
        EXPECT_FALSE(page.shows_id("crash-notice"));
    }
}

TEST(HomePage, BlocksInstanceRowOpensTheEditorAndTheCopyForm) {
    Page page(false, {"v0.3.0"});
    EXPECT_TRUE(page.shows("Not played yet"));
    EXPECT_TRUE(page.shows_id("home-launch-options"));
    page.frame->click("instance-edit");
    auto id = page.state().instances.front().id;
    ASSERT_TRUE(page.state().instance_form);
    EXPECT_EQ(page.state().instance_form->editing, id);
    // Pressed while the edit form is still open: the copy form takes its place, so `editing` is
    // empty, and text field 9 holds the instance's name with " copy" after it.
    page.frame->click("instance-copy");
    ASSERT_TRUE(page.state().instance_form);
    EXPECT_FALSE(page.state().instance_form->editing);
    EXPECT_TRUE(page.state().instance_form->copy_from_selected);
    EXPECT_EQ(page.state().text_fields.text(9), page.state().instances.front().name + " copy");
    page.set([](Launcher& l) {
        // 3660 s is 61 minutes, written as 1 h and a minute count padded to two digits.
        l.instances.front().played_secs = 3660;
        l.instances.front().last_played = std::chrono::system_clock::now();
    });
    EXPECT_TRUE(page.shows("1 h 01 min in total"));
}

TEST(HomePage, NoVersionStates) {
    struct Case {
        char const* name;
        std::function<void(Launcher&)> set;
        char const* words;
        bool retry;
    };
    // The share is rounded to a whole percent, not cut: 0.42 gives 42%, and 0.999 gives 100%
    // though the install is still under way. The two failures are looked for by the page's own
    // sentence rather than the raw error, and only they bring the retry button.
    Case const cases[] = {
        {"nothing yet", [](Launcher&) {}, "No version installed yet.", false},
        {"installing", [](Launcher& l) { l.current_install = launcher::CurrentInstall{"v0.3.0", 0.42f}; }, "Installing 42%", false},
        {"almost done", [](Launcher& l) { l.current_install = launcher::CurrentInstall{"v0.3.0", 0.999f}; }, "Installing 100%", false},
        {"offline install",
         [](Launcher& l) { l.install_error = launcher::InstallError{"v0.3.0", "No connection: could not resolve host"}; },
         "Varneth couldn't reach", true},
        {"list failed",
         [](Launcher& l) {
             l.release_list_state = 2;
             l.release_error = "HTTP 500";
         },
         "Couldn't get the list of Varneth versions.", true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Page page(false, {});
        page.set(c.set);
        EXPECT_TRUE(page.shows_id("home-no-version"));
        EXPECT_TRUE(page.shows(c.words));
        EXPECT_EQ(page.shows_id("retry-first"), c.retry);
        EXPECT_TRUE(page.shows_id("go-versions"));
    }
    Page page(true, {});
    page.frame->click("go-versions");
    EXPECT_EQ(page.state().page, launcher::Versions);
}

TEST(HomePage, GettingReadyPreviewShowsSampleFiguresOnTheFirstFrame) {
    testing::ScopedEnv env;
    // Set before the page is made, since its first frame must already show the figures. `env` is
    // declared first and so destroyed last, which keeps the variable set for the page's whole
    // life. The test itself starts no preparation.
    env.set("VARNETH_LAUNCHER_PAGE", "getting-ready");
    Page page(true, {"v0.3.0"});
    EXPECT_TRUE(page.shows("1,754 of 5,160 files"));
    EXPECT_TRUE(page.shows("about 2 min left"));
}

TEST(Resources, TextByPreparationState) {
    struct Case {
        bool preparing, prepared, folder;
        char const* text;
    };
    // Without a Minecraft folder the text names the download alone; with one it also offers the
    // user's own install.
    Case const cases[] = {
        {true, false, false, "Preparing\u2026"},
        {false, false, false, "Not prepared. Play downloads Minecraft 26.3 from Mojang for your account and prepares it."},
        {false, false, true,
         "Not prepared. Varneth can download Minecraft 26.3 from Mojang for your account, or use your own install."},
        {false, true, true, "Prepared for Minecraft 26.3"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(resources_text(c.preparing, c.prepared, c.folder, "26.3"), c.text);
    }
}

}  // namespace
}  // namespace varneth::blocks_play
