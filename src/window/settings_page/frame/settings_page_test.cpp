#include "window/settings_page/frame/settings_page.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/files.hpp"
#include "services/account/accounts.hpp"
#include "services/shortcut/menu_entry.hpp"
#include "services/i18n/i18n.hpp"
#include "services/i18n/languages.hpp"
#include "services/settings/setting_rules.hpp"
#include "services/settings/settings.hpp"
#include "window/palette/palette.hpp"
#include "support/stand_in.hpp"
#include "support/temp_root.hpp"
#include "window/settings_page/data_folder/data_folder.hpp"
#include "support/test_frame.hpp"
#include "window/glass_ui/look.hpp"
#include "window/glass_toast/toast.hpp"
#include "window/settings_page/frame/search.hpp"
#include "window/settings_page/frame/update_rows.hpp"
#include "game/self_update/update_check.hpp"
#include "game/releases/link_records.hpp"
#include "game/self_update/update_worker.hpp"
#include "window/settings_page/looks/looks.hpp"
#include "window/welcome/welcome.hpp"
#include "window/settings_page/storage/storage.hpp"
#include "runs/launch/tracked_child.hpp"
#include "runs/storage/storage_report.hpp"
#include "mod_package/holder/holder_marker.hpp"
#include "game/telemetry/consent.hpp"
#include "game/telemetry/item.hpp"
#include "game/telemetry/outbox.hpp"

#include <nlohmann/json.hpp>
#include "window/settings_page/sign_in/sign_in.hpp"
#include "support/test_paths.hpp"
#include "ui/render/testing/offscreen.hpp"
#include "ui/shaping/font_collection.hpp"
#include "ui/shaping/shaping_text_system.hpp"

namespace varneth::settings_page {
namespace {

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
    EXPECT_NE(bad.find("***"), std::string::npos);
    EXPECT_EQ(bad.find("u:p"), std::string::npos);
    EXPECT_FALSE(proxy_description("http://u:p@", true).second);
    EXPECT_FALSE(proxy_description("socks5://127.0.0.1:1080", false).second);
}

// The real `Launcher` and its settings page in a headless window, in either look.
struct Page {
    testing::TempRoot root;
    testing::StandInPath bin{root.path() / "bin"};
    bool quit_asked = false;
    ui::RecordingWindowOps ops;
    std::vector<settings::Settings> saved;
    bool failing = false;
    ui::Entity<Launcher> launcher = make();
    ui::testing::TestWindow window;

    explicit Page(bool glass, ui::Size viewport = {1280, 800})
        : window(
              [this](ui::Window& w) {
                  return launcher.update([&](Launcher& l) {
                      auto& look = glass_ui::look();
                      look.look_glass = l.palette.glass;
                      return div_page(l, w);
                  });
              },
              viewport) {
        if (!glass) {
            launcher.update([](Launcher& l) {
                l.settings.theme = "nord";
                l.palette = palette::build_palette(l.settings, palette::WindowAppearance::Unknown);
            });
        }
        launcher.update([&](Launcher& l) { l.viewport_width = viewport.width; });
        window.draw();
    }
    ui::Element div_page(Launcher& l, ui::Window& w) { return ui::div().size_full().child(settings_page(l, launcher.downgrade(), w)); }

