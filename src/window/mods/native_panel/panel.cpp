// The "Mod build" panel: what shows this frame (`panel_view`) and its drawing in both
// looks: the header with its tag and Build button, the building card with its percent,
// stage pills, track, step and stop, and the failure, notice and other-build cards.
#include <fmt/core.h>

#include "content/native_mods/verdicts.hpp"
#include "services/i18n/i18n.hpp"
#include "runs/storage/size_format.hpp"
#include "window/kit/blocks/blocks.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/mods/native_panel/native_panel.hpp"
#include "window/mods/native_panel/panel_parts.hpp"
#include "window/mods/native_permission/native_permission.hpp"
#include "window/kit/widgets/small_helpers.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::native_panel {

using ui::div;
using ui::Element;
using ui::FontWeight;

namespace {

using parts::on;
using parts::tr;

// The failure's own remedy, when it has one.
std::optional<Element> remedy_button(std::optional<native_mods::ModToolsMessageKind> remedy,
                                     NativeWindow const& window, palette::Palette const& palette) {
    using Remedy = native_mods::ModToolsMessageKind;
    // Every remedy button is Primary. panel header code relies on this when it picks the style of
    // the Build button.
    auto primary = widgets::ButtonKind::Primary;
    if (!remedy) return std::nullopt;
    switch (*remedy) {
        case Remedy::Unavailable:
            return widgets::button("native-change-version", tr("Change version"), primary, palette)
                .on_click(on(window.change_version));
        case Remedy::SafetyCheck:
            return widgets::button("native-report", tr("Report"), primary, palette)
                .on_click(on(window.report));
        case Remedy::Offline:
            // The handler holds its own copy of window.build, so it does not depend on the window
            // reference still being there at click time. It passes the same arguments as the
            // header's Build button.
            return widgets::button("native-retry", tr("Try again"), primary, palette)
                .on_click(on([build = window.build] { build(std::nullopt, false); }));
    }
    // Kinds without a case above land here and get no button. The failure card then shows just its
    // other buttons.
    return std::nullopt;
}

// The inner text takes the id "text", which leaves the outer div free for callers to name, as with
// "native-step" and "native-backups".
Element words(std::string text, float size, ui::Rgba colour) {
    return div().text_size(size).text_color(colour).child(ui::text(std::move(text)).id("text"));
}

}  // namespace

// The key does three jobs: it makes the element id distinct when several mods failed, it names the
// mod in the label, and it is the argument to switch_off. The handler captures both the callback
// and the key by value, so it outlives the references passed in here.
Element native_switch_off_button(palette::Palette const& palette, std::string const& key, NativeWindow const& window) {
    return widgets::button(fmt::format("native-off-{}", key), i18n::tr_with("Switch off {mod}", {{"mod", key}}),
                           widgets::ButtonKind::Primary, palette)
        .on_click(on([switch_off = window.switch_off, key] { switch_off(key); }));
}

// Radius and border width come from the palette's metrics, so the card follows the current look.
// It is returned without an id or children; callers add both.
Element native_panel_card(palette::Palette const& palette) {
    auto const& metrics = palette.metrics();
    return div().flex_col().gap(12).p(16).w_full().rounded(metrics.inner_card_radius).border(metrics.inner_card_border)
        .border_color(palette.border.rgba()).bg(palette.panel.rgba());
}

