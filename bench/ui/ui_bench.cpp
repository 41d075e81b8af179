// Lays out a page of 2,000 elements headless, frame after frame, and prints the
// layout time per frame. Fixed text metrics keep the figure about the element layer
// rather than about fonts.
#include <chrono>
#include <cstdio>
#include <string>

#include "support/fixed_text_system.hpp"
#include "ui/window.hpp"

namespace {

using namespace varneth::ui;

// 200 rows of 10 elements: a row, an icon box, a text column with two texts, a badge
// with a text, and two buttons with a label each.
Element page() {
    std::vector<Element> rows;
    for (int i = 0; i < 200; ++i) {
        rows.push_back(
            div().id(ElementId("row", static_cast<std::uint64_t>(i))).flex().items_center().gap(8).px(12).py(6).rounded(8)
                .bg(Rgba::hex(0x202020)).hover([](Style& s) { s.background = Rgba::hex(0x303030); })
                .child(div().size(24).rounded(4).bg(Rgba::hex(0x404040)))
                .child(div().flex_col().flex_1().min_w(0).gap(2)
                           .child(text("Instance number " + std::to_string(i)).truncate())
                           .child(text("Fabric 0.16 · 42 mods · last played yesterday").text_size(12).truncate()))
                .child(div().px(6).rounded(999).bg(Rgba::hex(0x3050a0)).child(text("1.21")))
                .child(div().id("play").px(10).h(28).flex().items_center().rounded(6).child(text("Play")))
                .child(div().id("more").size(28).flex().items_center().justify_center().child(text("…"))));
    }
    return div().id("root").flex_col().size_full().child(
        div().id("list").flex_col().flex_1().min_h(0).overflow_y_scroll().gap(4).p(16).children(std::move(rows)));
}

}  // namespace

int main() {
    ManualClock clock;
    FixedTextSystem text(6);
    WindowOptions options;
    options.viewport = {1280, 800};
    options.text_system = &text;
    options.clock = &clock;
    Window window(options);
    window.draw([](Window&) { return page(); });  // warm-up

    constexpr int kFrames = 200;
    auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < kFrames; ++frame) {
        clock.advance(std::chrono::milliseconds(16));
        window.draw([](Window&) { return page(); });
    }
    auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("ui layout: 2000 elements, %.3f ms per frame (build, layout and display list; %d frames, %zu primitives)\n",
                elapsed / kFrames, kFrames, window.display_list().primitives.size());
    return 0;
}
