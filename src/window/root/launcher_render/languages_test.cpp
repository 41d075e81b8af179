// Home and Settings drawn with the real fonts in English and in each language the
// launcher ships a table for: a label that its translation cuts (an ellipsis, or a
// line running past the box that clips it) where the English label fits is a layout
// that must give way, as it does for long names.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/json_record.hpp"
#include "services/i18n/i18n.hpp"
#include "services/i18n/languages.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"
#include "ui/render/testing/offscreen.hpp"
#include "ui/shaping/font_collection.hpp"
#include "ui/shaping/shaping_text_system.hpp"
#include "window/root/launcher_render/render.hpp"
#include "support/offscreen_launcher.hpp"
#include "window/kit/palette/palette.hpp"

namespace varneth::launcher_render {
namespace {

constexpr std::uint32_t k_mark_font = 0xFFFF'FFFF;

// The real shaper, leaving a mark at the end of every line it lays out: a glyph of no
// font whose id names the text and whether that line ends cut. A frame's marks say
// which texts were drawn and where their lines end; they are taken out before a frame
// is rendered.
class MarkingTextSystem : public ui::TextSystem {
public:
    explicit MarkingTextSystem(ui::TextSystem& shaper) : m_shaper(shaper) {}

    ui::TextLayout layout(std::string_view text, ui::TextStyle const& style, std::optional<float> max_width) override {
        auto result = m_shaper.layout(text, style, max_width);
        auto [at, added] = m_entries.try_emplace(std::string(text), std::uint32_t(m_texts.size()));
        if (added) m_texts.push_back(at->first);
        for (std::size_t i = 0; i < result.lines.size(); ++i) {
            auto& line = result.lines[i];
            bool cut = result.truncated && i + 1 == result.lines.size();
            ui::Glyph mark;
            mark.font_id = k_mark_font;
            mark.glyph_id = at->second << 1 | (cut ? 1u : 0u);
            mark.position = line.glyphs.empty() ? ui::Point{line.width, line.baseline}
                                                : ui::Point{line.glyphs.front().position.x + line.width,
                                                            line.glyphs.front().position.y};
            line.glyphs.push_back(mark);
        }
        return result;
    }

