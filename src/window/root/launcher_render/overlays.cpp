/*
 * Builds layers that lie over the page or above it, from the opening splash to the question
 * prompt, and picks the body for pages `draw_frame` does not build itself. The builders only read
 * the `Launcher`; a change waits for a click or key, whose handler goes back through the handle.
 * An overlay with nothing to show returns no element, and `draw_frame` leaves it out. `draw_frame`
 * also sets the stacking: the import card lies under the dialogs, the prompt over the cards, the
 * toast over the prompt and the splash on top.
 */
#include <cmath>

#include "window/root/launcher_render/wardrobe_links.hpp"
#include "window/wardrobe/wardrobe_page/wardrobe_page.hpp"
#include "window/kit/blocks/blocks.hpp"
#include "window/scenery/glass/glass.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/glass_ui/look.hpp"
#include "services/i18n/i18n.hpp"
#include "window/root/launcher_render/native_work.hpp"
#include "window/root/launcher_render/render.hpp"
#include "window/root/launcher_render/mods_links.hpp"
#include "window/chrome/welcome/welcome.hpp"
#include "window/kit/widgets/notices.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::launcher_render {

using ui::div;
using ui::Element;
using ui::FontWeight;

namespace {
std::string tr(std::string_view text) { return std::string(i18n::tr(text)); }
using ui::ease_out_cubic;
}  // namespace

// Two clocks drive the splash. `seconds` runs from the first frame shown and brings the letters
// in; `progress` is the reveal's share of 0.8 seconds, stays 0 until the reveal starts, and takes
// the whole layer away.
Element opening_splash(Launcher const& launcher, LauncherHandle const& handle, float progress, float seconds) {
    auto const& palette = launcher.shared.palette;
    // The fade ends at progress 0.6, which is 0.48 seconds into the reveal. `draw_frame` starts
    // bringing the chrome in at 0.3, so the two overlap and no empty frame lies between them.
    float s = ease_out_cubic(progress / 0.6f);
    auto word = div().flex_row().font_family("Bricolage Grotesque").text_size(110).line_height(ui::line_px(110))
                    .font_weight(FontWeight::Bold).text_color(palette.ink().rgba());
    std::string_view letters = "VARNETH";
    for (std::size_t i = 0; i < letters.size(); ++i) {
        // Each letter starts 0.06 seconds after the one before and takes 0.6. The seventh (i = 6)
        // starts at 0.36 and settles at 0.96, ahead of the 1.4 seconds at which `step_reveal` may
        // first start the reveal by itself.
        float e = ease_out_cubic((seconds - 0.06f * static_cast<float>(i)) / 0.6f);
        word = std::move(word).child(div().id(ui::ElementId("letter", i)).relative().opacity(e).top((1 - e) * 16)
                                         .child(ui::text(std::string(1, letters[i]))));
    }
    auto layer = div().id("opening").absolute().top(0).left(0).size_full().flex().items_center().justify_center()
                     .bg(palette.surface.with_alpha(1 - s));
    // Holding the focus is what lets a key press reach the handler below; `release_splash` hands
    // it to the root when the reveal ends.
    if (launcher.first_run.splash_focus) layer = std::move(layer).track_focus(*launcher.first_run.splash_focus).no_tab_stop();
    // A click or a key skips the wait. Once the reveal has started the layer is built without
    // these handlers.
    if (launcher.first_run.reveal == launcher::Reveal::NotStarted) {
        auto start = [handle](ui::EventContext& context) {
            // The window's clock, since `step_reveal` measures the reveal against the same one.
            auto now = context.window().now();
            best_effort(handle.update([&](Launcher& l) {
                // Asked again at the press, because this handler belongs to a frame already drawn:
                // a second press before the next draw would otherwise set the start time anew and
                // restart the fade.
                if (l.first_run.reveal == launcher::Reveal::NotStarted) {
                    l.first_run.reveal = launcher::Reveal::Started;
                    l.first_run.reveal_started_at = now;
                }
            }));
            context.window().refresh();
        };
        layer = std::move(layer).cursor_pointer()
                    .on_click([start](ui::ClickEvent const&, ui::EventContext& c) { start(c); })
                    .on_key_down([start](ui::KeyDownEvent const&, ui::EventContext& c) {
                        start(c);
                        // The root's key handler lies above this layer and would act on the same
                        // key, moving the focus on Tab or opening the palette on Control+K.
                        c.stop_propagation();
                    });
    }
    return std::move(layer).child(div().relative().top(-24 * s).opacity(1 - s).child(std::move(word)));
}

