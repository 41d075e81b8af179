/*
 * These tests drive a launcher created without its workers: each changes it inside
 * `entity.update`, then reads the outcome from the entity or from files under a temporary root. A
 * worker's answer is imitated by a message sent through `message_sender`; it only waits in the
 * queue until `handle_messages` applies it on the calling thread, so a send without a drain
 * changes nothing. Creation reads the environment and the stored records, so whatever a test wants
 * found there is written first. Functions that need no launcher are checked against tables of
 * cases.
 */
#include "window/root/launcher/launcher.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/files.hpp"
#include "content/shader_api/game_shader_api.hpp"
#include "cosmetic_items/game_side.hpp"
#include "services/data_location/paths.hpp"
#include "game/versions/prepared_data.hpp"
#include "ui/image/picture.hpp"
#include "support/temp_root.hpp"
#include "services/account/accounts.hpp"
#include "services/settings/settings_file.hpp"
#include "game/instances/create.hpp"
#include "game/instances/store.hpp"
#include "game/telemetry/consent.hpp"
#include "window/root/launcher/accounts.hpp"
#include "window/home/instance_tabs/instance_tabs.hpp"
#include "window/root/launcher/text_fields.hpp"
#include "window/mods/mods_state/pack_jobs.hpp"
#include "window/chrome/welcome/welcome.hpp"

