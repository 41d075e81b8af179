/*
 * Drives the launcher's text fields through a headless window and checks the state they leave
 * behind. The `Fields` fixture builds a launcher without workers and draws the fields listed in
 * `ids`; the tests then send clicks, keys and typed text, and read the results back from the
 * launcher's entities. Fields have to be drawn once before a click can find them, so the tests
 * that use the fixture fill `ids` and call `draw` first. Refusals and marks are written straight
 * into the state, so no page rule has to produce them.
 */
#include "support/both_looks.hpp"
#include "window/root/launcher/text_fields.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"
#include "support/test_frame.hpp"

namespace varneth::launcher {
namespace {

// The tests that hold in both looks: each runs once in the glass look and once in the blocks look.
class TextFieldsLooks : public testing::LookTest {};
// Without this instantiation the `TEST_P` below would have no parameter to run with.
INSTANTIATE_TEST_SUITE_P(BothLooks, TextFieldsLooks, testing::k_both_looks, testing::look_name);

using line_edit::Field;

TEST(TextFields, TheWindowOfVisibleCharactersFollowsTheCaret) {
    struct Width {
        float width;
        std::size_t visible;
    };
    // Part characters are cut off: 100 px gives 76 / 7.5 = 10.13, so 10, and 31.4 px gives 7.4 /
    // 7.5, so 0. Widths under 24 must stop at 0, since a negative count has no meaning in a
    // `std::size_t`.
    for (auto const& c : {Width{0, 0}, Width{24, 0}, Width{-50, 0}, Width{100, 10}, Width{300, 36}, Width{31.4f, 0}}) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(visible_chars_for_width(c.width), c.visible);
    }
    line_edit::LineEdit edit(std::string(30, 'a'), 256, 60);
    // The caret may stand just after the last visible character: with 10 visible and the caret at
    // 20, the window starts at 10. Moving back to 3, left of that window, pulls the start to the
    // caret itself.
    edit.caret = 20;
    follow_caret(edit, visible_chars_for_width(100));
    EXPECT_EQ(edit.scroll, 10u);
    edit.caret = 3;
    follow_caret(edit, 10);
    EXPECT_EQ(edit.scroll, 3u);
    // With nothing visible the window still sits at the caret.
    edit.caret = 25;
    follow_caret(edit, 0);
    EXPECT_EQ(edit.scroll, 25u);
}

// A headless window drawing fields of the launcher by id, in the look asked for.
struct Fields {
    // Members are built in this order: the temporary root stands before `make` creates the
    // launcher, and the launcher before the window whose callback draws it. That callback holds
    // `this`, so a `Fields` must stay where it was made.
    testing::TempRoot root;
    ui::Entity<Launcher> launcher = make();
    std::vector<Field> ids;
    ui::testing::TestWindow window{[this](ui::Window& w) {
        return launcher.update([&](Launcher& l) {
            auto column = ui::div().id("fields").flex_col();
            for (auto id : ids) column = std::move(column).child(text_input(l.text_fields.read(), l.shared.palette, l.page_context(), id, "Type here", w, 200));
            return column;
        });
    }, {600, 400}};