std::optional<Element> toast_overlay(Launcher const& launcher, ui::TimePoint now) {
    auto toast = glass_toast::current(now);
    if (!toast) return std::nullopt;
    auto const& palette = launcher.shared.palette;
    // A wide glass window says it in its top bar instead; the first-run cards and the
    // sign-in prompt cover that bar, so under them it stays at the bottom.
    auto first_run = welcome::first_run(launcher.shared, launcher.first_run);
    // The limit is inclusive: a glass window 1279 wide still draws the toast here, one 1280 wide
    // does not. The blocks look draws it here at any width.
    if (palette.glass && first_run == welcome::FirstRun::None && launcher.shared.viewport_width >= 1280) return std::nullopt;
    Element panel;
    if (palette.glass) {
        panel = scenery::glass::inset_panel(20).relative().px(16).py(12)
                    .child(glass_ui::text(toast->message, 13, FontWeight::Normal, 1).relative());
    } else {
        panel = blocks::panel(palette).border(1).border_color(palette.border_ink().rgba()).bg(palette.surface.rgba())
                    .relative().px(16).py(12)
                    .child(widgets::type_text("label").relative().text_color(palette.ink().rgba()).child(ui::text(toast->message)));
    }
    // The row spans the window to centre the panel, so it lets the pointer through to what lies
    // under it. The animation's id carries the toast's serial: redraws of one toast keep the id,
    // and a toast with a new serial enters afresh.
    return div().id("toast").absolute().left(16).right(16).bottom(16).flex_row().justify_center().pointer_transparent()
        .child(glass_ui::enter_animation(std::move(panel).id("toast-panel"), ui::ElementId("toast", toast->serial), glass_ui::k_pop));
}

// Shown for as long as `settings_error` holds something; Retry only commits the settings again and
// does not take the banner down itself. `draw_frame` places it between the title bar and the root,
// so it pushes the page down instead of covering it, and its fixed flex keeps its height in a
// short window.
std::optional<Element> save_banner(Launcher const& launcher, LauncherHandle const& handle) {
    if (!launcher.shared.settings_error) return std::nullopt;
    auto const& palette = launcher.shared.palette;
    // Blocks raises the banner as a control's plate edged in the primary fill, which none
    // of the kit's panels draws.
    Element plate = palette.glass ? scenery::glass::panel(16)
                                  : blocks::plate(palette.control_fill().rgba(), palette.primary_fill().rgba(), 2, 0);
    // Without the zero minimum width a long path in the details would keep the column wide and
    // push the Retry button out of the plate.
    auto text_column = div().relative().flex_col().flex_1().min_w(0)
                           .child(widgets::type_text("night-ui").text_color(palette.danger.rgba())
                                      .child(ui::text(tr("Settings were not saved."))))
                           .child(widgets::type_text("night-caption").text_color(palette.ink_soft().rgba())
                                      .child(ui::text(tr("Your changes are still in this window. Retry to save them."))))
                           // The store's account is English (a path and the system's words): its own details line.
                           .child(widgets::details_line(*launcher.shared.settings_error, palette));
    auto retry = widgets::button("settings-save-retry", "Retry", widgets::ButtonKind::Secondary, palette)
                     .on_click([handle](ui::ClickEvent const&) {
                         best_effort(handle.update([](Launcher& l) { l.commit_settings(); }));
                     });
    return div().id("settings-save-banner").flex_grow_0().flex_shrink_0().px(32).py(12).child(
        std::move(plate).child(div().relative().flex_row().items_center().gap(16).p(16).child(std::move(text_column)).child(std::move(retry))));
}

Element page_placeholder(Launcher const& launcher, launcher::Page page) {
    auto const& palette = launcher.shared.palette;
    // A page without a case below keeps this title.
    char const* title = i18n::tr_key("Home");
    switch (page) {
        case launcher::Page::Versions: title = i18n::tr_key("Versions"); break;
        case launcher::Page::Mods: title = i18n::tr_key("Mods"); break;
        case launcher::Page::Wardrobe: title = i18n::tr_key("Wardrobe"); break;
        case launcher::Page::Settings: title = i18n::tr_key("Settings"); break;
        default: break;
    }
    auto out = div().id("page-placeholder").flex_col().gap(12).w_full()
                   .child(widgets::page_header(title, "", palette))
                   .child(widgets::type_text("ui").id("page-not-built").text_color(palette.ink_muted().rgba())
                              .child(ui::text(tr("This page is not built yet."))));
    return out;
}