namespace varneth::launcher {
namespace {

// The views are handed the root read only, so none of them can write a page's state.
template <class Root>
concept WritesPages = requires(Root root) {
    // Nothing here runs: the expression only asks whether the calls compile. Both must, so the
    // assertion for the const launcher passes as soon as one of them is refused.
    root.mods.update([](auto&) {});
    root.home_page.update([](auto&) {});
};
// The mutable launcher is asserted as well, because a concept that fails for every type, say after
// a page is renamed, would let the const assertion below pass without proving anything.
static_assert(WritesPages<Launcher&>);
static_assert(!WritesPages<Launcher const&>);

// The context is returned by value, so a test can still add its own `save_settings` or
// `watch_records` before it creates the launcher.
LauncherContext quiet_context() {
    LauncherContext context;
    context.start_workers = false;
    return context;
}

TEST(StartPage, FromTheEnvironment) {
    struct Case {
        std::optional<std::string> value;
        std::optional<Page> page;
    };
    // Page names match only in this exact spelling: "Mods" with a capital gives no page, and
    // neither does an unset value. "modpacks" is the word for the mods page.
    Case const cases[] = {
        {"versions", Page::Versions}, {"modpacks", Page::Mods}, {"servers", Page::Servers}, {"settings", Page::Settings},
        {"Mods", std::nullopt}, {"wardrobe", std::nullopt}, {std::nullopt, std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        EXPECT_EQ(start_page_of(c.value, false), c.page);
    }
    // The second argument decides about the wardrobe: the same word gave no page with false in the
    // table above.
    EXPECT_EQ(start_page_of("wardrobe", true), Page::Wardrobe);
    // Section names ignore case but are otherwise matched whole: "LAUNCH" gives 2 and "Launch
    // Commands" gives 3, so the longer title is not taken for the shorter one. A leading space or
    // a hyphen in place of the space matches nothing.
    EXPECT_EQ(sheet_section_of("LAUNCH"), 2);
    EXPECT_EQ(sheet_section_of("Launch Commands"), 3);
    EXPECT_EQ(sheet_section_of("nothing"), std::nullopt);
    EXPECT_EQ(sheet_section_of(" launch commands"), std::nullopt);
    EXPECT_EQ(sheet_section_of("launch-commands"), std::nullopt);
    // A value that names a single mod still lands on the tab that lists the mods.
    EXPECT_EQ(home_tab_of("mod-sodium"), glass_ui::HomeTab::Mods);
    EXPECT_EQ(home_tab_of("console"), glass_ui::HomeTab::Console);
}

TEST(Launcher, ConstructionReadsTheEnvironment) {
    testing::TempRoot root;
    root.env().set("VARNETH_LAUNCHER_PAGE", "servers");
    // Set together with a start page of "servers" so that the two compete: the relocation error
    // has to win over the page asked for.
    root.env().set("VARNETH_RELOCATION_ERROR", "disk full");
    root.env().set("VARNETH_LAUNCHER_BENCH", "");
    auto entity = create_launcher(quiet_context());
    auto const& launcher = entity.read();
    EXPECT_EQ(launcher.nav.page, Page::Settings);  // a move problem opens the settings
    EXPECT_EQ(launcher.settings_state.read().data_folder.data_folder_notice, "Data move failed: disk full");
    EXPECT_TRUE(launcher.bench_run);
    EXPECT_TRUE(launcher.first_run.splash_focus);
    // Nothing has been stored under the fresh root, so the data question is still open.
    EXPECT_FALSE(launcher.first_run.data_collection.consent.is_answered());
}

// A menu open on one page is closed by any page switch, even one that keeps the page.
TEST(Launcher, APageSwitchClosesTheOpenMenus) {
    testing::TempRoot root;
    auto entity = create_launcher(quiet_context());
    // Mods comes twice on purpose: the second round switches to the page already shown, where an
    // early return for "same page" would leave the menus open.
    for (auto to : {Page::Mods, Page::Mods, Page::Settings}) {
        SCOPED_TRACE(int(to));
        entity.update([to](Launcher& l) {
            // The open menus live in three places, the navigation, the settings page and the mods
            // page, so one is opened in each. The previous round closed them, so every round opens
            // them again.
            l.nav.open_menu = "play-menu";
            l.settings_state.update([](settings_page::SettingsState& page) { page.general.language_menu_open = true; });
            l.mods.update([&](mods_state::ModsPageState& m) { m.sort_open = true; });
            l.switch_page(to);
        });
        auto const& launcher = entity.read();
        EXPECT_FALSE(launcher.nav.open_menu);
        EXPECT_FALSE(launcher.settings_state.read().general.language_menu_open);
        EXPECT_FALSE(launcher.mods.read().sort_open);
    }
}

TEST(Launcher, BenchWarmUpVisitsTheWardrobeOnlyWithCosmeticsOn) {
    for (char const* cosmetics : {"0", "1"}) {
        SCOPED_TRACE(cosmetics);
        // Each case gets its own root, so neither the variables nor the stored files of the first
        // case reach the second. It is declared before the launcher and therefore outlives it.
        testing::TempRoot root;
        root.env().set("VARNETH_LAUNCHER_BENCH", "");
        root.env().set("VARNETH_COSMETICS", cosmetics);
        auto entity = create_launcher(quiet_context());
        std::vector<Page> pages;
        entity.update([&](Launcher& launcher) {
            // No frame is drawn in a test, so the first one is stamped by hand before the warm-up
            // is stepped. After that each `handle_messages` call moves the launcher on by one
            // page, even with no message waiting.
            launcher.perf.first_frame = std::chrono::steady_clock::now();
            for (int i = 0; i < 5; ++i) {
                launcher.handle_messages();
                pages.push_back(launcher.nav.page);
            }
        });
        bool on = std::string_view(cosmetics) == "1";
        // Five drains make exactly one round when the wardrobe takes part. Without it a round has
        // four pages, so the fifth drain starts over at Versions.
        std::vector<Page> const with{Page::Versions, Page::Mods, Page::Servers, Page::Wardrobe, Page::Home};
        std::vector<Page> const without{Page::Versions, Page::Mods, Page::Servers, Page::Home, Page::Versions};
        EXPECT_EQ(pages, on ? with : without);
    }
}

TEST(Launcher, FailedSettingsWriteIsKeptUntilARetrySucceeds) {
    testing::TempRoot root;
    // The writer below captures this flag by reference, so flipping it later changes what the
    // launcher's own copy of the writer answers. It has to outlive the launcher, hence its place
    // before it.
    bool failing = true;
    auto context = quiet_context();
    context.save_settings = [&](settings::Settings const&) -> Result<void> {
        if (failing) return fail("disk full");
        return {};
    };
    auto entity = create_launcher(context);
    entity.update([&](Launcher& launcher) {
        // Marks the version move as done, so that this save does not carry it out as well and the
        // writer's answer alone decides the outcome.
        launcher.shared.settings.instance_versions_migrated = true;
        EXPECT_FALSE(launcher.commit_settings());
        EXPECT_EQ(launcher.shared.settings_error, "disk full");
        // The same change is committed again with a working writer: success has to clear the
        // stored error, or the window would go on reporting a failure that is over.
        failing = false;
        EXPECT_TRUE(launcher.commit_settings());
        EXPECT_FALSE(launcher.shared.settings_error);
    });
}

// The first save moves the instances' versions into their records and reads the list
// again, so the pictures drawn from the old records are drawn afresh.
TEST(Launcher, TheVersionMoveOfTheFirstSaveDropsTheInstancesPictures) {
    testing::TempRoot root;
    auto entity = create_launcher(quiet_context());
    entity.update([&](Launcher& launcher) {
        launcher.shared.settings.instance_versions_migrated = false;
        // Null pictures are enough, since only the keys are looked at. The "picture:" entry
        // belongs to an instance and must go; the "world:" entry does not depend on the instance
        // records and must stay.
        launcher.caches.icon_images["picture:varneth@80"] = nullptr;
        launcher.caches.icon_images["world:icon@80"] = nullptr;
        EXPECT_TRUE(launcher.commit_settings());
        EXPECT_TRUE(launcher.shared.settings.instance_versions_migrated);
        EXPECT_FALSE(launcher.caches.icon_images.contains("picture:varneth@80"));
        EXPECT_TRUE(launcher.caches.icon_images.contains("world:icon@80"));
    });
}

// The window holds its settings for hours; a change made in a terminal meanwhile (as
// `settings KEY VALUE` makes it, under the lock) survives the window's next save, and
// the window's own change still wins for the key it changed.
TEST(Launcher, ASaveKeepsWhatAnotherWriterChangedMeanwhile) {
    testing::TempRoot root;
    auto entity = create_launcher(quiet_context());
    {
        // Held across both the load and the save, so that no other writer can come between them,
        // and released at the end of the block, before the window saves.
        auto lock = settings::lock_settings().value();
        auto stored = settings::load_settings();
        // The launcher already exists and read its settings before this, so its own copy knows
        // nothing of "--demo". Writing that copy out whole would lose the value.
        stored.game_args = "--demo";
        stored.reduce_motion = false;
        ASSERT_TRUE(settings::save_settings(stored));
    }
    entity.update([](Launcher& launcher) {
        // This key is changed on both sides: the file says false and the window says true. The
        // file ending up with true while `game_args` keeps "--demo" shows that the save merges key
        // by key.
        launcher.shared.settings.reduce_motion = true;
        EXPECT_TRUE(launcher.commit_settings());
        EXPECT_EQ(launcher.shared.settings.game_args, "--demo");  // the window now shows it too
    });
    // Read back from the file rather than from the launcher, which could hold the merged values
    // without having stored them.
    auto stored = settings::load_settings();
    EXPECT_EQ(stored.game_args, "--demo");
    EXPECT_EQ(stored.reduce_motion, true);
}

// Another program changes the settings, the instances and the extras file while the window runs: a look
// at the records takes in its changes, keeps the window's own change not saved yet, and
// finds nothing more to read when nothing changed since.
TEST(Launcher, TheRecordsFollowAnotherWriterAndKeepWhatIsNotSavedYet) {
    testing::TempRoot root;
    auto gone = instances::instance_new_dir("Gone", std::nullopt).value();
    {
        // The selection is stored before the launcher is created, so the window starts with this
        // instance selected and has something to lose when its folder goes.
        auto stored = settings::load_settings();
        stored.instance = gone.id;
        ASSERT_TRUE(settings::save_settings(stored));
    }
    auto context = quiet_context();
    context.watch_records = true;
    auto entity = create_launcher(context);
    entity.update([&](Launcher& launcher) {
        // The first look finds nothing, so creation has already taken note of the records as they
        // stood. The true result further down is therefore due to the changes made in between.
        EXPECT_FALSE(check_records(launcher));
        // The value goes into both the settings and the text field, as typing would leave them,
        // and it is not committed.
        launcher.shared.settings.game_args = "--typed";
        launcher.settings_state.update([](auto& page) { page.game.game_args_field.set_text("--typed"); });
        {
            auto lock = settings::lock_settings().value();
            auto stored = settings::load_settings();
            // The two keys test the two outcomes: `proxy` is changed only by the other writer and
            // must be taken in, while `game_args` is changed on both sides and the window's
            // unsaved value must stay.
            stored.proxy = "http://proxy.example:3128";
            stored.game_args = "--theirs";
            ASSERT_TRUE(settings::save_settings(stored));
        }
        ASSERT_TRUE(instances::instance_new_dir("Made elsewhere", std::nullopt));
        // Deleted by hand: the settings still name it.
        std::filesystem::remove_all(gone.folder);
        // The extras file's switches, as the command line and the game write them.
        ASSERT_TRUE(data_location::set_no_ai_switch(true));
        // This write comes after the one for the no-AI switch and does not mention it. The switch
        // still reading true below shows that the cosmetics writer leaves it as it was.
        ASSERT_TRUE(cosmetic_items::write_cosmetics_extras({.mine = true, .others = cosmetic_items::OthersCosmetics::Hidden, .hide_fx = true},
                                                           data_location::varneth_home()));
        // A single look has to take in all the sources at once: the settings, the list of
        // instances and the switches.
        EXPECT_TRUE(check_records(launcher));
        EXPECT_EQ(launcher.settings_state.read().agents.no_ai, true);
        EXPECT_EQ(launcher.wardrobe.read().switches.others, cosmetic_items::OthersCosmetics::Hidden);
        EXPECT_TRUE(launcher.wardrobe.read().switches.hide_fx);
        EXPECT_EQ(launcher.shared.settings.proxy, "http://proxy.example:3128");
        // The field on the settings page is checked next to the setting, because a field left with
        // the old text would show something other than what is in force.
        EXPECT_EQ(launcher.settings_state.read().network.proxy_field.text, "http://proxy.example:3128");
        EXPECT_EQ(launcher.shared.settings.game_args, "--typed");
        EXPECT_EQ(launcher.settings_state.read().game.game_args_field.text, "--typed");
        auto names = std::vector<std::string>();
        for (auto const& entry : launcher.shared.instances) names.push_back(entry.name);
        EXPECT_NE(std::find(names.begin(), names.end(), "Made elsewhere"), names.end());
        EXPECT_EQ(std::find(names.begin(), names.end(), "Gone"), names.end());
        EXPECT_NE(selected_instance_id(launcher), gone.id);
        // The unsaved "--typed" still differs from the "--theirs" on disk, yet this is not
        // reported as news. Otherwise every look would find a change until the next save.
        EXPECT_FALSE(check_records(launcher));
    });
    // The file still names the deleted instance: the fallback exists only in the window, since a
    // look at the records reads and must not write.
    EXPECT_EQ(settings::load_settings().instance, gone.id) << "the selection fell back without a write";
    EXPECT_EQ(settings::load_settings().game_args, "--theirs");
}

TEST(Launcher, ThePartnerClockSavesAtEachMinuteAndStopsAt180) {
    testing::TempRoot root;
    std::vector<std::uint64_t> saved;
    auto context = quiet_context();
    // Stands in for the file: each save only notes the seconds it was given, so the list shows
    // when the clock saved as well as what.
    context.save_settings = [&](settings::Settings const& s) -> Result<void> {
        saved.push_back(s.partner_seen_secs);
        return {};
    };
    auto entity = create_launcher(context);
    struct Case {
        char const* name;
        std::uint64_t start;
        bool hidden;
        std::size_t ticks;  // until the clock stops
        std::vector<std::uint64_t> saves;
    };
    // Each tick adds 10 seconds. From 0, 18 ticks reach 180 and the 19th call stops, with a save
    // at each full minute. From 175 the first tick gives 185, which passes the minute at 180 and
    // is saved as 185, and the second call stops. A hidden partner stops at the first call without
    // a save.
    Case const cases[] = {
        {"fresh", 0, false, 19, {60, 120, 180}},
        {"set by hand", 175, false, 2, {185}},
        {"hidden", 0, true, 1, {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is shared by all cases through the writer, so the previous case's saves have to
        // go first.
        saved.clear();
        entity.update([&](Launcher& launcher) {
            launcher.shared.settings.partner_seen_secs = c.start;
            launcher.shared.settings.partner_hidden = c.hidden;
            // Starts at 1 to count the call that returns false and ends the loop. The limit of 100
            // turns a clock that never stops into a failed expectation rather than a test that
            // hangs.
            std::size_t ticks = 1;
            while (partner_tick(launcher) && ticks < 100) ++ticks;
            EXPECT_EQ(ticks, c.ticks);
        });
        EXPECT_EQ(saved, c.saves);
    }
}

TEST(Launcher, AnsweringTheQuestionStoresConsentAndMarksThePingNotice) {
    testing::TempRoot root;
    auto entity = create_launcher(quiet_context());
    entity.update([&](Launcher& launcher) {
        // Set to false beforehand so that the last check can show that answering the question does
        // not switch the ping off.
        launcher.shared.settings.ping_off = false;
        // Choices left at their defaults still count as an answer, so the question is not asked
        // again.
        launcher.answer_data_collection({});
        EXPECT_TRUE(launcher.first_run.data_collection.consent.is_answered());
        EXPECT_TRUE(launcher.shared.settings.ping_notice_seen);
        EXPECT_FALSE(launcher.shared.settings.ping_off);
    });
    // Reads the consent file itself, which shows that the answer was stored and not only held by
    // the launcher.
    auto stored = telemetry::read_consent(root.varneth_home());
    EXPECT_EQ(stored.version, 2u);
    EXPECT_EQ(stored.choices, telemetry::Choices{});
}

TEST(PictureSide, UnprobedFlooredAndSetOnce) {
    // The side is kept for the whole process rather than for a launcher, so this holds only while
    // nothing has recorded one yet.
    EXPECT_EQ(max_picture_side(), 8192u);
    // 512 lies below the floor of 1024, so 1024 is what later reads give.
    record_max_picture_side(512);
    EXPECT_EQ(max_picture_side(), 1024u);
    record_max_picture_side(16384);  // the first value stays
    EXPECT_EQ(max_picture_side(), 1024u);

    // Over every adapter, the smallest limit; an adapter that gave none is left out.
    using Sides = std::vector<std::optional<std::uint32_t>>;
    struct Case {
        Sides sides;
        std::optional<std::uint32_t> smallest;
    } cases[] = {{{16384, 8192}, 8192}, {{8192, std::nullopt, 16384}, 8192}, {{std::nullopt}, std::nullopt}, {{}, std::nullopt}};
    for (auto const& c : cases) {
        // A list without a single limit, whether empty or holding only adapters that gave none,
        // has no smallest side; it must not come out as 0.
        EXPECT_EQ(smallest_adapter_side(c.sides), c.smallest);
    }

    // The real probe over this computer's adapters records what it answers, when it
    // found any adapter at all.
    detail::forget_picture_side();
    auto probed = probe_max_texture_side();
    // The floor applies to the real answer too: a probed 512 would be kept as 1024. A probe that
    // finds nothing leaves the side unrecorded instead of recording the floor.
    EXPECT_EQ(probed_picture_side(), probed ? std::optional(std::max<std::uint32_t>(*probed, 1024)) : std::nullopt);
    // The first value recorded stays, so without this the limit of the computer running the tests
    // would carry over into later tests in the same process.
    detail::forget_picture_side();
}

TEST(PreviewSwitches, ExactWordsOnly) {
    struct Case {
        std::optional<std::string> value;
        bool sign_in, getting_ready;
    };
    // Besides the two exact words there are near misses: a capital, a space at either end and a
    // stray byte that is not valid UTF-8. Each of them must turn on neither switch, not the
    // closest one.
    Case const cases[] = {
        {"sign-in", true, false},       {"getting-ready", false, true}, {"Sign-in", false, false},
        {"sign-in ", false, false},     {" getting-ready", false, false}, {std::nullopt, false, false},
        {"sign-in\xff", false, false}, {"settings", false, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        auto switches = preview_switches_of(c.value);
        EXPECT_EQ(switches.sign_in, c.sign_in);
        EXPECT_EQ(switches.getting_ready, c.getting_ready);
    }
}

// Builds an account with just its UUID and, when one is given, its skin. Without one the skin
// stays empty, which is how these tests describe an account that has none of its own.
account::records::Account account(std::string uuid, std::optional<std::string> skin) {
    account::records::Account a;
    a.uuid = std::move(uuid);
    if (skin) a.skin = std::pair{*skin, std::string("classic")};
    return a;
}

TEST(ProfileHeads, PlanAsksOnlyWhatIsMissingOrDue) {
    // A fixed time instead of the clock, so that a retry due exactly now can be told from one due
    // a second later.
    auto now = std::chrono::steady_clock::time_point(std::chrono::hours(5));
    struct Case {
        char const* name;
        std::optional<HeadEntry> entry;  // cached for account "a" before the plan
        bool asked;
    };
    // The entry's fields are skin, pending, head and retry time, in that order. A retry time equal
    // to now is already due, one second more is not. The last case is asked although it is
    // pending, because its answer would be for the old skin "s0".
    Case const cases[] = {
        {"nothing cached", std::nullopt, true},
        {"pending for the same skin", HeadEntry{"s1", true, {}, {}}, false},
        {"answered, no retry", HeadEntry{"s1", false, heads::Head{}, {}}, false},
        {"failed, retry not yet due", HeadEntry{"s1", false, {}, now + std::chrono::seconds(1)}, false},
        {"failed, retry due", HeadEntry{"s1", false, {}, now}, true},
        {"made for another skin", HeadEntry{"s0", true, {}, {}}, true},
    };
    account::records::Accounts accounts;
    accounts.accounts = {account("a", "s1")};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        HeadCache cache;
        if (c.entry) cache["a"] = *c.entry;
        // No account has this name, so the plan must also clear out entries whose account has
        // gone.
        cache["gone"] = HeadEntry{};
        auto asked = plan_profile_heads(cache, accounts, now);
        EXPECT_EQ(asked.size(), c.asked ? 1u : 0u);
        EXPECT_FALSE(cache.contains("gone"));
        // An entry that is asked for becomes pending; one that is not keeps what it had. A case
        // without an entry must have `asked` set, since only then does the `||` stop before it
        // reads the empty optional.
        EXPECT_EQ(cache.at("a").pending, c.asked || c.entry->pending);
        EXPECT_EQ(cache.at("a").skin, "s1");
    }
}

TEST(ProfileHeads, AnswersFillTheCacheUnlessTheSkinChanged) {
    testing::TempRoot root;
    auto entity = create_launcher(quiet_context());
    entity.update([&](Launcher& launcher) {
        // The plan marks both accounts as pending, "b" with no skin. Its list of heads to ask for
        // is thrown away, so nothing is downloaded and the answers below are the only ones.
        launcher.shared.accounts.accounts = {account("a", "s1"), account("b", std::nullopt)};
        (void)plan_profile_heads(launcher.caches.profile_heads, launcher.shared.accounts, std::chrono::steady_clock::now());
        heads::Head face{};
        face[0] = 7;
        launcher.message_sender().send(PlayerHeadLoaded{"a", "s1", {face, false}});
        launcher.message_sender().send(PlayerHeadLoaded{"b", "old", {face, false}});  // asked for a skin since replaced
        launcher.message_sender().send(PlayerHeadLoaded{"b", std::nullopt, {std::nullopt, true}});
        // All three answers are applied in the order they were sent. The one for "b" with the skin
        // "old" does not match the entry and is passed over; had it been taken, "b" would have a
        // head.
        launcher.handle_messages();
        auto const& a = launcher.caches.profile_heads.at("a");
        EXPECT_FALSE(a.pending);
        EXPECT_EQ(a.head, face);
        EXPECT_FALSE(a.retry_at);
        auto const& b = launcher.caches.profile_heads.at("b");
        EXPECT_FALSE(b.pending);
        EXPECT_FALSE(b.head);
        EXPECT_TRUE(b.retry_at);  // the download failed: asked again later
    });
}

// An account without a skin of its own shows the game's default skin of its UUID,
// read from the selected version's client files.
TEST(ProfileHeads, AnAccountWithoutASkinGetsTheDefaultFace) {
    testing::TempRoot root;
    ui::ImageData skin{0, 64, 64, std::vector<std::uint8_t>(64 * 64 * 4, 0)};
    // Gives every pixel a red of 200 and full opacity. A pixel is four bytes, red first and alpha
    // last, hence the step of 4 and the offset of 3.
    for (std::size_t at = 0; at < skin.rgba.size(); at += 4) skin.rgba[at] = 200, skin.rgba[at + 3] = 255;
    auto client = versions::version_client_dir("v1.0.0");
    // This is the only default skin written, so the account's UUID below has to be one that falls
    // to it.
    root.write(client / "assets/minecraft/textures/entity/player/slim/alex.png", ui::image::encode_png(skin).value());
    auto entity = create_launcher(quiet_context());
    entity.update([&](Launcher& launcher) {
        // Hyphens: no profile is asked for, so no network is needed.
        launcher.shared.accounts.accounts = {account("00000000-0000-0000-0000-000000000000", std::nullopt)};
        launcher.shared.selected_version = "v1.0.0";
        launcher.refresh_profile_heads();
        // Held by reference, so the loop below sees `pending` change when a drain fills in the
        // entry.
        auto const& entry = launcher.caches.profile_heads.at("00000000-0000-0000-0000-000000000000");
        // The face comes back as a message, so each round has to drain, not just wait. 4000 rounds
        // of 5 ms give up after about 20 seconds.
        for (int round = 0; round < 4000 && entry.pending; ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            launcher.handle_messages();
        }
        ASSERT_FALSE(entry.pending);
        ASSERT_TRUE(entry.head);
        // The whole skin has one colour, so the first pixel of the face has it too, wherever the
        // face is cut out and however it is scaled.
        EXPECT_EQ((*entry.head)[0], 200);
        EXPECT_EQ((*entry.head)[3], 255);
    });
}

TEST(Releases, TheListIsKeptAndAFailureKeepsTheLastOne) {
    testing::TempRoot root;
    auto entity = create_launcher(quiet_context());
    entity.update([&](Launcher& launcher) {
        release_selection::ReleaseRecord first;
        first.tag = "v1.2";
        launcher.message_sender().send(ReleasesFetched{false, {first}, {}});
        launcher.handle_messages();
        ASSERT_EQ(launcher.shared.releases.size(), 1u);
        EXPECT_EQ(launcher.shared.releases[0].tag, "v1.2");
        EXPECT_EQ(launcher.versions_page.read().release_list_state, home_state::ReleaseList::Loaded);
        // The failed answer carries an empty list, which must not replace the one release already
        // held: the count is still 1 at the end.
        launcher.message_sender().send(
            ReleasesFetched{true, {}, {{.kind = releases::HostFailure::Kind::NoConnection, .detail = "timed out"}, std::nullopt}});
        launcher.handle_messages();
        EXPECT_EQ(launcher.versions_page.read().release_list_state, home_state::ReleaseList::Failed);
        // The sentence is chosen by the kind of failure, while the raw detail "timed out" is kept
        // apart and shown only by the details text.
        EXPECT_EQ(fetch_failure_text(launcher.versions_page.read().release_error),
                  "Varneth couldn't reach the internet. Check your connection, then try again.");
        EXPECT_EQ(fetch_failure_details(launcher.versions_page.read().release_error), "timed out");
        EXPECT_EQ(launcher.shared.releases.size(), 1u);
    });
}

// A step of the instance tabs' add-server form, over the tabs' saved servers and the
// window's text fields.
template <class F>
auto server_form(Launcher& launcher, F step) {
    // Both states are opened for writing together, because one step changes the form and the
    // fields at once. The step's result passes out through both updates, which is how a refused
    // save reaches the caller.
    return launcher.tabs.update([&](tab_state::TabsState& tabs) {
        return launcher.text_fields.update([&](line_edit::TextFields& fields) { return step(tabs.saved_servers, fields); });
    });
}

TEST(Toggles, PingDetailsAndTheAddServerForm) {
    testing::TempRoot root;
    auto entity = create_launcher(quiet_context());
    entity.update([&](Launcher& launcher) {
        welcome::toggle_ping_details(launcher.first_run);
        EXPECT_TRUE(launcher.first_run.ping_details_open);
        welcome::toggle_ping_details(launcher.first_run);
        EXPECT_FALSE(launcher.first_run.ping_details_open);

        // Stands for a failure left over from an earlier try; opening the form has to clear it,
        // and so does closing it further down.
        launcher.tabs.update([](tab_state::TabsState& tabs) { tabs.saved_servers.notice = "Could not save the server list."; });
        server_form(launcher, instance_tabs::toggle_add_server_form);
        EXPECT_TRUE(launcher.tabs.read().saved_servers.adding);
        EXPECT_FALSE(launcher.tabs.read().saved_servers.notice);
        // Opening only asks for the focus, and a later frame hands it over. `focus_of` already
        // says yes while the request is waiting.
        EXPECT_EQ(launcher.text_fields.read().pending_focus, line_edit::Field::SavedServerAddress);
        EXPECT_TRUE(launcher.text_fields.read().focus_of(line_edit::Field::SavedServerAddress));

        // Without this the request from opening would still be there, and the last check could not
        // tell whether closing had asked for a focus.
        launcher.text_fields.update([](line_edit::TextFields& fields) { fields.pending_focus = line_edit::Field::None; });  // the next frame took it
        launcher.tabs.update([](tab_state::TabsState& tabs) { tabs.saved_servers.notice = "Could not save the server list."; });
        server_form(launcher, instance_tabs::toggle_add_server_form);
        EXPECT_FALSE(launcher.tabs.read().saved_servers.adding);
        EXPECT_FALSE(launcher.tabs.read().saved_servers.notice);
        EXPECT_EQ(launcher.text_fields.read().pending_focus, line_edit::Field::None);  // closing focuses nothing
    });
}

TEST(Toggles, AnAddedServerClosesTheFormAndARefusalKeepsItOpen) {
    testing::TempRoot root;
    auto entity = create_launcher(quiet_context());
    entity.update([&](Launcher& launcher) {
        // Points the form at a game folder inside the temporary root, where the server list is to
        // be written.
        launcher.tabs.update([&](tab_state::TabsState& tabs) { tabs.saved_servers.instance = root.path() / "game"; });
        server_form(launcher, instance_tabs::toggle_add_server_form);
        // A lone space counts as no address. The refusal leaves the text as typed, so that it can
        // be corrected in place.
        launcher.text_fields.update([&](line_edit::TextFields& text_fields) { text_fields.by_id(line_edit::Field::SavedServerAddress).set_text(" "); });
        EXPECT_FALSE(server_form(launcher, instance_tabs::save_server_entry));
        EXPECT_EQ(launcher.tabs.read().saved_servers.notice, "A server needs an address.");
        EXPECT_TRUE(launcher.tabs.read().saved_servers.adding);
        EXPECT_EQ(launcher.text_fields.read().text(line_edit::Field::SavedServerAddress), " ");
        launcher.text_fields.update([&](line_edit::TextFields& text_fields) { text_fields.by_id(line_edit::Field::SavedServerAddress).set_text("play.example.org"); });
        EXPECT_TRUE(server_form(launcher, instance_tabs::save_server_entry));
        EXPECT_FALSE(launcher.tabs.read().saved_servers.notice);
        EXPECT_FALSE(launcher.tabs.read().saved_servers.adding);
        // The fields are emptied for the next server.
        EXPECT_EQ(launcher.text_fields.read().text(line_edit::Field::SavedServerName), "");
        EXPECT_EQ(launcher.text_fields.read().text(line_edit::Field::SavedServerAddress), "");
    });
    EXPECT_TRUE(std::filesystem::exists(root.path() / "game" / "servers.dat"));
}

}  // namespace
}  // namespace varneth::launcher

namespace varneth::launcher {
namespace {

// An account job's answer counts only for the job the window last started for that
// account; one for an account removed meanwhile only ends its job.
TEST(AccountJobs, AStaleAnswerIsDroppedAndARemovedAccountKeepsNone) {
    auto entity = create_launcher(quiet_context());
    entity.update([](Launcher& l) {
        account::records::Account listed;
        listed.uuid = "kept";
        l.shared.accounts.accounts = {listed};
        // This job is started and ended before the next one begins, which leaves its request
        // number out of date while a newer job runs for the same account.
        auto older = l.account_work.begin_job("kept");
        ASSERT_TRUE(older);
        ASSERT_TRUE(l.account_work.end_job("kept", *older));
        auto kept = l.account_work.begin_job("kept");
        // No listed account has this name: it plays an account removed while its job was still
        // running.
        auto gone = l.account_work.begin_job("gone");
        ASSERT_TRUE(kept && gone);
        AccountCheck ok{AccountCheckKind::CouldNotCheck, "checked"};
        l.message_sender().send(AccountJobChecked{"kept", *older, ok});
        l.handle_messages();
        EXPECT_FALSE(l.account_work.check("kept")) << "an older request's answer";
        // The stale answer must not end the newer job either, or that job's own answer would no
        // longer find it running.
        EXPECT_TRUE(l.account_work.job_running("kept"));
        l.message_sender().send(AccountJobChecked{"kept", *kept, ok});
        l.message_sender().send(AccountJobChecked{"gone", *gone, ok});
        l.handle_messages();
        ASSERT_TRUE(l.account_work.check("kept"));
        EXPECT_EQ(*l.account_work.check("kept"), ok);
        // For the removed account the answer is thrown away, but the job still ends; a job left
        // running would stay so, since no other answer is coming for it.
        EXPECT_FALSE(l.account_work.check("gone"));
        EXPECT_FALSE(l.account_work.job_running("kept"));
        EXPECT_FALSE(l.account_work.job_running("gone"));
    });
}

// A refresh that stored a new name shows it without waiting for a page switch.
TEST(AccountJobs, ACheckedAccountShowsWhatTheRefreshStored) {
    testing::TempRoot root;
    account::records::Account renamed;
    renamed.uuid = "kept";
    renamed.name = "Newname";
    account::records::Accounts stored;
    stored.accounts = {renamed};
    ASSERT_TRUE(account::save_accounts(stored));
    auto entity = create_launcher(quiet_context());
    entity.update([](Launcher& l) {
        account::records::Account listed;
        listed.uuid = "kept";
        listed.name = "Oldname";
        // Puts the window's list behind the file: whatever creation read from it, the window now
        // holds the old name, so only a fresh read of the accounts can bring the new one.
        l.shared.accounts.accounts = {listed};
        auto request = l.account_work.begin_job("kept");
        ASSERT_TRUE(request);
        l.message_sender().send(AccountJobChecked{"kept", *request, {AccountCheckKind::Ready, ""}});
        l.handle_messages();
        ASSERT_EQ(l.shared.accounts.accounts.size(), 1u);
        EXPECT_EQ(l.shared.accounts.accounts[0].name, "Newname");
        EXPECT_TRUE(l.shared.signed_in);
    });
}

// A modpack installed as its own profile is listed at once; other installs leave the
// side lists as they were.
TEST(ModsJobs, AnInstalledModpackListsTheSideListsAgain) {
    testing::TempRoot root;
    auto entity = create_launcher(quiet_context());
    entity.update([](Launcher& l) {
        for (bool side_lists : {false, true}) {
            SCOPED_TRACE(side_lists);
            // Set again in each round, so that the check looks at what this message did and not at
            // what the round before left.
            l.caches.side_lists_loaded_at = l.now();
            ModsJobFinished done{.key = "pack", .outcome = std::string("Installed."), .side_lists = side_lists};
            l.message_sender().send(std::move(done));
            l.handle_messages();
            // An empty time marks the side lists as due for another read. A job that did not touch
            // them must leave the time in place.
            EXPECT_EQ(l.caches.side_lists_loaded_at.has_value(), !side_lists);
        }
    });
}

TEST(AccountsChanged, OnlyANewStateIsActedOn) {
    using account::SignInState;
    // Wraps a phase into a whole sign-in state, so that the cases below differ only in the phase.
    auto working = [](microsoft::AccountPhase phase) { return SignInState(account::WorkerWorking{phase}); };
    auto first = working(microsoft::AccountPhase::Queued);
    // With no earlier state even the first one counts as new; the same state twice in a row does
    // not.
    EXPECT_TRUE(accounts_changed(std::nullopt, SignInState(account::WorkerStarting{})));
    EXPECT_FALSE(accounts_changed(SignInState(account::WorkerStarting{}), SignInState(account::WorkerStarting{})));
    EXPECT_FALSE(accounts_changed(first, first));
    auto other = working(microsoft::AccountPhase::Xbox);
    ASSERT_TRUE(accounts_changed(first, other));
    // The result is the new state itself and not just a yes, so the caller can act on it directly.
    EXPECT_EQ(*accounts_changed(first, other), other);
    EXPECT_FALSE(accounts_changed(SignInState(account::WorkerWaiting{"l", "c"}), SignInState(account::WorkerWaiting{"l", "c"})));
    // Two waiting states are compared by what they hold, so a change in the second text alone is
    // news.
    EXPECT_TRUE(accounts_changed(SignInState(account::WorkerWaiting{"l", "c"}), SignInState(account::WorkerWaiting{"l", "d"})));
    // The kind counts as well: both states begin with the text "x", but a failure followed by a
    // wait is still a change.
    EXPECT_TRUE(accounts_changed(SignInState(account::WorkerFailed{"x"}), SignInState(account::WorkerWaiting{"x", ""})));
}

}  // namespace
}  // namespace varneth::launcher

namespace varneth::launcher {
namespace {

TEST(PackFilter, EachChoiceSetsTheFilterAndForgetsTheMeasuredRows) {
    launcher::LauncherContext context;
    context.start_workers = false;
    auto entity = create_launcher(context);
    entity.update([](Launcher& l) {
        l.mods.update([&](mods_state::ModsPageState& m) { m.packs_list = ui::ListState::with_estimate(40); });
        // 2 comes twice to show that choosing the current filter again also forgets the heights.
        // 255, the largest value the type holds, is stored as it is.
        for (std::uint8_t filter : {std::uint8_t{2}, std::uint8_t{2}, std::uint8_t{255}}) {
            // Measured again for each round, since the previous choice emptied them. Heights
            // belong to the rows of one filter and would be wrong for the rows of another.
            l.mods.update([&](mods_state::ModsPageState& m) { m.packs_list.cell().heights = {52, 60}; });
            l.mods.update([&](mods_state::ModsPageState& m) { mods_state::choose_pack_filter(m, filter); });
            EXPECT_EQ(l.mods.read().pack_filter, filter);
            EXPECT_TRUE(l.mods.read().packs_list.cell().heights.empty());
            // Only the measured heights go. The estimate of 40 has to survive, because it stands
            // in for each row until that row is measured again.
            EXPECT_EQ(l.mods.read().packs_list.cell().estimate, 40.0f);
        }
    });
}

}  // namespace
}  // namespace varneth::launcher