// Works out the whole panel from the reads alone and keeps nothing between calls. An early return
// with `shown` still false means there is no panel at all. The order matters: status, `building`
// and `failed` must be set before update_slot, the tag and the button, which all depend on them.
PanelView panel_view(NativeReads const& reads) {
    PanelView view;
    auto const* instance = panel_instance(reads.shared);
    if (!instance) return view;
    view.status = known_native_status(reads, *instance);
    // 255 stands for a status that is not known, so the panel stays hidden instead of showing a
    // guess.
    if (view.status == 255) return view;
    view.shown = true;
    auto const& native = reads.native;
    bool allowed = reads.shared.settings.native_mods_allowed_at.has_value();
    bool running = native.build_status.has_value();
    // Build state is shared by all instances, so `same` ties it to the one on display. If instance
    // B is building while A is shown, `running` is true but `building` is false: A gets no tag and
    // no Build button, just the other-build card at the end. An unset build_instance never
    // matches.
    view.same = native.build_instance == instance->id;
    view.building = running && view.same;
    view.failed = native.build_error && view.same;
    if (view.status == 1 || view.status == 2) {
        // Missing permission wins over the build state: status 2 without permission reads "Needs
        // permission", and "Needs build" appears once it is granted. Other statuses leave the
        // label empty, which later code uses as a test.
        view.status_label = !allowed ? tr("Needs permission") : view.status == 1 ? tr("Not built") : tr("Needs build");
    }
    auto const* question = native.worlds_question ? &*native.worlds_question : nullptr;
    // Dereferencing is fine here because `failed` already implies that build_error is set.
    if (view.failed) view.remedy = native_mods::classify_mod_tools_message(*native.build_error);
    view.update = update_slot(reads, *instance, view.status, view.building, view.failed);
    if (!running) {
        // A plain failure hides the status label behind "Build failed". With a worlds question
        // open this branch is skipped, so the status label, if there is one, becomes the tag.
        if (view.failed && !question) {
            view.tag = tr("Build failed");
        } else if (view.status_label) {
            view.tag = view.status_label;
        } else if (view.status == 3 && !view.update) {
            view.tag = tr("Up to date");
        }
        // A retry or the worlds question is the failure's own next step, in place of Build.
        bool retry = view.failed && view.remedy == native_mods::ModToolsMessageKind::Offline && !question;
        bool plain = !reads.permission.native_prompt && !view.building && !retry && !(question && view.same);
        // The button needs a reason to build: a status label or a failure. For example, status 3
        // with a failed build has no label but still gets the button, unless the failure is
        // Offline, where "Try again" in the card replaces it. The permission prompt also
        // suppresses it.
        if (plain && (view.status_label || view.failed)) view.build_button = allowed ? i18n::tr_key("Build") : i18n::tr_key("Allow and build");
    }
    if (view.building) {
        view.percent = build_percent(native.build_progress);
        // 255 is passed on as the stage while no progress has been reported yet.
        view.stage = native.build_progress ? native.build_progress->stage : 255;
        view.step = native.build_status;
        view.stop_dimmed = native.build_stop_requested;
        if (native.first_build_download) {
            view.first_download = i18n::tr_with("First time only: Varneth downloads a compiler ({size}) and the mod tools "
                                                "for this game. Later builds take seconds.",
                                                {{"size", storage::format_decimal_size(*native.first_build_download)}});
        }
        // A running build ends the work here, so an error, notice or other-build text is never
        // filled in beside the progress card.
        return view;
    }
    if (view.failed) {
        view.error = native.build_error;
        view.failed_mods = native.build_failed_mods;
        if (question) {
            view.backups_line = i18n::tr_with("Backups go to {path}, one zip per world.",
                                              {{"path", widgets::display_path(question->backups)}});
            // Set together with backups_line, and only for a failure with a question. The drawing
            // code needs both before it shows the backup choice.
            view.back_up_button =
                native_mods::back_up_and_build_label(question->worlds, question->mods.size(), question->failed);
        }
    }
    // Independent of the failure, so a notice and an error for the same instance can both appear.
    if (native.build_notice && view.same) view.notice = native.build_notice;
    if (!view.same && running) {
        std::string name;
        for (auto const& entry : reads.shared.instances) {
            if (native.build_instance && entry.id == *native.build_instance) name = entry.name;
        }
        // Reached only when the build belongs to another instance, whose name was looked up by id
        // above.
        view.other_build = i18n::tr_with("{instance} is building: one build at a time.", {{"instance", name}});
    }
    return view;
}

