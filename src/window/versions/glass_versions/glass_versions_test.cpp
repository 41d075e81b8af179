/*
 * Drives the Versions page by drawing it, clicking its elements by id and comparing what it shows
 * with the state it leaves. `Page` runs a launcher over a data folder: a test changes records or
 * replaces services through `set`, clicks, then pumps `handle_messages` until the workers' answers
 * have been taken in, since until then the state is the one from before the work. `OwnPage` draws
 * the page without a launcher and writes down what its buttons ask, and `ScrolledPage` puts it in
 * a scrolling area to see which rows and note blocks get built. A few tests call the wording
 * functions directly. The tests on the two parameterised suites take their look from `GetParam()`,
 * true for glass.
 */
#include "support/both_looks.hpp"
#include "window/versions/glass_versions/glass_versions.hpp"
#include "window/root/launcher/dropped_files.hpp"

#include <gtest/gtest.h>

#include "game/install/install_worker.hpp"
#include "game/versions/installed_versions.hpp"
#include "game/self_update/update_worker.hpp"
#include "services/i18n/i18n.hpp"
#include "support/launcher_page.hpp"
#include "window/kit/glass_ui/look.hpp"
#include "game/instances/lookup.hpp"
#include "window/home/home/version_lines.hpp"
#include "window/instances/instances_page/instances_page.hpp"
#include "window/root/launcher_render/versions_links.hpp"

#include <thread>