    ui::Entity<Launcher> make() {
        root.env().set("VARNETH_MSA_CLIENT_ID", "test-client-id");
        root.env().set("XDG_DATA_HOME", (root.path() / "data").string());
        launcher::LauncherContext context;
        context.start_workers = false;
        context.ops = &ops;
        context.quit = [this] { quit_asked = true; };
        context.services.data_move_program = bin.folder() / "varneth-launcher";
        context.save_settings = [this](settings::Settings const& s) -> Result<void> {
            if (failing) return fail("No space left on device");
            saved.push_back(s);
            return {};
        };
        return launcher::create_launcher(context);
    }
    bool shows(std::string_view id) { return window.window.find(id).has_value(); }
    std::string text_of(std::string_view id) {
        auto found = window.window.find(id);
        return found ? found->text : std::string();
    }
    void type(std::string const& text) {
        window.click("settings-search");
        window.send(ui::TextInputEvent{text});
    }
};

// The data folder's move: refused while an override sets the folders or something uses
// the data; the chosen folder must be empty but for a move's own leftovers; the move
// starts the data-move role on it and the window quits.
TEST(SettingsPage, DataFolderMoveChecksTheFolderAndStartsTheMove) {
    namespace fs = std::filesystem;
    Page page(false, {1280, 5000});
    auto notice = [&] { return page.launcher.read().data_folder_notice.value_or(""); };
    auto pending = [&] { return page.launcher.read().data_move_target; };
    auto choose = [&](Result<std::vector<fs::path>> answer) {
        page.ops.chosen = std::move(answer);
        page.launcher.update([](Launcher& l) { location_page::choose_move_target(l); });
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
    page.launcher.update([](Launcher& l) { l.importing = true; });
    choose(std::vector<fs::path>{page.root.path()});
    EXPECT_EQ(notice(), "Close the game and servers, and wait for downloads, builds, imports and sign-in to finish before "
                        "moving data.");
    EXPECT_TRUE(page.ops.choices.empty());
    page.launcher.update([](Launcher& l) { l.importing = false; });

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
        EXPECT_EQ(pending().has_value(), c.pending);
    }
    EXPECT_EQ(page.ops.choices.back().folders, true);
    EXPECT_EQ(page.text_of("data-move-question"), "Move all data to " + leftovers.string() + "?");

    // No program to start: the question stays with the reason.
    page.window.click("confirm-move-data");
    EXPECT_NE(notice().find("Could not start data move: "), std::string::npos);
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
    for (auto const* id : {"look-slider-0", "effect-Glow", "performance", "storage-row-BuildFiles", "copy-version", "mods-auto-update"}) {
        EXPECT_FALSE(page.shows(id)) << id;
    }
    for (auto const* id : {"language-picker", "while-playing", "opening", "reduce-motion", "game-args", "proxy", "no-ai", "open-logs",
                           "desktop-entry", "hue-strip"}) {
        EXPECT_TRUE(page.shows(id)) << id;
    }
    EXPECT_TRUE(page.shows("accent-violet/accent-chosen"));
    page.window.click("accent-teal");
    EXPECT_EQ(page.saved.back().accent, (themes::Accent{176.0f, std::nullopt}));
    EXPECT_EQ(page.launcher.read().palette.accent_choice, (themes::Accent{176.0f, std::nullopt}));
    page.window.draw();
    EXPECT_TRUE(page.shows("accent-teal/accent-chosen"));
    EXPECT_FALSE(page.shows("accent-violet/accent-chosen"));
}

// Motion's three choices are saved at once, in either look's page; a chosen picture is
// copied into the data folder and set behind Home, one the launcher can't use says why
// and changes nothing.
TEST(SettingsPage, MotionChoiceAndHomeBackground) {
    namespace fs = std::filesystem;
    {
        Page blocks(false, {1280, 8000});
        for (auto [label, stored] : {std::pair<char const*, std::optional<bool>>{"Reduced", true}, {"Full", false}, {"System", std::nullopt}}) {
            SCOPED_TRACE(std::string("blocks ") + label);
            blocks.window.click(std::string("reduce-motion-") + label);
            ASSERT_FALSE(blocks.saved.empty());
            EXPECT_EQ(blocks.saved.back().reduce_motion, stored);
        }
    }
    Page page(true, {1280, 5000});
    for (auto [label, stored] : {std::pair<char const*, std::optional<bool>>{"Reduced", true}, {"Full", false}, {"System", std::nullopt}}) {
        SCOPED_TRACE(label);
        page.window.click(std::string("reduce-motion-") + label);
        EXPECT_EQ(page.saved.back().reduce_motion, stored);
    }

    auto settle = [&] {
        page.launcher.update([](Launcher& l) { l.handle_messages(); });
        page.window.draw();
    };
    fs::path picture = page.root.path() / "Holiday.PNG", notes = page.root.path() / "notes.txt";
    fs::copy_file(testing::source_folder() / "src/cli/fixtures/picture-64x64.png", picture);
    ASSERT_TRUE(base::write_file_atomic(notes, "not a picture"));
    EXPECT_FALSE(page.shows("background-reset"));
    page.ops.chosen = std::vector<fs::path>{notes};
    page.window.click("background-choose");
    settle();
    EXPECT_EQ(page.text_of("look-notice"), notes.string() + ": a PNG, JPEG or WebP picture, please.");
    EXPECT_FALSE(page.launcher.read().settings.background);
    EXPECT_EQ(page.ops.choices.back().folders, false);

    page.ops.chosen = std::vector<fs::path>{picture};
    page.window.click("background-choose");
    settle();
    auto name = page.launcher.read().settings.background.value_or("");
    EXPECT_TRUE(name.starts_with("background-") && name.ends_with(".png")) << name;
    EXPECT_TRUE(fs::is_regular_file(page.root.path() / "launcher" / name));
    EXPECT_FALSE(page.shows("look-notice"));
    page.window.click("background-reset");
    EXPECT_FALSE(page.saved.back().background);
    EXPECT_FALSE(page.shows("background-reset"));
}

// "Reset to defaults" brings the look back as the launcher ships it and says whether it
// was saved; the look effects are rows of their own and keep the user's choice.
TEST(SettingsPage, LookResetKeepsTheEffectsAndSaysWhetherItSaved) {
    Page page(true, {1280, 5000});
    page.launcher.update([](Launcher& l) {
        l.settings.theme = "nord";
        l.settings.accent.hue = 120;
        l.settings.theme_accents["nord"] = themes::Accent{};
        l.settings.glass = 0.4f;
        l.settings.blur = 0.2f;
        l.settings.background = "background-1.png";
        l.settings.effects.glow = false;
        l.settings.language = 3;
    });
    page.window.draw();
    page.window.click("look-reset");
    auto const& saved = page.saved.back();
    EXPECT_EQ(saved.appearance, settings::Appearance::Dark);
    EXPECT_FALSE(saved.theme);
    EXPECT_FALSE(saved.accent.hue);
    EXPECT_TRUE(saved.theme_accents.empty());
    EXPECT_FALSE(saved.glass);
    EXPECT_FALSE(saved.blur);
    EXPECT_FALSE(saved.background);
    EXPECT_FALSE(saved.effects.glow);
    EXPECT_EQ(saved.language, 3);
    EXPECT_EQ(glass_toast::current()->message, "The launcher's look is back to how Varneth ships");

    page.failing = true;
    page.window.click("look-reset");
    EXPECT_EQ(glass_toast::current()->message, "The launcher's look is reset for now, but it could not be saved");
}

// "Any colour" opens the hue strip: a press picks the hue under the pointer (the right
// edge wraps to 0) and the release saves it; a preset marks "accent-any" no more.
TEST(SettingsPage, TheHueStripPicksAndSavesAHue) {
    Page page(true, {1280, 4000});
    EXPECT_FALSE(page.shows("hue-strip"));
    page.window.click("accent-any");
    ASSERT_TRUE(page.shows("hue-strip"));
    auto strip = page.window.window.find("hue-strip")->bounds;
    float y = strip.origin.y + strip.size.height / 2;
    auto saves = page.saved.size();
    page.window.send(ui::MouseDownEvent{ui::MouseButton::Left, {strip.origin.x + strip.size.width / 2, y}, {}, 1});
    EXPECT_EQ(page.launcher.read().settings.accent.hue, 180.0f);
    // Dragged past the right edge: 360 wraps to 0. Nothing is saved before the release.
    page.window.send(ui::MouseMoveEvent{{strip.origin.x + strip.size.width + 30, y}, ui::MouseButton::Left, {}});
    EXPECT_EQ(page.launcher.read().settings.accent.hue, 0.0f);
    EXPECT_EQ(page.saved.size(), saves);
    page.window.send(ui::MouseUpEvent{ui::MouseButton::Left, {strip.origin.x + strip.size.width + 30, y}, {}, 1});
    ASSERT_EQ(page.saved.size(), saves + 1);
    EXPECT_EQ(page.saved.back().accent.hue, 0.0f);
    page.window.click("accent-blue");
    page.window.click("accent-any");
    EXPECT_FALSE(page.shows("hue-strip"));
}

// While playing is chosen on General and saved at once; the game's extra arguments
// are saved as typed.
TEST(SettingsPage, WhilePlayingAndTheGameArgumentsAreSavedAsChosen) {
    for (bool glass : {false, true}) {
        SCOPED_TRACE(glass ? "glass" : "blocks");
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
}

// Each look effect is a switch named by its English title; a click saves the opposite.
TEST(SettingsPage, TheLookEffectSwitchesSaveTheirFlag) {
    for (bool glass : {true}) {
        SCOPED_TRACE(glass ? "glass" : "blocks");
        Page page(glass, {1280, 5000});
        EXPECT_NE(ui::testing::drawn_text(page.window.draw()).find("A pass of light across Play when the pointer arrives."),
                  std::string::npos);
        struct Case {
            char const* id;
            bool settings::Effects::*flag;
        };
        for (auto [id, flag] : {Case{"effect-Glow", &settings::Effects::glow},
                                Case{"effect-Gradients", &settings::Effects::gradients},
                                Case{"effect-Shine on hover", &settings::Effects::sheen}}) {
            SCOPED_TRACE(id);
            bool before = page.launcher.read().settings.effects.*flag;
            page.window.click(id);
            ASSERT_FALSE(page.saved.empty());
            EXPECT_EQ(page.saved.back().effects.*flag, !before);
        }
    }
}

// A press reaches the handler the last frame built: it writes the opposite of what that
// frame showed, even when the flag changed since (another switch, a settings reload).
TEST(SettingsPage, AStaleEffectSwitchWritesTheOppositeOfWhatItShowed) {
    Page page(true, {1280, 5000});
    bool shown = page.launcher.read().settings.effects.glow;
    page.launcher.update([&](Launcher& l) { l.settings.effects.glow = !shown; });
    auto at = page.window.middle("effect-Glow");
    page.window.window.dispatch(ui::MouseDownEvent{ui::MouseButton::Left, at, {}, 1});
    page.window.window.dispatch(ui::MouseUpEvent{ui::MouseButton::Left, at, {}, 1});
    ASSERT_FALSE(page.saved.empty());
    EXPECT_EQ(page.saved.back().effects.glow, !shown);
}

TEST(SettingsPage, SearchNarrowsThePaneAndTheNavigation) {
    Page page(true);
    EXPECT_TRUE(page.shows("settings-nav-7"));
    EXPECT_EQ(page.window.window.find_all("settings-pane/settings-section#").size(), 0u);
    page.type("proxy");
    EXPECT_EQ(page.launcher.read().settings_search.text, "proxy");
    EXPECT_TRUE(page.shows("settings-hit-0"));
    EXPECT_FALSE(page.shows("settings-hit-1"));
    EXPECT_FALSE(page.shows("settings-nav-0"));
    EXPECT_TRUE(page.shows("proxy-row"));
    EXPECT_FALSE(page.shows("auto-install"));
    page.window.key("escape");
    EXPECT_EQ(page.launcher.read().settings_search.text, "");
    EXPECT_TRUE(page.shows("auto-install"));
    page.type("zzz");
    EXPECT_EQ(page.text_of("settings-no-match"), "No setting has that name.");
    EXPECT_TRUE(page.shows("settings-empty"));
}

// A hit on a setting low in its section brings the setting's own row into the pane,
// not only the section's top.
TEST(SettingsPage, ASearchHitOnASettingBringsItsRowIntoView) {
    Page page(true, {900, 520});
    page.type("motion");
    page.window.draw();
    auto in_view = [&] {
        auto pane = page.window.window.find("settings-pane").value().bounds;
        for (auto const& title : page.window.window.find_texts("Motion")) {
            auto const& b = title.bounds;
            if (b.origin.y >= pane.origin.y && b.origin.y + b.size.height <= pane.origin.y + pane.size.height) return true;
        }
        return false;
    };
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
             float top = content_top(page.launcher.read().settings_scroll, 2);
             page.window.send(ui::ScrollWheelEvent{page.window.middle("settings-pane"), {0, -top}, ui::WheelUnit::Pixels});
         },
         2},
        {"open accounts",
         [](Page& page) {
             page.launcher.update([](Launcher& l) { launcher::open_accounts_settings(l); });
             page.window.draw();
         },
         2},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.road);
        Page page(true, {1280, 500});
        c.act(page);
        auto const& scroll = page.launcher.read().settings_scroll;
        float top = content_top(scroll, c.shown) + scroll.offset().y;
        EXPECT_GE(top, -1);
        EXPECT_LT(top, 16);
        EXPECT_EQ(page.launcher.read().settings_active_section, c.shown);
        auto accent = page.launcher.read().palette.accent_set.accent;
        EXPECT_EQ(page.window.window.find("settings-nav-" + std::to_string(c.shown))->style.border_color, ui::Rgba::hex(accent, 0.5f));
        EXPECT_EQ(page.window.window.find("settings-nav-0")->style.border_color.a, 0);
    }
}

TEST(SettingsPage, AccountsRowsPlayOfflineAndPlayAs) {
    Page page(false, {1280, 4000});
    account::records::Accounts accounts;
    accounts.accounts.push_back({"0123456789abcdef0123456789abcdef", "Alex", std::nullopt, std::nullopt});
    accounts.selected = accounts.accounts[0].uuid;
    ASSERT_TRUE(account::save_accounts(accounts));
    page.launcher.update([](Launcher& l) { l.accounts = account::load_accounts(); });
    page.window.draw();
    EXPECT_EQ(page.text_of("account-0123456789abcdef0123456789abcdef/kind"), "Microsoft account \u00B7 plays");
    page.window.click("offline-0");
    EXPECT_EQ(page.text_of("account-0123456789abcdef0123456789abcdef/kind"), "Microsoft account");
    EXPECT_TRUE(page.shows("select-0"));
    EXPECT_FALSE(account::load_accounts().selected.has_value());
    page.window.click("select-0");
    EXPECT_EQ(account::load_accounts().selected, accounts.accounts[0].uuid);
    EXPECT_EQ(page.text_of("sign-in-title"), "Another account");
    // An accounts file that can't be written: the row stays as it was and says why.
    std::filesystem::remove(account::accounts_path());
    std::filesystem::create_directories(account::accounts_path() / "blocked");
    page.window.click("offline-0");
    EXPECT_EQ(page.launcher.read().accounts.selected, accounts.accounts[0].uuid);
    EXPECT_TRUE(std::holds_alternative<launcher::sign_in_state::Failed>(page.launcher.read().sign_in_state));
    EXPECT_FALSE(page.text_of("sign-in-status").empty());

    // "Sign in again" for an account that left the list meanwhile starts nothing; its
    // "Cancel" lets the account go.
    page.launcher.update([](Launcher& l) {
        l.sign_in_state = launcher::sign_in_state::Idle{};
        l.sign_in_account = account::records::Account{"fedcba9876543210fedcba9876543210", "Gone", std::nullopt, std::nullopt};
    });
    page.window.draw();
    EXPECT_EQ(page.text_of("sign-in-title"), "Sign in again as Gone");
    page.window.click("sign-in");
    EXPECT_FALSE(page.launcher.read().sign_in_job);
    EXPECT_TRUE(std::holds_alternative<launcher::sign_in_state::Idle>(page.launcher.read().sign_in_state));
    page.window.click("sign-in-cancel-target");
    EXPECT_FALSE(page.launcher.read().sign_in_account);
    EXPECT_EQ(page.text_of("sign-in-title"), "Another account");
}

