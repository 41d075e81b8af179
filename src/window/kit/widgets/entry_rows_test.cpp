// The entry rows as each look draws them: a hosted server's dot in the colour of what
// its look tells apart, at the look's size, and a backup's line found by its id in both
// looks with its controls inside.
#include "window/kit/widgets/entry_rows.hpp"

#include <gtest/gtest.h>

#include "services/settings/settings.hpp"
#include "support/both_looks.hpp"
#include "support/test_frame.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/glass_ui/look.hpp"

namespace varneth::widgets {
namespace {

class EntryRowsLooks : public testing::LookTest {};
INSTANTIATE_TEST_SUITE_P(BothLooks, EntryRowsLooks, testing::k_both_looks, testing::look_name);

palette::Palette look_palette(bool glass) {
    settings::Settings settings;
    if (!glass) settings.theme = "nord";
    return palette::build_palette(settings, palette::WindowAppearance::Dark);
}

TEST_P(EntryRowsLooks, TheServerDotTellsApartWhatItsLookNames) {
    bool glass = GetParam();
    auto palette = look_palette(glass);
    ASSERT_EQ(palette.glass, glass);
    auto success = palette.success.rgba();
    auto warning = palette.warning.rgba();
    // The glass dot tells a paused server apart, the blocks dot one back from a crash.
    struct Case {
        char const* state;
        ServerDot dot;
        testing::EachLook<ui::Rgba> colour;
    };
    Case const cases[] = {
        {"running", {0, 0}, {success, success}},
        {"paused", {2, 0}, {warning, success}},
        {"running after a crash", {0, 1}, {success, palette.accent.rgba()}},
        {"starting", {1, 0}, {warning, palette.accent.rgba()}},
        {"stopped", {4, 0}, {glass_ui::ink(0.35f), palette.ink_muted().rgba()}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.state);
        ui::testing::TestWindow frame([&](ui::Window&) { return ui::div().id("root").child(server_dot(c.dot, palette).id("dot")); });
        auto dot = frame.window.find("root/dot").value();
        EXPECT_EQ(dot.bounds.size.width, (testing::EachLook<float>{.glass = 7, .blocks = 8}.in(glass)));
        EXPECT_EQ(dot.bounds.size.height, dot.bounds.size.width);
        ASSERT_TRUE(dot.style.background);
        EXPECT_EQ(std::get<ui::Rgba>(*dot.style.background), c.colour.in(glass));
    }
}

TEST_P(EntryRowsLooks, ABackupsLineKeepsItsIdAndItsControls) {
    bool glass = GetParam();
    auto palette = look_palette(glass);
    ui::testing::TestWindow frame(
        [&](ui::Window&) {
            return ui::div().id("root").w(900).child(record_row(palette, ui::ElementId("backup", 0), "2025-03-07 14:05:09 UTC",
                                                                "Automatic · 1.5 MB", ui::div().id("restore").w(80).h(30)));
        },
        {900, 300});
    auto text = ui::testing::drawn_text(frame.draw());
    EXPECT_NE(text.find("2025-03-07 14:05:09 UTC"), std::string::npos) << text;
    ASSERT_TRUE(frame.window.find("root/backup#0/restore"));
    EXPECT_EQ(frame.window.find("root/backup#0/restore")->bounds.size.width, 80);
}

}  // namespace
}  // namespace varneth::widgets