    ui::Entity<Launcher> make() {
        LauncherContext context;
        context.start_workers = false;
        return create_launcher(context);
    }
    // The id carries the enumerator's number, so the literal ids in the tests ("field-3",
    // "field-4", "field-6") have to change if `Field` is renumbered.
    std::string field_id(Field id) const { return "field-" + std::to_string(static_cast<int>(id)); }
    // The click comes first because typed text goes to the focused field; it also moves the focus
    // away from the field typed into before.
    void type(Field id, std::string const& text) {
        window.click(field_id(id));
        window.send(ui::TextInputEvent{text});
    }
    std::string text(Field id) { return launcher.update([&](Launcher& l) { return l.text_fields.read().text(id); }); }
    // Reads the drawn text back from the display list, one string per glyph run. Glyph ids below
    // 128 are taken as character codes and others become '*', so a search for plain text works on
    // the result.
    std::vector<std::string> shown() const {
        std::vector<std::string> out;
        for (auto const& primitive : window.window.display_list().primitives) {
            auto const* run = std::get_if<ui::GlyphRun>(&primitive);
            if (!run || run->glyphs.empty()) continue;
            std::string line;
            for (auto const& glyph : run->glyphs) line += glyph.glyph_id < 128 ? static_cast<char>(glyph.glyph_id) : '*';
            out.push_back(line);
        }
        return out;
    }
};

TEST(TextFields, EachIdKeepsItsOwnTextAndTheSecretOneShowsNone) {
    Fields fields;
    fields.ids = {Field::NewServerName, Field::TailscaleToken};
    fields.window.draw();
    fields.type(Field::NewServerName, "My world");
    fields.type(Field::TailscaleToken, "tskey-api-secret");
    EXPECT_EQ(fields.text(Field::NewServerName), "My world");
    EXPECT_EQ(fields.text(Field::TailscaleToken), "tskey-api-secret");
    for (auto const& line : fields.shown()) EXPECT_EQ(line.find("tskey"), std::string::npos) << line;
    EXPECT_EQ(fields.launcher.read().text_fields.read().focused_field, Field::TailscaleToken);
}

TEST(TextFields, RefusalsAndSelectAllEndWithTheNextKey) {
    Fields fields;
    fields.ids = {Field::ServerPort};
    fields.window.draw();
    fields.type(Field::ServerPort, "1023");
    fields.launcher.update([](Launcher& l) {
        l.text_fields.update([](line_edit::TextFields& f) {
            f.invalid_field = Field::ServerPort;
            f.invalid_message = "Use a number from 1024 to 65535 (25565 is Minecraft's own).";
            f.select_all_field = Field::ServerPort;
        });
    });
    // Enter keeps the refusal; any other key clears it, and replaces the whole text.
    fields.window.key("enter");
    EXPECT_EQ(fields.launcher.read().text_fields.read().invalid_field, Field::ServerPort);
    // The result is "2" and not "10232", which also shows that the select-all survived the Enter
    // before it.
    fields.window.send(ui::TextInputEvent{"2"});
    EXPECT_EQ(fields.launcher.read().text_fields.read().invalid_field, Field::None);
    EXPECT_EQ(fields.text(Field::ServerPort), "2");

    // A double click keeps the select-all mark, a single click drops it.
    fields.launcher.update([](Launcher& l) { l.text_fields.update([](line_edit::TextFields& f) { f.select_all_field = Field::ServerPort; }); });
    auto at = fields.window.middle("field-6");
    // The last argument is the click count, 2 here and 1 below, at the same point.
    fields.window.send(ui::MouseDownEvent{ui::MouseButton::Left, at, {}, 2});
    EXPECT_EQ(fields.launcher.read().text_fields.read().select_all_field, Field::ServerPort);
    fields.window.send(ui::MouseDownEvent{ui::MouseButton::Left, at, {}, 1});
    EXPECT_EQ(fields.launcher.read().text_fields.read().select_all_field, Field::None);

    // Escape closes the delete confirmation and lets the field go.
    fields.launcher.update([](Launcher& l) { l.servers.update([&](servers_page::ServersPage& servers) { servers.delete_confirm_open = true; }); });
    fields.window.key("escape");
    EXPECT_FALSE(fields.launcher.read().servers.read().delete_confirm_open);
    EXPECT_FALSE(fields.window.window.focused().has_value());
}

// Each look's box by id: its height, its border while refused and focused, and the
// console's bare mono box in the glass look, focused or not.
TEST_P(TextFieldsLooks, TheBoxFollowsTheLookAndTheId) {
    bool glass = GetParam();
    Fields fields;
    settings::Settings look;
    if (!glass) look.theme = "nord";
    // Set before the first draw, as each frame hands this palette to `text_input`, which takes the
    // look from it.
    fields.launcher.update([&](Launcher& l) { l.shared.palette = palette::build_palette(look, palette::WindowAppearance::Dark); });
    fields.ids = {Field::NewServerName, Field::ServerConsole, Field::PlayerToAdd, Field::SavedServerName, Field::AccentColour};
    fields.window.draw();
    struct Height {
        Field id;
        float glass, blocks;
    };
    for (auto const& each : {Height{Field::NewServerName, 48, 36}, Height{Field::PlayerToAdd, 36, 36}, Height{Field::SavedServerName, 44, 36},
                             Height{Field::AccentColour, 36, 36}}) {
        SCOPED_TRACE(int(each.id));
        EXPECT_EQ(fields.window.window.find(fields.field_id(each.id))->bounds.size.height, glass ? each.glass : each.blocks);
    }
    // Focus is given first, so the checks below cover the console at the moment a border would be
    // most likely.
    fields.window.click("field-3");
    auto console = fields.window.window.find("field-3");
    ASSERT_TRUE(console);
    if (glass) {
        EXPECT_EQ(console->style.border_widths.top, 0);
        EXPECT_TRUE(console->text_style.family == "Geist Mono");
        // No background at all and a fully transparent one both count as bare.
        auto const* fill = console->style.background ? std::get_if<ui::Rgba>(&*console->style.background) : nullptr;
        EXPECT_TRUE(!fill || fill->a == 0);
    }
    fields.window.click("field-4");
    fields.launcher.update([](Launcher& l) { l.text_fields.update([](line_edit::TextFields& f) { f.invalid_field = Field::PlayerToAdd; }); });
    // The refusal was written without an input event, so the frame is drawn again before its
    // border is read.
    fields.window.draw();
    if (!glass) {
        auto const& palette = fields.launcher.read().shared.palette;
        EXPECT_EQ(fields.window.window.find("field-4")->style.border_color, palette.danger.rgba());
    }
}

}  // namespace
}  // namespace varneth::launcher
