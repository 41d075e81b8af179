/*
 * Drives the Versions page in both looks over a data folder holding chosen versions. A test sets
 * the launcher's state through `Page::set`, clicks elements by id, and reads back either that
 * state or the text on the page. Because the state is set by hand, `release_list_state` has to go
 * with `releases`: 1 makes the page list them, 2 shows the failure. The wording helpers are
 * checked directly, without a page.
 */
#include "window/glass_versions/glass_versions.hpp"

#include <gtest/gtest.h>

#include "support/launcher_page.hpp"
#include "window/glass_ui/look.hpp"
#include "window/home/version_lines.hpp"

#include <thread>

namespace varneth::glass_versions {
namespace {

TEST(VersionsPage, SizeSentenceAndFailedList) {
    EXPECT_EQ(size_sentence(0), "");
    EXPECT_EQ(size_sentence(400'000), "Installed versions use under 1 MB.");
    std::pair<char const*, char const*> const failures[] = {
        {"No connection", "Varneth couldn't reach the internet. Check your connection, then try again."},
        {"No connection: timed out", "Varneth couldn't reach the internet. Check your connection, then try again."},
        {"HTTP 500", "Couldn't load Varneth's versions. HTTP 500"},
    };
    for (auto const& [error, text] : failures) {
        SCOPED_TRACE(error);
        EXPECT_EQ(failed_list_text(error), text);
    }
}

// The page over a data folder holding the versions given, in the look asked for.
struct Page : testing::LauncherPage {
    // Draws with `render_versions` itself, so the size measuring and the choice of look are run
    // too.
    Page(bool glass_look, std::vector<std::string> const& installed)
        : LauncherPage(glass_look, installed, [](Launcher& l, ui::WeakEntity<Launcher> const& handle) {
              return render_versions(l, handle);
          }) {}
};

// The id doubles as the name, which is why the page can be searched for "Used by survival".
instances::Instance instance(std::string id, std::optional<std::string> version) {
    instances::Instance out;
    out.id = id;
    out.name = id;
    out.kind = instances::InstanceKind::Folder;
    out.version = std::move(version);
    return out;
}

TEST(VersionsPage, AVersionNobodyPlaysIsRemovedOnTheSecondPress) {
    struct Case {
        bool glass;
        char const* ask;
    };
    // The first press has a different id in each look, the second is "remove-" in both; in the
    // blocks look the same id is therefore clicked twice.
    for (auto const& c : {Case{true, "bin-v0.3.0"}, Case{false, "remove-v0.3.0"}}) {
        SCOPED_TRACE(c.glass ? "glass" : "blocks");
        Page page(c.glass, {"v0.3.0", "v0.4.0"});
        // The one instance plays v0.4.0, which leaves v0.3.0 without users and so open to removal.
        page.set([](Launcher& l) {
            l.instances = {instance("survival", "v0.4.0")};
            l.settings.instance = "survival";
            release_selection::ReleaseRecord release;
            release.tag = "v0.3.0";
            l.releases = {release};
            l.release_list_state = 1;
        });
        if (c.glass) EXPECT_TRUE(page.shows("No instance plays it"));
        page.frame->click(c.ask);
        EXPECT_EQ(page.state().remove_confirm_tag, "v0.3.0");
        EXPECT_TRUE(page.state().removing_tags.empty());
        // The second press takes the tag off the installed list without waiting for the worker; it
        // stays in `removing_tags` until the removal is reported.
        page.frame->click("remove-v0.3.0");
        EXPECT_EQ(page.state().removing_tags, std::vector<std::string>{"v0.3.0"});
        EXPECT_EQ(page.state().installed_tags, std::vector<std::string>{"v0.4.0"});
        EXPECT_TRUE(page.shows("Removing"));
        // The removal worker reports through the launcher's messages.
        while (!page.state().removing_tags.empty()) {
            // The report takes effect when `handle_messages` runs, so the loop has to keep calling
            // it; yielding gives the worker a turn.
            std::this_thread::yield();
            page.set([](Launcher& l) { l.handle_messages(); });
        }
        EXPECT_FALSE(page.state().version_notice);
        EXPECT_FALSE(std::filesystem::exists(page.root.launcher_home() / "versions/v0.3.0"));
    }
}

TEST(VersionsPage, TheBinOfAPlayedVersionIsInert) {
    Page page(true, {"v0.3.0"});
    // With a failed list, v0.3.0 appears in the "Installed here" group, so its bin is on the page
    // to be clicked.
    page.set([](Launcher& l) {
        l.instances = {instance("survival", "v0.3.0")};
        l.release_list_state = 2;
        l.release_error = "No connection";
    });
    EXPECT_TRUE(page.shows("Used by survival"));
    EXPECT_TRUE(page.shows("Varneth couldn't reach"));
    page.frame->click("bin-v0.3.0");
    EXPECT_FALSE(page.state().remove_confirm_tag);
}

release_selection::ReleaseRecord noted(std::string tag, std::string notes) {
    release_selection::ReleaseRecord out;
    out.tag = std::move(tag);
    out.notes = std::move(notes);
    return out;
}

TEST(ReleaseNotes, WhatsNewOpensTheNewestUntilTheFirstClick) {
    Page page(true, {});
    page.set([](Launcher& l) {
        l.releases = {noted("v0.4.0", "### For players\n- Smoother water\n"),
                      noted("v0.3.0", "### Fixes\n- One\n- Two\n### Engine\n- Three\n")};
        l.release_list_state = 1;
    });
    struct Step {
        char const* click;
        bool newest_open, older_open;
    };
    // Before any click the newest stands open by default. Clicking the older one ends that default
    // and leaves just the older open; clicking the newest then adds it, so both are open.
    Step const steps[] = {{nullptr, true, false}, {"whats-new-v0.3.0", false, true}, {"whats-new-v0.4.0", true, true}};
    for (auto const& step : steps) {
        SCOPED_TRACE(step.click ? step.click : "before any click");
        if (step.click) page.frame->click(step.click);
        EXPECT_EQ(page.shows_id("whats-new-body-v0.4.0"), step.newest_open);
        EXPECT_EQ(page.shows_id("whats-new-body-v0.3.0"), step.older_open);
    }
    EXPECT_TRUE(page.shows("Smoother water"));
    // The count takes in One, Two and Three, though Three, under Engine, stays hidden until the
    // technical part is opened.
    EXPECT_TRUE(page.shows("3 changes."));
    EXPECT_FALSE(page.shows("Three"));
    page.frame->click("technical-v0.3.0");
    EXPECT_TRUE(page.shows("Three"));
}

TEST(ReleaseNotes, PatchNotesOfWhiteSpaceSayThereAreNone) {
    Page page(false, {});
    // The first notes hold white space alone and must read as none; the second show that plain
    // text under a heading still counts as notes.
    page.set([](Launcher& l) {
        l.releases = {noted("v0.4.0", " \n\t\n"), noted("v0.3.0", "# Heading\nSome text")};
        l.release_list_state = 1;
    });
    page.frame->click("notes-v0.4.0");
    EXPECT_TRUE(page.shows("No notes for this version."));
    page.frame->click("notes-v0.3.0");
    EXPECT_TRUE(page.shows("Some text"));
}

TEST(VersionLines, UsersAndBinTips) {
    struct Case {
        std::vector<std::string> users;
        bool installed;
        char const* text;
        char const* tip;
    };
    // Up to two users are named; with three, the first is named and the rest are counted. The tip
    // says "it" for one user and "them" for more. Without users there is no tip to check, and the
    // text is empty when the version isn't installed either.
    Case const cases[] = {
        {{}, true, "No instance plays it", nullptr},
        {{}, false, "", nullptr},
        {{"a"}, true, "Used by a", "In use by a. Pick another version for it first."},
        {{"a", "b"}, true, "Used by a, b", "In use by a, b. Pick another version for them first."},
        {{"a", "b", "c"}, true, "Used by a and 2 other instances",
         "In use by a and 2 other instances. Pick another version for them first."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(home::users_text(c.users, c.installed), c.text);
        if (c.tip) EXPECT_EQ(home::bin_tip(c.users), c.tip);
    }
}

}  // namespace
}  // namespace varneth::glass_versions