namespace varneth::glass_versions {
namespace {

// The tests that hold in both looks: each runs once in the glass look and once in the blocks look.
class ReleaseListLooks : public testing::LookTest {};
// A `TEST_P` body runs once for each value given here; without this line the suite's tests would
// have no look to run in.
INSTANTIATE_TEST_SUITE_P(BothLooks, ReleaseListLooks, testing::k_both_looks, testing::look_name);

// The tests that hold in both looks: each runs once in the glass look and once in the blocks look.
class VersionsPageLooks : public testing::LookTest {};
INSTANTIATE_TEST_SUITE_P(BothLooks, VersionsPageLooks, testing::k_both_looks, testing::look_name);

using launcher::Launcher;

// A failure of the code host's that names no place to go offline.
launcher::FetchFailure host_failure(releases::HostFailure::Kind kind, long status = 0) {
    // `seconds` is 20 and `detail` is the same for each kind, so a details line that shows the 20
    // where the kind is not a timeout, or a status where there is none, fails the comparison
    // below.
    return releases::CodeHostFailure{{.kind = kind, .url = "https://api.example/list", .status = status, .seconds = 20,
                                      .detail = "timed out"},
                                     std::nullopt};
}

TEST(VersionsPage, SizeSentenceAndFailedList) {
    using Kind = releases::HostFailure::Kind;
    // Zero stands for "nothing measured", so it gives no sentence at all rather than a size of 0.
    EXPECT_EQ(size_sentence(0), "");
    // 400,000 bytes is less than one megabyte and would come out as 0 in whole megabytes, so the
    // sentence says "under 1 MB".
    EXPECT_EQ(size_sentence(400'000), "Installed versions use under 1 MB.");
    std::string const offline = "Varneth couldn't reach the internet. Check your connection, then try again.";
    // The sentence is the reader's; the address and the transport's words are the details line's.
    struct Case {
        char const* label;
        launcher::FetchFailure failure;
        // Compared whole, so a prefix or an added transport word fails too.
        std::string text;
        std::string details;
    };
    // The failure's type and kind pick the wording. No connection and no answer in time give the
    // offline sentence with nothing before it; a status or the rate limit gives its own sentence
    // after "Couldn't load Varneth's versions." The details line is the address, then the status
    // or the seconds where the kind has one, then the detail: status 500 gives the address, " 500"
    // and ": timed out". A failure that is a plain string has no details, and is not taken for an
    // offline one although it begins with "No connection".
    Case const cases[] = {
        {"no connection", host_failure(Kind::NoConnection), offline, "https://api.example/list: timed out"},
        {"no answer in time", host_failure(Kind::NoAnswerInTime), offline, "https://api.example/list 20 s: timed out"},
        {"a status", host_failure(Kind::Status, 500),
         "Couldn't load Varneth's versions. GitHub answered 500. Try again in a few minutes.",
         "https://api.example/list 500: timed out"},
        {"the rate limit", host_failure(Kind::NetworkRateLimited),
         "Couldn't load Varneth's versions. GitHub's rate limit was reached for your network. Try again in a few minutes.",
         "https://api.example/list: timed out"},
        // The window's own sentence is shown as it stands, whatever it begins with.
        {"the window's own", std::string("No connection could be started"),
         "Couldn't load Varneth's versions. No connection could be started", ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(failed_list_text(c.failure), c.text);
        EXPECT_EQ(launcher::fetch_failure_details(c.failure), c.details);
    }
}

// The page over a data folder holding the versions given, in the look asked for.
struct Page : testing::LauncherPage {
    // The callback builds the page from the launcher's present state whenever a frame asks for it,
    // so what a test changes through `set` is what the next frame draws.
    Page(bool glass_look, std::vector<std::string> const& installed)
        : LauncherPage(glass_look, installed, [](Launcher& l, ui::WeakEntity<Launcher> const&) {
              return launcher_render::versions_page(l);
          }) {}
};

// The id doubles as the name, so "survival" is both what the settings select and what "Used by
// survival" prints.
instances::Instance instance(std::string id, std::optional<std::string> version) {
    instances::Instance out;
    out.id = id;
    out.name = id;
    out.kind = instances::InstanceKind::Folder;
    out.version = std::move(version);
    return out;
}

// Lets the page's workers answer until `done` holds; a set-up guard, not a timing check.
template <class Done>
bool drain(testing::LauncherPage& page, Done done) {
    // 2000 rounds with a 5 ms sleep give the workers at least ten seconds. Messages are handled
    // before `done` is asked, so an answer already waiting counts in the first round. When the
    // rounds run out the result is false, which callers check with `ASSERT_TRUE`, because what
    // follows would read a state that never came.
    for (int i = 0; i < 2000; ++i) {
        page.set([](Launcher& l) { l.handle_messages(); });
        if (done(page.state())) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Drawing the page measures nothing: the frame asks, and the drain after it starts the
// measurement of the installed list, whose answer the page then shows.
TEST_P(VersionsPageLooks, TheFrameAsksForTheSizesAndTheDrainMeasuresThem) {
    bool glass = GetParam();
    Page page(glass, {"v0.3.0"});
    // This frame finds an installed list that differs from the measured one, which is still empty,
    // and can do no more than ask; `sized_tags` therefore stays empty until messages are handled.
    page.frame->draw();
    EXPECT_TRUE(page.state().versions_page.read().sized_tags.empty());
    ASSERT_TRUE(drain(page, [](Launcher const& l) { return !l.versions_page.read().version_sizes.empty(); }));
    // `sized_tags` records which list the sizes belong to. Once it equals the installed list, a
    // later frame has no reason to ask again.
    EXPECT_EQ(page.state().versions_page.read().sized_tags, std::vector<std::string>{"v0.3.0"});
}

// The asset is what makes a release installable: a record without one gets the no-build notice in
// place of "Install". The host lies under a reserved domain that never resolves, and the tests
// that click "Install" replace the install itself.
release_selection::ReleaseRecord buildable(std::string tag) {
    release_selection::ReleaseRecord out;
    out.tag = std::move(tag);
    out.asset = release_selection::ReleaseAsset{"https://example.invalid/build.tar.zst", 12'400'000};
    return out;
}

// Offline, the start-up check fails: the list stops waiting in both looks, says why and
// offers "Try again", which fetches the list again.
TEST_P(VersionsPageLooks, AFailedStartUpCheckEndsTheWaitAndTryAgainFetches) {
    bool glass = GetParam();
    Page page(glass, {});
    page.set([](Launcher& l) {
        // Both services are replaced before `check_updates` runs, so the check uses this failing
        // one and the later click on "Try again" finds the fetch that succeeds.
        l.context.services.check_updates = [](self_update::UpdateMessages& messages) {
            messages.updates_checked(tl::unexpected(releases::CodeHostFailure{
                {.kind = releases::HostFailure::Kind::NoConnection, .detail = "Could not resolve host: api.github.com"},
                std::nullopt}));
        };
        l.context.services.fetch_releases =
            []() -> Result<std::vector<release_selection::ReleaseRecord>, releases::CodeHostFailure> {
            return std::vector{buildable("v0.5.0")};
        };
        l.check_updates();
    });
    // The check has been started, but its failure is still a message to be handled, so the list is
    // seen waiting here. The two looks word the wait differently; "Loading" below covers both.
    EXPECT_TRUE(page.shows(glass ? "Loading versions" : "Loading releases"));
    ASSERT_TRUE(drain(page, [](Launcher const& l) { return l.versions_page.read().release_list_state != home_state::ReleaseList::Waiting; }));
    EXPECT_EQ(page.state().versions_page.read().release_list_state, home_state::ReleaseList::Failed);
    EXPECT_FALSE(page.shows("Loading"));
    // The blocks look also prints the transport's words on its details line, which is what is
    // searched for there; the glass look shows the reader's sentence.
    EXPECT_TRUE(page.shows(glass ? "couldn't reach the internet" : "Could not resolve host"));
    EXPECT_LT(page.frame->window.find("retry")->bounds.size.width, 300) << "as wide as its label";
    page.frame->click("retry");
    // `Loaded` can come from nothing but the second fetch, since the start-up check was made to
    // fail.
    ASSERT_TRUE(drain(page, [](Launcher const& l) { return l.versions_page.read().release_list_state == home_state::ReleaseList::Loaded; }));
    EXPECT_TRUE(page.shows_id("install-v0.5.0"));
}

// A failed install says why on its own row in both looks (in the glass look beside "Try
// again"): offline, in the offline sentence, the transport's words only in the blocks
// row's details line (the glass row's tip).
TEST_P(VersionsPageLooks, AFailedInstallShowsOnItsRow) {
    bool glass = GetParam();
    Page page(glass, {});
    page.set([](Launcher& l) {
        l.context.services.install = [](install::InstallJob const& job, releases::DownloadProgress const&,
                                        install::InstallMessages& messages) {
            messages.install_finished(job.label, fail("No connection: Could not resolve host: github.com"), std::nullopt);
        };
        l.shared.releases = {buildable("v0.5.0")};
        // The state is set by hand along with the records: the rows are drawn for a loaded list,
        // and no fetch runs in this test to load it.
        l.versions_page.update([&](auto& versions) { versions.release_list_state = home_state::ReleaseList::Loaded; });
    });
    page.frame->click("install-v0.5.0");
    ASSERT_TRUE(drain(page, [](Launcher const& l) { return l.shared.install_error.has_value(); }));
    EXPECT_TRUE(page.shows("couldn't reach the internet"));
    // In the glass look the transport's words must not be among the shown texts; in the blocks
    // look they must, on the details line.
    EXPECT_EQ(page.shows("Could not resolve host"), !glass);
    if (glass) {
        EXPECT_TRUE(page.shows_id("install-error-v0.5.0"));
        EXPECT_FALSE(page.shows("No connection"));
        EXPECT_TRUE(page.shows("Try again"));
    } else {
        EXPECT_TRUE(page.shows_id("details"));
    }
}

// A version's failed install, removal or import reads in the player's language; the
// service's own English words stand only on a details line (the glass install row's tip).
TEST_P(VersionsPageLooks, AFailureIsWordedInThePlayersLanguage) {
    bool glass = GetParam();
    struct Case {
        char const* name;
        // False for a case that is checked in the glass look alone; the loop skips it in the
        // blocks look.
        bool blocks_too;
        // Brings the failure about on a page that is already open and already in French.
        std::function<void(Page&)> fail;
        // The whole text expected, compared for equality, so English words added behind the
        // sentence would fail the case.
        char const* sentence;
        // A part of the service's message, searched for in every shown text.
        char const* english;
    };
    Case const cases[] = {
        {"an install", true,
         [](Page& page) {
             page.set([](Launcher& l) {
                 l.context.services.install = [](install::InstallJob const& job, releases::DownloadProgress const&,
                                                 install::InstallMessages& messages) {
                     messages.install_finished(job.label, fail("No space left on device"), std::nullopt);
                 };
                 l.shared.releases = {buildable("v0.5.0")};
                 l.versions_page.update([&](auto& versions) { versions.release_list_state = home_state::ReleaseList::Loaded; });
             });
             page.frame->click("install-v0.5.0");
             ASSERT_TRUE(drain(page, [](Launcher const& l) { return l.shared.install_error.has_value(); }));
         },
         "Impossible d'installer v0.5.0.", "No space left on device"},
        {"a removal", true,
         [](Page& page) {
             page.set([](Launcher& l) {
                 release_selection::ReleaseRecord release;
                 release.tag = "v0.4.0";
                 l.shared.releases = {release};
                 l.versions_page.update([&](auto& versions) { versions.release_list_state = home_state::ReleaseList::Loaded; });
                 // The failure is sent as the message a removal ends with, so no worker runs and
                 // no folder has to be made undeletable. It is handled within the same `set`, so
                 // nothing has to be waited for.
                 l.message_sender().send(launcher::VersionRemoved{"v0.4.0", "Permission denied: versions/v0.4.0"});
                 l.handle_messages();
             });
         },
         "Impossible de supprimer v0.4.0.", "Permission denied"},
        {"an import", false,
         [](Page& page) {
             page.set([](Launcher& l) {
                 l.message_sender().send(launcher::BuildImported{true, "Could not read build.tar.zst: Permission denied"});
                 l.handle_messages();
             });
         },
         "Impossible d'importer le build.", "Permission denied"},
    };
    // The language belongs to the whole process, not to a page. The destructor puts English back
    // however the test is left; otherwise later tests, which look for English texts, would meet
    // French ones.
    struct LanguageGuard {
        ~LanguageGuard() { i18n::set_language(i18n::english); }
    } guard;
    for (auto const& c : cases) {
        if (!glass && !c.blocks_too) continue;
        SCOPED_TRACE(c.name);
        Page page(glass, {"v0.3.0", "v0.4.0"});
        // After the launcher opened, which takes the language of its settings.
        i18n::set_language(i18n::language_from_code("fr"));
        c.fail(page);
        auto texts = page.frame->window.shown_texts();
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](auto const& shown) { return shown.text == c.sentence; }));
        // Not finding the English words is a pass, as where a tip holds them. Where they are
        // shown, the element they stand in must be one whose path ends in "details".
        for (auto const& shown : texts) {
            if (shown.text.find(c.english) == std::string::npos) continue;
            EXPECT_TRUE(shown.near.ends_with("details")) << "\"" << shown.text << "\" in " << shown.near;
        }
    }
}

TEST(VersionsPage, AVersionNobodyPlaysIsRemovedOnTheSecondPress) {
    struct Case {
        bool glass;
        // The id of the first press. The blocks look asks and confirms with the same `remove-` id,
        // while the glass look asks with `bin-` and confirms with `remove-`.
        char const* ask;
    };
    for (auto const& c : {Case{true, "bin-v0.3.0"}, Case{false, "remove-v0.3.0"}}) {
        SCOPED_TRACE(c.glass ? "glass" : "blocks");
        Page page(c.glass, {"v0.3.0", "v0.4.0"});
        page.set([](Launcher& l) {
            // The instance plays v0.4.0, which leaves v0.3.0 free to be removed and gives the last
            // part of the test a version that may not be.
            l.shared.instances = {instance("survival", "v0.4.0")};
            l.shared.settings.instance = "survival";
            release_selection::ReleaseRecord release;
            release.tag = "v0.3.0";
            auto played = release;
            played.tag = "v0.4.0";
            l.shared.releases = {played, release};
            l.versions_page.update([&](auto& versions) { versions.release_list_state = home_state::ReleaseList::Loaded; });
        });
        if (c.glass) { EXPECT_TRUE(page.shows("No instance plays it")); }
        page.frame->click(c.ask);
        // The first press does nothing but store the tag the question is about; no removal has
        // started.
        EXPECT_EQ(page.state().versions_page.read().remove_confirm_tag, "v0.3.0");
        EXPECT_TRUE(page.state().operations.removing().empty());
        page.frame->click("remove-v0.3.0");
        // The second press moves the tag from the installed list to the ones being removed
        // straight away, before the worker has reported. The row stays on the page through that
        // second list and reads "Removing".
        EXPECT_EQ(page.state().operations.removing(), std::vector<std::string>{"v0.3.0"});
        EXPECT_EQ(page.state().shared.installed_versions, std::vector<std::string>{"v0.4.0"});
        EXPECT_TRUE(page.shows("Removing"));
        // The removal worker reports through the launcher's messages.
        while (!page.state().operations.removing().empty()) {
            std::this_thread::yield();
            page.set([](Launcher& l) { l.handle_messages(); });
        }
        EXPECT_FALSE(page.state().versions_page.read().version_notice);
        // The folder is looked for after the removing list has emptied, because until then the
        // worker may still be deleting it.
        EXPECT_FALSE(std::filesystem::exists(page.root.launcher_home() / "versions/v0.3.0"));
        // The rest presses the removal of a version in use, which the blocks look answers with a
        // notice. In the glass look that bin is inert, as `TheBinOfAPlayedVersionIsInert` checks.
        if (c.glass) continue;
        // The version an instance plays stays, and the row says who plays it.
        page.frame->click("remove-v0.4.0");
        // The second press, which would confirm a removal, is refused here: nothing enters the
        // removing list, and a notice carrying the version's tag appears instead.
        page.frame->click("remove-v0.4.0");
        EXPECT_TRUE(page.state().operations.removing().empty());
        ASSERT_TRUE(page.state().versions_page.read().version_notice);
        EXPECT_EQ(page.state().versions_page.read().version_notice->tag, "v0.4.0");
        EXPECT_TRUE(page.shows("In use by"));
        EXPECT_TRUE(std::filesystem::exists(page.root.launcher_home() / "versions/v0.4.0"));
    }
}

// The page over records and a state of its own, with the window's answers written down.
struct OwnPage {
    shared_state::Shared shared;
    // An entity rather than a plain value, because the page's handlers change it through a weak
    // handle.
    ui::Entity<home_state::VersionsPage> page = ui::Entity<home_state::VersionsPage>::make();
    operation_queue::OperationQueue operations{long_jobs::LongJobs{}};
    launcher::Navigation nav;
    // One line for each request, oldest first, such as "use survival v0.3.0".
    std::vector<std::string> asked;
    VersionsLinks links;
    // Declared last on purpose of order: its callback reads the members above through `this`, so
    // they must be built before it and outlive it.
    ui::testing::TestWindow frame;

    explicit OwnPage(bool glass)
        : frame([this, glass](ui::Window&) {
              // The look is kept in two places, this page's palette and the object `look()`
              // returns, which is not a member here. Both are set in each frame so that the two
              // agree whatever an earlier test left behind.
              shared.palette.glass = glass;
              glass_ui::look().look_glass = glass;
              // The view holds references to the members, so it is made anew for the frame and not
              // kept. Its `false` is `importing`; were it true, the import button that the steps
              // click would not be drawn.
              return ui::div().id("root").size_full().child(
                  render_versions({shared, page.read(), operations, nav, false, links}));
          }, {1280, 1400}) {
        // Captures `this`, as the frame's callback does, so an `OwnPage` must stay where it was
        // built: in a copy these would still point at the first one.
        auto note = [this](std::string what) { asked.push_back(std::move(what)); };
        // The weak handle is that of the real page state, so the page's own updates, such as the
        // removal question, do take effect, while requests to the window are merely written down.
        links.rows = {page.downgrade(), {}, {}};
        links.rows.window = {
            .install = [note](ReleaseRecord const& release) { note("install " + release.tag); },
            .use_version = [note](std::string const& id, std::string const& tag) { note("use " + id + " " + tag); },
            .remove_version = [note](std::string const& tag) { note("remove " + tag); },
        };
        links.window = {
            .toggle_install_new_versions = [note] { note("toggle"); },
            .retry_release_list = [note] { note("retry"); },
            .ask_build_import = [note] { note("ask import"); },
            .answer_build_import = [note](bool trusted) { note(trusted ? "trusted" : "not trusted"); },
        };
    }
};

// What the page's buttons ask of the window, in both looks; the removal's question is
// the page's own and asks nothing.
TEST_P(VersionsPageLooks, TheButtonsAskTheWindowAndTheRemovalQuestionIsThePagesOwn) {
    bool glass = GetParam();
    struct Step {
        char const* click;
        char const* asked;  // nothing: the window is not asked
    };
    OwnPage page(glass);
    page.shared.installed_versions = {"v0.3.0"};
    page.shared.releases = {buildable("v0.5.0"), buildable("v0.3.0")};
    // The selected instance plays v0.5.0, which is not installed. So v0.3.0 is both offered for
    // "Use", naming this instance, and free to be removed.
    page.shared.instances = {instance("survival", "v0.5.0")};
    page.shared.settings.instance = "survival";
    page.page.update([](home_state::VersionsPage& versions) { versions.release_list_state = home_state::ReleaseList::Loaded; });
    page.frame.draw();
    // The order matters: the third step opens the removal question and the fourth answers it, in
    // the blocks look with the same id. No step changes the installed list, since the window's
    // answers only take notes, so v0.3.0 keeps its row throughout.
    Step const steps[] = {
        {"install-v0.5.0", "install v0.5.0"},
        {"use-v0.3.0", "use survival v0.3.0"},
        {glass ? "bin-v0.3.0" : "remove-v0.3.0", nullptr},
        {"remove-v0.3.0", "remove v0.3.0"},
        {"import-build", "ask import"},
    };
    for (auto const& step : steps) {
        SCOPED_TRACE(step.click);
        auto before = page.asked.size();
        page.frame.click(step.click);
        // A step without a request must leave the list of requests as it was and show its effect
        // in the page's state instead.
        if (!step.asked) {
            EXPECT_EQ(page.asked.size(), before);
            EXPECT_EQ(page.page.read().remove_confirm_tag, "v0.3.0");
            continue;
        }
        // Exactly one more request, so a click that asked twice would fail. It is an `ASSERT`
        // because `back()` needs an entry to read.
        ASSERT_EQ(page.asked.size(), before + 1);
        EXPECT_EQ(page.asked.back(), step.asked);
    }
}

// A file `native_imports` takes for a Varneth game program, and the base it is put on.
std::string const k_program = std::string("\x7f" "ELF", 4) + std::string(20, '\0') + "varneth-game-executable;main";

void drain_until(Page& page, std::function<bool(Launcher const&)> done) {
    // `done` is asked before the first round, so a condition that already holds returns without
    // handling a message. There is no limit of rounds, unlike in `drain`, so `done` must be a
    // condition that the work under way is sure to reach.
    while (!done(page.state())) {
        std::this_thread::yield();
        page.set([](Launcher& l) { l.handle_messages(); });
    }
}

TEST_P(VersionsPageLooks, AGameBuildIsImportedOnlyOnceTheUserTrustsIt) {
    bool glass = GetParam();
    Page page(glass, {"v0.3.0"});
    // Gives the installed version a program file, the base that the imported build is put on.
    page.root.write(page.root.launcher_home() / "versions/v0.3.0/varneth-client", "base program");
    auto program = page.root.write(page.root.path() / "in/varneth-client", k_program);
    auto notes = page.root.write(page.root.path() / "in/notes.txt", "not a game");

    page.frame->click("import-build");
    EXPECT_TRUE(page.shows("An imported build is unsigned"));
    // Cancelling closes the question without having opened the file chooser, as the empty
    // `choices` shows.
    page.frame->click("import-build-cancel");
    EXPECT_FALSE(page.shows_id("import-question"));
    EXPECT_TRUE(page.ops.choices.empty());

    struct Case {
        std::filesystem::path file;
        bool imported;
    };
    // The refused file comes first, so its `import_error` is still set when the good program is
    // chosen. The second round thereby also checks that a successful import clears the earlier
    // error.
    for (auto const& c : {Case{notes, false}, Case{program, true}}) {
        SCOPED_TRACE(c.file.filename().string());
        // What the replaced file chooser will answer with; it is set before the click that opens
        // the chooser.
        page.ops.chosen = std::vector{c.file};
        page.frame->click("import-build");
        page.frame->click("import-build-trust");
        ASSERT_FALSE(page.ops.choices.empty());
        EXPECT_EQ(page.ops.choices.back().accept_label, "Import");
        EXPECT_FALSE(page.ops.choices.back().folders);
        // The iterator points into the launcher's own list, so it holds until that list changes.
        // It is looked up again after the wait for this reason.
        auto find_imported = [](Launcher const& l) {
            return std::find_if(l.shared.installed_versions.begin(), l.shared.installed_versions.end(),
                                [](std::string const& tag) { return tag.starts_with("imported-"); });
        };
        // Waits for the outcome and also for `importing` to end: while that is set the page draws
        // "Importing" in place of the import button, which the next round has to click. The good
        // file waits for its tag and not for an error, since the old error may still stand.
        drain_until(page, [&](Launcher const& l) {
            bool ended = c.imported ? find_imported(l) != l.shared.installed_versions.end() : l.versions_page.read().import_error.has_value();
            return ended && !l.importing;
        });
        auto imported = find_imported(page.state());
        EXPECT_EQ(imported != page.state().shared.installed_versions.end(), c.imported);
        EXPECT_EQ(page.state().versions_page.read().import_error.has_value(), !c.imported);
        if (c.imported) {
            EXPECT_TRUE(page.shows("Unsigned: you picked these programs yourself"));
            // A successful import also switches the current instance to the new build.
            EXPECT_EQ(instances::current_instance().version, *imported);
        } else {
            EXPECT_TRUE(page.shows("notes.txt"));
        }
    }
    // Occupies the import's place in the long jobs without starting a worker, so the page can be
    // looked at in the middle of an import for as long as the test needs.
    page.set([](Launcher& l) { l.importing = l.jobs.join(long_jobs::Touches::DataFolder); });
    EXPECT_TRUE(page.shows("Importing"));
    EXPECT_FALSE(page.shows_id("import-build"));
}

TEST(VersionsPage, ADroppedGameBuildAsksBeforeItIsImported) {
    Page page(true, {"v0.3.0"});
    auto program = page.root.write(page.root.path() / "in/varneth-client", k_program);
    // Dropping the file brings the window to this page and opens the question with the file's name
    // in it; nothing is imported until the answer.
    page.set([&](Launcher& l) { launcher::import_dropped_files(l, {program}); });
    EXPECT_EQ(page.state().nav.page, launcher::Page::Versions);
    EXPECT_TRUE(page.shows("varneth-client is an unsigned game build"));
    page.frame->click("import-build-trust");
    drain_until(page, [](Launcher const& l) { return !l.importing; });
    // The dropped file is already known, so trusting it goes straight to the import and no chooser
    // opens.
    EXPECT_TRUE(page.ops.choices.empty());
    // The message after `<<` is evaluated only when the check fails, which is when the optional
    // has a value to read.
    EXPECT_FALSE(page.state().versions_page.read().import_error) << *page.state().versions_page.read().import_error;
    EXPECT_TRUE(page.shows("Imported builds"));
}

TEST_P(VersionsPageLooks, SponsorPanelOnlyForAnHttpsLink) {
    bool glass = GetParam();
    struct Case {
        char const* link;
        bool shown;
    };
    // An empty link, one over plain http and one with a script scheme each hide the whole panel,
    // both its text and its button.
    for (auto const& c : {Case{"https://example.org/sponsor", true}, Case{"", false}, Case{"http://example.org", false},
                          Case{"javascript:alert(1)", false}}) {
        SCOPED_TRACE(c.link);
        Page page(glass, {});
        page.set([&](Launcher& l) {
            // `links` is optional and must be given a value before the next line reaches into it.
            l.shared.links = releases::Links{};
            l.shared.links->sponsor = c.link;
        });
        EXPECT_EQ(page.shows("Support the work below"), c.shown);
        EXPECT_EQ(page.shows_id("sponsor"), c.shown);
    }
}

TEST(VersionsPage, TheBinOfAPlayedVersionIsInert) {
    Page page(true, {"v0.3.0"});
    page.set([](Launcher& l) {
        l.shared.instances = {instance("survival", "v0.3.0")};
        // A failed release list must not take the installed versions with it: the version's line
        // and the offline notice are both expected on the page.
        l.versions_page.update([&](auto& versions) { versions.release_list_state = home_state::ReleaseList::Failed; });
        l.versions_page.update([&](auto& versions) { versions.release_error = host_failure(releases::HostFailure::Kind::NoConnection); });
    });
    EXPECT_TRUE(page.shows("Used by survival"));
    EXPECT_TRUE(page.shows("Varneth couldn't reach"));
    page.frame->click("bin-v0.3.0");
    // A live bin would have stored the tag here, as the first press does for a version nobody
    // plays.
    EXPECT_FALSE(page.state().versions_page.read().remove_confirm_tag);
}

// A release with notes and no asset, for tests that never install it.
release_selection::ReleaseRecord noted(std::string tag, std::string notes) {
    release_selection::ReleaseRecord out;
    out.tag = std::move(tag);
    out.notes = std::move(notes);
    return out;
}

TEST(ReleaseNotes, WhatsNewOpensTheNewestUntilTheFirstClick) {
    Page page(true, {});
    page.set([](Launcher& l) {
        l.shared.releases = {noted("v0.4.0", "### For players\n- Smoother water\n"),
                      noted("v0.3.0", "### Fixes\n- One\n- Two\n### Engine\n- Three\n")};
        l.versions_page.update([&](auto& versions) { versions.release_list_state = home_state::ReleaseList::Loaded; });
    });
    struct Step {
        char const* click;
        bool newest_open, older_open;
    };
    // The steps build on one another. Before any click the newest is open by default. The first
    // click, on v0.3.0, opens that one and ends the default, so v0.4.0 closes though it was not
    // clicked. The second click opens v0.4.0 by choice, and now both are open.
    Step const steps[] = {{nullptr, true, false}, {"whats-new-v0.3.0", false, true}, {"whats-new-v0.4.0", true, true}};
    for (auto const& step : steps) {
        SCOPED_TRACE(step.click ? step.click : "before any click");
        if (step.click) page.frame->click(step.click);
        EXPECT_EQ(page.shows_id("whats-new-body-v0.4.0"), step.newest_open);
        EXPECT_EQ(page.shows_id("whats-new-body-v0.3.0"), step.older_open);
    }
    EXPECT_TRUE(page.shows("Smoother water"));
    // Counts the changes of all sections: two under "Fixes" and one under "Engine". The engine's
    // change stays hidden until the technical part is opened, so the count can exceed the changes
    // in view.
    EXPECT_TRUE(page.shows("3 changes."));
    EXPECT_FALSE(page.shows("Three"));
    page.frame->click("technical-v0.3.0");
    EXPECT_TRUE(page.shows("Three"));
}

TEST(ReleaseNotes, PatchNotesOfWhiteSpaceSayThereAreNone) {
    Page page(false, {});
    page.set([](Launcher& l) {
        // Notes of nothing but white space are not an empty string, yet must read as none. The
        // second release shows that real notes still come through.
        l.shared.releases = {noted("v0.4.0", " \n\t\n"), noted("v0.3.0", "# Heading\nSome text")};
        l.versions_page.update([&](auto& versions) { versions.release_list_state = home_state::ReleaseList::Loaded; });
    });
    page.frame->click("notes-v0.4.0");
    EXPECT_TRUE(page.shows("No notes for this version."));
    page.frame->click("notes-v0.3.0");
    EXPECT_TRUE(page.shows("Some text"));
}

// The page inside a scrolling content area 800 px high, as the window's frame puts it.
struct ScrolledPage : testing::LauncherPage {
    explicit ScrolledPage(bool glass_look)
        : LauncherPage(glass_look, {},
                       [](Launcher& l, ui::WeakEntity<Launcher> const&) {
                           // The area tracks `content_scroll`, the same handle the release list
                           // and long notes read to find the part in view. With any other handle
                           // the scrolling would move the page without telling them.
                           return ui::div().size_full().flex_col().overflow_y_scroll().track_scroll(l.nav.content_scroll)
                               .child(launcher_render::versions_page(l));
                       },
                       ui::Size{1280, 800}) {}
    // A few frames, for measured row heights to replace the estimates.
    void settle() {
        for (int i = 0; i < 4; ++i) frame->draw();
    }
    void scroll_to_end() {
        auto scroll = state().nav.content_scroll;
        // Rows that come into view replace their estimated heights with measured ones, which can
        // move the end of the content. So the end is asked for anew and scrolled to several times.
        // Offsets are negative downwards, hence the minus sign.
        for (int i = 0; i < 6; ++i) {
            scroll.set_offset({0, -scroll.max_offset().y});
            settle();
        }
    }
};

// The number becomes the middle part of the tag, so 12 gives "v0.12.0". The day and time are the
// same for each release, and there are no notes and no asset.
release_selection::ReleaseRecord release(int i, std::string title = {}) {
    auto out = noted("v0." + std::to_string(i) + ".0", "");
    out.title = std::move(title);
    out.date = "2026-01-12";
    out.time = "14:30";
    return out;
}

TEST(ReleaseList, OlderVersionsHeadsTheSecondRowOnly) {
    struct Case {
        std::vector<std::string> titles;
        std::size_t headings;
    };
    // The heading stands above the second row, so one release gives none, and two or three give a
    // single one. "Gamma" has no ": " and must appear whole.
    Case const cases[] = {{{"Varneth: Alpha"}, 0}, {{"Varneth: Alpha", "Varneth: Beta"}, 1},
                          {{"Varneth: Alpha", "Varneth: Beta", "Gamma"}, 1}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.titles.size());
        ScrolledPage page(true);
        page.set([&](Launcher& l) {
            // Counts down from 9, giving v0.9.0, v0.8.0 and v0.7.0: the newest release comes
            // first, as the page expects to list them.
            for (std::size_t i = 0; i < c.titles.size(); ++i) l.shared.releases.push_back(release(static_cast<int>(9 - i), c.titles[i]));
            l.versions_page.update([&](auto& versions) { versions.release_list_state = home_state::ReleaseList::Loaded; });
        });
        page.settle();
        auto text = ui::testing::drawn_text(page.frame->draw());
        EXPECT_EQ(ui::testing::times_in(text, "Older versions"), c.headings);
        // The name after the first ": ", the whole title without one; the day with its time.
        EXPECT_NE(text.find("Alpha"), std::string::npos);
        EXPECT_EQ(text.find("Varneth: Alpha"), std::string::npos);
        EXPECT_NE(text.find("Jan 12, 14:30 UTC"), std::string::npos);
        // Positions in the drawn text follow the order of the page, so these two checks place the
        // heading between the first name and the second.
        if (c.headings) { EXPECT_LT(text.find("Alpha"), text.find("Older versions")); }
        if (c.headings) { EXPECT_LT(text.find("Older versions"), text.find("Beta")); }
        if (c.titles.size() > 2) { EXPECT_NE(text.find("Gamma"), std::string::npos); }
    }
    // Without a time, the comma and "UTC" go as well.
    EXPECT_EQ(format_date_time("2026-01-12", ""), "Jan 12");
    EXPECT_EQ(format_date_time("2026-01-12", "09:05"), "Jan 12, 09:05 UTC");
}

TEST_P(ReleaseListLooks, AKeptReleaseStaysBuiltFarFromTheView) {
    bool glass = GetParam();
    std::string row = glass ? "version-" : "release-";
    ScrolledPage page(glass);
    page.set([](Launcher& l) {
        // Sixty releases, v0.60.0 at the top down to v0.1.0, far more than 800 px can show.
        for (int i = 60; i > 0; --i) l.shared.releases.push_back(release(i));
        l.versions_page.update([&](auto& versions) { versions.release_list_state = home_state::ReleaseList::Loaded; });
        // An install at half its progress is what makes v0.60.0 a kept row. Its neighbour v0.59.0
        // has none and serves as the comparison: both are built at the top, and after scrolling
        // just the kept one remains.
        l.operations.progressed("v0.60.0", 0.5f);
    });
    page.settle();
    EXPECT_TRUE(page.shows_id(row + "v0.60.0"));
    EXPECT_TRUE(page.shows_id(row + "v0.59.0"));
    EXPECT_FALSE(page.shows_id(row + "v0.1.0"));
    page.scroll_to_end();
    EXPECT_TRUE(page.shows_id(row + "v0.1.0"));
    EXPECT_FALSE(page.shows_id(row + "v0.59.0"));
    // The install in progress is still a built row, far above the view.
    EXPECT_TRUE(page.shows_id(row + "v0.60.0"));
    // Scrolling changed which rows are built, not where the rows are.
    auto last = page.frame->window.find(row + "v0.1.0")->bounds;
    // The last row must end within the 800 px of the view, with half a pixel allowed for rounding.
    // If the kept row took up space where it is not counted, the last row would be pushed below
    // that edge.
    EXPECT_LE(last.origin.y + last.size.height, 800.5f);
}

TEST(ReleaseNotes, LongNotesBuildOnlyTheBlocksNearTheViewAndParseOnce) {
    std::string notes;
    // The blank line after each makes it a block of its own, so there are 300 blocks to choose
    // from.
    for (int i = 0; i < 300; ++i) notes += "Paragraph " + std::to_string(i) + ".\n\n";
    ScrolledPage page(false);
    page.set([&](Launcher& l) {
        l.shared.releases = {noted("v0.4.0", notes)};
        l.versions_page.update([&](auto& versions) { versions.release_list_state = home_state::ReleaseList::Loaded; });
    });
    // A block never built keeps its estimate: 32 px and the 8 px gap.
    auto measured = [&] {
        std::size_t count = 0;
        page.set([&](Launcher& l) {
            // Asked with the same tag and the same text as the page uses, the cache hands back the
            // entry it has, so looking at the heights adds no parse to the count checked below.
            auto const& heights = l.versions_page.read().release_notes_cache.get("v0.4.0", notes).second.cell().heights;
            count = static_cast<std::size_t>(std::count_if(heights.begin(), heights.end(), [](float h) { return h != 40; }));
        });
        return count;
    };
    // The second round opens notes that have been parsed and measured before, and must find both
    // still there.
    for (int open = 0; open < 2; ++open) {
        SCOPED_TRACE(open);
        page.frame->click("notes-v0.4.0");
        page.settle();
        EXPECT_TRUE(page.shows("Paragraph 0."));
        EXPECT_FALSE(page.shows("Paragraph 299."));
        // Some blocks must have been built, but fewer than half of the 300; the loose bounds leave
        // room for differences in text height.
        EXPECT_GT(measured(), 10u);
        EXPECT_LT(measured(), 150u);
        page.frame->click("notes-v0.4.0");
        EXPECT_FALSE(page.shows("Paragraph 0."));
        // Closed, the notes keep what was measured of them.
        EXPECT_GT(measured(), 10u);
    }
    // Two openings, many frames and the looks into the cache above still come to one parse.
    EXPECT_EQ(page.state().versions_page.read().release_notes_cache.parses(), 1u);
    page.frame->click("notes-v0.4.0");
    page.scroll_to_end();
    EXPECT_TRUE(page.shows("Paragraph 299."));
    EXPECT_FALSE(page.shows("Paragraph 0."));
}

TEST(VersionLines, UsersAndBinTips) {
    struct Case {
        std::vector<std::string> users;
        bool installed;
        char const* text;
        char const* tip;
    };
    // One or two users are named in full; from three on, the first is named and the rest are
    // counted, so a, b and c give "a and 2 other instances". The tip says "it" for one user and
    // "them" for more. A version that is not installed and has no users gets no text.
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
        // Without users there is no tip to compare: the bin is live then.
        if (c.tip) { EXPECT_EQ(home::bin_tip(c.users), c.tip); }
    }
}

}  // namespace
// A native-mod build names what it was built on; the glass line adds the build's own
// tag after it.
TEST(VersionsPage, ANativeBuildTellsItsBaseInEachLook) {
    struct Case {
        bool glass;
        bool tag_in_detail;
    } const cases[] = {{true, true}, {false, false}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.glass ? "glass" : "blocks");
        Page page(c.glass, {"v0.3.0", "native-glow"});
        page.root.write("launcher/versions/native-glow/native-mods.json", R"({"base": "v0.3.0"})");
        // The file naming the base was written after the launcher had opened, so the installed
        // list is read again from the folder.
        page.set([](Launcher& l) { l.shared.installed_versions = versions::installed_versions(); });
        ASSERT_NE(std::find(page.state().shared.installed_versions.begin(), page.state().shared.installed_versions.end(), "native-glow"),
                  page.state().shared.installed_versions.end());
        EXPECT_TRUE(page.shows_id("version-native-glow"));
        EXPECT_TRUE(page.shows("Built on v0.3.0"));
        // The glass detail puts the build's own tag after the base, two spaces apart; the blocks
        // row must not contain that pair.
        EXPECT_EQ(page.shows("v0.3.0  native-glow"), c.tag_in_detail);
    }
}

