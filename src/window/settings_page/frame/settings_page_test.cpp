// The settings page in both looks: its search and rows, the data folder's move, the
// sections in order and the navigation, the game's settings, the language, the
// switches, the update rows, the agents' section and both looks drawn off-screen. The
// looks', accounts', storage's and privacy's sections have test files of their own
// beside this one.
#include "support/both_looks.hpp"
#include "window/settings_page/frame/settings_page.hpp"

#include <gtest/gtest.h>

#include <string_view>

#include "support/window/settings_page_fixture.hpp"

namespace varneth::settings_page {
namespace {

// The tests that hold in both looks: each runs once in the glass look and once in the blocks look.
class SettingsPageLooks : public testing::LookTest {};
INSTANTIATE_TEST_SUITE_P(BothLooks, SettingsPageLooks, testing::k_both_looks, testing::look_name);

using namespace std::string_view_literals;

TEST(SettingsSearch, HitsFollowTheTables) {
    struct Case {
        char const* query;
        std::vector<SearchHit> hits;
    };
    Case const cases[] = {
        {"   ", {}},
        {"storage", {{6, std::nullopt}, {6, "Storage"sv}}},
        {"sign", {{2, "Sign in with Microsoft"sv}, {2, "Sign out"sv}}},
        {"dark mode", {}},
        {"zzz", {}},
        {"accounts", {{2, std::nullopt}}},
        {"automatically install", {{3, "Install new versions automatically"sv}}},
        {"VER", {{1, "Shine on hover"sv}, {3, "Install new versions automatically"sv}, {3, "Delete old versions automatically"sv},
                 {9, "Version"sv}}},
        {"proxy", {{5, "Proxy"sv}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(settings_search(c.query), c.hits);
    }
    EXPECT_EQ(matching_sections(settings_search("ver")), (std::vector<std::uint8_t>{1, 3, 9}));
}

// While the window speaks German, a setting is found by its English name and by its
// German one; the tables themselves stay English.
TEST(SettingsSearch, FindsASettingByEitherLanguagesName) {
    i18n::set_language(i18n::language_from_code("de"));
    auto german = std::string(i18n::tr("Sign out"));
    auto english = settings_search("sign out");
    auto translated = settings_search(german);
    i18n::set_language(i18n::english);
    ASSERT_NE(german, "Sign out");
    EXPECT_EQ(english, (std::vector<SearchHit>{{2, "Sign out"sv}}));
    EXPECT_EQ(translated, (std::vector<SearchHit>{{2, "Sign out"sv}}));
    EXPECT_EQ(settings_search(german), std::vector<SearchHit>{});
    EXPECT_EQ(settings_search_labels(2).size(), 5u);
    EXPECT_TRUE(settings_search_labels(k_section_count).empty());
}

TEST(SettingsRows, TextsOfPruneAndProxy) {
    settings::Settings settings;
    for (auto [kept, count] : {std::pair<std::optional<std::uint64_t>, char const*>{std::nullopt, "2"}, {0, "1"}, {5, "5"}}) {
        settings.keep_versions = kept;
        EXPECT_NE(prune_description(settings).find(std::string("Keeps the ") + count + " newest"), std::string::npos);
    }
    auto [bad, error] = proxy_description("http://u:p@", false);
    EXPECT_TRUE(error);
    EXPECT_EQ(bad.find("u:p"), std::string::npos) << bad;
    EXPECT_FALSE(proxy_description("http://u:p@", true).second);
    EXPECT_FALSE(proxy_description("socks5://127.0.0.1:1080", false).second);
}

// The data folder's move: refused while an override sets the folders or something uses
// the data; the chosen folder must be empty but for a move's own leftovers; the move
// starts the data-move role on it and the window quits.
TEST(SettingsPage, DataFolderMoveChecksTheFolderAndStartsTheMove) {
    namespace fs = std::filesystem;
    Page page(false, {1280, 5000});
    auto notice = [&] { return page.state().data_folder.data_folder_notice.value_or(""); };
    auto pending = [&] { return page.state().data_folder.data_move_target; };
    auto choose = [&](Result<std::vector<fs::path>> answer) {
        page.ops.chosen = std::move(answer);
        // The press itself, on the handles the page gives its buttons: a click draws a
        // frame first, which would dim the button before the press meets a job that
        // started after the page was drawn.
        auto const& l = page.launcher.read();
        location_page::choose_move_target({l.settings_state.downgrade(), l.page_context(), l.jobs, {}},
                                          launcher_render::data_folder_window(page.launcher.downgrade()));
        page.launcher.update([](Launcher& l) { l.handle_messages(); });
        page.window.draw();
    };

    // The data folders where a user's are, not where the test root's variables put them.
    page.root.env().unset("VARNETH_LAUNCHER_HOME");
    page.root.env().set("VARNETH_HOME", "");
    page.window.draw();
    EXPECT_FALSE(page.shows("data-move-blocker"));
    EXPECT_TRUE(page.shows("move-data"));
    page.root.env().set("VARNETH_HOME", (page.root.path() / "game").string());
    choose(std::vector<fs::path>{page.root.path()});
    EXPECT_EQ(page.text_of("data-move-blocker"),
              "Data folders are set by VARNETH_LAUNCHER_HOME or VARNETH_HOME. Remove these environment overrides and "
              "restart the launcher before moving data here.");
    EXPECT_EQ(notice(), page.text_of("data-move-blocker"));
    EXPECT_TRUE(page.ops.choices.empty());
    page.root.env().unset("VARNETH_HOME");
    // A build import started after the page was drawn: the press says why and opens nothing.
    page.launcher.update([](Launcher& l) { l.importing = l.jobs.join(long_jobs::Touches::DataFolder); });
    choose(std::vector<fs::path>{page.root.path()});
    EXPECT_EQ(notice(), "Close the game and servers, and wait for downloads, builds, imports and sign-in to finish before "
                        "moving data.");
    EXPECT_TRUE(page.ops.choices.empty());
    page.launcher.update([](Launcher& l) { l.importing.leave(); });

    fs::path leftovers = page.root.path() / "leftovers", taken = page.root.path() / "taken";
    fs::create_directories(leftovers / ".relocation-staging-2");
    ASSERT_TRUE(base::write_file_atomic(leftovers / ".relocation.lock", ""));
    fs::create_directories(taken / ".relocation.lock");
    struct Case {
        Result<std::vector<fs::path>> answer;
        std::string notice;
        bool pending;
    };
    Case const cases[] = {
        {fail("The portal is gone"), "Could not choose data folder: The portal is gone", false},
        {std::vector<fs::path>{}, "", false},
        {std::vector<fs::path>{taken}, "Choose an empty folder for Varneth's data.", false},
        {std::vector<fs::path>{page.root.path() / "missing"},
         "Could not choose data folder: " + (page.root.path() / "missing").string() + ": No such file or directory", false},
        {std::vector<fs::path>{taken, leftovers}, "", true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.notice);
        choose(c.answer);
        EXPECT_EQ(notice(), c.notice);
        if (!c.notice.empty()) {
            EXPECT_EQ(page.text_of("data-folder-notice"), c.notice);
        }
        EXPECT_EQ(page.details_text("data-folder"), "") << "the sentence says it all";
        EXPECT_EQ(pending().has_value(), c.pending);
    }
    EXPECT_EQ(page.ops.choices.back().folders, true);
    EXPECT_EQ(page.text_of("data-move-question"), "Move all data to " + leftovers.string() + "?");

    // No program to start: the question stays with the reason.
    page.window.click("confirm-move-data");
    EXPECT_TRUE(notice().starts_with("Could not start data move: ")) << notice();
    EXPECT_GT(notice().size(), std::string_view("Could not start data move: ").size()) << "the reason follows";
    EXPECT_TRUE(pending());
    EXPECT_FALSE(page.quit_asked);

    page.bin.add_recorder("varneth-launcher");
    page.window.click("confirm-move-data");
    EXPECT_TRUE(page.quit_asked);
    for (int i = 0; i < 200 && page.bin.calls("varneth-launcher").empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_EQ(page.bin.calls("varneth-launcher"),
              (std::vector<std::vector<std::string>>{{"--relocate-data", leftovers.string(), "--restart"}}));

    page.window.click("cancel-move-data");
    EXPECT_FALSE(pending());
    EXPECT_EQ(notice(), "");
    EXPECT_FALSE(page.shows("data-move-confirm"));
    EXPECT_FALSE(page.shows("use-real-data-folder"));
}

// Every row of the blocks settings page stands on a filled panel, the hand-built ones
// (the proxy, the theme cards) too: none shows the backdrop through.
TEST(SettingsPage, TheBlocksRowsHaveTheirPanelFill) {
    Page page(false, {1280, 6000});
    for (auto const* id : {"sign-in-row", "proxy-row", "theme-nord"}) {
        SCOPED_TRACE(id);
        auto found = page.window.window.find(id);
        ASSERT_TRUE(found);
        auto const& fill = found->style.background;
        ASSERT_TRUE(fill);
        auto const* colour = std::get_if<ui::Rgba>(&*fill);
        ASSERT_TRUE(colour);
        EXPECT_GT(colour->a, 0.5f);
    }
}

// The blocks page: seven headed sections in their order, then the data-collection
// section under its own heading, then the agents; the glass-only rows (look sliders,
// effects, storage) stay out. A swatch sets its accent and rebuilds the palette at once.
TEST(SettingsPage, TheBlocksPageHoldsItsSectionsInOrder) {
    Page page(false, {1280, 8000});
    auto text = ui::testing::drawn_text(page.window.draw());
    std::size_t at = 0;
    for (auto const* heading : {"Account", "Updates", "Launcher", "Network", "Game", "AI", "About", "Data collection"}) {
        SCOPED_TRACE(heading);
        auto found = text.find(heading, at);
        ASSERT_NE(found, std::string::npos);
        at = found;
    }
    EXPECT_LT(page.window.window.find("settings-data")->bounds.origin.y, page.window.window.find("agents")->bounds.origin.y);
    for (auto const* id : {"look-slider-0", "effect-glow", "performance", "storage-row-BuildFiles", "copy-version", "mods-auto-update"}) {
        EXPECT_FALSE(page.shows(id)) << id;
    }
    for (auto const* id : {"language-picker", "while-playing", "opening", "reduce-motion", "game-args", "proxy", "no-ai", "open-logs",
                           "desktop-entry", "hue-strip"}) {
        EXPECT_TRUE(page.shows(id)) << id;
    }
    EXPECT_TRUE(page.shows("accent-violet/accent-chosen"));
    page.window.click("accent-teal");
    EXPECT_EQ(page.saved.back().accent, (themes::Accent{176.0f, std::nullopt}));
    EXPECT_EQ(page.launcher.read().shared.palette.accent_choice, (themes::Accent{176.0f, std::nullopt}));
    page.window.draw();
    EXPECT_TRUE(page.shows("accent-teal/accent-chosen"));
    EXPECT_FALSE(page.shows("accent-violet/accent-chosen"));
}

// While playing is chosen on General and saved at once; the game's extra arguments
// are saved as typed.
TEST_P(SettingsPageLooks, WhilePlayingAndTheGameArgumentsAreSavedAsChosen) {
    bool glass = GetParam();
    Page page(glass, {1280, 5000});
    auto drawn = [&] { return ui::testing::drawn_text(page.window.draw()); };
    EXPECT_NE(drawn().find("The launcher stays open while you play."), std::string::npos);
    page.window.click("while-playing-Minimise");
    ASSERT_FALSE(page.saved.empty());
    EXPECT_EQ(page.saved.back().while_playing, settings::WhilePlaying::Minimize);
    // The glass row's description may wrap: its first words are enough.
    EXPECT_NE(drawn().find("The launcher goes down"), std::string::npos);
    page.window.click("game-args");
    page.window.send(ui::TextInputEvent{"--server-thread \"a b\""});
    EXPECT_EQ(page.saved.back().game_args, "--server-thread \"a b\"");
}

TEST(SettingsPage, SearchNarrowsThePaneAndTheNavigation) {
    Page page(true);
    EXPECT_TRUE(page.shows("settings-nav-7"));
    EXPECT_EQ(page.window.window.find_all("settings-pane/settings-section#").size(), 0u);
    page.type("proxy");
    EXPECT_EQ(page.state().pane.settings_search.text, "proxy");
    EXPECT_TRUE(page.shows("settings-hit-0"));
    EXPECT_FALSE(page.shows("settings-hit-1"));
    EXPECT_FALSE(page.shows("settings-nav-0"));
    EXPECT_TRUE(page.shows("proxy-row"));
    EXPECT_FALSE(page.shows("auto-install"));
    page.window.key("escape");
    EXPECT_EQ(page.state().pane.settings_search.text, "");
    EXPECT_TRUE(page.shows("auto-install"));
    page.type("zzz");
    EXPECT_EQ(page.text_of("settings-no-match"), "No setting has that name.");
    EXPECT_TRUE(page.shows("settings-empty"));
}

// A hit on a setting low in its section brings the setting's own row into the pane,
// not only the section's top: the first hit as soon as it is shown, any hit on a click.
TEST(SettingsPage, ASearchHitOnASettingBringsItsRowIntoView) {
    Page page(true, {900, 520});
    page.type("motion");
    page.window.draw();
    page.window.draw();
    auto in_view = [&] {
        auto pane = page.window.window.find("settings-pane").value().bounds;
        for (auto const& title : page.window.window.find_texts("Motion")) {
            auto const& b = title.bounds;
            if (b.origin.y >= pane.origin.y && b.origin.y + b.size.height <= pane.origin.y + pane.size.height) return true;
        }
        return false;
    };
    EXPECT_TRUE(in_view()) << "the first hit is in view without a click";
    // Back to the pane's top: a click on the hit brings it up again.
    auto scroll = page.state().pane.settings_scroll;
    scroll.set_offset({0, 0});
    page.window.draw();
    ASSERT_FALSE(in_view());
    page.window.click("settings-hit-0");
    page.window.draw();
    EXPECT_TRUE(in_view());
}

// The glass proxy row is a form row: its title over the field's settings box, which
// brightens and gets its outline while the field has the focus.
TEST(SettingsPage, TheGlassProxyFieldSitsInItsBoxUnderItsTitle) {
    Page page(true, {1280, 3000});
    page.type("proxy");
    auto box = page.window.window.find("proxy-row/proxy").value();
    EXPECT_FLOAT_EQ(box.bounds.size.height, 44);
    EXPECT_LE(box.bounds.size.width, 560);
    EXPECT_GT(box.bounds.size.width, 400);
    auto fill = [&] { return std::get<ui::Rgba>(*page.window.window.find("proxy-row/proxy")->style.background).a; };
    EXPECT_FLOAT_EQ(fill(), 0.07f);
    auto description = page.window.window.find("proxy-description").value();
    EXPECT_LT(description.bounds.origin.y, box.bounds.origin.y);
    EXPECT_NEAR(description.bounds.origin.x, box.bounds.origin.x, 1);
    page.window.click("proxy");
    EXPECT_FLOAT_EQ(fill(), 0.11f);
    page.window.send(ui::TextInputEvent{"http://127.0.0.1:3128"});
    ASSERT_FALSE(page.saved.empty());
    EXPECT_EQ(page.saved.back().proxy, std::optional<std::string>("http://127.0.0.1:3128"));
}

// A proxy that isn't one, once the field is left, has the settings check's sentence
// as the row's description, its credentials masked, in both looks.
TEST_P(SettingsPageLooks, AnUnusableProxyIsNamedMaskedWhenTheFieldIsLeft) {
    bool glass = GetParam();
    Page page(glass, {1280, 5000});
    page.window.click("proxy");
    page.window.send(ui::TextInputEvent{"ftp://u:p@a:1"});
    page.window.draw();
    EXPECT_EQ(page.text_of("proxy-description").find("isn't"), std::string::npos) << "not while the field has the focus";
    page.window.click("game-args");
    page.window.draw();
    EXPECT_EQ(page.text_of("proxy-description"),
              "ftp://***@a:1 isn't a proxy address. Write it as http://host:port or socks5://host:port.");
    ASSERT_FALSE(page.saved.empty());
    EXPECT_EQ(page.saved.back().proxy, std::optional<std::string>("ftp://u:p@a:1"));
}

// The navigation lights the section the pane shows on the frame that shows it, however
// the pane got there: an entry's click, the wheel, or a page opening on the accounts.
TEST(SettingsPage, NavigationLightsTheSectionThePaneShows) {
    auto content_top = [](ui::ScrollHandle const& scroll, std::size_t i) {
        return scroll.child_bounds()[i].origin.y - scroll.bounds().origin.y - scroll.offset().y;
    };
    struct Case {
        char const* road;
        std::function<void(Page&)> act;
        std::uint8_t shown;
    };
    std::vector<Case> const cases = {
        {"entry click", [](Page& page) { page.window.click("settings-nav-7"); }, 7},
        {"wheel",
         [&](Page& page) {
             float top = content_top(page.state().pane.settings_scroll, 2);
             page.window.send(ui::ScrollWheelEvent{page.window.middle("settings-pane"), {0, -top}, ui::WheelUnit::Pixels});
         },
         2},
        {"open accounts",
         [](Page& page) {
             page.launcher.update([](Launcher& l) { launcher::open_settings_at(l, launcher::k_accounts_section); });
             page.window.draw();
         },
         2},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.road);
        Page page(true, {1280, 500});
        c.act(page);
        auto const& scroll = page.state().pane.settings_scroll;
        float top = content_top(scroll, c.shown) + scroll.offset().y;
        EXPECT_GE(top, -1);
        EXPECT_LT(top, 16);
        EXPECT_EQ(page.state().pane.settings_active_section, c.shown);
        auto accent = page.launcher.read().shared.palette.accent_set.accent;
        EXPECT_EQ(page.window.window.find("settings-nav-" + std::to_string(c.shown))->style.border_color, ui::Rgba::hex(accent, 0.5f));
        EXPECT_EQ(page.window.window.find("settings-nav-0")->style.border_color.a, 0);
    }
}

TEST_P(SettingsPageLooks, LanguageMenuSwitchesAtOnceAndSystemWritesNoKey) {
    bool glass = GetParam();
    Page page(glass, {1280, 4000});
    page.root.env().set("LANGUAGE", "xx:fr_CA");
    // The picker closes its own open menu, and a press anywhere else does too.
    page.window.click("language-picker");
    ASSERT_TRUE(page.shows("language-menu"));
    page.window.click("language-picker");
    EXPECT_FALSE(page.shows("language-menu"));
    page.window.click("language-picker");
    ASSERT_TRUE(page.shows("language-menu"));
    page.window.send(ui::MouseDownEvent{ui::MouseButton::Left, {2, 2}, {}, 1});
    page.window.send(ui::MouseUpEvent{ui::MouseButton::Left, {2, 2}, {}, 1});
    EXPECT_FALSE(page.shows("language-menu"));
    page.window.click("language-picker");
    ASSERT_TRUE(page.shows("language-pick-pt-br"));
    // The glass list is made of the picker rows of the glass look.
    EXPECT_FLOAT_EQ(page.window.window.find("language-pick-fr")->bounds.size.height, (testing::EachLook<float>{.glass = 36, .blocks = 30}.in(glass)));
    EXPECT_FLOAT_EQ(page.window.window.find("language-menu")->bounds.size.width, (testing::EachLook<float>{.glass = 240, .blocks = 220}.in(glass)));
    page.window.click("language-pick-fr");
    EXPECT_EQ(page.launcher.read().shared.settings.language, i18n::language_from_code("fr"));
    EXPECT_EQ(i18n::current_language(), i18n::language_from_code("fr"));
    EXPECT_FALSE(page.shows("language-menu"));
    page.window.click("language-picker");
    page.window.click("language-pick-system");
    EXPECT_EQ(page.launcher.read().shared.settings.language, i18n::follow_system);
    // Following the computer: LANGUAGE's first known entry, French.
    EXPECT_EQ(i18n::current_language(), i18n::language_from_code("fr"));
    auto text = settings::settings_json(page.saved.back());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->find("\"language\""), std::string::npos);
    page.root.env().unset("LANGUAGE");
    i18n::set_language(i18n::english);
}

TEST(SettingsPage, SwitchesSaveAndTheMenuEntryGoes) {
    // Tall enough that every section, the menu entry's switch below the storage rows
    // too, lies inside the window.
    Page page(false, {1280, 4800});
    page.root.env().set("VARNETH_TELEMETRY_URL", "off");
    page.window.draw();
    EXPECT_TRUE(page.shows("data-delete"));
    auto entry = page.root.path() / "data" / "applications";
    ASSERT_TRUE(shortcut::install_menu_entry(page.root.path() / "varneth-launcher").has_value());
    ASSERT_FALSE(std::filesystem::is_empty(entry));
    page.window.click("desktop-entry");
    EXPECT_EQ(page.launcher.read().shared.settings.desktop_entry, false);
    EXPECT_TRUE(!std::filesystem::exists(entry) || std::filesystem::is_empty(entry));
    // An entry that cannot be written says why, and the switch stays off.
    page.root.write("blocker", "a file where the data folder should be");
    page.root.env().set("XDG_DATA_HOME", (page.root.path() / "blocker").string());
    page.window.click("desktop-entry");
    EXPECT_EQ(page.launcher.read().shared.settings.desktop_entry, false);
    auto toast = glass_toast::current(page.launcher.read().now());
    ASSERT_TRUE(toast);
    // The toast says what failed; the path the menu entry couldn't be written under goes to standard error.
    EXPECT_EQ(toast->message, "Couldn't add Varneth to the app menu.");
    page.window.click("auto-prune");
    ASSERT_FALSE(page.saved.empty());
    EXPECT_EQ(page.saved.back().prune_old_versions, false);
    page.window.click("theme-taiga");
    EXPECT_EQ(page.launcher.read().shared.settings.theme, "taiga");
    EXPECT_TRUE(page.launcher.read().shared.palette_dirty);
    page.window.draw();
    EXPECT_TRUE(page.shows("theme-taiga/chosen"));
    EXPECT_FALSE(page.shows("theme-varneth/chosen"));
    // The chosen theme again changes nothing and saves nothing.
    auto saves = page.saved.size();
    page.launcher.update([](Launcher& l) { l.shared.settings.accent = themes::Accent{12.5f, std::nullopt}; });
    page.window.click("theme-taiga");
    EXPECT_EQ(page.saved.size(), saves);
    EXPECT_EQ(page.launcher.read().shared.settings.accent, (themes::Accent{12.5f, std::nullopt}));
    EXPECT_FALSE(page.launcher.read().shared.settings.theme_accents.contains("taiga"));
    // A stored name that is no theme's is the default theme: its card is the chosen one.
    page.launcher.update([](Launcher& l) { l.shared.settings.theme = "gone"; });
    page.window.draw();
    EXPECT_TRUE(page.shows("theme-varneth/chosen"));
    page.window.click("theme-varneth");
    EXPECT_EQ(page.saved.size(), saves);
}

// A failed check reads whole on the glass Updates card, however narrow it is: the
// sentence wraps, in the reader's words, and the transport's own account and the
// address stand apart in the details line under it.
TEST(SettingsPage, AFailedCheckReadsWholeOnTheGlassUpdatesCard) {
    Page page(true, {900, 3000});
    page.launcher.update([](Launcher& l) {
        l.own_update.launcher_check_started = l.now();
        using Kind = releases::HostFailure::Kind;
        l.own_update.update_check_error = releases::CodeHostFailure{
            {.kind = Kind::NoConnection, .url = "https://api.github.com/repos", .detail = "Could not resolve host: api.github.com"},
            releases::HostFailure{.kind = Kind::NetworkRateLimited}};
    });
    page.window.draw();
    ASSERT_TRUE(page.shows("game-status-line"));
    // The drawn runs read as one text, a wrapped line's breaks as spaces.
    auto text = ui::testing::drawn_text(page.window.draw());
    std::replace(text.begin(), text.end(), '|', ' ');
    EXPECT_NE(text.find("Varneth couldn't reach the internet. Check your connection, then try again. Varneth's mirror of "
                        "GitHub couldn't help either."),
              std::string::npos)
        << text;
    for (auto const& cut : page.window.window.cut_texts()) EXPECT_EQ(cut.near.find("game-status"), std::string::npos) << cut.text;
    auto status = page.window.window.find("game-status");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->text.find("resolve"), std::string::npos);
    auto details = page.window.window.find("version-card-varneth/details");
    ASSERT_TRUE(details);
    auto facts = page.window.window.find_texts("https://api.github.com/repos: Could not resolve host: api.github.com");
    EXPECT_EQ(facts.size(), 1u);
}

// A launcher update that failed after the window closed (its helper notes why) is the
// next window's update failure, said once: the note goes with that start.
TEST(SettingsPage, AFailedUpdateTheHelperNotedIsTheNextWindowsUpdateFailure) {
    Page page(false, {1280, 4000});
    auto version = std::string(self_update::launcher_version());
    EXPECT_EQ(launcher_line(page.launcher.read().own_update), version);
    ASSERT_TRUE(base::write_file_atomic(self_update::update_failure_path(),
                                        "launcher@99.0.0\nThe new launcher couldn't be put in place: disk full\n"));
    page.launcher = page.make();
    page.window.draw();
    // The row says the update failed, with what the helper noted.
    EXPECT_EQ(launcher_line(page.launcher.read().own_update),
              version + "  \u00B7  the update failed: The new launcher couldn't be put in place: disk full");
    EXPECT_TRUE(page.shows("check"));
    EXPECT_FALSE(std::filesystem::exists(self_update::update_failure_path()));
    page.launcher = page.make();
    EXPECT_EQ(launcher_line(page.launcher.read().own_update), version);
}

// The update rows: each state of the launcher's own update gives its line and at
// most one action; the game line follows the check; the auto-install switch asks for
// the install only when it turns on; the install guide opens through the desktop's
// opener when the launcher may not replace itself.
TEST(SettingsPage, UpdateRowsFollowTheChecksAndTheLaunchersOwnUpdate) {
    namespace us = launcher::update_state;
    Page page(false, {1280, 4000});
    auto version = std::string(self_update::launcher_version());
    int checks = 0;
    int stages = 0;
    page.launcher.update([&](Launcher& l) {
        l.context.services.check_updates = [&](self_update::UpdateMessages&) { ++checks; };
        l.context.services.stage_update = [&](release_selection::ReleaseRecord const&, self_update::UpdateMessages&) { ++stages; };
        l.context.services.download_choice = [] { return self_update::BackgroundDownload::Allowed; };
    });
    auto release = [](std::string tag) {
        release_selection::ReleaseRecord record;
        record.tag = std::move(tag);
        return record;
    };
    struct Case {
        char const* name;
        std::function<void(Launcher&)> set;
        std::string game;
        std::string line;
        char const* action;
    };
    std::vector<Case> const cases = {
        {"nothing asked yet", [](Launcher&) {}, "Checking\u2026", version, "check"},
        {"a failed check", [](Launcher& l) { l.own_update.launcher_check_started = l.now(); l.own_update.update_check_error = "offline"; }, "offline", version,
         "check"},
        {"answered", [](Launcher& l) { l.own_update.launcher_check_started = l.now(); }, "Up to date", version + "  \u00B7  up to date", "check"},
        {"a newer launcher", [&](Launcher& l) { l.own_update.launcher_check_started = l.now(); l.own_update.launcher_release = release("launcher-v0.3.0"); },
         "Up to date", version + "  \u00B7  0.3.0 available", "update-launcher"},
        {"downloading", [](Launcher& l) { l.own_update.launcher_update = us::Downloading{"0.3.0", 0.125f}; }, "Checking\u2026",
         version + "  \u00B7  downloading 0.3.0, 12%", nullptr},
        {"ready", [](Launcher& l) { l.own_update.launcher_update = us::Ready{"0.3.0"}; }, "Checking\u2026",
         version + "  \u00B7  0.3.0 installs when you close Varneth", "update-settings"},
        {"blocked by a failure", [](Launcher& l) { l.own_update.launcher_update = us::Unavailable{"disk full"}; }, "Checking\u2026",
         version + "  \u00B7  the update failed: disk full", "download-settings"},
        {"failed", [](Launcher& l) { l.own_update.launcher_update = us::Failed{"no space"}; }, "Checking\u2026",
         version + "  \u00B7  the update failed: no space", "check"},
        {"a release on offer", [&](Launcher& l) { l.shared.available_release = release("v0.9.1"); }, "v0.9.1 available", version, "check"},
    };
    char const* actions[] = {"check", "update-launcher", "update-settings", "download-settings"};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        page.launcher.update([&](Launcher& l) {
            l.own_update.launcher_update = us::Idle{};
            l.own_update.launcher_release.reset();
            l.shared.available_release.reset();
            l.own_update.update_check_error.reset();
            l.own_update.launcher_check_started.reset();
            c.set(l);
        });
        page.window.draw();
        EXPECT_EQ(game_status_text(launcher_render::frame_reads(page.launcher.read())), c.game);
        EXPECT_EQ(launcher_line(page.launcher.read().own_update), c.line);
        // The drawn text keeps ASCII only: the part after the middle dot stands for the line.
        auto dot = c.line.rfind("\u00B7  ");
        auto shown = dot == std::string::npos ? c.line : c.line.substr(dot + std::string("\u00B7  ").size());
        EXPECT_NE(ui::testing::drawn_text(page.window.draw()).find(shown), std::string::npos);
        for (auto const* action : actions) EXPECT_EQ(page.shows(action), c.action && std::string_view(action) == c.action) << action;
        EXPECT_EQ(page.details_text(), "") << "the line says it all";
        EXPECT_EQ(page.shows("settings-install"), page.launcher.read().shared.available_release.has_value());
    }
    for (auto [fraction, percent] : {std::pair{0.125f, 12}, {0.5f, 50}, {1.0f, 100}, {0.135f, 14}}) {
        EXPECT_EQ(whole_percent(fraction), percent) << fraction;
    }

