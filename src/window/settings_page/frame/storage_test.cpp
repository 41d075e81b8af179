// The settings page's storage section: a running game's files kept, a category counted
// and cleared, the glass panels, the cache limit's prunes, and native mods turned off.
#include "window/settings_page/frame/settings_page.hpp"

#include <gtest/gtest.h>

#include "support/window/settings_page_fixture.hpp"

namespace varneth::settings_page {
namespace {

// While a game started from the launcher runs, the storage section says its files stay.
TEST(SettingsPage, StorageSaysARunningGamesFilesAreKept) {
    // The spawn needs a receiver for the child's output and its end. Both handlers are empty
    // because this test looks at the page's text alone.
    struct Quiet : launch::ChildMessages {
        void output_line(std::string const&, launch::ChildKind, launch::OutputStream) override {}
        void child_end(std::optional<std::string> const&, launch::ChildKind) override {}
    };
    // The window is far taller than a normal screen, so the page has room for the storage section
    // without scrolling.
    Page page(true, {1280, 4000});
    auto const sentence = "A game is running. Files it may use are kept.";
    // Checked before the spawn, so that the later match can only come from the game being watched.
    EXPECT_EQ(ui::testing::drawn_text(page.window.draw()).find(sentence), std::string::npos);
    leases::GameCommand command;
    // Without arguments cat copies its standard input until that ends, so it plays a game that
    // stays alive while its input is open.
    command.program = "/bin/cat";
    auto child = launch::spawn_tracked_child(launch::ChildKind::Game, command, std::make_shared<Quiet>());
    ASSERT_TRUE(child.has_value()) << child.error();
    // The child is moved into the launcher here, so from now on it is reached only through
    // l.playing.
    page.launcher.update([&](Launcher& l) { l.playing.watch_game(std::move(*child)); });
    EXPECT_NE(ui::testing::drawn_text(page.window.draw()).find(sentence), std::string::npos);
    // The stop goes through game(), so it has to come before take_game() takes the game out of
    // playing.
    page.launcher.update([](Launcher& l) {
        l.playing.game()->stop();
        l.playing.take_game();
    });
}

// The storage section runs the real count and clean-up on a worker: dimmed before a
// count, one category cleared after its question, a held lock shown and holding back.
TEST(SettingsPage, StorageCountsAndClearsACategory) {
    Page page(true, {1280, 4000});
    // 20000 bytes are enough for the row to show more than "0 kB" after the count. The save file
    // below lies outside the cache and has to survive the clean-up.
    page.root.write("launcher/cache/github/a.bin", std::string(20000, 'a'));
    page.root.write("varneth/saves/world/level.dat", "keep");
    // An installed build that knows the run leases, so caches may go while none is held.
    page.root.write("launcher/versions/v0.3.1/.installed", "");
    page.root.write("launcher/versions/v0.3.1/varneth-client", "ELF" + std::string(mod_package::holder::k_holder_marker));
    // The worker's answer reaches the page's state through handle_messages, so the wait has to
    // pump it. It gives up after 24,000 rounds of 5 ms, about two minutes, without failing by
    // itself; the checks after it catch that. The last draw brings the new state into the text
    // that text_of reads.
    auto settle = [&] {
        for (int i = 0; i < 24'000 && page.state().storage.storage_job_running; ++i) {
            page.launcher.update([](Launcher& l) { l.handle_messages(); });
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        page.window.draw();
    };
    EXPECT_EQ(page.text_of("storage-row-OtherCaches/size"), "Not counted");
    // Before a count the button is dimmed, so the click must not open a question.
    page.window.click("storage-clear-OtherCaches");
    EXPECT_FALSE(page.state().storage.storage_confirm);
    page.window.click("storage-refresh");
    // This can't race with a fast worker: no messages are handled between the click and settle, so
    // the answer isn't applied yet.
    EXPECT_EQ(page.text_of("storage-row-OtherCaches/size"), "Calculating\u2026");
    settle();
    ASSERT_TRUE(page.state().storage.storage_report.has_value()) << page.state().storage.storage_notice.value_or("");
    EXPECT_NE(page.text_of("storage-row-OtherCaches/size"), "0 kB");
    EXPECT_EQ(page.text_of("storage-row-BuildFiles/size"), "0 kB");
    // A category counted as empty has nothing to clear, so its button asks nothing either.
    page.window.click("storage-clear-BuildFiles");
    EXPECT_FALSE(page.shows("storage-question"));
    page.window.click("storage-clear-OtherCaches");
    // Only the start is compared, since the size that follows comes from the count.
    EXPECT_TRUE(page.text_of("storage-question").starts_with("Clear Other caches? Up to "));
    page.window.click("storage-confirm-clear");
    // The question closes with the click itself, before the clean-up has finished.
    EXPECT_FALSE(page.shows("storage-question"));
    settle();
    // The streamed text is evaluated only when the assertion fails, which is when the notice has a
    // value, so the dereference is sound.
    ASSERT_FALSE(page.state().storage.storage_notice) << *page.state().storage.storage_notice;
    // A row's kept list names what a clean-up held back and why. No lease is held here, so each
    // row's list has to be empty.
    for (auto const& row : page.state().storage.storage_report->rows) {
        EXPECT_TRUE(row.kept.empty()) << (row.kept.empty() ? "" : row.kept[0].reason);
    }
    EXPECT_FALSE(std::filesystem::exists(page.root.launcher_home() / "cache/github/a.bin"));
    EXPECT_TRUE(std::filesystem::exists(page.root.path() / "varneth/saves/world/level.dat"));
    // No refresh was clicked after the clearing, so the clean-up's own result has to renew the
    // sizes.
    EXPECT_EQ(page.text_of("storage-row-OtherCaches/size"), "0 kB");

    page.root.write("launcher/cache/github/b.bin", std::string(20000, 'b'));
    {
        // The lock must be held until settle returns. Released earlier, it could let the worker
        // take the lock and finish the count normally.
        auto held = storage::open_storage_lock();
        ASSERT_TRUE(held);
        page.window.click("storage-refresh");
        settle();
    }
    EXPECT_EQ(page.text_of("storage-notice"), "A native build or cache cleanup is running. Try again when it finishes.");
    // The lock is free again by now, but the last count failed, so clearing everything still opens
    // no question.
    page.window.click("storage-clear-all");
    EXPECT_FALSE(page.state().storage.storage_confirm);

    // The page counts by itself again only once it is opened anew, not on every frame.
    page.launcher.update([](Launcher& l) { l.context.start_workers = true; });
    // Workers may start now, yet this draw must not begin a count, because the page has been open
    // all along.
    page.window.draw();
    EXPECT_FALSE(page.state().storage.storage_job_running);
    page.launcher.update([](Launcher& l) {
        l.switch_page(launcher::Page::Home);
        l.switch_page(launcher::Page::Settings);
    });
    // The page's frame counts again, as the window's render root runs it.
    page.window.draw();
    // Only the draw above needed the permission to start workers. The count it began keeps
    // running, as the next check shows.
    page.launcher.update([](Launcher& l) { l.context.start_workers = false; });
    EXPECT_TRUE(page.state().storage.storage_job_running);
    settle();
    // A count that succeeds removes the notice left by the failed one.
    EXPECT_FALSE(page.shows("storage-notice"));
    EXPECT_FALSE(page.text_of("storage-row-OtherCaches/size").empty());
}

// The glass storage section is three glass panels 12 px apart: the caches with their
// buttons and limit (rows 12 px apart), a row per category in order, and the native mods.
TEST(SettingsPage, StorageIsThreeGlassPanels) {
    Page page(true, {1280, 6000});
    // A missing element records a failure and yields empty bounds, so the test goes on to the
    // other checks instead of reading an empty result.
    auto at = [&](std::string const& id) {
        auto found = page.window.window.find(id);
        EXPECT_TRUE(found) << id;
        return found ? found->bounds : ui::Bounds{};
    };
    // Touching edges count as inside, so a child may fill its panel completely.
    auto inside = [](ui::Bounds inner, ui::Bounds outer) {
        return inner.origin.y >= outer.origin.y && inner.origin.y + inner.size.height <= outer.origin.y + outer.size.height &&
               inner.origin.x >= outer.origin.x && inner.origin.x + inner.size.width <= outer.origin.x + outer.size.width;
    };
    auto summary = at("storage-summary"), categories = at("storage-categories"), native = at("storage-native-panel");
    // The gap is the lower panel's top minus the upper panel's bottom: a summary at y 100 with
    // height 200 needs the categories to start at 312.
    EXPECT_FLOAT_EQ(categories.origin.y - (summary.origin.y + summary.size.height), 12);
    EXPECT_FLOAT_EQ(native.origin.y - (categories.origin.y + categories.size.height), 12);
    for (auto const* id : {"storage-summary", "storage-categories", "storage-native-panel"}) {
        EXPECT_EQ(page.window.window.find(id)->style.corner_radii.top_left, 20) << id;
    }
    auto caches = at("storage-caches"), limit = at("storage-limit-row");
    EXPECT_FLOAT_EQ(limit.origin.y - (caches.origin.y + caches.size.height), 12);
    for (auto const* id : {"storage-refresh", "storage-clear-all"}) EXPECT_TRUE(inside(at(id), caches)) << id;
    EXPECT_TRUE(inside(caches, summary));
    EXPECT_TRUE(inside(at("storage-limit"), summary));
    // Each row's top must lie strictly below the one before, which fixes the order of the names in
    // the list. Two rows at the same height would fail.
    float last = 0;
    for (auto const* name : {"BuildFiles", "PrebuiltGames", "SpareGameBuilds", "RustCompiler", "OtherCaches"}) {
        SCOPED_TRACE(name);
        auto row = at(std::string("storage-row-") + name);
        EXPECT_TRUE(inside(row, categories));
        EXPECT_TRUE(inside(at(std::string("storage-clear-") + name), row));
        EXPECT_GT(row.origin.y, last);
        last = row.origin.y;
    }
    EXPECT_TRUE(inside(at("storage-native"), native));
    // Nothing has started a count on this page, so the total has no figure to show.
    EXPECT_EQ(page.text_of("storage-total"), "Not counted");
}

// The cache limit: a lower limit owes a prune that a job runs at once, a higher one
// none, "No limit" cancels what is owed; a prune that fails (the storage lock held)
// starts no second job though the prune is still owed; a failed write keeps the limit.
TEST(SettingsPage, TheCacheLimitPrunesWhenLoweredAndAFailedPruneStartsNoOther) {
    Page page(true, {1280, 4000});
    page.root.write("launcher/versions/v0.3.1/.installed", "");
    page.root.write("launcher/versions/v0.3.1/varneth-client", "ELF" + std::string(mod_package::holder::k_holder_marker));
    // A job that starts another straight away leaves storage_job_running set, so this wait covers
    // the whole chain and not just its first job.
    auto settle = [&] {
        for (int i = 0; i < 24'000 && page.state().storage.storage_job_running; ++i) {
            page.launcher.update([](Launcher& l) { l.handle_messages(); });
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        page.window.draw();
    };
    // Both references are taken once and read after later updates, so they have to refer to the
    // live state and not to a copy.
    auto const& launcher = page.launcher.read();
    auto const& storage = page.state().storage;
    // The starting limit is 25, which makes 50 a raise and the later step from 50 to 10 a
    // lowering.
    EXPECT_EQ(settings::cache_limit_gib(launcher.shared.settings), 25u);
    page.window.click("storage-limit-50 GB");
    EXPECT_EQ(page.saved.back().cache_limit_gib, 50u);
    EXPECT_FALSE(storage.storage_job_running) << "a higher limit owes nothing";

    {
        auto held = storage::open_storage_lock();
        ASSERT_TRUE(held);
        page.window.click("storage-limit-10 GB");
        EXPECT_TRUE(storage.storage_job_running);
        // The job carries the number of the prune request it serves, here the first.
        EXPECT_EQ(storage.storage_job_prunes, 1u);
        settle();
    }
    EXPECT_EQ(page.text_of("storage-notice"), "A native build or cache cleanup is running. Try again when it finishes.");
    EXPECT_FALSE(storage.storage_job_running) << "a failed prune starts no other";
    // One request was made and none is done, so the prune is still owed although no job is
    // running.
    EXPECT_EQ(storage.prune_done, 0u);

    page.window.click("storage-limit-No limit");
    // Dropping the limit settles the debt by raising prune_done to prune_requests, here from 0 to
    // 1, without running a job.
    EXPECT_EQ(storage.prune_done, storage.prune_requests);
    EXPECT_FALSE(storage.storage_job_running);
    page.window.click("storage-limit-10 GB");
    EXPECT_EQ(storage.storage_job_prunes, 2u) << "a limit after none prunes";
    settle();
    EXPECT_FALSE(storage.storage_notice) << *storage.storage_notice;
    EXPECT_TRUE(storage.storage_report);
    // A successful prune sets prune_done to the number its job carried, so requests and finished
    // prunes are level again at 2.
    EXPECT_EQ(storage.prune_done, 2u);

    page.failing = true;
    page.window.click("storage-limit-100 GB");
    // With the write failing, the limit in memory has to stay at 10 too, or the page would show a
    // value that was never stored.
    EXPECT_EQ(launcher.shared.settings.cache_limit_gib, 10u);
    // The row says the change wasn't kept; the save banner holds what the file said.
    EXPECT_EQ(page.text_of("storage-notice"), "Settings were not saved.");
    EXPECT_EQ(launcher.shared.settings_error, "No space left on device");
}

// A limit lowered while a count runs is owed: the count's answer, applied by the
// launcher's message handling, starts the prune at once.
TEST(SettingsPage, ALimitLoweredDuringACountPrunesRightAfterIt) {
    Page page(true, {1280, 4000});
    page.root.write("launcher/versions/v0.3.1/.installed", "");
    page.root.write("launcher/versions/v0.3.1/varneth-client", "ELF" + std::string(mod_package::holder::k_holder_marker));
    auto const& storage = page.state().storage;
    page.window.click("storage-refresh");
    ASSERT_TRUE(storage.storage_job_running);
    // An empty storage_job_prunes is what tells a count from a prune.
    EXPECT_FALSE(storage.storage_job_prunes) << "a count";
    page.window.click("storage-limit-10 GB");
    // The click only records the request; the running count is not turned into a prune.
    EXPECT_EQ(storage.prune_requests, 1u);
    EXPECT_FALSE(storage.storage_job_prunes) << "the count still runs";
    bool pruned = false;
    // The loop works only if the prune starts in the same message handling that applies the count.
    // Then storage_job_running never reads false between the two, and the loop goes on until the
    // prune has ended. Nothing is drawn here, so the start can't come from a frame.
    for (int i = 0; i < 24'000 && storage.storage_job_running; ++i) {
        page.launcher.update([](Launcher& l) { l.handle_messages(); });
        // Sampled in each round because it describes the current job, while the check comes after
        // that job is over.
        pruned = pruned || storage.storage_job_prunes == 1u;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(pruned) << "the prune followed the count";
    EXPECT_EQ(storage.prune_done, 1u);
    EXPECT_TRUE(storage.storage_report);
    EXPECT_FALSE(storage.storage_notice) << *storage.storage_notice;
}

TEST(SettingsStorage, NativeTurnOffTexts) {
    struct Case {
        std::size_t mods;
        std::size_t instances;
        char const* question;
        char const* keep;
    };
    // The number of instances appears in the text only above one: two mods in one instance say
    // "the instance's", five in three say "in 3 instances" and "each instance's". The button's
    // label depends on the number of mods alone, with separate wording for none, one and more.
    Case const cases[] = {
        {0, 0, "No native mods are switched on. Turning off only takes the permission back; Varneth asks again before the next build.",
         "Keep the permission"},
        {1, 1, "This takes the permission back and switches off your one native mod. Turn it back on from its instance's Installed mods.",
         "Keep it"},
        {2, 1, "This takes the permission back and switches off 2 native mods. Turn them back on from the instance's Installed mods.",
         "Keep them"},
        {5, 3, "This takes the permission back and switches off 5 native mods in 3 instances. Turn them back on from each instance's Installed mods.",
         "Keep them"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.mods);
        EXPECT_EQ(glass_storage::native_turn_off_question(c.mods, c.instances), c.question);
        // The string view makes this compare the characters and not two pointers.
        EXPECT_EQ(std::string_view(glass_storage::native_keep_label(c.mods)), c.keep);
    }
    EXPECT_EQ(glass_storage::native_switch_off_notice("alpha", "Varneth", "varneth-mods.txt: Read-only file system"),
              "The permission is off, but alpha in Varneth couldn't be switched off (varneth-mods.txt: Read-only file system). "
              "Switch it off in Varneth's Installed mods.");
}

// Taking the permission back: the switched-on native mods are counted first, a failed
// settings write keeps the permission and every switch, a page switch closes the
// question, and "Turn off" switches the native mods off and leaves the others.
TEST(SettingsPage, NativeModsTurnOffCountsAsksThenSwitchesThemOff) {
    Page page(true, {1280, 6000});
    EXPECT_EQ(page.text_of("storage-native-state"), "Not allowed: Varneth asks before it builds the first one.");
    EXPECT_FALSE(page.shows("storage-revoke"));

    auto home = page.root.varneth_home();
    // All three have a package in the native mods folder, but gamma is missing from the list
    // below, so it doesn't count as switched on.
    for (auto const* name : {"alpha", "beta", "gamma"}) {
        page.root.write(std::filesystem::relative(home / "varneth-native-mods" / (std::string(name) + ".vmod"), page.root.path()), "package");
    }
    // mod.other is switched on without a native package, so it must be left out of the count and
    // survive the turning off.
    std::string const mods_list = "mod.alpha:true\nmod.other:true\nmod.beta:true\n";
    page.root.write("varneth/varneth-mods.txt", mods_list);
    EXPECT_EQ(glass_storage::switched_on_native_mods(home), (std::vector<std::string>{"alpha", "beta"}));
    // The permission is stored as an optional number, and having a value is what counts as
    // allowed.
    page.launcher.update([](Launcher& l) { l.shared.settings.native_mods_allowed_at = 1'700'000'000; });
    page.window.draw();
    // This wait takes its own condition, because the steps below are followed by their results and
    // not by storage_job_running.
    auto settle = [&](auto done) {
        for (int i = 0; i < 24'000 && !done(page.launcher.read()); ++i) {
            page.launcher.update([](Launcher& l) { l.handle_messages(); });
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        page.window.draw();
    };
    // The click only starts the count; the question appears once the answer has been handled. A
    // failed ASSERT in here leaves this lambda, not the whole test.
    auto asks = [&] {
        page.window.click("storage-revoke");
        EXPECT_TRUE(page.state().storage.native_turn_off.counting);
        settle([](Launcher const& l) { return l.settings_state.read().storage.native_turn_off.asking.has_value(); });
        ASSERT_TRUE(page.shows("storage-revoke-yes"));
    };

    asks();
    EXPECT_EQ(page.text_of("storage-native-state"), glass_storage::native_turn_off_question(2, 1));
    page.launcher.update([](Launcher& l) {
        l.switch_page(launcher::Page::Home);
        l.switch_page(launcher::Page::Settings);
    });
    page.window.draw();
    EXPECT_FALSE(page.shows("storage-revoke-yes"));

    // The page switch dropped the earlier answer, so the mods are counted again before the
    // question returns.
    asks();
    page.failing = true;
    page.window.click("storage-revoke-yes");
    EXPECT_EQ(page.text_of("storage-native-notice"), "Settings were not saved.");
    EXPECT_EQ(page.launcher.read().shared.settings_error, "No space left on device");
    EXPECT_TRUE(page.launcher.read().shared.settings.native_mods_allowed_at);
    // The list is unchanged byte for byte, so no mod is switched off unless the settings were
    // written first.
    EXPECT_EQ(base::read_whole_file(home / "varneth-mods.txt").value_or(""), mods_list);

    page.failing = false;
    asks();
    page.window.click("storage-revoke-yes");
    // Reading back() of an empty vector is undefined, so the test has to stop here if nothing was
    // saved.
    ASSERT_FALSE(page.saved.empty());
    EXPECT_FALSE(page.saved.back().native_mods_allowed_at);
    // The permission is saved within the click, but the mods are switched off later, so the wait
    // watches the list on disk.
    settle([&](Launcher const&) { return glass_storage::switched_on_native_mods(home).empty(); });
    // Switching off removes a mod's line instead of setting it to false, and the remaining line
    // keeps its text.
    EXPECT_EQ(base::read_whole_file(home / "varneth-mods.txt").value_or(""), "mod.other:true\n");
    EXPECT_FALSE(page.shows("storage-native-notice"));
    EXPECT_EQ(page.text_of("storage-native-state"), "Not allowed: Varneth asks before it builds the first one.");
}

}  // namespace
}  // namespace varneth::settings_page
