/*
 * Checks the rows of the blocks look's release list. The first tests call the text helpers
 * directly; the later ones draw rows from a real Launcher in a test window. There a test changes
 * the launcher, redraws, clicks elements by id, then reads the launcher or the drawn text back.
 * View and click links normally come from the same launcher, so a click's effect shows in the next
 * draw. Installs fail at once, and their end reaches the state when a test handles the launcher's
 * messages.
 */
#include "window/versions/blocks_versions/blocks_versions.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "window/kit/glass_ui/look.hpp"
#include "window/root/launcher/launcher.hpp"
#include "window/root/launcher_render/versions_links.hpp"
#include "support/temp_root.hpp"
#include "support/test_frame.hpp"

namespace varneth::blocks_versions {
namespace {

using launcher::Launcher;
using release_selection::ReleaseAsset;

// The title is built from entry.tag because the parameter has been moved from by then. The build's
// 12'400'000 bytes are what the rows show as "12 MB"; without a build the asset stays empty.
ReleaseRecord release(std::string tag, bool with_build) {
    ReleaseRecord entry;
    entry.tag = std::move(tag);
    entry.title = "Varneth " + entry.tag + ": the " + entry.tag + " release";
    entry.date = "2026-10-12";
    if (with_build) entry.asset = ReleaseAsset{"https://example.invalid/build.tar.zst", 12'400'000};
    return entry;
}

// A launcher holding the releases and the rows of its list, drawn in the blocks look
// with the window's links.
struct Rows {
    // Members are built in the order they are declared: the root before the launcher, the launcher
    // before the palette and links read from it, and the frame last, since its callback draws from
    // the others.
    testing::TempRoot root;
    ui::Entity<Launcher> launcher = make();
    SizeTable sizes;
    palette::Palette palette = launcher.read().shared.palette;
    RowsLinks links = launcher_render::versions_links(launcher.read()).rows;
    // The callback holds this, so a Rows must stay where it was built: a copy or move would go on
    // drawing the old object.
    ui::testing::TestWindow frame{[this](ui::Window&) { return rows(); }, {900, 600}};