// One card for two states: imports still running, and the result of a finished one until it is
// closed.
std::optional<Element> import_card(Launcher const& launcher, LauncherHandle const& handle) {
    using Status = instance_form::ImportStatus;
    auto const& imports = launcher.instances_state.read();
    if (imports.imports_running == 0 && imports.import_status == Status::None) return std::nullopt;
    auto const& palette = launcher.shared.palette;
    auto ink = palette.ink().with_alpha(0.75f);
    std::string message;
    std::string details;
    // A running import hides a stored result. With two started and one already failed the count is
    // 1 and the card still says it is working; the failure's message shows once the count is 0.
    if (imports.imports_running > 0) {
        message = tr("Making the instance from the shared file…");
    } else {
        message = imports.import_message;
        details = imports.import_details;
        if (imports.import_status == Status::Failure) ink = palette.danger.rgba();
    }
    auto lines = div().flex_1().basis(0).min_w(0).flex_col().gap(4)
                     .child(widgets::type_text("label").id("import-message").text_color(ink).child(ui::text(message).id("text")));
    if (!details.empty()) lines = std::move(lines).child(widgets::details_line(std::move(details), palette));
    auto close = widgets::button("import-close", "Close", widgets::ButtonKind::Ghost, palette)
                     .on_click([handle](ui::ClickEvent const&, ui::EventContext& c) {
                         // Only the result is cleared, not the running count, so closing the card
                         // during an import leaves it on screen.
                         best_effort(handle.update([](Launcher& l) {
                             l.instances_state.update([](instance_form::InstancesState& imports) {
                                 imports.import_status = Status::None;
                                 imports.import_message.clear();
                                 imports.import_details.clear();
                             });
                         }));
                         c.window().refresh();
                     });
    auto row = blocks::panel(palette).w_full().flex().flex_row().items_center().gap(12).py(12).px(16).border(1)
                   .border_color(palette.ink().with_alpha(0.08f)).bg(palette.surface.rgba())
                   .child(blocks::icon("download", 18, palette.accent_ink().rgba()))
                   .child(std::move(lines))
                   .child(std::move(close));
    return div().id("import-card").absolute().right(24).bottom(24).w(440).child(std::move(row));
}

// The question stays until an answer is pressed or Escape dismisses it through `handle_escape`.
std::optional<Element> prompt_overlay(Launcher const& launcher, LauncherHandle const& handle) {
    if (!launcher.prompt) return std::nullopt;
    auto const& palette = launcher.shared.palette;
    auto const& prompt = *launcher.prompt;
    auto buttons = div().flex_row().justify_end().gap(12).mt(12);
    for (std::size_t i = 0; i < prompt.answers.size(); ++i) {
        // The last answer is the primary one: of two, index 0 is secondary and index 1 primary,
        // and a single answer is primary. The index is also what goes to `answer_prompt`, so the
        // order of `answers` decides both the look and the reply.
        bool yes = i + 1 == prompt.answers.size();
        buttons = std::move(buttons).child(
            widgets::button("prompt-answer-" + std::to_string(i), prompt.answers[i], yes ? widgets::ButtonKind::Primary : widgets::ButtonKind::Secondary,
                            palette)
                .on_click(launcher::on_launcher(handle, [i](Launcher& l) { launcher::answer_prompt(l.prompt, l.context.redraw, i); })));
    }
    // Every question the window asks is a warning-level prompt: the card wears the warning colour.
    auto panel = blocks::panel(palette).id("prompt-card").flex_col().gap(8).w(560).max_w(ui::pct(100)).p(24).bg(palette.surface.rgba())
                     .border(1).border_color(palette.warning.rgba())
                     .child(widgets::type_text("heading").text_color(palette.ink().rgba()).child(ui::text(prompt.title).id("prompt-title")))
                     .child(widgets::type_text("ui").text_color(palette.ink_soft().rgba()).child(ui::text(prompt.detail).id("prompt-detail")))
                     .child(std::move(buttons));
    // The layer fills the root and stops mouse presses, so a press beside the card neither answers
    // the question nor closes it, unlike the settings dialog, whose scrim closes on a press.
    return div().id("prompt").absolute().top(0).left(0).size_full().flex().items_center().justify_center().p(24)
        .bg(palette.surface.with_alpha(0.8f))
        .on_any_mouse_down([](ui::MouseDownEvent const&, ui::EventContext& c) { c.stop_propagation(); })
        .child(std::move(panel));
}

// The last branch of the choice in `draw_frame`. It only reads, so `prepare_frame` must already
// have run the step of the page shown in this frame: `prepare_mods` for Mods, the wardrobe's own
// `prepare_frame` for Wardrobe.
Element page_content(Launcher const& launcher, LauncherHandle const& handle, ui::Window& window, launcher::Page page) {
    if (page == launcher::Page::Mods) {
        auto native = native_window(handle);
        return mods_page::mods_page(mods_reads(launcher), mods_link(launcher), window, mods_native_parts(launcher, native));
    }
    if (page == launcher::Page::Wardrobe) return wardrobe_page::wardrobe_page(launcher.wardrobe.read(), launcher.shared, launcher.text_fields.read(),
                                                                     launcher_render::wardrobe_link(launcher), window);
    return page_placeholder(launcher, page);
}

}  // namespace varneth::launcher_render