// Turns the view into elements. Returns nullopt both when the panel is hidden and when there is
// nothing to say, so callers treat the two alike. A running build takes its own path and returns
// early; otherwise the notices and then the update offer follow the header.
std::optional<Element> build_mode_panel(NativeReads const& reads, NativeWindow const& window) {
    auto view = panel_view(reads);
    if (!view.shown) return std::nullopt;
    // Nothing to build and nothing to say (no tag, button, card or offer): a bare title
    // would look unfinished, so the caller's space stays empty.
    bool says_something = view.building || view.tag || view.build_button || view.error || view.notice ||
                          view.other_build || view.update;
    if (!says_something) return std::nullopt;
    auto const& palette = reads.shared.palette;
    auto text = palette.ink().rgba();
    auto muted = palette.ink_muted().rgba();
    auto accent = palette.accent.rgba();

    // Each builder call consumes the element and returns it, hence the move and reassignment
    // throughout this function. Dropping the assignment would lose the element.
    auto right = div().flex_row().items_center().gap(8);
    if (view.tag) {
        // The tag's colour follows which tag it is: a failure the worlds question answers
        // shows the status label, in the warning colour.
        bool failure_tag = view.failed && !reads.native.worlds_question;
        // The failure test must come first, because status_label can be set at the same time. With
        // status 2 and a plain failure the tag is "Build failed" and must be in the danger colour;
        // testing the label first would give it the warning colour.
        auto colour = failure_tag ? palette.danger.rgba() : view.status_label ? palette.warning.rgba() : palette.success.rgba();
        right = std::move(right).child(blocks::badge(*view.tag, colour, palette).id("native-tag"));
    }
    if (view.build_button) {
        // When the failure card offers its own way forward, through switch-off buttons or a
        // remedy, Build steps down to Secondary so that it does not compete with those Primary
        // buttons.
        bool remedy = !view.failed_mods.empty() || view.remedy.has_value();
        right = std::move(right).child(
            widgets::button("native-build", *view.build_button,
                            remedy ? widgets::ButtonKind::Secondary : widgets::ButtonKind::Primary, palette)
                .on_click(on([build = window.build] { build(std::nullopt, false); })));
    }
    auto header = div().flex_row().items_center().justify_between().gap(12).px(12)
                      .child(div().text_size(14).font_weight(FontWeight::Semibold).text_color(text)
                                 .child(ui::text(tr("Mod build")).id("text")))
                      .child(std::move(right));
    auto panel = div().id("native-panel").flex_col().gap(12).w_full().child(std::move(header));

    if (view.building) {
        native_permission::PillColours pills{muted, accent, palette.success.rgba()};
        auto stop = glass_ui::icon_button("native-build-cancel", "stop", false, palette, 32, 16, 10);
        if (view.stop_dimmed) {
            // Once a stop has been requested the button stays visible but gets neither tooltip nor
            // click handler, so a second click sends nothing.
            stop = std::move(stop).opacity(0.4F);
        } else {
            stop = std::move(stop).tooltip(glass_ui::Tip{tr("Stop the build")}).on_click(on(window.stop));
        }
        auto top = div().flex_row().items_center().justify_between().gap(12)
                       .child(div().flex_row().items_center().gap(12)
                                  .child(div().id("native-percent").text_size(34).line_height(ui::line_px(36))
                                             .font_weight(FontWeight::Semibold).text_color(text)
                                             .child(ui::text(fmt::format("{}%", view.percent)).id("text")))
                                  .child(div().flex_row().gap(6).children(native_permission::build_step_pills(view.stage, pills))))
                       .child(div().flex_row().items_center().gap(6)
                                  .child(glass_ui::icon_button("native-build-log", "computer-terminal-01", false, palette, 32, 16, 10)
                                             .tooltip(glass_ui::Tip{tr("Mod build log")})
                                             .on_click(on(window.open_log)))
                                  .child(std::move(stop)));
        // The fill's width is the percent of the track, so 40 fills two fifths of it. The track
        // clips its content, which keeps the fill inside the rounded ends.
        auto track = div().w_full().h(6).rounded(9999).overflow_hidden().bg(glass_ui::ink(0.07F))
                         .child(div().h_full().w(ui::pct(static_cast<float>(view.percent))).rounded(9999).bg(accent));
        auto body = native_panel_card(palette).child(std::move(top)).child(std::move(track));
        if (view.step) body = std::move(body).child(words(*view.step, 13, muted).id("native-step"));
        if (view.first_download) body = std::move(body).child(words(*view.first_download, 13, muted).id("native-first-download"));
        // Returning here leaves out the notices and the update offer while this instance builds,
        // even if view.update is set.
        return std::move(panel).child(std::move(body));
    }

    auto notices = div().flex_col().gap(10);
    if (view.error) {
        auto buttons = div().flex_row().flex_wrap().gap(8);
        // One button per failed mod comes first, then the remedy if there is one, then "Show log",
        // which every failure card has. The row wraps, so a long list of mods stays within the
        // card.
        for (auto const& key : view.failed_mods) {
            buttons = std::move(buttons).child(native_switch_off_button(palette, key, window));
        }
        if (auto remedy = remedy_button(view.remedy, window, palette)) buttons = std::move(buttons).child(std::move(*remedy));
        buttons = std::move(buttons).child(widgets::button("native-show-log", "Show log", widgets::ButtonKind::Ghost, palette)
                                               .on_click(on(window.open_log)));
        // An open question makes the failure a choice to answer, so its icon uses the warning
        // colour, in step with the header tag.
        bool asking = reads.native.worlds_question.has_value();
        auto failure = native_panel_card(palette).id("native-failure")
                           .child(div().flex_row().gap(10)
                                      .child(blocks::icon("info-box", 16, asking ? palette.warning.rgba() : palette.danger.rgba())
                                                 .mt(2))
                                      .child(words(*view.error, 13, text).flex_1().min_w(0)))
                           .child(std::move(buttons));
        if (view.backups_line && view.back_up_button) {
            // Keeping the game as it is gets the Primary style and comes first; backing up and
            // building is the Secondary choice.
            auto stay = widgets::button("native-worlds-stay", native_mods::keep_game_label(), widgets::ButtonKind::Primary, palette)
                            .on_click(on(window.keep_game));
            auto back_up = widgets::button("native-worlds-back-up", *view.back_up_button, widgets::ButtonKind::Secondary, palette)
                               .on_click(on(window.back_up_and_build));
            failure = std::move(failure).child(div().flex_col().gap(8)
                                                   .child(words(*view.backups_line, 13, muted).id("native-backups"))
                                                   .child(div().flex_row().flex_wrap().gap(8).child(std::move(stay))
                                                              .child(std::move(back_up))));
        }
        notices = std::move(notices).child(std::move(failure));
    }
    if (view.notice) notices = std::move(notices).child(native_panel_card(palette).id("native-notice").child(words(*view.notice, 13, muted)));
    if (view.other_build) {
        notices = std::move(notices).child(native_panel_card(palette).id("native-other-build").child(words(*view.other_build, 13, muted)));
    }
    panel = std::move(panel).child(std::move(notices));
    // The offer comes after all the notice cards, so a failure is read before it.
    if (view.update) panel = std::move(panel).child(native_update_choice(palette, *view.update, window));
    return panel;
}

}  // namespace varneth::native_panel
