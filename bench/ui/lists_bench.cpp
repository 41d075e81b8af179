// The long lists and the long text field of the window, headless, frame after frame:
// a 10,000-row virtual list and release notes of 3,000 Markdown blocks, each scrolled
// 24 px a frame for 200 frames, and typing into a field holding 1,024 characters.
// Each is printed beside the same case with only the rows in view (typing: an empty
// field); the target is within 1.5 times that figure. Fixed text metrics keep the
// figures about the lists rather than about fonts.
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "window/kit/line_edit/line_edit.hpp"
#include "window/kit/markdown/markdown.hpp"
#include "window/kit/palette/palette.hpp"
#include "support/fixed_text_system.hpp"
#include "ui/virtual_list.hpp"
#include "ui/window.hpp"
#include "ui/window_ops.hpp"

namespace {

using namespace varneth;
using ui::div;
using ui::Element;

constexpr int k_frames = 200;

struct Bench {
    ui::ManualClock clock;
    ui::FixedTextSystem text{6};
    ui::Window window;
    Bench() : window(options()) {}
    ui::WindowOptions options() {
        ui::WindowOptions o;
        o.viewport = {1280, 800};
        o.text_system = &text;
        o.clock = &clock;
        return o;
    }
    // Milliseconds per frame of `frames` frames, each after `step`.
    double run(ui::Window::RootFn const& root, std::function<void()> const& step) {
        window.draw(root);
        window.draw(root);  // the heights settle
        auto start = std::chrono::steady_clock::now();
        for (int frame = 0; frame < k_frames; ++frame) {
            step();
            clock.advance(std::chrono::milliseconds(16));
            window.draw(root);
        }
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / k_frames;
    }
};

Element list_row(std::size_t i) {
    return div().id(ui::ElementId("row", i)).flex().items_center().gap(8).px(12).h(40)
        .child(div().size(24).bg(ui::Rgba::hex(0x404040)))
        .child(ui::text("Mod number " + std::to_string(i)))
        .child(div().px(6).child(ui::text("1.21")));
}

// The rows never change, as the list is told once. `held`, when given, learns how many
// rows the build window holds (it reaches a container height above and below the
// view), and `built` how many rows the builder made a frame on average.
double cull_list(std::size_t rows, double* held = nullptr, double* built = nullptr) {
    Bench bench;
    ui::ListState list;
    list.rows_changed();
    ui::ScrollHandle page;
    std::size_t calls = 0, settled = 0;
    bool started = false;
    auto counted_row = [&calls](std::size_t i) {
        ++calls;
        return list_row(i);
    };
    auto root = [&](ui::Window&) {
        return div().id("root").size_full().child(div().id("page").size_full().flex_col().overflow_y_scroll().track_scroll(page).child(
            ui::virtual_list(list, page, rows, {}, counted_row, 4)));
    };
    double ms = bench.run(root, [&] {
        if (!started) settled = calls;
        started = true;
        page.set_offset({0, page.offset().y - 24});
    });
    if (built) *built = double(calls - settled) / k_frames;
    if (held) {
        std::size_t in_plan = 0;
        for (auto const& slot : ui::plan_rows(list, page, rows, {}, 4)) in_plan += slot.kind == ui::RowSlot::Kind::Row;
        *held = double(in_plan);
    }
    return ms;
}

// The rows in view alone, built afresh at the scrolled place each frame: a row of
// 44 px passes every two frames at 24 px a frame.
double cull_list_in_view(std::size_t rows) {
    Bench bench;
    std::size_t first = 0;
    int frame = 0;
    auto root = [&](ui::Window&) {
        auto column = div().id("page").size_full().flex_col().overflow_hidden().gap(4);
        for (std::size_t i = first; i < first + rows; ++i) column = std::move(column).child(list_row(i));
        return div().id("root").size_full().child(std::move(column));
    };
    return bench.run(root, [&] { first += (++frame % 2 == 0) ? 1 : 0; });
}

// `reach` is the build window's reach in container heights above and below the view
// (the list's own rule is 1).
double notes(std::size_t blocks, palette::Palette const& palette, float reach = 1) {
    std::string text;
    for (std::size_t i = 0; i < blocks; ++i) {
        text += i % 3 == 0 ? "## Heading " + std::to_string(i) + "\n\n"
                : i % 3 == 1 ? "- a **changed** item with `code` and [a link](x)\n\n"
                             : "A paragraph of release notes that says what changed in this build.\n\n";
    }
    auto parsed = std::make_shared<std::vector<markdown::Block> const>(markdown::parse(text));
    Bench bench;
    auto list = ui::ListState::with_estimate(32, reach);
    ui::ScrollHandle page;
    auto root = [&](ui::Window&) {
        return div().id("root").size_full().child(div().id("page").size_full().flex_col().overflow_y_scroll().track_scroll(page)
                                                     .child(markdown::list_view(parsed, list, page, palette)));
    };
    return bench.run(root, [&] { page.set_offset({0, page.offset().y - 24}); });
}

double typing(std::size_t filled, palette::Palette const& palette) {
    Bench bench;
    ui::RecordingWindowOps ops;
    line_edit::LineEdit edit(std::string(filled, 'a'), 1024, 38);
    auto root = [&](ui::Window&) {
        return div().id("root").size_full().child(div().id("field").w(400).h(24).child(
            line_edit::field(edit, palette, true, line_edit::SelectAllShown::No, line_edit::Secret::No, "")));
    };
    // Each frame types one character and takes it back, so the field stays as long.
    bool add = true;
    return bench.run(root, [&] {
        if (add) {
            edit.handle_text("x");
        } else {
            edit.handle_key(ui::KeyDownEvent{"backspace", {}, std::nullopt, false}, ops);
        }
        add = !add;
    });
}

void print(char const* name, double full, double baseline) {
    std::printf("%s: %.3f ms per frame, %.3f ms with only the rows in view, %.2fx (target 1.5x)\n", name, full, baseline,
                baseline > 0 ? full / baseline : 0.0);
}

}  // namespace

int main() {
    settings::Settings look;
    look.theme = "nord";
    auto palette = palette::build_palette(look, palette::WindowAppearance::Dark);
    double held = 0, built = 0;
    double list = cull_list(10'000, &held, &built);
    print("cull list, 10000 rows", list, cull_list_in_view(20));
    // What the build window alone asks: the same rows as a plain column, built afresh.
    double window_rows = cull_list_in_view(static_cast<std::size_t>(held + 0.5));
    std::printf("  the list holds %.0f rows and builds %.1f a frame; %.0f rows alone: %.3f ms per frame, the list %.2fx that\n",
                held, built, held, window_rows, window_rows > 0 ? list / window_rows : 0.0);
    // Against the same 3000 blocks scrolled the same way with a build window of the view
    // alone: it builds and lays out the rows coming into view as the notes do, and holds
    // nothing else. 24 blocks alone stand still once the first frame has scrolled them
    // to their end, so they never pay for a row coming into view: shown for comparison.
    double long_notes = notes(3'000, palette);
    print("notes, 3000 Markdown blocks", long_notes, notes(3'000, palette, 0));
    double still = notes(24, palette);
    std::printf("  24 blocks alone, standing still: %.3f ms per frame, the notes %.2fx that\n", still,
                still > 0 ? long_notes / still : 0.0);
    double full = typing(1'023, palette), empty = typing(0, palette);
    std::printf("typing into a 1024-character field: %.3f ms per frame, %.3f ms into an empty field, %.2fx (target 1.5x)\n",
                full, empty, empty > 0 ? full / empty : 0.0);
    return 0;
}
