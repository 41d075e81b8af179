/*
 * Drives the wardrobe page through a whole launcher window against loopback fakes, and tests the
 * state, camera and picture-cache functions beneath it directly. Page builds the scripted
 * services, the launcher and the window in that order; a test then clicks or changes state, calls
 * settle() to let the background work land, and reads the state or the drawn text. Replies have to
 * be scripted before the action that asks for them. A new visit to the page, made with switch_page
 * and a draw, is how tests start another load.
 */
#include "window/wardrobe/wardrobe_page/wardrobe_page.hpp"

#include <gtest/gtest.h>

#include <set>

#include <fmt/chrono.h>
#include <fmt/core.h>

#include <ctime>
#include <thread>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "services/account/accounts.hpp"
#include "cosmetic_items/game_side.hpp"
#include "cosmetic_items/item_checks.hpp"
#include <nlohmann/json.hpp>

#include "support/cosmetic_item_fixtures.hpp"
#include "game/versions/prepared_data.hpp"
#include "support/fake_cosmetics_service.hpp"
#include "support/fake_services.hpp"
#include "support/temp_root.hpp"
#include "support/test_frame.hpp"
#include "ui/tasks.hpp"
#include "window/kit/heads/heads.hpp"
#include "window/scenery/art/art.hpp"
#include "window/root/launcher/launcher.hpp"
#include "window/root/launcher_render/render.hpp"
#include "window/root/launcher_render/wardrobe_links.hpp"

namespace varneth::wardrobe_page {
namespace {

using cosmetics_service::fixtures::FakeCosmeticsService;

// One player throughout: the saved account, the service's replies and the cache file's name all
// use this id, and a sign-in through the Microsoft fake has to end with it too.
constexpr char k_uuid[] = "0123456789abcdef0123456789abcdef";

// Starts from the head item fixture and replaces just the id and slot, so a torso item made here
// still carries the rest of the head item's data.
std::string item_file(std::string const& id, std::string const& slot) {
    auto item = cosmetic_items::fixtures::head_item();
    item["id"] = id;
    item["slot"] = slot;
    return item.dump();
}

// The window on the wardrobe page against a cosmetics service on 127.0.0.1, signing in
// against the loopback Microsoft fake, whose player is the service's.
struct Page {
    // Members are built in this order and destroyed in reverse. make() runs while launcher is
    // being initialised and uses root, service, microsoft, tasks and ops, so those must stay above
    // launcher.
    testing::TempRoot root;
    FakeCosmeticsService service;
    varneth::testing::FakeServices microsoft;
    // No test here moves this clock; settle() waits in real time instead.
    ui::ManualClock clock;
    ui::TaskQueue tasks{clock};
    ui::RecordingWindowOps ops;
    ui::Entity<launcher::Launcher> launcher;
    // Icons the page asked for that neither built-in set holds.
    std::set<std::string> missing_icons;
    // Last on purpose: its callbacks read launcher and write missing_icons, so both must exist
    // before it and outlive it.
    ui::testing::TestWindow window;

    // cosmetics is the value of VARNETH_COSMETICS; nullopt removes the variable, which differs
    // from setting it to "0".
    explicit Page(bool signed_in, std::optional<std::string> const& cosmetics = "1")
        : launcher(make(signed_in, cosmetics)),
          window([this](ui::Window& w) {
              return launcher_render::render(launcher, w);
          }, {1500, 1800}, [this](std::string_view name) -> std::shared_ptr<std::string const> {
              // An unknown icon is recorded and answered with null instead of failing at once, so
              // a test can check the whole set after many draws. Being a set, it holds a name once
              // however often frames ask for it.
              auto svg = scenery::art::icon_asset(name);
              if (!svg) {
                  missing_icons.emplace(name);
                  return nullptr;
              }
              return std::make_shared<std::string const>(*svg);
          }) {}