// The glass Accounts section: the chosen account's card beside the account panel from
// 1280 px, above it below that, and no card once the player plays offline. The Varneth
// card names a Nightly by its day.
TEST(SettingsPage, TheGlassAccountCardAndTheNightlysDay) {
    for (float width : {1280.0f, 1279.0f}) {
        SCOPED_TRACE(width);
        Page page(true, {width, 4000});
        account::records::Accounts accounts;
        accounts.accounts.push_back({"0123456789abcdef0123456789abcdef", "Alex", std::nullopt, std::nullopt});
        accounts.selected = accounts.accounts[0].uuid;
        ASSERT_TRUE(account::save_accounts(accounts));
        page.launcher.update([](Launcher& l) {
            l.accounts = account::load_accounts();
            l.settings.selected = "nightly-2026-11-10";
        });
        page.window.draw();
        EXPECT_EQ(page.text_of("selected-account-name"), "Alex");
        EXPECT_EQ(page.text_of("selected-account-kind"), "Microsoft account \u00B7 online servers too");
        EXPECT_NE(ui::testing::drawn_text(page.window.draw()).find("Nov 10 update"), std::string::npos);
        auto card = page.window.window.find("selected-account")->bounds;
        auto panel = page.window.window.find("account-card")->bounds;
        EXPECT_EQ(card.origin.y == panel.origin.y, width >= 1280);
        page.launcher.update([](Launcher& l) { launcher::play_offline(l); });
        page.window.draw();
        EXPECT_FALSE(page.shows("selected-account"));
        EXPECT_TRUE(page.shows("account-card"));
    }
}

// Each account row's status line follows its state: the running job's step with the
// clock, else the last check's label in its colour, else "Sign-in not checked"; the
// check's own words stand under it only while no job runs.
TEST(SettingsPage, AccountRowsShowTheirSignInStatus) {
    using Kind = launcher::AccountCheckKind;
    std::string const uuid = "0123456789abcdef0123456789abcdef";
    for (bool glass : {true, false}) {
        SCOPED_TRACE(glass ? "glass" : "blocks");
        Page page(glass, {1280, 4000});
        account::records::Accounts accounts;
        accounts.accounts.push_back({uuid, "Alex", std::nullopt, std::nullopt});
        accounts.selected = uuid;
        ASSERT_TRUE(account::save_accounts(accounts));
        auto const& palette = page.launcher.read().palette;
        struct Case {
            std::optional<launcher::SignInStep> step;
            std::optional<launcher::AccountCheck> check;
            char const* label;
            palette::Colour colour;
            char const* message;  // "" when no line of its own
            bool signing_in = false;  // a sign-in again of this account waits for the browser
        };
        Case const cases[] = {
            {std::nullopt, std::nullopt, "Sign-in not checked", palette.ink_muted(), ""},
            {launcher::SignInStep::ReadingKeychain, launcher::AccountCheck{Kind::CouldNotCheck, "No connection"},
             "Reading keychain\u2026", palette.ink_muted(), ""},
            {std::nullopt, launcher::AccountCheck{Kind::Ready, "Ready for online play"}, "Ready for online play", palette.success, ""},
            {std::nullopt, launcher::AccountCheck{Kind::NeedsRefresh, "Needs refresh"}, "Needs refresh", palette.warning, ""},
            {std::nullopt, launcher::AccountCheck{Kind::SignInAgain, "Sign in again in your browser."}, "Sign in again",
             palette.danger, "Sign in again in your browser."},
            {std::nullopt, launcher::AccountCheck{Kind::CouldNotCheck, "No connection"}, "Could not check sign-in",
             palette.warning, "No connection"},
            {std::nullopt, launcher::AccountCheck{Kind::SignInAgain, "Sign in again in your browser."},
             "Waiting for browser sign-in\u2026", palette.ink_muted(), "", true},
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.label);
            page.launcher.update([&](Launcher& l) {
                l.accounts = account::load_accounts();
                l.account_jobs.clear();
                l.account_progress.clear();
                l.account_checks.clear();
                if (c.step) {
                    l.account_jobs[uuid] = 1;
                    l.account_progress[uuid] = *c.step;
                }
                if (c.check) l.account_checks[uuid] = *c.check;
                l.sign_in_account.reset();
                l.sign_in_state = launcher::sign_in_state::Idle{};
                if (c.signing_in) {
                    l.sign_in_account = l.accounts.accounts[0];
                    l.sign_in_state = launcher::sign_in_state::Code{"ABCD-1234", "https://www.microsoft.com/link"};
                }
            });
            page.window.draw();
            auto label = page.window.window.find("account-" + uuid + "/status/label");
            ASSERT_TRUE(label);
            EXPECT_EQ(label->text, c.label);
            EXPECT_EQ(label->text_color, c.colour.rgba());
            EXPECT_EQ(page.text_of("account-" + uuid + "/message"), c.message);
        }
        page.launcher.update([](Launcher& l) {
            l.sign_in_account.reset();
            l.sign_in_state = launcher::sign_in_state::Idle{};
        });
        page.window.draw();
        // A settings row: in the narrow glass card its buttons go under it, in the blocks
        // look they stand at the end of its filled panel.
        auto row = page.window.window.find("account-" + uuid);
        auto status = page.window.window.find("account-" + uuid + "/status");
        auto button = page.window.window.find("offline-0");
        ASSERT_TRUE(row && status && button);
        if (glass) {
            EXPECT_GT(button->bounds.origin.y, status->bounds.origin.y + status->bounds.size.height);
        } else {
            EXPECT_LT(button->bounds.origin.y, status->bounds.origin.y + status->bounds.size.height);
            EXPECT_GT(button->bounds.origin.x, status->bounds.origin.x + status->bounds.size.width);
            auto const* fill = row->style.background ? std::get_if<ui::Rgba>(&*row->style.background) : nullptr;
            ASSERT_TRUE(fill);
            EXPECT_GT(fill->a, 0.5f);
        }
    }
}