// A release without a build for this computer says why instead of offering Install;
// only the Apple Silicon case leads somewhere.
TEST(VersionsPage, AReleaseWithoutABuildExplainsItForThisComputer) {
    using home::BuildPlatform;
    struct Case {
        BuildPlatform platform;
        char const* text;
        std::optional<std::string> link;
    } const cases[] = {
        {BuildPlatform::Other, "No build for this platform", std::nullopt},
        {BuildPlatform::IntelMac, "This version has no Intel Mac build. A version you already have keeps working.", std::nullopt},
        {BuildPlatform::IntelLauncherOnAppleSilicon,
         "You're running the Intel launcher on an Apple Silicon Mac. Download the Apple Silicon launcher.",
         "https://varneth.example/docs/install"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        // Called directly with each platform, because a drawn page can show just the case of the
        // computer the test runs on.
        auto notice = home::platform_build_notice(c.platform, "https://varneth.example/");
        EXPECT_EQ(notice.text, c.text);
        EXPECT_EQ(notice.link, c.link);
    }
    Page page(true, {"v0.3.0"});
    page.set([](Launcher& l) {
        // No asset, so there is nothing to install. The second release has one and is installed,
        // which leaves v0.4.0 as the row the notice belongs to.
        release_selection::ReleaseRecord bare;
        bare.tag = "v0.4.0";
        l.shared.releases = {bare, buildable("v0.3.0")};
        l.versions_page.update([&](auto& versions) { versions.release_list_state = home_state::ReleaseList::Loaded; });
    });
    EXPECT_TRUE(page.shows("No build for this platform"));
    EXPECT_FALSE(page.shows_id("install-v0.4.0"));
    EXPECT_FALSE(page.shows_id("no-build-v0.4.0"));
}

}  // namespace varneth::glass_versions