    // "Check now" asks; "Update to" stages the release.
    page.launcher.update([&](Launcher& l) { l.own_update.launcher_update = us::Failed{"no space"}; });
    page.window.draw();
    page.window.click("check");
    page.launcher.update([&](Launcher& l) { l.own_update.launcher_update = us::Idle{}; l.own_update.launcher_release = release("launcher-v0.3.0"); });
    page.window.draw();
    page.window.click("update-launcher");
    EXPECT_TRUE(std::holds_alternative<us::Downloading>(page.launcher.read().own_update.launcher_update));
    for (int i = 0; i < 200 && (checks < 1 || stages < 1); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(stages, 1);

    // Told not to replace itself, the launcher opens the install guide instead.
    page.launcher.update([&](Launcher& l) {
        l.own_update.launcher_update = us::Idle{};
        l.shared.links = releases::Links{};
        l.shared.links->website = "https://varneth.example/";
    });
    page.root.env().set("VARNETH_LAUNCHER_NO_SELF_UPDATE", "1");
    page.bin.add_recorder("xdg-open");
    page.bin.put_first_on_path(page.root.env());
    page.window.draw();
    page.window.click("update-launcher");
    EXPECT_TRUE(std::holds_alternative<us::Idle>(page.launcher.read().own_update.launcher_update));
    for (int i = 0; i < 400 && page.bin.calls("xdg-open").empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(page.bin.calls("xdg-open"), (std::vector<std::vector<std::string>>{{"https://varneth.example/docs/install"}}));

    // Unset shows on; the first click stores off and installs nothing; the next stores
    // on and queues the release on offer.
    int installs = 0;
    page.launcher.update([&](Launcher& l) {
        l.shared.settings.install_new_versions.reset();
        l.shared.available_release = release("v0.9.1");
        l.shared.available_release->asset = release_selection::ReleaseAsset{};
        l.context.services.install = [&](install::InstallJob const&, releases::DownloadProgress const&, install::InstallMessages&) {
            ++installs;
        };
    });
    page.window.draw();
    page.window.click("auto-install");
    EXPECT_EQ(page.saved.back().install_new_versions, false);
    EXPECT_FALSE(page.launcher.read().operations.running());
    page.window.click("auto-install");
    EXPECT_EQ(page.saved.back().install_new_versions, true);
    EXPECT_TRUE(page.launcher.read().operations.running());
    EXPECT_FALSE(page.shows("settings-install"));
    for (int i = 0; i < 200 && installs < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(installs, 1);
}

TEST_P(SettingsPageLooks, GameArchitectureIsNotOfferedHere) {
    bool glass = GetParam();
    Page page(glass, {1280, 4000});
    EXPECT_FALSE(page.shows("game-architecture"));
    EXPECT_TRUE(page.shows("game-args"));
    launcher_render::frame_window(page.launcher.downgrade()).select_architecture(settings::GameArchitecture::Auto);
    EXPECT_TRUE(page.saved.empty());
}

// The Logs row names the logs folder in the monospace face in both looks.
TEST_P(SettingsPageLooks, TheLogsLineIsMonospaced) {
    bool glass = GetParam();
    Page page(glass, {1280, 8000});
    auto line = page.window.window.find("logs-line");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text_style.family, ui::FamilyName("Geist Mono"));
    EXPECT_TRUE(line->text.ends_with("  \u00B7  crash reports beside it"));
}

// Connecting an agent: the chosen client decides what shows; its add command runs the
// client's own program once however often it is pressed; copying marks one button.
TEST(SettingsPage, AgentSectionFollowsTheChosenClient) {
    Page page(false, {1280, 6000});
    page.bin.put_first_on_path(page.root.env());
    page.bin.add_recorder("claude");
    page.launcher.update([](Launcher& l) { l.settings_state.update([&](auto& state) { state.agents.agent_client = 7; }); });
    page.window.draw();
    EXPECT_EQ(page.text_of("agent-file"), "Put this in its MCP settings (a stdio server):");
    page.window.click("agent-client-Cursor");
    EXPECT_EQ(page.state().agents.agent_client, 2u);
    EXPECT_EQ(page.text_of("agent-file"), "Put this in ~/.cursor/mcp.json:");
    EXPECT_FALSE(page.shows("agent-add"));

    page.window.click("agent-client-Claude Code");
    EXPECT_EQ(page.text_of("agent-file"), "Or put this in ~/.claude.json (or .mcp.json in a project):");
    page.window.click("agent-copy-command");
    page.window.click("agent-copy-config");
    EXPECT_EQ(page.state().agents.agent_copied, "agent-copy-config");
    page.window.click("agent-add");
    page.window.click("agent-add");
    for (int i = 0; i < 2000 && page.state().agents.agent_busy; ++i) {
        page.launcher.update([](Launcher& l) { l.handle_messages(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    page.window.draw();
    EXPECT_EQ(page.text_of("agent-notice"), "Added. Restart claude if it is open, then ask it: \"Say hello from Varneth\".");
    auto calls = page.bin.calls("claude");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].front(), "mcp");
    EXPECT_EQ(calls[0].back(), "mcp");

    page.launcher.update([](Launcher& l) { l.settings_state.update([&](auto& state) { state.agents.no_ai = true; }); });
    page.window.draw();
    EXPECT_FALSE(page.shows("agents"));
    EXPECT_TRUE(page.shows("no-ai"));
}

// Both looks drawn for real: the sign-in panel's logo in Microsoft's red and the
// chosen section's bar in the accent.
TEST_P(SettingsPageLooks, DrawsBothLooksOffScreen) {
    bool glass = GetParam();
    testing::TempRoot root;
    root.env().set("VARNETH_MSA_CLIENT_ID", "test-client-id");
    auto fonts = ui::shaping::FontCollection::create().value();
    auto offscreen = ui::render::OffscreenRenderer::create(*fonts);
    if (!offscreen) GTEST_SKIP() << offscreen.error();
    ui::shaping::ShapingTextSystem text(*fonts);
    ui::ManualClock clock;
    launcher::LauncherContext context;
    context.start_workers = false;
    context.save_settings = [](settings::Settings const&) -> Result<void> { return {}; };
    auto entity = launcher::create_launcher(context);
    entity.update([&](Launcher& l) {
        if (!glass) l.shared.settings.theme = "nord";
        l.shared.palette = palette::build_palette(l.shared.settings, palette::WindowAppearance::Unknown);
        l.shared.viewport_width = 1280;
    });
    ui::WindowOptions options;
    options.viewport = {1280, 800};
    options.text_system = &text;
    options.clock = &clock;
    ui::Window window(options);
    auto draw = [&](bool panel) {
        return window.draw([&](ui::Window& w) {
            return entity.update([&](Launcher& l) {
                auto& look = glass_ui::look();
                look.look_glass = l.shared.palette.glass;
                look.look_accent = l.shared.palette.accent_set;
                auto page = ui::div().relative().size_full().child(settings_page(launcher_render::frame_reads(l), launcher_render::frame_link(l, entity.downgrade()), w));
                if (panel) page = std::move(page).child(sign_in::microsoft_sign_in_panel(l.shared, l.first_run, l.account_work,
                                                                                      l.page_context(), {}));
                return page;
            });
        });
    };
    auto picture = (*offscreen)->render(draw(true));
    ASSERT_TRUE(picture) << picture.error();
    auto name = std::string(glass ? "glass" : "blocks");
    ASSERT_TRUE(ui::render::write_png(*picture, testing::artefact_folder() / ("sign_in_" + name + ".png")));
    auto pixel = [&](ui::ImageData const& p, float x, float y) {
        auto const* at = &p.rgba[(std::size_t(y) * p.width + std::size_t(x)) * 4];
        return (std::uint32_t(at[0]) << 16) | (std::uint32_t(at[1]) << 8) | at[2];
    };
    auto logo = window.find("owner-sign-in");
    ASSERT_TRUE(logo);
    // The logo's first square sits 1 px into the 21 px box at the button's start.
    float left = logo->bounds.origin.x + testing::EachLook<float>{.glass = 0, .blocks = 12}.in(glass);
    bool red = false;
    for (float x = left; x < left + 60 && !red; ++x) {
        for (float y = logo->bounds.origin.y; y < logo->bounds.origin.y + logo->bounds.size.height && !red; ++y) {
            red = pixel(*picture, x, y) == 0xF25022;
        }
    }
    EXPECT_TRUE(red);
    if (glass) {
        auto page = (*offscreen)->render(draw(false));
        ASSERT_TRUE(page) << page.error();
        ASSERT_TRUE(ui::render::write_png(*page, testing::artefact_folder() / "settings_glass.png"));
        auto entry = window.find("settings-nav-" + std::to_string(entity.read().settings_state.read().pane.settings_active_section));
        ASSERT_TRUE(entry);
        auto bar = pixel(*page, entry->bounds.origin.x + 1, entry->bounds.origin.y + entry->bounds.size.height / 2);
        auto accent = entity.read().shared.palette.accent_set.accent;
        auto near = [](std::uint32_t a, std::uint32_t b) {
            for (int shift : {0, 8, 16}) {
                if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 24) return false;
            }
            return true;
        };
        EXPECT_TRUE(near(bar, accent)) << std::hex << bar << " " << accent;
    }
}

}  // namespace
}  // namespace varneth::settings_page