    // Called from the constructor's initialiser list, before launcher, missing_icons and window
    // exist, so it must not touch those three. The environment, replies and account file are all
    // prepared before create_launcher.
    ui::Entity<launcher::Launcher> make(bool signed_in, std::optional<std::string> const& cosmetics) {
        root.env().set("VARNETH_LAUNCHER_MOTION", "full");
        root.env().set("VARNETH_LAUNCHER_PAGE", "wardrobe");
        if (cosmetics) {
            root.env().set("VARNETH_COSMETICS", *cosmetics);
        } else {
            root.env().unset("VARNETH_COSMETICS");
        }
        root.env().set("VARNETH_COSMETICS_API", service.base());
        // Two torso items let a search match a slot with more than one item, and the emote is
        // there to be filtered out.
        service.script("GET /v1/catalogue", {{200, R"({"items":[
            {"id":"cap","hash":"h1","slot":"head","names":{"en_us":"Red cap","de_de":"Rote Kappe"}},
            {"id":"tee","hash":"h2","slot":"torso","names":{"en_us":"Plain tee"}},
            {"id":"vest","hash":"h3","slot":"torso","names":{"en_us":"Vest"}},
            {"id":"wave","hash":"h4","slot":"emote","names":{"en_us":"Wave"}}]})"}});
        // Item files are scripted for cap, tee and vest but not for the wave, which is why a
        // finished load holds three files for four catalogue entries.
        service.script("GET /v1/items/cap", {{200, item_file("cap", "head")}});
        service.script("GET /v1/items/tee", {{200, item_file("tee", "torso")}});
        service.script("GET /v1/items/vest", {{200, item_file("vest", "torso")}});
        // Signing in to the cosmetics service takes two requests, start and finish, with the
        // view's join callback standing between them; that callback is replaced further down.
        service.script("POST /v1/auth/start", {{200, R"({"server_id":"s1"})"}});
        service.script("POST /v1/auth/finish", {{200, R"({"session":"tok","uuid":")" + std::string(k_uuid) + R"(","name":"Alex","expires_in":3600})"}});
        service.script("GET /v1/me", {{200, me(R"({"head":"cap"})")}});
        if (signed_in) {
            account::records::Accounts accounts;
            accounts.accounts.push_back({k_uuid, "Alex", std::nullopt, std::nullopt});
            accounts.selected = k_uuid;
            // EXPECT and not ASSERT, since an ASSERT returns without a value and can't be used in
            // a function that returns one.
            EXPECT_TRUE(account::save_accounts(accounts));
        }
        root.env().set("VARNETH_MSA_CLIENT_ID", "test-client-id");
        varneth::testing::trust_test_ca(root.env());
        launcher::LauncherContext context;
        // With the workers off, a test that waits for launcher messages pumps handle_messages()
        // itself, as the sign-in wait below does.
        context.start_workers = false;
        // ops and tasks are handed over as plain pointers to the fixture's members, which outlive
        // the launcher because they are declared above it.
        context.ops = &ops;
        context.tasks = &tasks;
        context.account_store = std::make_shared<account::MemoryStore>();
        // All five sign-in addresses lead to the one loopback fake, and the time given to the
        // sign-in code is a constant, so it doesn't depend on the day the test runs.
        context.sign_in_services = [url = microsoft.base_url()] {
            return account::SignInServices{{url, url, url, url, url}, "test-client-id", [] { return std::uint64_t{1'700'000'000}; },
                                           account::LockWait{}};
        };
        // Reports success without writing anything.
        context.save_settings = [](settings::Settings const&) -> Result<void> { return {}; };
        auto made = launcher::create_launcher(context);
        made.update([&](launcher::Launcher& l) {
            // The first-run steps are marked as done before the window exists, so that its first
            // frame can show the page itself.
            l.first_run.reveal = launcher::Reveal::Done;
            l.first_run.data_collection.consent.version = 2;
            l.shared.signed_in = signed_in;
            l.first_run.start_gate_done = true;
            l.wardrobe.update([](WardrobeView& view) {
                // Succeeds without contacting a game session service. It has to be in place before
                // a frame opens the wardrobe and starts the load that signs in.
                view.join = [](std::string const&, std::string const&) -> Result<void> { return {}; };
            });
        });
        return made;
    }

    // equipped is pasted in as raw JSON, so it must be a complete object: me("{}") is a player
    // wearing nothing. The same text serves as the service's reply and as the "me" part of a cache
    // file.
    static std::string me(std::string const& equipped, bool visible = true) {
        return R"({"uuid":")" + std::string(k_uuid) + R"(","name":"Alex","equipped":)" + equipped + R"(,"visible":)" +
               (visible ? "true" : "false") + R"(,"owned":["cap","tee","vest","wave"]})";
    }

    // state is an optional and is dereferenced unchecked, so call this only once the wardrobe has
    // been opened for an account.
    WardrobeState const& state() { return *launcher.read().wardrobe.read().state; }
    // Draws a new frame on each call, so the text reflects changes made since the last draw, and
    // the frame's preparation runs as well.
    std::string text() { return ui::testing::drawn_text(window.draw()); }
    bool shows(std::string_view words) { return text().find(words) != std::string::npos; }

    // Runs the window's tasks until the running load or sync has been applied.
    void settle() {
        // Up to 3000 rounds with 2 ms of sleep each, about 6 seconds, then it gives up. Drawing
        // inside the loop keeps frames going while the worker runs.
        for (int i = 0; i < 3000 && state().busy; ++i) {
            tasks.run_due();
            window.draw();
            if (state().busy) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // A failed ASSERT leaves settle() alone; the calling test carries on with its next line.
        ASSERT_FALSE(state().busy);
        window.draw();
    }
};

// Covers the setting off, the setting on without an account, and a real sign-in begun from the
// page's button.
TEST(WardrobePage, OfferedOnlyWithCosmeticsOnAndAnAccount) {
    for (auto cosmetics : {std::optional<std::string>(), std::optional<std::string>("0")}) {
        SCOPED_TRACE(cosmetics.value_or("unset"));
        Page page(true, cosmetics);
        page.window.draw();
        EXPECT_NE(page.launcher.read().nav.page, launcher::Page::Wardrobe);
        EXPECT_FALSE(page.window.window.find("wardrobe-page"));
        EXPECT_FALSE(page.window.window.find("nav-Wardrobe"));
        // Home being found shows that the navigation was drawn, so the absent wardrobe entry above
        // isn't just an empty frame.
        EXPECT_TRUE(page.window.window.find("nav-Home"));
    }
    Page page(false);
    EXPECT_EQ(page.launcher.read().nav.page, launcher::Page::Wardrobe);
    // Leaves first, so that the click below really exercises the navigation entry; the window had
    // started on the wardrobe.
    page.launcher.update([](launcher::Launcher& l) { l.switch_page(launcher::Page::Home); });
    page.window.draw();
    page.window.click("nav-Wardrobe");
    EXPECT_EQ(page.launcher.read().nav.page, launcher::Page::Wardrobe);
    EXPECT_TRUE(page.shows("Sign in to use cosmetics."));
    EXPECT_FALSE(page.shows("This page is not built yet."));

    // The button opens Settings and signs a new account in there; back on the wardrobe
    // the account's items are listed.
    page.window.click("wardrobe-sign-in");
    EXPECT_EQ(page.launcher.read().nav.page, launcher::Page::Settings);
    EXPECT_TRUE(page.launcher.read().first_run.sign_in_gate_open);
    bool signed_in = false;
    // At most 24'000 waits of 5 ms, about two minutes, for the sign-in to travel through the fake
    // and come back as launcher messages.
    for (int i = 0; i < 24'000 && !signed_in; ++i) {
        page.launcher.update([](launcher::Launcher& l) { l.handle_messages(); });
        page.window.draw();
        signed_in = page.launcher.read().shared.signed_in;
        if (!signed_in) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(signed_in);
    std::size_t codes = 0;
    // ends_with gives a bool, which adds 0 or 1; the total shows that one click asked for a single
    // device code.
    for (auto const& request : page.microsoft.requests()) codes += request.path.ends_with("/devicecode");
    EXPECT_EQ(codes, 1u);
    page.launcher.update([](launcher::Launcher& l) { l.switch_page(launcher::Page::Wardrobe); });
    page.window.draw();
    page.settle();
    EXPECT_EQ(page.state().account, k_uuid);
    EXPECT_TRUE(page.window.window.find("wardrobe-item-cap"));
}

TEST(WardrobePage, PreviewSkinIsTheSelectedVersionsDefaultSkin) {
    Page page(true);
    page.settle();
    // No skin file has been written yet, so the load finishes without a picture.
    EXPECT_FALSE(page.state().skin.picture);
    // The first installed version has no skins; the selected one has this player's.
    auto skin = heads::default_skin(versions::version_client_dir("v2"), k_uuid);
    ASSERT_TRUE(skin);
    std::filesystem::create_directories(skin->file.parent_path());
    // Written under v2 alone. Listing v1 first below means that taking the first installed version
    // would find no picture.
    ASSERT_TRUE(base::write_file_atomic(skin->file, cosmetic_items::fixtures::png_file(64, 64)));
    page.launcher.update([](launcher::Launcher& l) {
        l.shared.installed_versions = {"v1", "v2"};
        l.shared.selected_version = "v2";
        // Counts as a new visit although the page is already open, so the next draw loads again
        // and picks up the skin.
        l.switch_page(launcher::Page::Wardrobe);
    });
    page.window.draw();
    page.settle();
    ASSERT_TRUE(page.state().skin.picture);
    EXPECT_EQ(page.state().skin.picture->width, 64u);
    EXPECT_EQ(page.state().skin.arms, skin->slim ? ArmModel::Slim : ArmModel::Classic);
}

// An account's own skin is the profile-head picture named by its address's SHA-1; a
// picture that isn't 64 × 64 is no skin, and the game folder's default is used.
TEST(WardrobePage, PreviewSkinIsTheAccountsProfileHeadPicture) {
    testing::TempRoot root;
    account::records::Account account{k_uuid, "Steve", std::pair<std::string, std::string>{"https://textures/a", "slim"}, {}};
    auto heads = root.launcher_home() / "profile-heads";
    std::filesystem::create_directories(heads);
    auto file = heads / (base::digest_hex(base::DigestKind::Sha1, "https://textures/a") + ".png");
    ASSERT_TRUE(base::write_file_atomic(file, cosmetic_items::fixtures::png_file(64, 64)));
    EXPECT_EQ(read_skin_cache_file("https://textures/a", heads).value(), cosmetic_items::fixtures::png_file(64, 64));
    // nullopt for the game folder removes the fallback, so the picture can come from profile-heads
    // alone.
    auto skin = load_preview_skin(account, std::nullopt);
    ASSERT_TRUE(skin.picture);
    EXPECT_EQ(skin.arms, ArmModel::Slim);
    // Same file name, wrong size: the earlier success isn't remembered, and the file is judged
    // again on each load.
    ASSERT_TRUE(base::write_file_atomic(file, cosmetic_items::fixtures::png_file(32, 32)));
    EXPECT_FALSE(load_preview_skin(account, std::nullopt).picture);
}

TEST(WardrobePage, LoadsListsEquipsAndSearches) {
    Page page(true);
    page.settle();
    EXPECT_EQ(page.state().status, WardrobeStatus::Synced);
    EXPECT_EQ(page.state().item_files.size(), 3u);
    EXPECT_TRUE(page.window.window.find("wardrobe-item-cap"));
    EXPECT_TRUE(page.launcher.read().wardrobe.read().state->viewer->image());

    // Searching "shirt" lists every torso item by its slot's label, and no emote.
    page.launcher.update([](launcher::Launcher& l) { l.text_fields.update([&](line_edit::TextFields& text_fields) { text_fields.by_id(line_edit::Field::WardrobeSearch).set_text("  Shirt "); }); });
    page.window.draw();
    EXPECT_TRUE(page.window.window.find("wardrobe-item-tee"));
    EXPECT_TRUE(page.window.window.find("wardrobe-item-vest"));
    EXPECT_FALSE(page.window.window.find("wardrobe-item-wave"));
    EXPECT_FALSE(page.window.window.find("wardrobe-none-head"));

    // Scripted before the click, because the click itself starts the sync.
    page.service.script("PUT /v1/equipped", {{200, Page::me(R"({"head":"cap","torso":"tee"})")}});
    page.window.click("wardrobe-item-tee");
    // Checked before settle(): the outfit changes on the page at once, and the service's answer
    // follows later.
    EXPECT_EQ(page.state().cache.me->equipped.at("torso"), "tee");
    page.settle();
    EXPECT_TRUE(page.state().cache.pending.empty());
    EXPECT_TRUE(page.shows("Equipped Plain tee. Others see it the next time they meet you."));
    EXPECT_EQ(page.service.seen().back().body, R"({"slot":"torso","item":"tee"})");

    float yaw = page.state().viewer->camera().yaw;
    EXPECT_EQ(yaw, 30);
    page.window.click("wardrobe-turn-left");
    // The button turns by the same step as turn(-90): 0.6 degrees per unit, so 30 + 54 = 84.
    EXPECT_EQ(page.state().viewer->camera().yaw, 84);
    // The viewer's controls ask only for icons of the glass set; the product mark is a
    // drawing of its own.
    page.missing_icons.erase("icons/varneth.svg");
    EXPECT_EQ(page.missing_icons, std::set<std::string>{});

    // A drag across the preview turns it with the pointer.
    ui::Point at = page.window.middle("wardrobe-viewer");
    // 40 to the right and 10 down; the yaw and pitch checked after the release follow from these.
    ui::Point to{at.x + 40, at.y + 10};
    page.window.send(ui::MouseMoveEvent{at, std::nullopt, {}});
    // An open hand over the model; a closed one while it is held.
    EXPECT_EQ(page.window.window.find("wardrobe-viewer")->style.cursor, ui::Cursor::OpenHand);
    page.window.send(ui::MouseDownEvent{ui::MouseButton::Left, at, {}, 1});
    // The cursor is part of the drawn element, so a frame is needed between the press and the
    // check.
    page.window.draw();
    EXPECT_EQ(page.window.window.find("wardrobe-viewer")->style.cursor, ui::Cursor::ClosedHand);
    page.window.send(ui::MouseMoveEvent{to, ui::MouseButton::Left, {}});
    page.window.send(ui::MouseUpEvent{ui::MouseButton::Left, to, {}, 1});
    page.window.draw();
    EXPECT_EQ(page.window.window.find("wardrobe-viewer")->style.cursor, ui::Cursor::OpenHand);
    // 40 units at 0.6 degrees each, turning against the pointer's direction: 84 - 24 = 60.
    EXPECT_NEAR(page.state().viewer->camera().yaw, 60, 1e-3);
    EXPECT_NEAR(page.state().viewer->camera().pitch, 16, 1e-3);

    // Held and dragged off the model, it keeps turning; a release over the page lets it go.
    ui::Point outside = page.window.middle("wardrobe-turn-left");
    page.window.send(ui::MouseDownEvent{ui::MouseButton::Left, at, {}, 1});
    page.window.draw();
    page.window.send(ui::MouseMoveEvent{ui::Point{at.x - 50, at.y}, ui::MouseButton::Left, {}});
    // The release lands on the turn button, but the press didn't, so it must not count as a click
    // there; a click would add another 54 degrees.
    page.window.send(ui::MouseUpEvent{ui::MouseButton::Left, outside, {}, 1});
    page.window.draw();
    // The page and the viewer each keep a dragging flag, and the release has to clear both.
    EXPECT_FALSE(page.state().viewer_dragging);
    EXPECT_FALSE(page.state().viewer->dragging());
    EXPECT_EQ(page.window.window.find("wardrobe-viewer")->style.cursor, ui::Cursor::OpenHand);
    // 50 units to the left add 30 degrees: 60 + 30 = 90.
    EXPECT_NEAR(page.state().viewer->camera().yaw, 90, 1e-3);
    // Moving on afterwards turns nothing.
    page.window.send(ui::MouseMoveEvent{ui::Point{outside.x + 30, outside.y}, std::nullopt, {}});
    EXPECT_NEAR(page.state().viewer->camera().yaw, 90, 1e-3);
}

TEST(WardrobePage, AFailedSyncSaysSoAndDatesItsDetailInLocalTime) {
    Page page(true);
    page.settle();
    // A zone fourteen hours from UTC: the detail's time is this computer's clock.
    page.root.env().set("TZ", "XYZ-14");
    tzset();
    // Works out the expected time without the zone setting, by adding 14 hours and formatting as
    // UTC, so the check doesn't lean on the conversion it tests.
    auto local_minute = [] {
        std::time_t later = std::time(nullptr) + 14 * 3600;
        std::tm utc{};
        gmtime_r(&later, &utc);
        return fmt::format("{:%Y-%m-%d %H:%M}", utc);
    };
    page.service.script("PUT /v1/visible", {{503, ""}});
    // The minute may turn while the sync runs, so the time is taken on both sides and either one
    // is accepted below.
    std::string before = local_minute();
    page.window.click("wardrobe-mine");
    page.settle();
    std::string after = local_minute();
    EXPECT_EQ(page.state().status, WardrobeStatus::Failed);
    EXPECT_TRUE(page.shows("Couldn't sync your outfit. It'll try again when you're online."));
    std::string const& detail = page.state().status_text;
    EXPECT_TRUE(detail.starts_with(std::string(cosmetics_service::url_without_scheme(page.service.base())) + " \u00b7 503 \u00b7 ")) << detail;
    EXPECT_TRUE(detail.ends_with(before) || detail.ends_with(after)) << detail;
    // A failed sync keeps the change queued for a later attempt.
    EXPECT_EQ(page.state().cache.pending.size(), 1u);
}

TEST(WardrobePage, OfflineChangesWaitInTheCache) {
    Page page(true);
    page.settle();
    page.service.script("GET /v1/catalogue", {{503, ""}});
    // Replaces the cache with one that has no catalogue, so when the service answers 503 the page
    // has nothing to list. The three queued changes are one visibility switch and two equips; a
    // null item empties the slot.
    page.root.write("launcher/wardrobe/" + std::string(k_uuid) + ".json",
                    R"({"catalogue":null,"me":)" + Page::me("{}") + R"(,"pending":[{"visible":false},{"equip":{"slot":"head","item":"cap"}},{"equip":{"slot":"back","item":null}}]})");
    page.launcher.update([](launcher::Launcher& l) { l.switch_page(launcher::Page::Wardrobe); });
    page.window.draw();
    page.settle();
    EXPECT_EQ(page.state().status, WardrobeStatus::Failed);
    EXPECT_TRUE(page.shows("The Wardrobe didn't load."));

    // Nothing is expected to listen on this port, so the connection itself fails. That gives
    // Offline, while the 503 above, an answer from a running service, gave Failed.
    page.root.env().set("VARNETH_COSMETICS_API", "http://127.0.0.1:1");
    page.launcher.update([](launcher::Launcher& l) { l.switch_page(launcher::Page::Wardrobe); });
    page.window.draw();
    page.settle();
    EXPECT_EQ(page.state().status, WardrobeStatus::Offline);
    EXPECT_TRUE(page.shows("Changes waiting to sync: 3."));

    // Without a session a change is kept on this computer at once.
    page.launcher.update([](launcher::Launcher& l) { l.wardrobe.update([](WardrobeView& view) { view.state->session.reset(); }); });
    page.window.click("wardrobe-none-head");
    // Read straight after the click with no settle(), so the file must be written during the click
    // itself.
    auto saved = base::read_whole_file(page.root.path() / "launcher/wardrobe" / (std::string(k_uuid) + ".json")).value();
    EXPECT_NE(saved.find(R"({"equip":{"slot":"head","item":null}})"), std::string::npos);
    EXPECT_TRUE(page.shows("Saved on this computer. It syncs when you're back online."));

    // The game switches are written to the extras file: with items of one's own and
    // nothing chosen, "Hide other players' cosmetics" shows off, and a click hides them.
    page.window.click("wardrobe-others");
    EXPECT_EQ(cosmetic_items::read_cosmetics_extras(page.root.varneth_home()).others, cosmetic_items::OthersCosmetics::Hidden);
    page.window.click("wardrobe-others");
    EXPECT_EQ(cosmetic_items::read_cosmetics_extras(page.root.varneth_home()).others, cosmetic_items::OthersCosmetics::Shown);
}

TEST(WardrobePage, AChangeDuringALoadSurvivesItsResult) {
    Page page(true);
    // The constructor has already started the load, and its result can't be applied until settle()
    // runs the tasks, which leaves room for a change in between.
    ASSERT_TRUE(page.state().busy);
    page.launcher.update([&](launcher::Launcher& l) {
        auto link = launcher_render::wardrobe_link(l);
        // Goes through the page's own action, with nullopt taking off whatever is on the back.
        l.wardrobe.update([&](WardrobeView& view) { change_outfit(view, link, cosmetics::Equip{"back", std::nullopt}); });
    });
    // The load's worker writes the cache file too, with the change folded in, so the
    // file holds it from the moment it is made.
    EXPECT_EQ(page.state().cache.pending.size(), 1u);
    auto file = page.root.path() / "launcher/wardrobe" / (std::string(k_uuid) + ".json");
    EXPECT_NE(base::read_whole_file(file).value().find(R"("slot":"back")"), std::string::npos);
    page.settle();
    // Still one entry: the load's result neither drops the change nor queues it twice.
    ASSERT_EQ(page.state().cache.pending.size(), 1u);
    EXPECT_NE(base::read_whole_file(file).value().find(R"("slot":"back")"), std::string::npos);
}

// A finished load or sync folded into the wardrobe's state alone: the status its error
// makes, the action message it leaves, and a result for another account dropped.
TEST(WardrobeState, AResultSetsTheStatusAndOneForAnotherAccountIsDropped) {
    using Kind = cosmetics_service::CosmeticsError::Kind;
    // The action message for both error cases below, offline and a refused sign-in; it replaces
    // the caller's "Equipped.".
    std::string const refused = "Couldn't sync your outfit. It'll try again when you're online.";
    struct Case {
        char const* name;
        std::optional<cosmetics_service::CosmeticsError> error;
        WardrobeStatus status;
        std::string status_text;
        std::string message;
    } const cases[] = {
        {"synced", std::nullopt, WardrobeStatus::Synced, "", "Equipped."},
        {"offline", cosmetics_service::CosmeticsError{Kind::Unreachable, "", 0}, WardrobeStatus::Offline, "", refused},
        {"a refused sign-in", cosmetics_service::CosmeticsError{Kind::SignInFailed, "Sign in to Minecraft again.", 0},
         WardrobeStatus::Message, "Sign in to Minecraft again.", refused},
    };
    // A view in the middle of a load. The old status text is planted so that the synced case
    // proves it gets cleared.
    auto view_of = [](std::string account) {
        WardrobeView view;
        view.state.emplace();
        view.state->account = std::move(account);
        view.state->busy = true;
        view.state->status_text = "an earlier failure";
        return view;
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = view_of("uuid-1");
        wardrobe::WardrobeTaskResult result;
        result.account = "uuid-1";
        result.error = c.error;
        EXPECT_TRUE(apply_wardrobe_result(view, std::move(result), std::string("Equipped.")));
        EXPECT_FALSE(view.state->busy);
        EXPECT_EQ(view.state->status, c.status);
        // The offline case leaves the status text unchecked.
        if (c.status != WardrobeStatus::Offline) {
            EXPECT_EQ(view.state->status_text, c.status_text);
        }
        ASSERT_TRUE(view.state->action_message);
        EXPECT_EQ(view.state->action_message->first, c.message);
    }
    auto view = view_of("uuid-1");
    wardrobe::WardrobeTaskResult other;
    other.account = "uuid-2";
    // A result for another account returns false and changes nothing: the view stays busy, because
    // its own load is still awaited.
    EXPECT_FALSE(apply_wardrobe_result(view, std::move(other), std::nullopt));
    EXPECT_TRUE(view.state->busy);
    EXPECT_EQ(view.state->status, WardrobeStatus::Loading);
}

TEST(WardrobePage, TheViewersClockRunsWithTheFocusOrWithMotionAlways) {
    struct Case {
        bool active;
        std::uint8_t motion;
        bool runs;
    };
    // Motion 1 follows the window's focus, 2 runs even without it, and 0 stays still without it.
    for (auto const& c : {Case{true, 1, true}, Case{false, 1, false}, Case{false, 0, false}, Case{false, 2, true}}) {
        // The cast prints motion as a number; a uint8_t would be streamed as a character.
        SCOPED_TRACE(::testing::Message() << c.active << " " << int(c.motion));
        EXPECT_EQ(viewer_clock_runs(c.active, c.motion), c.runs);
    }
}

TEST(WardrobePage, ViewerCameraAndFrames) {
    Viewer viewer;
    // The camera's methods return whether anything changed, so resetting an untouched view gives
    // false.
    EXPECT_FALSE(viewer.reset_view());
    EXPECT_TRUE(viewer.turn(-90));
    EXPECT_EQ(viewer.camera().yaw, 84);
    Viewer right;
    right.turn(90);
    // 30 - 54 = -24, which wraps round to 336, so yaw stays within one full turn.
    EXPECT_EQ(right.camera().yaw, 336);
    // Pitch is held between -30 and 60 however far the pointer moves.
    EXPECT_EQ(turn_view({}, 0, 100).pitch, 60);
    EXPECT_EQ(turn_view({}, 0, -100).pitch, -30);
    EXPECT_NEAR(zoom_view({}, 1).zoom, 1.15f, 1e-6);
    // Zoom doesn't go below 1, which is why zooming out on a new viewer returns false.
    EXPECT_EQ(zoom_view({}, -1).zoom, 1);
    EXPECT_FALSE(Viewer().zoom(-1));

    auto now = ViewerClock::now();
    EXPECT_TRUE(viewer.frame_step(now, 1, true).draw);
    // Nothing has changed since the frame drawn 1 ms earlier, so there is nothing to draw.
    EXPECT_FALSE(viewer.frame_step(now + std::chrono::milliseconds(1), 1, true).draw);
    viewer.turn(10);
    auto soon = viewer.frame_step(now + std::chrono::milliseconds(5), 1, true);
    EXPECT_FALSE(soon.draw);
    // Frames are kept 16 ms apart: 5 ms after the last one, the turn has to wait 16 - 5 = 11 ms
    // more.
    EXPECT_EQ(soon.wake, std::chrono::milliseconds(11));
    // A different second argument doesn't shorten the wait; by 20 ms the gap has passed and the
    // frame is drawn.
    EXPECT_TRUE(viewer.frame_step(now + std::chrono::milliseconds(5), 2, true).draw == false);
    EXPECT_TRUE(viewer.frame_step(now + std::chrono::milliseconds(20), 2, true).draw);
}

TEST(WardrobePage, MarksAreDrawnAgainOnlyForANewScale) {
    auto item = cosmetic_items::validate_item(cosmetic_items::fixtures::head_item().dump());
    ASSERT_TRUE(item);
    MarkCache cache;
    auto first = builtin_mark(cache, 1);
    auto tag = item_mark(cache, "tag", "h1", *item, 1);
    // Comparing the returned pictures shows whether the cache reused one: the same key, hash and
    // scale must give back the same picture.
    EXPECT_EQ(builtin_mark(cache, 1), first);
    EXPECT_EQ(item_mark(cache, "tag", "h1", *item, 1), tag);
    EXPECT_TRUE(cache.retired.empty());

    // A scale change retires both pictures.
    auto second = builtin_mark(cache, 2);
    EXPECT_NE(second, first);
    EXPECT_NE(item_mark(cache, "tag", "h1", *item, 2), tag);
    // Replaced pictures move to retired instead of being dropped at once, so that they can be
    // released before a later frame. Each must be there exactly once, hence the count as well as
    // the two lookups.
    ASSERT_EQ(cache.retired.size(), 2u);
    EXPECT_NE(std::find(cache.retired.begin(), cache.retired.end(), first), cache.retired.end());
    EXPECT_NE(std::find(cache.retired.begin(), cache.retired.end(), tag), cache.retired.end());
}

}  // namespace
}  // namespace varneth::wardrobe_page