    std::string const& text(std::uint32_t glyph_id) const { return m_texts[glyph_id >> 1]; }

private:
    ui::TextSystem& m_shaper;
    std::unordered_map<std::string, std::uint32_t> m_entries;
    std::vector<std::string> m_texts;
};

// The texts a frame draws cut: a line ended by an ellipsis, or one whose end lies past
// the right edge of the clip around it (or of the window) while its baseline is inside
// that clip, so that it is not merely scrolled out of sight.
std::set<std::string> cut_texts(ui::DisplayList const& frame, MarkingTextSystem const& marks, float viewport_width) {
    std::set<std::string> out;
    std::vector<ui::Bounds> clips;
    for (auto const& primitive : frame.primitives) {
        if (auto const* push = std::get_if<ui::PushClip>(&primitive)) {
            clips.push_back(push->bounds);
        } else if (std::holds_alternative<ui::PopClip>(primitive)) {
            if (!clips.empty()) clips.pop_back();
        } else if (auto const* run = std::get_if<ui::GlyphRun>(&primitive)) {
            for (auto const& glyph : run->glyphs) {
                if (glyph.font_id != k_mark_font) continue;
                float right = viewport_width;
                bool seen = true;
                for (auto const& clip : clips) {
                    right = std::min(right, clip.origin.x + clip.size.width);
                    seen = seen && glyph.position.y >= clip.origin.y &&
                           glyph.position.y <= clip.origin.y + clip.size.height;
                }
                if (!seen) continue;
                if ((glyph.glyph_id & 1) || glyph.position.x > right + 1) out.insert(marks.text(glyph.glyph_id));
            }
        }
    }
    return out;
}

ui::DisplayList without_marks(ui::DisplayList frame) {
    for (auto& primitive : frame.primitives) {
        if (auto* run = std::get_if<ui::GlyphRun>(&primitive)) {
            std::erase_if(run->glyphs, [](ui::Glyph const& g) { return g.font_id == k_mark_font; });
        }
    }
    return frame;
}

// Translated text back to the English text it translates, from the built-in table.
std::unordered_map<std::string, std::string> english_of(i18n::Language language) {
    std::unordered_map<std::string, std::string> out;
    auto parsed = base::parse_json(i18n::detail::embedded_translation(language));
    if (!parsed || !parsed->is_object()) return out;
    for (auto const& [english, translated] : parsed->items()) {
        if (translated.is_string() && translated.get<std::string>() != english) out[translated.get<std::string>()] = english;
    }
    return out;
}

// The texts a frame draws with a line ending inside the bounds.
std::set<std::string> texts_within(ui::DisplayList const& frame, MarkingTextSystem const& marks, ui::Bounds const& box) {
    std::set<std::string> out;
    for (auto const& primitive : frame.primitives) {
        auto const* run = std::get_if<ui::GlyphRun>(&primitive);
        if (!run) continue;
        for (auto const& glyph : run->glyphs) {
            if (glyph.font_id != k_mark_font) continue;
            if (glyph.position.x >= box.origin.x && glyph.position.x <= box.origin.x + box.size.width + 1 &&
                glyph.position.y >= box.origin.y && glyph.position.y <= box.origin.y + box.size.height) {
                out.insert(marks.text(glyph.glyph_id));
            }
        }
    }
    return out;
}

struct ActiveLanguageGuard {
    ~ActiveLanguageGuard() { i18n::set_language(i18n::english); }
};

// The check itself: a label cut with an ellipsis and one running past its clip are
// found; a label that fits, and one only scrolled out of its clip, are not.
TEST(Languages, CutLabelsAreFound) {
    auto fonts = ui::shaping::FontCollection::create().value();
    ui::shaping::ShapingTextSystem shaper(*fonts);
    MarkingTextSystem text(shaper);
    ui::ManualClock clock;
    ui::WindowOptions options;
    options.viewport = {400, 200};
    options.text_system = &text;
    options.clock = &clock;
    ui::Window window(options);
    std::string const long_text = "A label far too long for the narrow box it is given here";
    auto const& frame = window.draw([&](ui::Window&) {
        return ui::div().flex_col().size_full()
            .child(ui::div().w(80).child(ui::text(long_text + " once").truncate()))
            .child(ui::div().w(80).overflow_hidden().child(ui::div().flex_shrink_0().w(2000).child(ui::text(long_text + " twice"))))
            .child(ui::div().w(300).child(ui::text("Fits")))
            .child(ui::div().w(300).h(10).overflow_hidden().child(ui::div().pt(40).child(ui::text("Scrolled away"))));
    });
    EXPECT_EQ(cut_texts(frame, text, 400), (std::set<std::string>{long_text + " once", long_text + " twice"}));
}

TEST(Languages, NoTranslatedLabelOfHomeOrSettingsIsCutWhereTheEnglishFits) {
    ActiveLanguageGuard guard;
    testing::TempRoot root;
    root.env().set("VARNETH_MSA_CLIENT_ID", "test-client-id");
    auto fonts = ui::shaping::FontCollection::create().value();
    auto offscreen = ui::render::OffscreenRenderer::create(*fonts);
    if (!offscreen) GTEST_SKIP() << offscreen.error();
    ui::shaping::ShapingTextSystem shaper(*fonts);
    MarkingTextSystem text(shaper);
    ui::ManualClock clock;
    auto entity = launcher_past_first_run();
    entity.update([&](Launcher& l) {
        l.shared.instances.clear();
        for (int i = 0; i < 3; ++i) {
            instances::Instance instance;
            instance.id = i == 0 ? std::string(instances::k_main_id) : "inst-" + std::to_string(i);
            instance.name = i == 0 ? "Varneth" : "World " + std::to_string(i);
            instance.kind = i == 0 ? instances::InstanceKind::Main : instances::InstanceKind::Folder;
            if (i == 2) {
                instance.java.emplace();
                instance.java->minecraft = "1.21.1";
            }
            l.shared.instances.push_back(instance);
        }
    });

    // Home and Settings in both looks, at the window's first width. The blocks look's
    // Settings is one column of every section, all on screen in a tall window; the glass
    // look's is a dialog of its own height, checked as far as it shows. Home shows the
    // Varneth instance and a Java one.
    struct View {
        std::string name;
        launcher::Page page;
        bool glass;
        std::string instance;
    };
    std::string const main(instances::k_main_id);
    std::vector<View> const views{{"home_glass", launcher::Page::Home, true, main},
                                  {"home_blocks", launcher::Page::Home, false, main},
                                  {"home_java_glass", launcher::Page::Home, true, "inst-2"},
                                  {"home_java_blocks", launcher::Page::Home, false, "inst-2"},
                                  {"settings_glass", launcher::Page::Settings, true, main},
                                  {"settings_blocks", launcher::Page::Settings, false, main}};
    constexpr float width = 1180;
    auto cuts_in = [&](i18n::Language language, bool keep_pictures) {
        i18n::set_language(language);
        std::map<std::string, std::set<std::string>> cuts;
        for (auto const& view : views) {
            entity.update([&](Launcher& l) {
                l.shared.settings.theme = view.glass ? std::nullopt : std::optional<std::string>("nord");
                l.shared.palette = palette::build_palette(l.shared.settings, palette::WindowAppearance::Unknown);
                l.shared.viewport_width = width;
                l.nav.page = view.page;
                l.shared.settings.instance = view.instance;
            });
            ui::WindowOptions options;
            // The blocks settings are one long page: the window is tall enough for all of it.
            bool long_page = view.page == launcher::Page::Settings && !view.glass;
            options.viewport = {width, long_page ? 4800.0f : 760.0f};
            options.text_system = &text;
            options.clock = &clock;
            ui::Window window(options);
            auto root_fn = [&](ui::Window& w) {
                return render(entity, w);
            };
            // The second frame is the settled one: the first measures what the second lays out.
            window.draw(root_fn);
            auto const& frame = window.draw(root_fn);
            cuts[view.name] = cut_texts(frame, text, width);
            // Pictures for a person to look at; the tall column is left out, as it takes
            // longer to draw than all the rest.
            if (keep_pictures && options.viewport.height < 1000) {
                auto picture = (*offscreen)->render(without_marks(frame));
                EXPECT_TRUE(picture) << picture.error();
                auto name = std::string(i18n::language_locale_code(language)) + "_" + view.name + ".png";
                if (picture) {
                    EXPECT_TRUE(ui::render::write_png(*picture, testing::artefact_folder() / "languages" / name));
                }
            }
        }
        return cuts;
    };

    std::filesystem::create_directories(testing::artefact_folder() / "languages");
    auto in_english = cuts_in(i18n::english, false);
    for (char const* code : {"de", "fr", "es", "ru", "zh", "pl", "uk"}) {
        SCOPED_TRACE(code);
        auto language = i18n::language_from_code(code);
        auto back = english_of(language);
        ASSERT_FALSE(back.empty());
        for (auto const& [view, cut] : cuts_in(language, true)) {
            for (auto const& shown : cut) {
                auto source = back.find(shown);
                if (source == back.end()) continue;  // not a translated label
                EXPECT_TRUE(in_english[view].contains(source->second))
                    << view << ": \"" << shown << "\" is cut, where \"" << source->second << "\" fits";
            }
        }
    }
}


// The glass top bar names its pages from a table, not from literals in the call; in
// German each tab shows the German name, drawn through the real render root.
TEST(Languages, TheGlassTopBarNamesThePagesInGerman) {
    ActiveLanguageGuard guard;
    testing::TempRoot root;
    auto fonts = ui::shaping::FontCollection::create().value();
    ui::shaping::ShapingTextSystem shaper(*fonts);
    MarkingTextSystem text(shaper);
    ui::ManualClock clock;
    auto entity = launcher_past_first_run();
    entity.update([&](Launcher& l) {
        l.shared.settings.theme = std::nullopt;
        l.shared.palette = palette::build_palette(l.shared.settings, palette::WindowAppearance::Unknown);
        l.shared.viewport_width = 1180;
        l.nav.page = launcher::Page::Home;
    });
    i18n::set_language(i18n::language_from_code("de"));
    ui::WindowOptions options;
    options.viewport = {1180, 760};
    options.text_system = &text;
    options.clock = &clock;
    ui::Window window(options);
    auto root_fn = [&](ui::Window& w) { return render(entity, w); };
    window.draw(root_fn);
    auto const& frame = window.draw(root_fn);
    std::pair<char const*, char const*> const tabs[] = {
        {"nav-Home", "Startseite"}, {"nav-Mods", "Mods"}, {"nav-Servers", "Server"}, {"nav-Versions", "Versionen"}};
    for (auto const& [id, german] : tabs) {
        SCOPED_TRACE(id);
        auto tab = window.find(id);
        ASSERT_TRUE(tab);
        EXPECT_EQ(texts_within(frame, text, tab->bounds), (std::set<std::string>{german}));
    }
}

}  // namespace
}  // namespace varneth::launcher_render
