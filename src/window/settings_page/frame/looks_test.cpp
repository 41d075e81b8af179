// The settings page's looks section: motion and the home background, the look's reset,
// the hue strip, the effect switches, the sliders and accent swatches, and the theme
// cards.
#include "support/both_looks.hpp"
#include "window/settings_page/frame/settings_page.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "support/focus_walk.hpp"
#include "support/window/settings_page_fixture.hpp"

namespace varneth::settings_page {
namespace {

// The tests that hold in both looks: each runs once in the glass look and once in the blocks look.
class ThemeCardsLooks : public testing::LookTest {};
INSTANTIATE_TEST_SUITE_P(BothLooks, ThemeCardsLooks, testing::k_both_looks, testing::look_name);

// A row's failure says what failed in the player's language, and what the service said
// stands only under it, on its details line: a picture the background can't use. A No
// AI switch that couldn't be saved says why in its one translated sentence.
TEST(SettingsPage, ARowsFailureIsWordedInThePlayersLanguageWithTheServicesWordsUnderIt) {
    namespace fs = std::filesystem;
    struct LanguageGuard {
        ~LanguageGuard() { i18n::set_language(i18n::english); }
    } guard;
    Page page(true, {1280, 5400});
    i18n::set_language(i18n::language_from_code("fr"));
    auto notes = page.root.path() / "notes.txt";
    ASSERT_TRUE(base::write_file_atomic(notes, "not a picture"));
    auto extras = page.root.varneth_home() / "varneth-extras.txt";
    struct Case {
        char const* name;
        std::function<void()> fail;
        char const* notice;
        std::string sentence;
        std::string details;  // empty: any text
    };
    Case const cases[] = {
        {"a text for a picture",
         [&] {
             page.ops.chosen = std::vector<fs::path>{notes};
             page.window.draw();
             ASSERT_TRUE(page.shows("background-choose"));
             page.window.click("background-choose");
         },
         "look-notice", "Choose a PNG, JPEG or WebP picture.", notes.string() + ": a PNG, JPEG or WebP picture, please."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        page.launcher.update([](Launcher& l) {
            l.settings_state.update([&](auto& state) { state.looks.look_notice.reset(); });
            l.settings_state.update([&](auto& state) { state.looks.look_notice_details.reset(); });
        });
        c.fail();
        page.launcher.update([](Launcher& l) { l.handle_messages(); });
        page.window.draw();
        auto said = std::string(i18n::tr(c.sentence));
        ASSERT_NE(said, c.sentence) << "the French table lacks it";
        EXPECT_EQ(page.text_of(c.notice), said);
        auto details = page.details_text();
        ASSERT_FALSE(details.empty());
        if (!c.details.empty()) {
            EXPECT_EQ(details, c.details);
        }
        for (auto const& shown : page.window.window.shown_texts()) {
            if (shown.near == "details" || shown.near.ends_with("/details")) continue;
            EXPECT_EQ(shown.text.find(details), std::string::npos) << shown.near;
        }
    }

    fs::create_directories(extras);
    page.window.draw();
    ASSERT_TRUE(page.shows("no-ai"));
    page.window.click("no-ai");
    page.window.draw();
    auto said = page.text_of("agent-notice");
    EXPECT_TRUE(said.starts_with("Impossible d'enregistrer Sans IA : ")) << said;
    EXPECT_NE(said.find(extras.string()), std::string::npos) << said;
    EXPECT_EQ(page.details_text("agent"), "");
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
    // The page says what to choose; the import's sentence, with the path, stands under it.
    EXPECT_EQ(page.text_of("look-notice"), "Choose a PNG, JPEG or WebP picture.");
    EXPECT_EQ(page.details_text(), notes.string() + ": a PNG, JPEG or WebP picture, please.");
    EXPECT_FALSE(page.launcher.read().shared.settings.background);
    EXPECT_EQ(page.ops.choices.back().folders, false);

    page.ops.chosen = std::vector<fs::path>{picture};
    page.window.click("background-choose");
    settle();
    auto name = page.launcher.read().shared.settings.background.value_or("");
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
        l.shared.settings.theme = "nord";
        l.shared.settings.accent.hue = 120;
        l.shared.settings.theme_accents["nord"] = themes::Accent{};
        l.shared.settings.glass = 0.4f;
        l.shared.settings.blur = 0.2f;
        l.shared.settings.background = "background-1.png";
        l.shared.settings.effects.glow = false;
        l.shared.settings.language = 3;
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
    EXPECT_EQ(page.launcher.read().shared.settings.accent.hue, 180.0f);
    // Dragged past the right edge: 360 wraps to 0. Nothing is saved before the release.
    page.window.send(ui::MouseMoveEvent{{strip.origin.x + strip.size.width + 30, y}, ui::MouseButton::Left, {}});
    EXPECT_EQ(page.launcher.read().shared.settings.accent.hue, 0.0f);
    EXPECT_EQ(page.saved.size(), saves);
    page.window.send(ui::MouseUpEvent{ui::MouseButton::Left, {strip.origin.x + strip.size.width + 30, y}, {}, 1});
    ASSERT_EQ(page.saved.size(), saves + 1);
    EXPECT_EQ(page.saved.back().accent.hue, 0.0f);
    page.window.click("accent-blue");
    page.window.click("accent-any");
    EXPECT_FALSE(page.shows("hue-strip"));
}

// The sliders and the hue strip are Tab stops the keys move: an arrow a step, Home and
// End to the ends, each key saved at once; a key that moves nothing goes on to the pane.
TEST(SettingsPage, TheKeysMoveTheSlidersAndTheHueStrip) {
    Page page(true, {1280, 4000});
    page.window.click("accent-any");
    ASSERT_TRUE(ui::testing::tab_to(page.window, "hue-strip"));
    page.window.key("home");
    EXPECT_EQ(page.saved.back().accent, (themes::Accent{0.0f, std::nullopt}));
    page.window.key("left");
    EXPECT_EQ(page.saved.back().accent, (themes::Accent{355.0f, std::nullopt}));
    page.window.key("right");
    page.window.key("right");
    EXPECT_EQ(page.saved.back().accent, (themes::Accent{5.0f, std::nullopt}));
    ASSERT_TRUE(ui::testing::tab_to(page.window, "look-slider-1"));
    struct Case {
        char const* key;
        float blur;
    };
    for (auto [key, blur] : {Case{"right", 25}, Case{"up", 26}, Case{"left", 25}, Case{"end", 48}, Case{"right", 48},
                             Case{"pagedown", 44}, Case{"home", 0}, Case{"left", 0}}) {
        SCOPED_TRACE(key);
        page.window.key(key);
        ASSERT_FALSE(page.saved.empty());
        EXPECT_EQ(page.saved.back().blur, blur);
    }
    auto saves = page.saved.size();
    page.window.key("a");
    EXPECT_EQ(page.saved.size(), saves);

}

// Each look effect is a switch named by its settings word; a click saves the opposite.
TEST(SettingsPage, TheLookEffectSwitchesSaveTheirFlag) {
    Page page(true, {1280, 5000});
    EXPECT_NE(ui::testing::drawn_text(page.window.draw()).find("A pass of light across Play when the pointer arrives."),
              std::string::npos);
    struct Case {
        char const* id;
        bool settings::Effects::*flag;
    };
    for (auto [id, flag] : {Case{"effect-glow", &settings::Effects::glow},
                            Case{"effect-gradients", &settings::Effects::gradients},
                            Case{"effect-sheen", &settings::Effects::sheen}}) {
        SCOPED_TRACE(id);
        bool before = page.launcher.read().shared.settings.effects.*flag;
        page.window.click(id);
        ASSERT_FALSE(page.saved.empty());
        EXPECT_EQ(page.saved.back().effects.*flag, !before);
    }
}

// A press reaches the handler the last frame built: it writes the opposite of what that
// frame showed, even when the flag changed since (another switch, a settings reload).
TEST(SettingsPage, AStaleEffectSwitchWritesTheOppositeOfWhatItShowed) {
    Page page(true, {1280, 5000});
    bool shown = page.launcher.read().shared.settings.effects.glow;
    page.launcher.update([&](Launcher& l) { l.shared.settings.effects.glow = !shown; });
    auto at = page.window.middle("effect-glow");
    page.window.window.dispatch(ui::MouseDownEvent{ui::MouseButton::Left, at, {}, 1});
    page.window.window.dispatch(ui::MouseUpEvent{ui::MouseButton::Left, at, {}, 1});
    ASSERT_FALSE(page.saved.empty());
    EXPECT_EQ(page.saved.back().effects.glow, !shown);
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
    EXPECT_FALSE(page.launcher.read().shared.settings.blur.has_value());
    page.window.send(ui::MouseMoveEvent{{track.origin.x - 50, y}, ui::MouseButton::Left, {}});
    EXPECT_EQ(page.launcher.read().shared.settings.blur, 0.0f);
    page.window.send(ui::MouseMoveEvent{{track.origin.x + track.size.width + 50, y}, ui::MouseButton::Left, {}});
    EXPECT_EQ(page.launcher.read().shared.settings.blur, 48.0f);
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
    EXPECT_TRUE(page.launcher.read().shared.palette_dirty);
    page.window.click("accent-violet");
    EXPECT_EQ(page.saved.back().accent, themes::Accent{});
    // Typed colours: a preset's colour is that preset; text that is no colour changes nothing.
    EXPECT_EQ(page.state().looks.accent_field.text, "#6b4bff");
    page.window.click("accent-hex");
    struct Typed {
        char const* text;
        themes::Accent accent;
        // Whether the edit is saved: the accent in use typed again, or no colour, is not.
        bool saved;
    };
    Typed const typed[] = {{"2563eb", {212.0f, std::nullopt}, true},
                           {"##00aaff", themes::accent_from_rgb(0x00AAFF), true},
                           {"#00aaff", themes::accent_from_rgb(0x00AAFF), false},
                           {"blue", themes::accent_from_rgb(0x00AAFF), false}};
    for (auto const& t : typed) {
        SCOPED_TRACE(t.text);
        page.launcher.update([](Launcher& l) { l.settings_state.update([&](auto& state) { state.looks.accent_field.set_text(""); }); });
        auto saves = page.saved.size();
        page.window.send(ui::TextInputEvent{t.text});
        EXPECT_EQ(page.launcher.read().shared.settings.accent, t.accent);
        EXPECT_EQ(page.saved.size(), saves + (t.saved ? 1 : 0));
    }
    page.window.window.blur();
    page.window.draw();
    EXPECT_EQ(page.state().looks.accent_field.text, "#00aaff");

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
            if (c.theme) l.shared.settings.theme = c.theme;
            l.shared.settings.performance = c.performance;
            l.shared.palette = palette::build_palette(l.shared.settings, palette::WindowAppearance::Unknown);
        });
        blocked.window.draw();
        EXPECT_EQ(looks::slider_blocked(blocked.launcher.read().shared), c.sentence);
        blocked.window.click("look-slider-1");
        // A press and release on a slider that answers saves, even where the value stays.
        EXPECT_EQ(blocked.saved.empty(), c.sentence.has_value());
        if (c.sentence) {
            EXPECT_FALSE(blocked.launcher.read().shared.settings.blur.has_value());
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
    page.launcher.update([](Launcher& l) { l.settings_state.update([&](auto& state) { state.looks.accent_field.set_text(""); }); });
    page.window.send(ui::TextInputEvent{"#15803d"});
    EXPECT_EQ(page.launcher.read().shared.settings.accent, (themes::Accent{140.0f, std::nullopt}));
}

// Each theme card previews its theme, and the row says an accent is kept per theme.
TEST_P(ThemeCardsLooks, ThemeCardsPreviewTheirThemes) {
    bool glass = GetParam();
    Page page(glass, {1280, 4000});
    auto text = ui::testing::drawn_text(page.window.draw());
    EXPECT_NE(text.find("Aa Text"), std::string::npos);
    EXPECT_NE(text.find("Each theme remembers the accent you pick under it."), std::string::npos);
    // The accent row: what it colours in the glass look, its default in the blocks look.
    EXPECT_NE(text.find(glass ? "Colours the buttons, the switches and the sky."
                              : "Varneth's violet by default. Every colour keeps text as easy to read."),
              std::string::npos);
}

// Every theme card is 136 px wide, round over glass and square in the blocks look, with
// a 92 px preview in its theme's own background, edge and panel colours; only the
// chosen card has the accent border. The glass look titles the cards "Theme" as a field
// row.
TEST_P(ThemeCardsLooks, ThemeCardsHaveTheirSizeAndTheirThemesColours) {
    bool glass = GetParam();
    auto blend = [](std::uint32_t a, std::uint32_t b, float t) {
        std::uint32_t out = 0;
        for (int shift : {16, 8, 0}) {
            float ca = float((a >> shift) & 0xFFu), cb = float((b >> shift) & 0xFFu);
            out |= std::uint32_t(std::lround(ca * t + cb * (1 - t))) << shift;
        }
        return ui::Rgba::hex(out, 1);
    };
    Page page(glass, {1280, 6000});
    EXPECT_TRUE(page.shows("theme-row"));
    for (auto const* id : {"theme-varneth", "theme-sunrise", "theme-nord"}) {
        SCOPED_TRACE(id);
        auto card = page.window.window.find(id);
        ASSERT_TRUE(card);
        EXPECT_FLOAT_EQ(card->bounds.size.width, 136);
        EXPECT_EQ(card->style.corner_radii.top_left, (testing::EachLook<float>{.glass = 14, .blocks = 0}.in(glass)));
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
    auto accent = page.launcher.read().shared.palette.accent.rgba();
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

}  // namespace
}  // namespace varneth::settings_page