// Account jobs answer through the drain; an answer of an older job is dropped, and a
// sign-out on its own thread takes the account off the list.
TEST(SettingsPage, AccountJobsKeepTheirOrderAndSignOutRemoves) {
    Page page(false, {1280, 4000});
    page.root.env().set("VARNETH_NO_KEYCHAIN", "1");
    account::records::Accounts accounts;
    accounts.accounts.push_back({"0123456789abcdef0123456789abcdef", "Alex", std::nullopt, std::nullopt});
    accounts.selected = accounts.accounts[0].uuid;
    ASSERT_TRUE(account::save_accounts(accounts));
    auto uuid = accounts.accounts[0].uuid;
    page.launcher.update([&](Launcher& l) {
        l.accounts = account::load_accounts();
        auto first = launcher::begin_account_job(l, uuid);
        ASSERT_TRUE(first);
        EXPECT_FALSE(launcher::begin_account_job(l, uuid));  // one job per account
        l.message_sender().send(launcher::AccountJobChecked{uuid, *first + 1, {launcher::AccountCheckKind::Ready, "stale"}});
        l.handle_messages();
        EXPECT_TRUE(l.account_jobs.contains(uuid));
        l.message_sender().send(launcher::AccountJobChecked{uuid, *first, {launcher::AccountCheckKind::SignInAgain, "Sign in again in your browser."}});
        l.handle_messages();
        EXPECT_FALSE(l.account_jobs.contains(uuid));
    });
    page.window.draw();
    EXPECT_EQ(page.text_of("account-0123456789abcdef0123456789abcdef/status/label"), "Sign in again");
    EXPECT_TRUE(page.shows("refresh-0"));
    page.window.click("sign-out-0");
    EXPECT_TRUE(page.launcher.read().account_jobs.contains(uuid));
    for (int i = 0; i < 24'000 && !page.launcher.read().accounts.accounts.empty(); ++i) {
        page.launcher.update([](Launcher& l) { l.handle_messages(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(page.launcher.read().accounts.accounts.empty());
    EXPECT_TRUE(account::load_accounts().accounts.empty());
    EXPECT_FALSE(page.launcher.read().signed_in);
}

TEST(SettingsPage, LanguageMenuSwitchesAtOnceAndSystemWritesNoKey) {
    for (bool glass : {false, true}) {
        SCOPED_TRACE(glass ? "glass" : "blocks");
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
        EXPECT_FLOAT_EQ(page.window.window.find("language-pick-fr")->bounds.size.height, glass ? 36 : 30);
        page.window.click("language-pick-fr");
        EXPECT_EQ(page.launcher.read().settings.language, i18n::language_from_code("fr"));
        EXPECT_EQ(i18n::current_language(), i18n::language_from_code("fr"));
        EXPECT_FALSE(page.shows("language-menu"));
        page.window.click("language-picker");
        page.window.click("language-pick-system");
        EXPECT_EQ(page.launcher.read().settings.language, i18n::follow_system);
        // Following the computer: LANGUAGE's first known entry, French.
        EXPECT_EQ(i18n::current_language(), i18n::language_from_code("fr"));
        auto text = settings::settings_json(page.saved.back());
        ASSERT_TRUE(text);
        EXPECT_EQ(text->find("\"language\""), std::string::npos);
        page.root.env().unset("LANGUAGE");
        i18n::set_language(i18n::english);
    }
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
    EXPECT_EQ(page.launcher.read().settings.desktop_entry, false);
    EXPECT_TRUE(!std::filesystem::exists(entry) || std::filesystem::is_empty(entry));
    // An entry that cannot be written says why, and the switch stays off.
    page.root.write("blocker", "a file where the data folder should be");
    page.root.env().set("XDG_DATA_HOME", (page.root.path() / "blocker").string());
    page.window.click("desktop-entry");
    EXPECT_EQ(page.launcher.read().settings.desktop_entry, false);
    auto toast = glass_toast::current(page.launcher.read().now());
    ASSERT_TRUE(toast);
    EXPECT_NE(toast->message.find("blocker"), std::string::npos) << toast->message;
    page.window.click("auto-prune");
    ASSERT_FALSE(page.saved.empty());
    EXPECT_EQ(page.saved.back().prune_old_versions, false);
    page.window.click("theme-taiga");
    EXPECT_EQ(page.launcher.read().settings.theme, "taiga");
    EXPECT_TRUE(page.launcher.read().palette_dirty);
    page.window.draw();
    EXPECT_TRUE(page.shows("theme-taiga/chosen"));
    EXPECT_FALSE(page.shows("theme-varneth/chosen"));
    // The chosen theme again changes nothing and saves nothing.
    auto saves = page.saved.size();
    page.launcher.update([](Launcher& l) { l.settings.accent = themes::Accent{12.5f, std::nullopt}; });
    page.window.click("theme-taiga");
    EXPECT_EQ(page.saved.size(), saves);
    EXPECT_EQ(page.launcher.read().settings.accent, (themes::Accent{12.5f, std::nullopt}));
    EXPECT_FALSE(page.launcher.read().settings.theme_accents.contains("taiga"));
    // A stored name that is no theme's is the default theme: its card is the chosen one.
    page.launcher.update([](Launcher& l) { l.settings.theme = "gone"; });
    page.window.draw();
    EXPECT_TRUE(page.shows("theme-varneth/chosen"));
    page.window.click("theme-varneth");
    EXPECT_EQ(page.saved.size(), saves);
}

// A failed check names the code host's whole failure, however narrow its glass card:
// the card cuts the line, and resting on it reads it whole.
TEST(SettingsPage, AFailedCheckReadsWholeOnTheGlassUpdatesCard) {
    Page page(true, {900, 3000});
    page.launcher.update([](Launcher& l) {
        l.launcher_check_started = l.now();
        using Kind = releases::HostFailure::Kind;
        l.update_check_error = releases::CodeHostFailure{
            {.kind = Kind::NoConnection, .detail = "Could not resolve host: api.github.com after the third attempt"},
            releases::HostFailure{.kind = Kind::NetworkRateLimited}};
    });
    page.window.draw();
    ASSERT_TRUE(page.shows("game-status-line"));
    // The drawn runs read as one text, a wrapped line's breaks as spaces.
    auto drawn = [&] {
        auto text = ui::testing::drawn_text(page.window.draw());
        std::replace(text.begin(), text.end(), '|', ' ');
        return text;
    };
    auto tail = std::string("couldn't help either (too many requests from this network)");
    EXPECT_EQ(drawn().find(tail), std::string::npos);
    page.window.send(ui::MouseMoveEvent{page.window.middle("game-status-line"), std::nullopt, {}});
    page.window.clock.advance(std::chrono::seconds(1));
    auto hovered = drawn();
    EXPECT_NE(hovered.find(tail), std::string::npos) << hovered;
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
        {"a failed check", [](Launcher& l) { l.launcher_check_started = l.now(); l.update_check_error = "offline"; }, "offline", version,
         "check"},
        {"answered", [](Launcher& l) { l.launcher_check_started = l.now(); }, "Up to date", version + "  \u00B7  up to date", "check"},
        {"a newer launcher", [&](Launcher& l) { l.launcher_check_started = l.now(); l.launcher_release = release("launcher-v0.3.0"); },
         "Up to date", version + "  \u00B7  0.3.0 available", "update-launcher"},
        {"downloading", [](Launcher& l) { l.launcher_update = us::Downloading{"0.3.0", 0.125f}; }, "Checking\u2026",
         version + "  \u00B7  downloading 0.3.0, 12%", nullptr},
        {"ready", [](Launcher& l) { l.launcher_update = us::Ready{"0.3.0"}; }, "Checking\u2026",
         version + "  \u00B7  0.3.0 installs when you close Varneth", "update-settings"},
        {"blocked by a failure", [](Launcher& l) { l.launcher_update = us::Unavailable{"disk full"}; }, "Checking\u2026",
         version + "  \u00B7  the update failed: disk full", "download-settings"},
        {"failed", [](Launcher& l) { l.launcher_update = us::Failed{"no space"}; }, "Checking\u2026",
         version + "  \u00B7  the update failed: no space", "check"},
        {"a release on offer", [&](Launcher& l) { l.available_release = release("v0.9.1"); }, "v0.9.1 available", version, "check"},
    };
    char const* actions[] = {"check", "update-launcher", "update-settings", "download-settings"};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        page.launcher.update([&](Launcher& l) {
            l.launcher_update = us::Idle{};
            l.launcher_release.reset();
            l.available_release.reset();
            l.update_check_error.reset();
            l.launcher_check_started.reset();
            c.set(l);
        });
        page.window.draw();
        EXPECT_EQ(game_status_text(page.launcher.read()), c.game);
        EXPECT_EQ(launcher_line(page.launcher.read()), c.line);
        // The drawn text keeps ASCII only: the part after the middle dot stands for the line.
        auto dot = c.line.rfind("\u00B7  ");
        auto shown = dot == std::string::npos ? c.line : c.line.substr(dot + std::string("\u00B7  ").size());
        EXPECT_NE(ui::testing::drawn_text(page.window.draw()).find(shown), std::string::npos);
        for (auto const* action : actions) EXPECT_EQ(page.shows(action), c.action && std::string_view(action) == c.action) << action;
        EXPECT_EQ(page.shows("settings-install"), page.launcher.read().available_release.has_value());
    }
    for (auto [fraction, percent] : {std::pair{0.125f, 12}, {0.5f, 50}, {1.0f, 100}, {0.135f, 14}}) {
        EXPECT_EQ(whole_percent(fraction), percent) << fraction;
    }

    // "Check now" asks; "Update to" stages the release.
    page.launcher.update([&](Launcher& l) { l.launcher_update = us::Failed{"no space"}; });
    page.window.draw();
    page.window.click("check");
    page.launcher.update([&](Launcher& l) { l.launcher_update = us::Idle{}; l.launcher_release = release("launcher-v0.3.0"); });
    page.window.draw();
    page.window.click("update-launcher");
    EXPECT_TRUE(std::holds_alternative<us::Downloading>(page.launcher.read().launcher_update));
    for (int i = 0; i < 200 && (checks < 1 || stages < 1); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(stages, 1);

    // Told not to replace itself, the launcher opens the install guide instead.
    page.launcher.update([&](Launcher& l) {
        l.launcher_update = us::Idle{};
        l.links = releases::Links{};
        l.links->website = "https://varneth.example/";
    });
    page.root.env().set("VARNETH_LAUNCHER_NO_SELF_UPDATE", "1");
    page.bin.add_recorder("xdg-open");
    page.bin.put_first_on_path(page.root.env());
    page.window.draw();
    page.window.click("update-launcher");
    EXPECT_TRUE(std::holds_alternative<us::Idle>(page.launcher.read().launcher_update));
    for (int i = 0; i < 400 && page.bin.calls("xdg-open").empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(page.bin.calls("xdg-open"), (std::vector<std::vector<std::string>>{{"https://varneth.example/docs/install"}}));

    // Unset shows on; the first click stores off and installs nothing; the next stores
    // on and queues the release on offer.
    int installs = 0;
    page.launcher.update([&](Launcher& l) {
        l.settings.install_new_versions.reset();
        l.available_release = release("v0.9.1");
        l.available_release->asset = release_selection::ReleaseAsset{};
        l.context.services.install = [&](install::InstallJob const&, releases::DownloadProgress const&, install::InstallMessages&) {
            ++installs;
        };
    });
    page.window.draw();
    page.window.click("auto-install");
    EXPECT_EQ(page.saved.back().install_new_versions, false);
    EXPECT_FALSE(page.launcher.read().running_operation);
    page.window.click("auto-install");
    EXPECT_EQ(page.saved.back().install_new_versions, true);
    EXPECT_TRUE(page.launcher.read().running_operation);
    EXPECT_FALSE(page.shows("settings-install"));
    for (int i = 0; i < 200 && installs < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(installs, 1);
}

// The sliders apply while dragged and save once at the release; the knob is taken
// where it was pressed; the swatches save at once. Blocked sliders hear nothing.
TEST(SettingsPage, LookSlidersAndAccentSwatches) {
    Page page(true, {1280, 4000});
    EXPECT_EQ(page.text_of("look-slider-0-value"), "6%");
    EXPECT_EQ(page.text_of("look-slider-1-value"), "50%");
    auto track = page.window.window.find("look-slider-1")->bounds;
    float y = track.origin.y + track.size.height / 2;
    auto knob = page.window.middle("look-slider-1/knob");
    page.window.send(ui::MouseDownEvent{ui::MouseButton::Left, {knob.x + 4, y}, {}, 1});
    EXPECT_FALSE(page.launcher.read().settings.blur.has_value());
    page.window.send(ui::MouseMoveEvent{{track.origin.x - 50, y}, ui::MouseButton::Left, {}});
    EXPECT_EQ(page.launcher.read().settings.blur, 0.0f);
    page.window.send(ui::MouseMoveEvent{{track.origin.x + track.size.width + 50, y}, ui::MouseButton::Left, {}});
    EXPECT_EQ(page.launcher.read().settings.blur, 48.0f);
    EXPECT_TRUE(page.saved.empty());
    page.window.send(ui::MouseUpEvent{ui::MouseButton::Left, {track.origin.x + track.size.width + 50, y}, {}, 1});
    ASSERT_EQ(page.saved.size(), 1u);
    EXPECT_EQ(page.saved.back().blur, 48.0f);
    EXPECT_EQ(page.text_of("look-slider-1-value"), "100%");
    auto glass = page.window.window.find("look-slider-0")->bounds;
    ui::Point far_left{glass.origin.x + 1, glass.origin.y + glass.size.height / 2};
    page.window.send(ui::MouseDownEvent{ui::MouseButton::Left, far_left, {}, 1});
    page.window.send(ui::MouseUpEvent{ui::MouseButton::Left, far_left, {}, 1});
    EXPECT_EQ(page.saved.back().glass, 0.0f);
    EXPECT_EQ(page.text_of("look-slider-0-value"), "0%");

    page.window.click("accent-blue");
    EXPECT_EQ(page.saved.back().accent, (themes::Accent{212.0f, std::nullopt}));
    EXPECT_TRUE(page.launcher.read().palette_dirty);
    page.window.click("accent-violet");
    EXPECT_EQ(page.saved.back().accent, themes::Accent{});
    // Typed colours: a preset's colour is that preset; text that is no colour changes nothing.
    EXPECT_EQ(page.launcher.read().accent_field.text, "#6b4bff");
    page.window.click("accent-hex");
    struct Typed {
        char const* text;
        themes::Accent accent;
    };
    Typed const typed[] = {{"2563eb", {212.0f, std::nullopt}}, {"##00aaff", themes::accent_from_rgb(0x00AAFF)}, {"blue", themes::accent_from_rgb(0x00AAFF)}};
    for (auto const& t : typed) {
        SCOPED_TRACE(t.text);
        page.launcher.update([](Launcher& l) { l.accent_field.set_text(""); });
        page.window.send(ui::TextInputEvent{t.text});
        EXPECT_EQ(page.launcher.read().settings.accent, t.accent);
    }
    page.window.window.blur();
    page.window.draw();
    EXPECT_EQ(page.launcher.read().accent_field.text, "#00aaff");

    // The sliders stand still where the panels are solid: in performance mode, and in
    // the light look of a theme whose glass does not sample the sky.
    struct Case {
        char const* theme;
        char const* appearance;
        bool performance;
        std::optional<std::string> sentence;
    };
    Case const cases[] = {
        {nullptr, "dark", true, "Performance mode draws solid panels, without glass or blur."},
        {"hypr_neon", "dark", true, "Performance mode draws solid panels, without glass or blur."},
        {nullptr, "light", false, "This theme's night draws solid panels, without glass or blur."},
        {nullptr, "dark", false, std::nullopt},
        {"sunrise", "dark", false, std::nullopt},
        {"hypr_neon", "dark", false, std::nullopt},
        {"deep_ocean", "light", false, std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.theme ? c.theme : "default") + " " + c.appearance + (c.performance ? " performance" : ""));
        Page blocked(true, {1280, 4000});
        blocked.root.env().set("VARNETH_LAUNCHER_APPEARANCE", c.appearance);
        blocked.launcher.update([&](Launcher& l) {
            if (c.theme) l.settings.theme = c.theme;
            l.settings.performance = c.performance;
            l.palette = palette::build_palette(l.settings, palette::WindowAppearance::Unknown);
        });
        blocked.window.draw();
        EXPECT_EQ(looks::slider_blocked(blocked.launcher.read()), c.sentence);
        blocked.window.click("look-slider-1");
        // A press and release on a slider that answers saves, even where the value stays.
        EXPECT_EQ(blocked.saved.empty(), c.sentence.has_value());
        if (c.sentence) {
            EXPECT_FALSE(blocked.launcher.read().settings.blur.has_value());
        }
    }
    // The blocks look draws no sliders at all.
    Page blocks(false, {1280, 4000});
    EXPECT_FALSE(blocks.shows("look-slider-1"));
}

// This build installs the game for its own architecture: the chooser takes no space in
// either look, and asking for the architecture already chosen saves nothing.
// Below 1280 px the glass accent row puts its swatches and field under its text,
// where they still choose and type the accent.
TEST(SettingsPage, TheNarrowGlassAccentRowStillChooses) {
    Page page(true, {1000, 4000});
    auto title = page.window.window.find("accent-swatches");
    ASSERT_TRUE(title);
    page.window.click("accent-teal");
    EXPECT_EQ(page.saved.back().accent, (themes::Accent{176.0f, std::nullopt}));
    page.window.click("accent-hex");
    page.launcher.update([](Launcher& l) { l.accent_field.set_text(""); });
    page.window.send(ui::TextInputEvent{"#15803d"});
    EXPECT_EQ(page.launcher.read().settings.accent, (themes::Accent{140.0f, std::nullopt}));
}

TEST(SettingsPage, GameArchitectureIsNotOfferedHere) {
    for (bool glass : {true, false}) {
        SCOPED_TRACE(glass ? "glass" : "blocks");
        Page page(glass, {1280, 4000});
        EXPECT_FALSE(page.shows("game-architecture"));
        EXPECT_TRUE(page.shows("game-args"));
        page.launcher.update([](Launcher& l) { select_architecture(l, settings::GameArchitecture::Auto); });
        EXPECT_TRUE(page.saved.empty());
    }
}

// The Logs row names the logs folder in the monospace face in both looks.
TEST(SettingsPage, TheLogsLineIsMonospaced) {
    for (bool glass : {true, false}) {
        SCOPED_TRACE(glass ? "glass" : "blocks");
        Page page(glass, {1280, 8000});
        auto line = page.window.window.find("logs-line");
        ASSERT_TRUE(line);
        EXPECT_EQ(line->text_style.family, ui::FamilyName("Geist Mono"));
        EXPECT_TRUE(line->text.ends_with("  \u00B7  crash reports beside it"));
    }
}

// Each theme card previews its theme, and the row says an accent is kept per theme.
TEST(SettingsPage, ThemeCardsPreviewTheirThemes) {
    for (bool glass : {true, false}) {
        SCOPED_TRACE(glass ? "glass" : "blocks");
        Page page(glass, {1280, 4000});
        auto text = ui::testing::drawn_text(page.window.draw());
        EXPECT_NE(text.find("Aa Text"), std::string::npos);
        EXPECT_NE(text.find("Each theme remembers the accent you pick under it."), std::string::npos);
        // The accent row: what it colours in the glass look, its default in the blocks look.
        EXPECT_NE(text.find(glass ? "Colours the buttons, the switches and the sky."
                                  : "Varneth's violet by default. Every colour keeps text as easy to read."),
                  std::string::npos);
    }
}

// Every theme card is 136 px wide with a 92 px preview in its theme's own background,
// edge and panel colours; only the chosen card has the accent border. The glass look
// titles the cards "Theme" as a field row.
TEST(SettingsPage, ThemeCardsHaveTheirSizeAndTheirThemesColours) {
    auto blend = [](std::uint32_t a, std::uint32_t b, float t) {
        std::uint32_t out = 0;
        for (int shift : {16, 8, 0}) {
            float ca = float((a >> shift) & 0xFFu), cb = float((b >> shift) & 0xFFu);
            out |= std::uint32_t(std::lround(ca * t + cb * (1 - t))) << shift;
        }
        return ui::Rgba::hex(out, 1);
    };
    for (bool glass : {true, false}) {
        SCOPED_TRACE(glass ? "glass" : "blocks");
        Page page(glass, {1280, 6000});
        EXPECT_TRUE(page.shows("theme-row"));
        for (auto const* id : {"theme-varneth", "theme-sunrise", "theme-nord"}) {
            SCOPED_TRACE(id);
            auto card = page.window.window.find(id);
            ASSERT_TRUE(card);
            EXPECT_FLOAT_EQ(card->bounds.size.width, 136);
            EXPECT_EQ(card->style.corner_radii.top_left, 14);
            auto preview = page.window.window.find(std::string(id) + "/preview");
            ASSERT_TRUE(preview);
            EXPECT_FLOAT_EQ(preview->bounds.size.height, 92);
            for (auto [part, size] : {std::pair{"/name", 13.0f}, {"/description", 11.0f}}) {
                auto text = page.window.window.find(std::string(id) + part);
                ASSERT_TRUE(text) << part;
                EXPECT_FLOAT_EQ(text->text_style.size, size) << part;
            }
        }
        // Nord: background 2E3440, panel 3B4252 at 0.88, edge D8DEE9.
        auto preview = page.window.window.find("theme-nord/preview");
        EXPECT_EQ(std::get<ui::Rgba>(*preview->style.background), ui::Rgba::hex(0x2E3440, 1));
        EXPECT_EQ(preview->style.border_color, blend(0xD8DEE9, 0x2E3440, 0.3f));
        auto bar = page.window.window.find("theme-nord/preview/bar");
        ASSERT_TRUE(bar);
        EXPECT_EQ(std::get<ui::Rgba>(*bar->style.background), blend(0x3B4252, 0x2E3440, 0.88f));
        EXPECT_EQ(bar->style.border_color, blend(0xD8DEE9, 0x2E3440, 0.4f));
        auto chosen = glass ? "theme-varneth" : "theme-nord";
        auto other = glass ? "theme-nord" : "theme-varneth";
        auto accent = page.launcher.read().palette.accent.rgba();
        EXPECT_EQ(page.window.window.find(chosen)->style.border_color, accent);
        EXPECT_TRUE(page.shows(std::string(chosen) + "/chosen"));
        EXPECT_EQ(page.window.window.find(other)->style.border_color.a, 0);
        EXPECT_FALSE(page.shows(std::string(other) + "/chosen"));
        // Under glass the blocks theme's card says it moves the whole layout. Under blocks
        // every other theme would, and the cards' note says it once; each card keeps its
        // own description.
        for (auto const* id : {"theme-varneth", "theme-sunrise", "theme-nord"}) {
            bool says = glass && std::string_view(id) == "theme-nord";
            EXPECT_EQ(page.text_of(std::string(id) + "/layout"), says ? "Changes the whole layout, not only the colours." : "")
                << id;
        }
        EXPECT_EQ(page.text_of("theme-sunrise/description"), "A warm dawn");
        EXPECT_EQ(page.text_of("theme-layout-note"), glass ? "" : "The other themes change the whole layout, not only the colours.");
    }
}

// The data collection rows open with what is on and off and where the keeping is told.
TEST(SettingsPage, DataCollectionSaysWhatIsOnAndWhereItIsKept) {
    for (bool glass : {true, false}) {
        SCOPED_TRACE(glass ? "glass" : "blocks");
        Page page(glass, {1280, 4800});
        EXPECT_EQ(page.text_of("data-intro"),
                  "These reports are off until you turn them on. The \"I'm playing\" ping is on until you turn it off. What each "
                  "one sends is below it; the privacy page on varneth-labs.github.io says how long it is kept.");
    }
}

// Each collection row opens its own "What's sent?" detail; an unanswered consent shows
// every report off whatever flags it holds, and a switch saves all four with only that
// one on, closing a preview that no longer tells what would be sent.
TEST(SettingsPage, DataCollectionRowsSayWhatIsSentAndSaveOneChoice) {
    for (bool glass : {true, false}) {
        SCOPED_TRACE(glass ? "glass" : "blocks");
        Page page(glass, {1280, 6000});
        page.root.env().set("VARNETH_TELEMETRY_URL", "off");
        page.launcher.update([](Launcher& l) {
            l.data_collection.consent = {};
            l.data_collection.consent.version = 1;
            l.data_collection.consent.choices = {true, true, true, true};
            l.telemetry_preview = std::pair{std::string("Waiting"), std::string("{}")};
        });
        page.window.draw();
        for (auto id : {"data-perf", "data-crash", "data-bug", "data-benchmark", "data-ping"}) {
            EXPECT_TRUE(page.shows(id)) << id;
        }
        EXPECT_EQ(page.text_of("Crash reports/label"), "What's sent?");
        page.window.click("Crash reports/label");
        EXPECT_EQ(page.text_of("Crash reports/label"), "Hide what's sent");
        EXPECT_EQ(page.text_of("Crash reports detail"),
                  "When the game crashes: the error, where in Varneth's code it happened, your graphics adapter and settings. No "
                  "log, no world or server, no user name in paths.");
        EXPECT_FALSE(page.shows("Bug reports detail"));
        EXPECT_FALSE(page.shows("Performance statistics detail"));
        page.window.click("Benchmark uploads/label");
        EXPECT_EQ(page.text_of("Benchmark uploads detail"),
                  "The results of benchmarks you run, for the community results on varneth-labs.github.io.");
        page.window.click("Crash reports/label");
        EXPECT_FALSE(page.shows("Crash reports detail"));
        EXPECT_TRUE(page.shows("Benchmark uploads detail"));
        EXPECT_EQ(page.text_of("data-never-sent"),
                  "Never sent: your account name or UUID, world names, server addresses, chat, or your IP address. Each report "
                  "is dated to the day, under a random install ID you can delete.");

        ASSERT_TRUE(page.shows("data-json"));
        page.window.click("data-bug");
        auto stored = telemetry::read_consent(page.root.varneth_home());
        EXPECT_TRUE(stored.is_answered());
        EXPECT_EQ(stored.choices, (telemetry::Choices{false, false, true, false}));
        EXPECT_FALSE(page.shows("data-json"));
        page.window.click("data-bug");
        EXPECT_EQ(telemetry::read_consent(page.root.varneth_home()).choices, telemetry::Choices{});
    }
}

// While a game started from the launcher runs, the storage section says its files stay.
TEST(SettingsPage, StorageSaysARunningGamesFilesAreKept) {
    struct Quiet : launch::ChildMessages {
        void output_line(std::string const&, launch::ChildKind, launch::OutputStream) override {}
        void child_end(std::optional<std::string> const&, launch::ChildKind) override {}
    };
    for (bool glass : {true}) {
        SCOPED_TRACE(glass ? "glass" : "blocks");
        Page page(glass, {1280, 4000});
        auto const sentence = "A game is running. Files it may use are kept.";
        EXPECT_EQ(ui::testing::drawn_text(page.window.draw()).find(sentence), std::string::npos);
        leases::GameCommand command;
        command.program = "/bin/cat";
        auto child = launch::spawn_tracked_child(launch::ChildKind::Game, command, std::make_shared<Quiet>());
        ASSERT_TRUE(child.has_value()) << child.error();
        page.launcher.update([&](Launcher& l) { l.running_game.emplace(std::move(*child)); });
        EXPECT_NE(ui::testing::drawn_text(page.window.draw()).find(sentence), std::string::npos);
        page.launcher.update([](Launcher& l) {
            l.running_game->stop();
            l.running_game.reset();
        });
    }
}

// The storage section runs the real count and clean-up on a worker: dimmed before a
// count, one category cleared after its question, a held lock shown and holding back.
TEST(SettingsPage, StorageCountsAndClearsACategory) {
    Page page(true, {1280, 4000});
    page.root.write("launcher/cache/github/a.bin", std::string(20000, 'a'));
    page.root.write("varneth/saves/world/level.dat", "keep");
    // An installed build that knows the run leases, so caches may go while none is held.
    page.root.write("launcher/versions/v0.3.1/.installed", "");
    page.root.write("launcher/versions/v0.3.1/varneth-client", "ELF" + std::string(mod_package::holder::k_holder_marker));
    auto settle = [&] {
        for (int i = 0; i < 24'000 && page.launcher.read().storage_job_running; ++i) {
            page.launcher.update([](Launcher& l) { l.handle_messages(); });
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        page.window.draw();
    };
    EXPECT_EQ(page.text_of("storage-row-OtherCaches/size"), "Not counted");
    page.window.click("storage-clear-OtherCaches");
    EXPECT_EQ(page.launcher.read().storage_confirm, glass_storage::k_no_question);
    page.window.click("storage-refresh");
    EXPECT_EQ(page.text_of("storage-row-OtherCaches/size"), "Calculating\u2026");
    settle();
    ASSERT_TRUE(page.launcher.read().storage_report.has_value()) << page.launcher.read().storage_notice.value_or("");
    EXPECT_NE(page.text_of("storage-row-OtherCaches/size"), "0 kB");
    EXPECT_EQ(page.text_of("storage-row-BuildFiles/size"), "0 kB");
    page.window.click("storage-clear-BuildFiles");
    EXPECT_FALSE(page.shows("storage-question"));
    page.window.click("storage-clear-OtherCaches");
    EXPECT_TRUE(page.text_of("storage-question").starts_with("Clear Other caches? Up to "));
    page.window.click("storage-confirm-clear");
    EXPECT_FALSE(page.shows("storage-question"));
    settle();
    ASSERT_FALSE(page.launcher.read().storage_notice) << *page.launcher.read().storage_notice;
    for (auto const& row : page.launcher.read().storage_report->rows) {
        EXPECT_TRUE(row.kept.empty()) << (row.kept.empty() ? "" : row.kept[0].reason);
    }
    EXPECT_FALSE(std::filesystem::exists(page.root.launcher_home() / "cache/github/a.bin"));
    EXPECT_TRUE(std::filesystem::exists(page.root.path() / "varneth/saves/world/level.dat"));
    EXPECT_EQ(page.text_of("storage-row-OtherCaches/size"), "0 kB");

    page.root.write("launcher/cache/github/b.bin", std::string(20000, 'b'));
    {
        auto held = storage::open_storage_lock();
        ASSERT_TRUE(held);
        page.window.click("storage-refresh");
        settle();
    }
    EXPECT_EQ(page.text_of("storage-notice"), "A native build or cache cleanup is running. Try again when it finishes.");
    page.window.click("storage-clear-all");
    EXPECT_EQ(page.launcher.read().storage_confirm, glass_storage::k_no_question);

    // The page counts by itself again only once it is opened anew, not on every frame.
    page.launcher.update([](Launcher& l) { l.context.start_workers = true; });
    page.window.draw();
    EXPECT_FALSE(page.launcher.read().storage_job_running);
    page.launcher.update([](Launcher& l) {
        l.switch_page(0);
        l.switch_page(6);
        glass_storage::count_when_needed(l);
        l.context.start_workers = false;
    });
    EXPECT_TRUE(page.launcher.read().storage_job_running);
    settle();
    EXPECT_FALSE(page.shows("storage-notice"));
    EXPECT_FALSE(page.text_of("storage-row-OtherCaches/size").empty());
}

// The glass storage section is three glass panels 12 px apart: the caches with their
// buttons and limit (rows 12 px apart), a row per category in order, and the native mods.
TEST(SettingsPage, StorageIsThreeGlassPanels) {
    Page page(true, {1280, 6000});
    auto at = [&](std::string const& id) {
        auto found = page.window.window.find(id);
        EXPECT_TRUE(found) << id;
        return found ? found->bounds : ui::Bounds{};
    };
    auto inside = [](ui::Bounds inner, ui::Bounds outer) {
        return inner.origin.y >= outer.origin.y && inner.origin.y + inner.size.height <= outer.origin.y + outer.size.height &&
               inner.origin.x >= outer.origin.x && inner.origin.x + inner.size.width <= outer.origin.x + outer.size.width;
    };
    auto summary = at("storage-summary"), categories = at("storage-categories"), native = at("storage-native-panel");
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
    EXPECT_EQ(page.text_of("storage-total"), "Not counted");
}

// The cache limit: a lower limit owes a prune that a job runs at once, a higher one
// none, "No limit" cancels what is owed; a prune that fails (the storage lock held)
// starts no second job though the prune is still owed; a failed write keeps the limit.
TEST(SettingsPage, TheCacheLimitPrunesWhenLoweredAndAFailedPruneStartsNoOther) {
    Page page(true, {1280, 4000});
    page.root.write("launcher/versions/v0.3.1/.installed", "");
    page.root.write("launcher/versions/v0.3.1/varneth-client", "ELF" + std::string(mod_package::holder::k_holder_marker));
    auto settle = [&] {
        for (int i = 0; i < 24'000 && page.launcher.read().storage_job_running; ++i) {
            page.launcher.update([](Launcher& l) { l.handle_messages(); });
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        page.window.draw();
    };
    auto const& launcher = page.launcher.read();
    EXPECT_EQ(settings::cache_limit_gib(launcher.settings), 25u);
    page.window.click("storage-limit-50 GB");
    EXPECT_EQ(page.saved.back().cache_limit_gib, 50u);
    EXPECT_FALSE(launcher.storage_job_running) << "a higher limit owes nothing";

    {
        auto held = storage::open_storage_lock();
        ASSERT_TRUE(held);
        page.window.click("storage-limit-10 GB");
        EXPECT_TRUE(launcher.storage_job_running);
        EXPECT_EQ(launcher.storage_job_prunes, 1u);
        settle();
    }
    EXPECT_EQ(page.text_of("storage-notice"), "A native build or cache cleanup is running. Try again when it finishes.");
    EXPECT_FALSE(launcher.storage_job_running) << "a failed prune starts no other";
    EXPECT_EQ(launcher.prune_done, 0u);

    page.window.click("storage-limit-No limit");
    EXPECT_EQ(launcher.prune_done, launcher.prune_requests);
    EXPECT_FALSE(launcher.storage_job_running);
    page.window.click("storage-limit-10 GB");
    EXPECT_EQ(launcher.storage_job_prunes, 2u) << "a limit after none prunes";
    settle();
    EXPECT_FALSE(launcher.storage_notice) << *launcher.storage_notice;
    EXPECT_TRUE(launcher.storage_report);
    EXPECT_EQ(launcher.prune_done, 2u);

    page.failing = true;
    page.window.click("storage-limit-100 GB");
    EXPECT_EQ(launcher.settings.cache_limit_gib, 10u);
    EXPECT_EQ(page.text_of("storage-notice"), "No space left on device");
}

// A limit lowered while a count runs is owed: the count's answer, applied by the
// launcher's message handling, starts the prune at once.
TEST(SettingsPage, ALimitLoweredDuringACountPrunesRightAfterIt) {
    Page page(true, {1280, 4000});
    page.root.write("launcher/versions/v0.3.1/.installed", "");
    page.root.write("launcher/versions/v0.3.1/varneth-client", "ELF" + std::string(mod_package::holder::k_holder_marker));
    auto const& launcher = page.launcher.read();
    page.window.click("storage-refresh");
    ASSERT_TRUE(launcher.storage_job_running);
    EXPECT_FALSE(launcher.storage_job_prunes) << "a count";
    page.window.click("storage-limit-10 GB");
    EXPECT_EQ(launcher.prune_requests, 1u);
    EXPECT_FALSE(launcher.storage_job_prunes) << "the count still runs";
    bool pruned = false;
    for (int i = 0; i < 24'000 && launcher.storage_job_running; ++i) {
        page.launcher.update([](Launcher& l) { l.handle_messages(); });
        pruned = pruned || launcher.storage_job_prunes == 1u;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(pruned) << "the prune followed the count";
    EXPECT_EQ(launcher.prune_done, 1u);
    EXPECT_TRUE(launcher.storage_report);
    EXPECT_FALSE(launcher.storage_notice) << *launcher.storage_notice;
}

TEST(SettingsStorage, NativeTurnOffTexts) {
    struct Case {
        std::size_t mods;
        std::size_t instances;
        char const* question;
        char const* keep;
    };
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
        EXPECT_EQ(std::string_view(glass_storage::native_keep_label(c.mods)), c.keep);
    }
    for (auto const* error : {"disk full", "disk full.", "disk full..."}) {
        SCOPED_TRACE(error);
        EXPECT_EQ(glass_storage::native_switch_off_notice("alpha", "Varneth", error),
                  "The permission is off, but alpha in Varneth couldn't be switched off (disk full). Switch it off in "
                  "Varneth's Installed mods.");
    }
}

// Taking the permission back: the switched-on native mods are counted first, a failed
// settings write keeps the permission and every switch, a page switch closes the
// question, and "Turn off" switches the native mods off and leaves the others.
TEST(SettingsPage, NativeModsTurnOffCountsAsksThenSwitchesThemOff) {
    Page page(true, {1280, 6000});
    EXPECT_EQ(page.text_of("storage-native-state"), "Not allowed: Varneth asks before it builds the first one.");
    EXPECT_FALSE(page.shows("storage-revoke"));

    auto home = page.root.varneth_home();
    for (auto const* name : {"alpha", "beta", "gamma"}) {
        page.root.write(std::filesystem::relative(home / "varneth-native-mods" / (std::string(name) + ".vmod"), page.root.path()), "package");
    }
    std::string const mods_list = "mod.alpha:true\nmod.other:true\nmod.beta:true\n";
    page.root.write("varneth/varneth-mods.txt", mods_list);
    EXPECT_EQ(glass_storage::switched_on_native_mods(home), (std::vector<std::string>{"alpha", "beta"}));
    page.launcher.update([](Launcher& l) { l.settings.native_mods_allowed_at = 1'700'000'000; });
    page.window.draw();
    auto settle = [&](auto done) {
        for (int i = 0; i < 24'000 && !done(page.launcher.read()); ++i) {
            page.launcher.update([](Launcher& l) { l.handle_messages(); });
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        page.window.draw();
    };
    auto asks = [&] {
        page.window.click("storage-revoke");
        EXPECT_TRUE(page.launcher.read().native_turn_off.counting);
        settle([](Launcher const& l) { return l.native_turn_off.asking.has_value(); });
        ASSERT_TRUE(page.shows("storage-revoke-yes"));
    };

    asks();
    EXPECT_EQ(page.text_of("storage-native-state"), glass_storage::native_turn_off_question(2, 1));
    page.launcher.update([](Launcher& l) {
        l.switch_page(launcher::Home);
        l.switch_page(launcher::SettingsPage);
    });
    page.window.draw();
    EXPECT_FALSE(page.shows("storage-revoke-yes"));

    asks();
    page.failing = true;
    page.window.click("storage-revoke-yes");
    EXPECT_EQ(page.text_of("storage-native-notice"), "No space left on device");
    EXPECT_TRUE(page.launcher.read().settings.native_mods_allowed_at);
    EXPECT_EQ(base::read_whole_file(home / "varneth-mods.txt").value_or(""), mods_list);

    page.failing = false;
    asks();
    page.window.click("storage-revoke-yes");
    ASSERT_FALSE(page.saved.empty());
    EXPECT_FALSE(page.saved.back().native_mods_allowed_at);
    settle([&](Launcher const&) { return glass_storage::switched_on_native_mods(home).empty(); });
    EXPECT_EQ(base::read_whole_file(home / "varneth-mods.txt").value_or(""), "mod.other:true\n");
    EXPECT_FALSE(page.shows("storage-native-notice"));
    EXPECT_EQ(page.text_of("storage-native-state"), "Not allowed: Varneth asks before it builds the first one.");
}

// The preview and the deletion run the telemetry service's own operations on a worker.
TEST(SettingsPage, DataPreviewAndDeletion) {
    Page page(true, {1280, 5000});
    page.root.env().set("VARNETH_TELEMETRY_URL", "off");
    auto settle = [&] {
        for (int i = 0; i < 24'000 && page.launcher.read().data_job_running; ++i) {
            page.launcher.update([](Launcher& l) { l.handle_messages(); });
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        page.window.draw();
    };
    page.window.click("data-view");
    settle();
    ASSERT_TRUE(page.shows("data-json"));
    EXPECT_NE(page.launcher.read().telemetry_preview->second.find("\"schema\""), std::string::npos);
    page.window.click("data-view");
    EXPECT_FALSE(page.shows("data-json"));

    page.window.click("data-delete");
    EXPECT_TRUE(page.launcher.read().delete_armed);
    EXPECT_FALSE(page.launcher.read().data_job_running);
    page.window.click("data-delete");
    EXPECT_TRUE(page.launcher.read().data_job_running);
    settle();
    EXPECT_EQ(page.launcher.read().data_notice, "Nothing was ever sent from here. Nothing is waiting, and this install has a new ID.");
    EXPECT_TRUE(page.shows("data-notice"));
    EXPECT_FALSE(page.launcher.read().delete_armed);
    // With an ID and sending switched off the service can't be asked: the ID stays.
    page.launcher.update([](Launcher& l) {
        telemetry::Choices choices;
        choices.crashes = true;
        l.answer_data_collection(choices);
    });
    auto id = page.launcher.read().data_collection.consent.install_id;
    ASSERT_FALSE(id.empty());
    page.window.click("data-delete");
    page.window.click("data-delete");
    settle();
    EXPECT_TRUE(page.launcher.read().data_notice.value_or("").starts_with("Sending is turned off here (VARNETH_TELEMETRY_URL=off), so the server"));
    EXPECT_EQ(page.launcher.read().data_collection.consent.install_id, id);

    // A report that arrives while the launcher runs is counted on the next visit.
    page.root.env().set("VARNETH_TELEMETRY_URL", "https://127.0.0.1:9/telemetry");
    page.launcher.update([](Launcher& l) { l.context.start_workers = true; });
    page.window.draw();
    settle();
    EXPECT_NE(page.text_of("data-line").find("0 waiting to be sent"), std::string::npos) << page.text_of("data-line");
    auto crash = telemetry::make_item(telemetry::day_number(), telemetry::Source::Game, "v1", telemetry::ReportKind::Crash,
                                      nlohmann::ordered_json::object());
    ASSERT_TRUE(crash);
    ASSERT_TRUE(telemetry::record_report(page.root.varneth_home(), *crash).value());
    page.window.draw();
    settle();
    EXPECT_NE(page.text_of("data-line").find("0 waiting to be sent"), std::string::npos) << "the same visit keeps its count";
    page.launcher.update([](Launcher& l) {
        l.switch_page(0);
        l.switch_page(6);
    });
    page.window.draw();
    settle();
    page.launcher.update([](Launcher& l) { l.context.start_workers = false; });
    EXPECT_NE(page.text_of("data-line").find("1 waiting to be sent"), std::string::npos) << page.text_of("data-line");
}

// The No AI switch writes the extras file's line through its one writer, keeping the
// other lines; a file that can't be read shows why and the switch stays.
TEST(SettingsPage, NoAiSwitchWritesTheExtrasLine) {
    Page page(true, {1280, 5400});
    auto extras = page.root.varneth_home() / "varneth-extras.txt";
    page.root.write("varneth/varneth-extras.txt", "cape:blue\n");
    page.window.click("no-ai");
    EXPECT_EQ(page.launcher.read().no_ai, true);
    EXPECT_EQ(base::read_whole_file(extras, 1024).value_or(""), "cape:blue\nnoAi:true\n");
    page.window.click("no-ai");
    EXPECT_EQ(page.launcher.read().no_ai, false);
    EXPECT_EQ(base::read_whole_file(extras, 1024).value_or(""), "cape:blue\nnoAi:false\n");
    std::filesystem::remove(extras);
    std::filesystem::create_directories(extras);
    page.window.click("no-ai");
    EXPECT_EQ(page.launcher.read().no_ai, false);
    EXPECT_TRUE(page.text_of("agent-notice").starts_with("Could not save No AI: "));
}

// Connecting an agent: the chosen client decides what shows; its add command runs the
// client's own program once however often it is pressed; copying marks one button.
TEST(SettingsPage, AgentSectionFollowsTheChosenClient) {
    Page page(false, {1280, 6000});
    page.bin.put_first_on_path(page.root.env());
    page.bin.add_recorder("claude");
    page.launcher.update([](Launcher& l) { l.agent_client = 7; });
    page.window.draw();
    EXPECT_EQ(page.text_of("agent-file"), "Put this in its MCP settings (a stdio server):");
    page.window.click("agent-client-Cursor");
    EXPECT_EQ(page.launcher.read().agent_client, 2u);
    EXPECT_EQ(page.text_of("agent-file"), "Put this in ~/.cursor/mcp.json:");
    EXPECT_FALSE(page.shows("agent-add"));

    page.window.click("agent-client-Claude Code");
    EXPECT_EQ(page.text_of("agent-file"), "Or put this in ~/.claude.json (or .mcp.json in a project):");
    page.window.click("agent-copy-command");
    page.window.click("agent-copy-config");
    EXPECT_EQ(page.launcher.read().agent_copied, "agent-copy-config");
    page.window.click("agent-add");
    page.window.click("agent-add");
    for (int i = 0; i < 2000 && page.launcher.read().agent_busy; ++i) {
        page.launcher.update([](Launcher& l) { l.handle_messages(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    page.window.draw();
    EXPECT_EQ(page.text_of("agent-notice"), "Added. Restart claude if it is open, then ask it: \"Say hello from Varneth\".");
    auto calls = page.bin.calls("claude");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].front(), "mcp");
    EXPECT_EQ(calls[0].back(), "mcp");

    page.launcher.update([](Launcher& l) { l.no_ai = true; });
    page.window.draw();
    EXPECT_FALSE(page.shows("agents"));
    EXPECT_TRUE(page.shows("no-ai"));
}

// The first-run question's "View what would be sent" shows the same preview.
TEST(SettingsPage, ConsentPromptShowsThePreview) {
    Page page(false, {1280, 4000});
    ui::testing::TestWindow prompt(
        [&](ui::Window&) { return page.launcher.update([&](Launcher& l) { return welcome::consent_overlay(l, page.launcher.downgrade()); }); },
        {1280, 900});
    prompt.click("ask-view");
    for (int i = 0; i < 24'000 && page.launcher.read().data_job_running; ++i) {
        page.launcher.update([](Launcher& l) { l.handle_messages(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    prompt.draw();
    ASSERT_TRUE(prompt.window.find("ask-preview").has_value());
    EXPECT_TRUE(prompt.window.find("ask-preview/data-json").has_value());
    prompt.click("ask-view");
    EXPECT_FALSE(prompt.window.find("ask-preview").has_value());
}

// The question's report switches change the working choices only, each to the opposite
// of what it showed; "Save choices" then stores exactly those.
TEST(SettingsPage, ConsentSwitchesChangeOnlyTheWorkingChoicesUntilSaved) {
    Page page(false, {1280, 4000});
    ui::testing::TestWindow prompt(
        [&](ui::Window&) { return page.launcher.update([&](Launcher& l) { return welcome::consent_overlay(l, page.launcher.downgrade()); }); },
        {1280, 1600});
    // Each row's description, its "What's sent?" link among it, is drawn at 12 px.
    auto link = prompt.window.find("ask-body/Performance statistics/label");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->text, "What's sent?");
    EXPECT_FLOAT_EQ(link->text_style.size, 12);
    ASSERT_FALSE(page.launcher.read().data_collection.working.performance);
    prompt.click("ask-perf");
    EXPECT_TRUE(page.launcher.read().data_collection.working.performance);
    EXPECT_FALSE(page.launcher.read().data_collection.consent.is_answered());
    // A second press from a frame that still shows the switch off leaves it on.
    page.launcher.update([](Launcher& l) { l.data_collection.working.performance = false; });
    prompt.draw();
    page.launcher.update([](Launcher& l) { l.data_collection.working.performance = true; });
    auto at = prompt.middle("ask-perf");
    prompt.window.dispatch(ui::MouseDownEvent{ui::MouseButton::Left, at, {}, 1});
    prompt.window.dispatch(ui::MouseUpEvent{ui::MouseButton::Left, at, {}, 1});
    EXPECT_TRUE(page.launcher.read().data_collection.working.performance);
    prompt.draw();
    prompt.click("ask-save");
    auto const& consent = page.launcher.read().data_collection.consent;
    EXPECT_TRUE(consent.is_answered());
    EXPECT_EQ(consent.choices, (telemetry::Choices{true, false, false, false}));
}

// Both looks drawn for real: the sign-in panel's logo in Microsoft's red and the
// chosen section's bar in the accent.
TEST(SettingsPage, DrawsBothLooksOffScreen) {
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
    for (bool glass : {true, false}) {
        SCOPED_TRACE(glass);
        entity.update([&](Launcher& l) {
            if (!glass) l.settings.theme = "nord";
            l.palette = palette::build_palette(l.settings, palette::WindowAppearance::Unknown);
            l.viewport_width = 1280;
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
                    look.look_glass = l.palette.glass;
                    look.look_accent = l.palette.accent_set;
                    auto page = ui::div().relative().size_full().child(settings_page(l, entity.downgrade(), w));
                    if (panel) page = std::move(page).child(sign_in::microsoft_sign_in_panel(l, entity.downgrade()));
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
        float left = logo->bounds.origin.x + (glass ? 0 : 12);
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
            auto entry = window.find("settings-nav-" + std::to_string(entity.read().settings_active_section));
            ASSERT_TRUE(entry);
            auto bar = pixel(*page, entry->bounds.origin.x + 1, entry->bounds.origin.y + entry->bounds.size.height / 2);
            auto accent = entity.read().palette.accent_set.accent;
            auto near = [](std::uint32_t a, std::uint32_t b) {
                for (int shift : {0, 8, 16}) {
                    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 24) return false;
                }
                return true;
            };
            EXPECT_TRUE(near(bar, accent)) << std::hex << bar << " " << accent;
        }
    }
}

}  // namespace
}  // namespace varneth::settings_page
