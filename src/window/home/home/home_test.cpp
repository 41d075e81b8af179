/*
 * Checks the rules behind the Home and Versions pages, mostly with tables of named cases where
 * SCOPED_TRACE tells which row failed. The pure rules for tags, offers, links and notes get plain
 * arguments. Rules that read the launcher's state get a fresh launcher from `Home`, whose lists
 * the test fills in before asking. Presses of the Play control run against `Presses`, which writes
 * down what the window was asked for instead of doing it. The worker tests look at what is
 * admitted or refused and at the state left right after the call, without waiting for a worker's
 * answer.
 */
#include "window/home/home/home.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "services/downloads/jobs.hpp"
#include "support/temp_root.hpp"
#include "window/home/home/play_state.hpp"
#include "window/home/home/version_lines.hpp"
#include "window/root/launcher/launcher.hpp"
#include "window/root/launcher/version_work.hpp"

namespace varneth::home {
namespace {

using namespace std::chrono_literals;
using launcher::Launcher;

// The context each `Home` launcher is created with. `start_workers` is off, so a test judges the
// state its own setup left; a test that needs a service replaces it in the context afterwards, as
// PreparationAdmission does with `prepare`.
launcher::LauncherContext quiet_context() {
    launcher::LauncherContext context;
    context.start_workers = false;
    return context;
}

// An instance with the fields the rules look at. By default it is unpinned and on the Nightly
// channel, so a case about weekly builds has to pass Channel::Stable. The id also serves as the
// name, which is why a press can be expected to report "survival survival".
Instance entry(std::string id, std::optional<std::string> version = std::nullopt,
               instances::Channel channel = instances::Channel::Nightly) {
    Instance out;
    // Copied, not moved, because the name is taken from the same parameter on the next line.
    out.id = id;
    out.name = id;
    out.kind = instances::InstanceKind::Folder;
    out.version = std::move(version);
    out.channel = channel;
    return out;
}

// A release that can be offered, with an asset of size 1000. The tag is moved into the record
// first, so the title and the asset's address are built from `out.tag`; reading the parameter
// after the move would give an unspecified string.
ReleaseRecord release(std::string tag) {
    ReleaseRecord out;
    out.tag = std::move(tag);
    out.title = "Varneth " + out.tag;
    out.asset = release_selection::ReleaseAsset{"https://example.invalid/" + out.tag, 1000};
    return out;
}

// A launcher over an empty data folder, with its lists set by the test.
struct Home {
    // Declared before the entity because members are built in declaration order and destroyed in
    // reverse: the temporary folder exists before the launcher is created and outlasts it.
    testing::TempRoot root;
    ui::Entity<Launcher> entity = launcher::create_launcher(quiet_context());
    // Gives writable access to the state that `read()` hands out as const, so a test can fill the
    // lists directly, without going through an update.
    Launcher& state() { return const_cast<Launcher&>(entity.read()); }
};

TEST(SelectedVersion, FollowsTheSelectedEntry) {
    struct Case {
        char const* name;
        std::vector<Instance> instances;
        std::optional<std::string> selected_instance;
        std::optional<std::string> version;
    };
    // Covers both fallbacks and the case without one. An unknown id falls back to the first entry,
    // and a Java instance to the Nightly default. A pin that isn't installed gives no version at
    // all: "v0.9.0" must not turn into the channel's default, or the instance would play a version
    // it wasn't pinned to.
    auto java = entry("java");
    java.java = instances::JavaGame{};
    Case const cases[] = {
        {"no instances: the Nightly default", {}, std::nullopt, "nightly-2026-01-02"},
        {"pinned and installed", {entry("a", "v0.3.0")}, "a", "v0.3.0"},
        {"pinned, not installed", {entry("a", "v0.9.0")}, "a", std::nullopt},
        {"weekly channel", {entry("a", std::nullopt, instances::Channel::Stable)}, "a", "v0.3.0"},
        {"unknown id: the first entry", {entry("a", "v0.3.0"), entry("b")}, "zzz", "v0.3.0"},
        {"java: the Nightly default", {java}, "java", "nightly-2026-01-02"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Home home;
        auto& l = home.state();
        l.shared.installed_versions = {"nightly-2026-01-02", "v0.3.0"};
        l.shared.instances = c.instances;
        l.shared.settings.instance = c.selected_instance;
        EXPECT_EQ(selected_version(l.shared), c.version);
    }
    // `selected_version` answered with a Nightly for this same Java entry in the table above;
    // asked about the entry itself, `version_for_instance` must give none.
    Home home;
    home.state().shared.instances = {java};
    EXPECT_EQ(version_for_instance(home.state().shared, java), std::nullopt);
}

TEST(VersionLabels, NightliesAndOtherTags) {
    struct Case {
        char const* tag;
        std::optional<std::string> label;
        char const* commit;
    };
    // A nightly tag needs a full date, so "2026-3-04" gets no label. A trailing "-" with nothing
    // after it counts as no commit. With one, the label shows the commit whole while
    // `short_build_commit` keeps its first 7 characters: "abcdef123456" becomes "abcdef1".
    Case const cases[] = {
        {"nightly-2026-03-04", "Nightly", ""},
        {"nightly-2026-03-04-", "Nightly", ""},
        {"nightly-2026-03-04-abcdef123456", "Nightly \u00B7 abcdef123456", "abcdef1"},
        {"nightly-2026-3-04", std::nullopt, ""},
        {"v0.3.0", std::nullopt, ""},
    };
    testing::TempRoot root;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(version_tag_label(c.tag), c.label);
        EXPECT_EQ(short_build_commit(c.tag), c.commit);
    }
}

TEST(ReleaseOffer, TheRecommendedReleaseUnlessInstalledOrFailed) {
    std::vector<ReleaseRecord> const list = {release("v0.4.0"), release("v0.3.0")};
    // Same tag as the offered release but an asset of size 5 instead of 1000. The failed update is
    // compared as a whole record, not by tag, so a release published again under its old tag is
    // offered once more.
    auto failed_other = release("v0.4.0");
    failed_other.asset->size = 5;
    struct Case {
        char const* name;
        std::vector<std::string> installed;
        std::optional<ReleaseRecord> failed;
        std::optional<std::string> offered;
    };
    Case const cases[] = {
        {"new release", {"v0.3.0"}, std::nullopt, "v0.4.0"},
        {"installed already", {"v0.4.0"}, std::nullopt, std::nullopt},
        {"its update failed", {"v0.3.0"}, release("v0.4.0"), std::nullopt},
        {"another build failed", {"v0.3.0"}, failed_other, "v0.4.0"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto offer = release_offer(list, c.installed, c.failed);
        EXPECT_EQ(offer ? std::optional(offer->tag) : std::nullopt, c.offered);
    }
}

TEST(StatsLink, HttpsOnlyWithTrailingSlashesCut) {
    std::pair<char const*, std::optional<std::string>> const cases[] = {
        {" https://varneth.example/// ", "https://varneth.example/stats"},
        {"http://varneth.example", std::nullopt},
        {"  / ", std::nullopt},
    };
    for (auto const& [website, link] : cases) {
        SCOPED_TRACE(website);
        EXPECT_EQ(stats_page_link(website), link);
    }
}

TEST(ReleaseNotes, SummaryOfSections) {
    struct Case {
        char const* name;
        char const* notes;
        ReleaseNotesSummary summary;
    };
    // "(#12) (#15)" shows that several references in a row are cut, while "(a note)" stays because
    // it is no issue reference. The "For players" heading matches in any case and with a "\r"
    // before the line break. Notes with nothing but contributors give monostate rather than an
    // empty list of sections.
    Case const cases[] = {
        {"issue references cut",
         "Intro\n### Changes\n- Faster chunks (#12) (#15)\n- Kept (a note)\n",
         std::vector<NotesSection>{{"Changes", {"Faster chunks", "Kept (a note)"}}}},
        {"for players wins, any case",
         "### Fixes\n- One\n### FOR PLAYERS\r\n- Two\n",
         ForPlayers{{"Two"}}},
        {"only contributors", "### Contributors\n- @someone\n", std::monostate{}},
        {"reading ends at the rule", "### Changes\n- One\n---\n- Two\n",
         std::vector<NotesSection>{{"Changes", {"One"}}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(release_notes_summary(c.notes), c.summary);
    }
    // Kept, each notes text answers as worked out afresh, the second time too.
    for (int round = 0; round < 2; ++round) {
        // The first round fills the kept summaries and the second finds them there. Going through
        // all the texts in each round also shows that one text's summary isn't returned for
        // another.
        for (auto const& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(*kept_release_notes_summary(c.notes), c.summary);
        }
    }
}

TEST(ReleaseNotes, HeadlineIsTheFirstLongRenderedLineCutAt140Characters) {
    // Exactly at the limit: 140 characters are shown whole, and the same line with "bc" added is
    // cut back to these 140 and gets the "…". The added letters differ from "a", so a cut in the
    // wrong place would show.
    std::string long_line(140, 'a');
    // Repeats a piece of text rather than a single char, since "é" takes two bytes in UTF-8 and
    // std::string's fill constructor repeats one byte.
    auto repeated = [](std::string_view part, int times) {
        std::string text;
        for (int i = 0; i < times; ++i) text += part;
        return text;
    };
    struct Case {
        std::string notes;
        std::optional<std::string> headline;
    };
    for (auto const& c : std::vector<Case>{
             {"", std::nullopt},
             {"Short\n\n***\n", std::nullopt},
             // A line of 24 bytes is skipped even when it is all there is.
             {"exactly twenty-four byte", std::nullopt},
             {"exactly twenty-four byte\nthis one has twenty-five!", "this one has twenty-five!"},
             // Rules, and every other line that begins with "---", are never the headline.
             {"--------------------------------\n\nThe first line long enough to count\n", "The first line long enough to count"},
             {"---- dashes lead this long line\n\nThe next line is long enough to count", "The next line is long enough to count"},
             // The rendered line: no markup, and no list markers in front.
             {"## What's new in **this** release\n", "What's new in this release"},
             {"- Fixed the crash when [joining](https://x.example) a friend\n",
              "Fixed the crash when joining (https://x.example) a friend"},
             // A list item that begins with a dash of its own renders as "- - - - …": the
             // length is measured with the markers, so the line shown may be shorter.
             {"- \\- - - short nested item\n", "short nested item"},
             {long_line + "\n", long_line},
             {long_line + "bc", long_line + "\u2026"},
             // Cut between characters: 140 "é" are 280 bytes.
             {repeated("\u00e9", 141), repeated("\u00e9", 140) + "\u2026"},
         }) {
        SCOPED_TRACE(c.notes);
        EXPECT_EQ(release_headline(c.notes), c.headline);
        // Asked again, as every frame asks, it answers the same.
        EXPECT_EQ(release_headline(c.notes), c.headline);
    }
}

TEST(TimeLeft, EstimateAndText) {
    // 100 of 1000 done in 10 s is 10 per second, so the remaining 900 take 90 s, which reads as
    // "about 2 min left".
    auto left = estimate_time_left(10s, 0, 100, 1000);
    ASSERT_TRUE(left);
    EXPECT_EQ(time_left_text(*left), "about 2 min left");
    // No estimate this early: after 4.9 s the rate isn't trusted yet, though the counts are the
    // same as above.
    EXPECT_FALSE(estimate_time_left(4900ms, 0, 100, 1000));
    // The count stood at 100 when timing began and still does, so there is no rate to divide by
    // and no estimate, however long it has run.
    EXPECT_FALSE(estimate_time_left(30s, 100, 100, 1000));
    // Minutes are rounded up, so 61 s already reads as 2 and 121 s as 3. Anything up to 60 s, zero
    // included, reads as "about a minute left".
    std::pair<std::chrono::seconds, char const*> const texts[] = {
        {0s, "about a minute left"}, {60s, "about a minute left"}, {61s, "about 2 min left"},
        {119s, "about 2 min left"},  {121s, "about 3 min left"},
    };
    for (auto const& [seconds, text] : texts) {
        SCOPED_TRACE(seconds.count());
        EXPECT_EQ(time_left_text(seconds), text);
    }
}

TEST(PlayState, FirstRuleThatApplies) {
    // `set` brings a fresh launcher into the case's situation, `ready` goes to `play_state` as an
    // argument, and `state` is the expected answer: an idle control, or a Busy with its text and,
    // where known, a fraction.
    struct Case {
        char const* name;
        std::function<void(Launcher&)> set;
        bool ready;
        PlayState state;
    };
    // A weekly instance offered v0.4.0 from the release list, while `installing` installs.
    auto offered = [](std::optional<std::string> installing) {
        // Captures by value because the returned function is kept in the table and runs after
        // `offered` has returned. The same holds for `native` below.
        return [installing](Launcher& l) {
            // The Stable channel and no pin are both needed here, along with the loaded release
            // list below; without them `update_offer` has nothing to offer.
            l.shared.instances = {entry("survival", std::nullopt, instances::Channel::Stable)};
            l.versions_page.update([&](auto& versions) { versions.release_list_state = home_state::ReleaseList::Loaded; });
            l.shared.releases = {release("v0.4.0")};
            if (installing) {
                l.operations.progressed(*installing, 0.25f);
            }
        };
    };
    // An instance with native mods in this status; a build of `building` runs.
    auto native = [](std::uint8_t status, std::optional<std::string> building, bool stopping) {
        return [=](Launcher& l) {
            auto other = entry("other");
            // A name that differs from the id, so "Waiting for Other" proves that the text shows
            // the instance's name and not its id.
            other.name = "Other";
            l.shared.instances = {entry("survival"), other};
            l.shared.settings.instance = "survival";
            l.native.native_status_cache = launcher::NativeStatusEntry{std::make_shared<std::string const>("k"), status};
            if (building) {
                l.native.build_instance = building;
                l.native.build_status = "Compiling glow";
                l.native.build_stop_requested = stopping;
                l.native.build_progress = launcher::NativeBuildProgressValue{1, 0.5f};
            }
        };
    };
    // Several rows meet more than one rule and so fix the order. An offered update wins over Play
    // on a prepared version. A missing preparation wins over a needed build. An install of
    // "v0.5.0" while "v0.4.0" is offered reads as waiting, without a fraction, because the
    // progress belongs to another tag; installing "v0.4.0" itself shows its 0.25.
    Case const cases[] = {
        {"not prepared", [](Launcher&) {}, false, IdleControl::PrepareAndPlay},
        {"ready", [](Launcher&) {}, true, IdleControl::Play},
        {"waiting for another download", offered("v0.5.0"), true, Busy{"Waiting for another download", std::nullopt}},
        {"updating", offered("v0.4.0"), true, Busy{"Updating", 0.25f}},
        {"update offered", offered(std::nullopt), true, IdleControl::Update},
        {"preparing with counts", [](Launcher& l) { l.playing.begin_preparation(std::nullopt, std::nullopt); }, false, Busy{"Preparing", 0.1f}},
        {"starting", [](Launcher& l) { l.playing.begin_launch("v0.3.0", false, "survival"); }, true, Busy{"Starting", std::nullopt}},
        {"needs a native build", native(2, std::nullopt, false), true, IdleControl::BuildAndPlay},
        {"needs a build but not prepared", native(2, std::nullopt, false), false, IdleControl::PrepareAndPlay},
        {"building its mods", native(2, "survival", false), true, Busy{"Building mods", 0.55f}},
        {"stopping its build", native(2, "survival", true), true, Busy{"Stopping the build…", 0.55f}},
        {"waiting for another build", native(1, "other", false), true, Busy{"Waiting for Other", std::nullopt}},
        {"reading the mods", native(255, std::nullopt, false), true, Busy{"Reading the mods", std::nullopt}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Home home;
        auto& l = home.state();
        l.shared.installed_versions = {"v0.3.0"};
        c.set(l);
        // The last pair is the count done and the total, 100 of 1000; it gives the 0.1 of the
        // "Preparing" row, and the rows for other work ignore it.
        EXPECT_EQ(play_state(PlayReads{l.shared, l.versions_page.read(), l.operations, l.playing, l.native}, "v0.3.0", c.ready, std::pair<std::uint64_t, std::uint64_t>(100, 1000)), c.state);
    }
    EXPECT_EQ(busy_text(Busy{"Preparing", 0.42f}), "Preparing 42%");
    EXPECT_EQ(busy_text(Busy{"Starting", std::nullopt}), "Starting\u2026");
    // A plain id goes into the command as it is. One with spaces or shell characters is put in
    // single quotes, so that a shell reads "my world; rm -rf ~" as one argument and not as a
    // second command.
    EXPECT_EQ(launch_command("survival"), "varneth-launcher play --instance survival");
    EXPECT_EQ(launch_command("my world; rm -rf ~"), "varneth-launcher play --instance 'my world; rm -rf ~'");
}

// Home's state for the Play control's presses, with the window's answers written down.
struct Presses {
    shared_state::Shared shared;
    home_state::VersionsPage versions_page;
    operation_queue::OperationQueue operations{long_jobs::LongJobs()};
    launcher::Navigation nav;
    play_flow::Play playing{long_jobs::LongJobs()};
    launcher::NativeBuildState native;
    // What the window was asked for, in order, one text per call with its arguments, so a test can
    // compare the whole sequence at once.
    std::vector<std::string> asked;

    // The callbacks hold `this`, and the press works on this object's own state: tests read `nav`
    // and `native` here after pressing. The Presses object must therefore stay in place and
    // outlive what this returns.
    PlayPress press() {
        PlayWindow window{
            .play = [this] { asked.push_back("play"); },
            .prepare = [this](std::string const& tag) { asked.push_back("prepare " + tag); },
            .build = [this] { asked.push_back("build"); },
            .start_update = [this](ReleaseRecord const& release) { asked.push_back("update " + release.tag); },
            .queue_install = [this] { asked.push_back("install"); },
            .stop_build = [this] { asked.push_back("stop build"); },
            .toggle_desktop_shortcut = [this](std::string const& id, std::string const& name) {
                asked.push_back("shortcut " + id + " " + name);
            },
            .page = {},
        };
        return PlayPress{shared, versions_page, operations, nav, playing, native, std::move(window)};
    }
};

TEST(PlayPresses, EachAsksTheWindowForItsWorkAndClosesThePicker) {
    struct Case {
        char const* name;
        IdleControl control;
        std::vector<std::string> asked;
    };
    // Update ends in "install" rather than "update v0.4.0": the entry is on the Nightly channel,
    // so the release list has no offer for it and the release comes from `available_release`. Stop
    // without a running game asks for nothing, yet must still close the picker.
    Case const cases[] = {
        {"play", IdleControl::Play, {"play"}},
        {"prepare and play", IdleControl::PrepareAndPlay, {"prepare v0.3.0"}},
        {"build and play", IdleControl::BuildAndPlay, {"build"}},
        {"update to the newest release", IdleControl::Update, {"install"}},
        {"stop with no game", IdleControl::Stop, {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Presses home;
        home.shared.instances = {entry("survival")};
        home.shared.installed_versions = {"v0.3.0"};
        home.shared.available_release = release("v0.4.0");
        home.nav.open_menu = std::string(k_version_menu);
        auto press = home.press();
        press_play_control(press, c.control);
        EXPECT_EQ(home.asked, c.asked);
        EXPECT_FALSE(home.nav.open_menu);
    }
    Presses home;
    home.shared.instances = {entry("survival")};
    home.shared.installed_versions = {"v0.3.0"};
    auto press = home.press();
    // Besides asking for the build, this notes the instance in `play_after_build`, so that the
    // game can follow once the build is done.
    on_build_and_play(press);
    EXPECT_EQ(home.native.play_after_build, "survival");
    on_play_cancel(press, true);
    // The recording `stop_build` changes no state, so the test raises the flag itself. With it
    // set, a second cancel must not ask again, which leaves a single "stop build" in the list.
    home.native.build_stop_requested = true;
    on_play_cancel(press, true);
    EXPECT_EQ(home.asked, (std::vector<std::string>{"build", "stop build"}));
}

TEST(PlayPresses, MenuEntriesCloseTheMenuUnlessDisabled) {
    Presses home;
    home.shared.instances = {entry("survival")};
    home.shared.installed_versions = {"v0.3.0"};
    auto press = home.press();
    auto entries = play_menu_entries(press.reads(), "v0.3.0", true, false, IdleControl::Play, true);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].title, "Remove the desktop shortcut");
    home.nav.open_menu = std::string(k_play_menu);
    // A copy, so the entry in the list stays enabled for the loop below. Pressing the disabled
    // copy must neither close the menu nor ask the window for anything.
    auto disabled = entries[0];
    disabled.disabled = true;
    on_play_menu_entry(press, disabled);
    EXPECT_EQ(home.nav.open_menu, std::string(k_play_menu));
    // Three entries are pressed but two requests are expected: the third does its work without any
    // of the recorded callbacks.
    for (auto const& entry : entries) on_play_menu_entry(press, entry);
    EXPECT_FALSE(home.nav.open_menu);
    EXPECT_EQ(home.asked, (std::vector<std::string>{"prepare v0.3.0", "shortcut survival survival"}));
}

// A version folder the launcher counts as installed.
void install_version(testing::TempRoot& root, std::string const& tag) {
    // The marker file is empty, so its presence under the tag's folder is what counts, not its
    // content.
    root.write(std::filesystem::path("launcher/versions") / tag / ".installed", "");
}

// Walks one launcher through the refusals in turn: a version that isn't there, which leaves a
// notice for the player, then another operation running, then a preparation already under way.
// Each step relies on the state left by the one before, so their order matters.
TEST(Workers, PreparationAdmission) {
    Home home;
    install_version(home.root, "v0.3.0");
    auto& l = home.state();
    l.shared.installed_versions = {"v0.3.0"};
    // Stands in for the real preparation and reports success at once, so the test needs neither
    // Java nor a Minecraft install.
    l.context.services.prepare = [](auto const&, auto const&, bool, auto const&) -> Result<void> { return {}; };
    EXPECT_FALSE(launcher::start_prepare_worker(l, "v0.9.0", false));
    EXPECT_EQ(l.playing.prepare_notice(), "v0.9.0 is no longer on this computer.");
    // Reporting progress, even 0, marks the operation as running, and that alone blocks a
    // preparation until `set_running` clears it.
    l.operations.progressed("v0.3.0", 0);
    EXPECT_FALSE(launcher::start_prepare_worker(l, "v0.3.0", false));
    l.operations.set_running(std::nullopt);
    EXPECT_TRUE(launcher::start_prepare_worker(l, "v0.3.0", false));
    EXPECT_EQ(l.playing.launch_log(), std::deque<std::string>{"Checking Java and your Minecraft install"});
    EXPECT_EQ(l.home_page.read().preparing_tag, "v0.3.0");
    // The admitted preparation still counts as under way, since the test takes in no answer from
    // it, so a second start is refused.
    EXPECT_FALSE(launcher::start_prepare_worker(l, "v0.3.0", false));
}

TEST(Workers, RemovalAdmission) {
    Home home;
    for (auto const* tag : {"v0.3.0", "v0.4.0"}) install_version(home.root, tag);
    auto& l = home.state();
    l.shared.installed_versions = {"v0.4.0", "v0.3.0"};
    l.shared.instances = {entry("a", "v0.4.0")};
    // The tip is worked out by the caller and passed in; a version with a reason to be in use is
    // refused and `removing` stays empty.
    launcher::remove_version(l, "v0.4.0", in_use_tip(l.shared, "v0.4.0"));  // played by "a"
    EXPECT_TRUE(l.operations.removing().empty());
    l.versions_page.update([&](auto& versions) { versions.remove_confirm_tag = "v0.3.0"; });
    launcher::remove_version(l, "v0.3.0", in_use_tip(l.shared, "v0.3.0"));
    // The first press has already moved the tag from the installed list to `removing`, before any
    // folder is known to be gone. The second must not add it again.
    launcher::remove_version(l, "v0.3.0", in_use_tip(l.shared, "v0.3.0"));  // a second quick press
    EXPECT_EQ(l.operations.removing(), std::vector<std::string>{"v0.3.0"});
    EXPECT_EQ(l.shared.installed_versions, std::vector<std::string>{"v0.4.0"});
    EXPECT_FALSE(l.versions_page.read().remove_confirm_tag);
}

TEST(Workers, SizesOfTheNewestListOnly) {
    testing::TempRoot root;
    home_state::VersionsPage page;
    auto channel = launcher::new_channel<launcher::LauncherMessage>();
    std::vector<std::string> const installed = {"a", "b"};
    std::vector<std::pair<std::string, std::uint64_t>> const measured = {{"a", 400'000}, {"b", 100}, {"gone", 7}};
    // Sizes from an earlier measurement, including a version no longer installed, to show when old
    // values are kept and when they are replaced.
    page.version_sizes = measured;
    measure_version_sizes(page, installed, launcher::MessageSender(channel));
    // The list is noted as soon as measuring is asked for, not when the answer arrives. This keeps
    // later frames from asking again for the same list and lets an answer be matched to its
    // request.
    EXPECT_EQ(page.sized_tags, installed);
    // The list changed again before the worker answered: its answer is stale.
    page.sized_tags = {"a"};
    EXPECT_FALSE(home_state::take_version_sizes(page, installed, {}));
    EXPECT_EQ(page.version_sizes, measured);
    // An answer for the noted list replaces the sizes as a whole instead of merging them, so "b"
    // and "gone" disappear.
    EXPECT_TRUE(home_state::take_version_sizes(page, {"a"}, {{"a", 5}}));
    EXPECT_EQ(page.version_sizes, (std::vector<std::pair<std::string, std::uint64_t>>{{"a", 5}}));
}

// Lines that carry a session ID or an access token are dropped whole, not masked. In the lines
// that stay, the home folder's path becomes "~" and each given player name becomes "<player>".
TEST(CrashReport, SessionLinesHomeAndNamesStayOnThisComputer) {
    std::string const report =
        "---- Minecraft Crash Report ----\n"
        "Your Session ID is token:abc:def\n"
        "--accessToken secret123\n"
        "Player Steve at /home/ana/.varneth/saves\n";
    std::vector<std::string> const names{"Steve"};
    auto shared = shareable_report(report, std::filesystem::path("/home/ana"), names);
    EXPECT_EQ(shared, "---- Minecraft Crash Report ----\nPlayer <player> at ~/.varneth/saves\n");
}

}  // namespace
}  // namespace varneth::home