    // Static because it runs while the fixture's members are still being initialised, and because
    // a test can then make a second launcher without a second window.
    static ui::Entity<Launcher> make() {
        launcher::LauncherContext context;
        context.start_workers = false;
        // Every install fails at once, as without a connection.
        context.services.install = [](install::InstallJob const& job, releases::DownloadProgress const&,
                                      install::InstallMessages& messages) {
            messages.install_finished(job.label, fail("No connection."), std::nullopt);
        };
        return launcher::create_launcher(context);
    }
    ui::Element rows() {
        // Set again on every draw. The palette is the fixture's own copy, so the launcher's
        // palette keeps its value, while the look lives outside the fixture and another test could
        // have changed it.
        palette.glass = false;
        glass_ui::look().look_glass = false;
        auto& l = launcher.read();
        RowsView view{l.shared, l.versions_page.read(), l.operations, links};
        ListContext context{l.shared.releases, view, sizes, palette, {}, {}};
        // Small stubs take the place of the real controls and notes. Their id and text carry the
        // tag, so a test can tell whether, and under which row, they were drawn.
        context.installed_controls = [](std::string const& tag) { return ui::div().id("controls-" + tag).w(60).h(20); };
        context.patch_notes = [](ReleaseRecord const& entry) { return ui::div().child(ui::text("notes of " + entry.tag)); };
        auto list = ui::div().id("list").flex_col().w(880);
        // Every release is rendered, with no virtual list in between, so a missing text can't be
        // due to a row left out for being off screen.
        for (std::size_t i = 0; i < l.shared.releases.size(); ++i) list = std::move(list).child(render(context, i));
        return list;
    }
    // Draws right after the change, because find and click work on elements that were drawn.
    void set(std::function<void(Launcher&)> change) {
        launcher.update(change);
        frame.draw();
    }
    std::string text() { return ui::testing::drawn_text(frame.draw()); }
    bool shows(std::string const& words) { return text().find(words) != std::string::npos; }
};

TEST(ReleaseRow, Titles) {
    struct Case {
        char const* name;
        char const* title;
    };
    // The title is what follows the first colon and space, so "A: b: c" keeps its second colon and
    // ": x" gives "x". Without that pair, as in "A:b", the name stays whole.
    Case const cases[] = {{"Varneth 1.2", "Varneth 1.2"}, {"Varneth: Autumn", "Autumn"},
                          {"A: b: c", "b: c"},            {"A:b", "A:b"}, {": x", "x"}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(title_of(c.name), c.title);
    }
}

TEST(ReleaseRow, MetaLine) {
    // Only v2 counts as installed; v3 has a size alone. Megabytes are decimal: 48'000'000 bytes
    // give "48 MB", where division by 1024 twice would give about 46.
    SizeTable sizes{{"v2"}, {{"v2", 48'000'000}, {"v3", 9'000'000}}};
    struct Case {
        ReleaseRecord entry;
        char const* line;
    };
    Case const cases[] = {
        {release("v1", true), "2026-10-12  \xC2\xB7  12 MB"},
        {release("v1", false), "2026-10-12"},
        {release("v2", true), "2026-10-12  \xC2\xB7  12 MB  \xC2\xB7  48 MB on disk"},
        {release("v2", false), "2026-10-12  \xC2\xB7  48 MB on disk"},
        {release("v3", true), "2026-10-12  \xC2\xB7  12 MB"},  // a size, but not seen installed
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(meta_line(c.entry, sizes), c.line);
    }
}

TEST(ReleaseRow, Percent) {
    struct Case {
        float progress;
        char const* shown;
    };
    // 0.625 and 0.375 are exact in binary, so they are true halves: 62.5 becomes 62 and 37.5
    // becomes 38, rounding to the even number. 0.427 is plain rounding of 42.7.
    Case const cases[] = {{0, "0%"}, {0.427f, "43%"}, {1, "100%"}, {0.625f, "62%"}, {0.375f, "38%"}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.progress);
        EXPECT_EQ(percent_text(c.progress), c.shown);
    }
}

TEST(ReleaseRow, TheActionFollowsTheState) {
    struct Case {
        char const* name;
        bool build;
        bool installed;
        bool in_use;
        bool removing;
        bool installing;
        char const* shows;      // text of the action or the status
        char const* hides;      // text that must not show
        bool install_button;
        bool controls;
    };
    // The install button and the controls never show together, and a running install or removal
    // hides both. Being installed outranks having no build. The search heeds case, so "Install|"
    // can't match the "INSTALLED" status.
    Case const cases[] = {
        {"installable", true, false, false, false, false, "12 MB", "INSTALLED", true, false},
        {"no build", false, false, false, false, false, "No build for this platform", "Install|", false, false},
        {"no build, installed from elsewhere", false, true, false, false, false, "INSTALLED", "No build", false, true},
        {"in use", true, true, true, false, false, "IN USE", "INSTALLED", false, true},
        {"installing", true, false, false, false, true, "43%", "Install|", false, false},
        {"removing", true, true, false, true, false, "Removing", "Install|", false, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Rows rows;
        rows.set([&](Launcher& l) {
            l.shared.releases = {release("v1", c.build)};
            if (c.installed) l.shared.installed_versions = {"v1"};
            // The selected instance keeps v1 when in use, else a version long gone.
            instances::Instance selected;
            selected.id = "a";
            selected.version = c.in_use ? "v1" : "v0";
            l.shared.instances = {selected};
            l.shared.settings.instance = "a";
            if (c.removing) l.operations.begin_removal("v1");
            if (c.installing) {
                // Reporting progress is enough to put the row in its installing state; 0.427 is
                // the "43%" expected above.
                l.operations.progressed("v1", 0.427f);
            }
        });
        EXPECT_TRUE(rows.shows(c.shows)) << rows.text();
        EXPECT_FALSE(rows.shows(c.hides)) << rows.text();
        EXPECT_EQ(rows.frame.window.find("install-v1").has_value(), c.install_button);
        EXPECT_EQ(rows.frame.window.find("controls-v1").has_value(), c.controls);
    }
}

TEST(ReleaseRow, InstallWhileAnotherInstallsIsFadedAndDeaf) {
    Rows rows;
    rows.set([](Launcher& l) {
        l.shared.releases = {release("v2", true), release("v1", true)};
        l.operations.progressed("v2", 0.1f);
    });
    // The button is still there while v2 installs, only faded; value() would throw if it had been
    // left out.
    auto button = rows.frame.window.find("install-v1").value();
    EXPECT_FLOAT_EQ(button.style.opacity, 0.4f);
    EXPECT_EQ(button.style.cursor, ui::Cursor::Arrow);
    rows.frame.click("install-v1");
    EXPECT_FALSE(rows.launcher.read().shared.install_error);
    // Deaf to the keyboard as well: Tab must not put the focus on the faded button.
    rows.frame.key("tab");
    EXPECT_FALSE(rows.frame.window.find("install-v1")->focused);
}

TEST(ReleaseRow, AFailedInstallShowsUnderTheHeaderAboveTheNotes) {
    Rows rows;
    rows.set([](Launcher& l) { l.shared.releases = {release("v2", true), release("v1", true)}; });
    EXPECT_FLOAT_EQ(rows.frame.window.find("install-v1")->style.opacity, 1);
    rows.frame.click("install-v1");
    EXPECT_EQ(*rows.launcher.read().operations.running(), "v1");  // queued and started at once
    // The install's end comes back through the window's channel.
    for (int drains = 0; drains < 1000 && !rows.launcher.read().shared.install_error; ++drains) {
        // Each pass handles waiting messages and redraws. The sleeps add up to about five seconds
        // at most, so a message that never comes fails the assertion below instead of hanging the
        // test.
        rows.set([](Launcher& l) { l.handle_messages(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    auto const& error = rows.launcher.read().shared.install_error;
    ASSERT_TRUE(error);
    EXPECT_EQ(error->tag, "v1");
    // Offline, the row says so in the reader's words; the transport's own under it.
    std::string const offline = "Varneth couldn't reach the internet. Check your connection, then try again.";
    EXPECT_EQ(error->message, offline);
    EXPECT_EQ(error->details, "No connection.");
    EXPECT_FALSE(rows.launcher.read().operations.running());
    auto text = rows.text();
    auto message = text.find(offline);
    ASSERT_NE(message, std::string::npos) << text;
    EXPECT_EQ(text.find(offline, message + 1), std::string::npos);  // only under its own row
    EXPECT_LT(message, text.find("No connection."));
    // v2's row comes first, so the search for "12 MB" starts after v2's notes to find v1's own
    // line. The order proved is v1's line, the message, the details, then v1's notes.
    EXPECT_LT(text.find("12 MB", text.find("notes of v2")), message);
    EXPECT_LT(message, text.find("notes of v1"));
    EXPECT_TRUE(rows.frame.window.find("install-v1"));  // the row stays installable
}

TEST(ReleaseRow, AClickAfterTheLauncherIsGoneDoesNothing) {
    Rows rows;
    rows.set([](Launcher& l) { l.shared.releases = {release("v1", true)}; });
    rows.links = launcher_render::versions_links(Rows::make().read()).rows;  // of a launcher released at once
    // Redraws so that the button's handler is built from the replaced links; without it the click
    // would still reach the fixture's live launcher.
    rows.frame.draw();
    rows.frame.click("install-v1");
    EXPECT_FALSE(rows.launcher.read().shared.install_error);
}

}  // namespace
}  // namespace varneth::blocks_versions
