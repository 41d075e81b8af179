// Draws a page of 2,000 elements off-screen (EGL, Mesa's software rasteriser where
// there is no GPU) frame after frame, and prints the milliseconds per frame for
// building and laying out with real fonts, and for rendering its display list. Build
// with the release preset for figures worth comparing.
#include <chrono>
#include <cstdio>
#include <string>

#include "ui/render/testing/offscreen.hpp"
#include "ui/shaping/shaping_text_system.hpp"
#include "ui/window.hpp"

namespace {

using namespace varneth::ui;

// 200 cards of 10 elements: a panel with a shadow, a gradient badge, an icon box, two
// texts, a progress track and its fill, and two rounded buttons with labels.
Element page() {
    std::vector<Element> cards;
    for (int i = 0; i < 200; ++i) {
        cards.push_back(
            div().id(ElementId("card", static_cast<std::uint64_t>(i))).flex_col().w(230).gap(6).p(10).rounded(12)
                .bg(Rgba::hex(0x1c1c28)).border(1).border_color(Rgba::hex(0xffffff, 0.08f))
                .shadow({BoxShadow{Rgba::hex(0x000000, 0.4f), {0, 4}, 12, 0, false}})
                .child(div().flex().items_center().gap(8)
                           .child(div().size(20).rounded(6)
                                      .bg(LinearGradient{135, {{{Rgba::hex(0x6b4bff), 0}, {Rgba::hex(0x2563eb), 1}}}}))
                           .child(text("Instance " + std::to_string(i)).truncate()))
                .child(text("Fabric 0.16 · 42 mods · yesterday").text_size(12).truncate())
                .child(div().h(6).rounded(3).bg(Rgba::hex(0x303040))
                           .child(div().h(6).w(Length(Length::Unit::Percent, float(i % 100))).rounded(3)
                                      .bg(Rgba::hex(0x4ade80))))
                .child(div().flex().gap(6)
                           .child(div().id("play").px(10).h(26).flex().items_center().rounded(6)
                                      .bg(Rgba::hex(0x2563eb)).child(text("Play")))
                           .child(div().id("more").px(10).h(26).flex().items_center().rounded(6)
                                      .bg(Rgba::hex(0x303040)).child(text("More")))));
    }
    return div().id("root").flex().flex_wrap().gap(8).p(12).size_full().bg(Rgba::hex(0x101018))
        .children(std::move(cards));
}

}  // namespace

int main() {
    auto fonts = varneth::ui::shaping::FontCollection::create();
    if (!fonts) {
        std::fprintf(stderr, "ui render: %s\n", fonts.error().c_str());
        return 1;
    }
    auto offscreen = varneth::ui::render::OffscreenRenderer::create(**fonts);
    if (!offscreen) {
        std::fprintf(stderr, "ui render: %s\n", offscreen.error().c_str());
        return 1;
    }
    varneth::ui::shaping::ShapingTextSystem text_system(**fonts);
    ManualClock clock;
    WindowOptions options;
    options.viewport = {1280, 800};
    options.text_system = &text_system;
    options.clock = &clock;
    Window window(options);
    auto const& list = window.draw([](Window&) { return page(); });
    if (auto warm = (*offscreen)->draw_only(list); !warm) {  // uploads glyphs once
        std::fprintf(stderr, "ui render: %s\n", warm.error().c_str());
        return 1;
    }

    constexpr int frames = 30;
    double layout_ms = 0;
    double render_ms = 0;
    for (int frame = 0; frame < frames; ++frame) {
        clock.advance(std::chrono::milliseconds(16));
        auto start = std::chrono::steady_clock::now();
        auto const& frame_list = window.draw([](Window&) { return page(); });
        auto laid_out = std::chrono::steady_clock::now();
        if (!(*offscreen)->draw_only(frame_list)) return 1;
        auto drawn = std::chrono::steady_clock::now();
        layout_ms += std::chrono::duration<double, std::milli>(laid_out - start).count();
        render_ms += std::chrono::duration<double, std::milli>(drawn - laid_out).count();
    }
    std::printf("ui render: 2000 elements at 1280 × 800, %zu primitives: layout with real fonts %.3f ms, "
                "render %.3f ms per frame (%d frames, off-screen)\n",
                window.display_list().primitives.size(), layout_ms / frames, render_ms / frames, frames);
    return 0;
}
