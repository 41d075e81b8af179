/*
 * Draws the permission question and the step pills, and decides what a build waiting for its base
 * version does next. The dialog takes its subject, its button label and the download size from
 * small helpers, and reports the user's choice through the callbacks it is given. The waiting
 * check keeps no state: it compares the request as it was made with the one that stands now and
 * returns a verdict for the caller to act on. The pills are drawn afresh from the current step's
 * number.
 */
#include "window/mods/native_permission/native_permission.hpp"

#include <chrono>
#include <numeric>
#include <utility>

#include "content/mod_browser/installs/installs.hpp"
#include "content/native_mods/notices.hpp"
#include "content/native_mods/verdicts.hpp"
#include "content/native_toolchain/rust_toolchain.hpp"
#include "services/data_location/paths.hpp"
#include "services/i18n/i18n.hpp"
#include "runs/storage/size_format.hpp"
#include "window/kit/blocks/blocks.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/widgets/notices.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::native_permission {

using ui::div;
using ui::Element;
using ui::FontWeight;
namespace permission = launcher::permission;

namespace {

std::string tr(std::string_view text) { return std::string(i18n::tr(text)); }

// The separator goes in only once something has been written: alpha and beta give "alpha, beta",
// and an empty list gives an empty string, for which the dialog leaves the subject line out.
std::string joined(std::vector<std::string> const& keys) {
    std::string out;
    for (auto const& key : keys) out += (out.empty() ? "" : ", ") + key;
    return out;
}

}  // namespace

// The sum starts from a 64-bit zero because `std::accumulate` keeps its running total in the type
// of the start value. Archives of 1000 and 234 bytes with a C toolchain of 50 give 1284.
std::uint64_t download_plan_size(native_toolchain::ToolchainHost const& plan) {
    auto archives = std::accumulate(plan.archives.begin(), plan.archives.end(), std::uint64_t{0},
                                    [](std::uint64_t sum, native_toolchain::ToolchainArchive const& a) { return sum + a.size; });
    return archives + (plan.c_toolchain ? plan.c_toolchain->size : 0);
}

// An empty result means more than an unknown size: `permission_dialog` takes it as a platform that
// can't build, and leaves Allow without a handler.
std::optional<std::uint64_t> compiler_download_size() {
    auto host = native_toolchain::pinned_rust_toolchain();
    if (!host) return std::nullopt;
    return download_plan_size(*host);
}

std::string request_subject_text(NativePermissionRequest const& request) {
    return std::visit(
        [](auto const& asked) -> std::string {
            using Kind = std::decay_t<decltype(asked)>;
            if constexpr (std::is_same_v<Kind, permission::BuildInstance>) {
                return joined(asked.keys);
            } else if constexpr (std::is_same_v<Kind, permission::ToggleContent>) {
                // An entry without a title is named by its project instead, so the dialog still
                // says what is asking.
                return asked.entry.title.empty() ? asked.entry.project : asked.entry.title;
            } else if constexpr (std::is_same_v<Kind, permission::InstallPack>) {
                return asked.project.title;
            } else if constexpr (std::is_same_v<Kind, permission::InstallFromSource>) {
                return asked.origin_display;
            } else {
                // Takes every kind not named above and needs it to have a `key`. A new request
                // kind without one fails to compile here, so it can't slip through without a
                // subject.
                return asked.key;
            }
        },
        request);
}

char const* allow_label(NativePermissionRequest const& request) {
    return std::holds_alternative<permission::BuildInstance>(request) ? i18n::tr_key("Allow and build") : i18n::tr_key("Allow");
}

// Call it only while a request is stored: `native_prompt` is dereferenced without a check.
Element permission_dialog(launcher::NativePermission const& permission, shared_state::Shared const& shared,
                          PermissionAnswers const& answers) {
    auto const& palette = shared.palette;
    auto const& request = *permission.native_prompt;
    // Asked once and used for the compiler line, the refusal and the Allow button, so the three
    // can't disagree within one drawing.
    auto size = compiler_download_size();
    // Both helpers capture by reference, which is fine because they are used only during this
    // call; the click handlers further down copy their callbacks instead.
    auto line = [&](std::string text) { return widgets::type_text("ui").text_color(palette.ink_soft().rgba()).child(ui::text(std::move(text))); };
    auto danger = [&](std::string text, char const* id) {
        return widgets::type_text("ui").id(id).text_color(palette.danger.rgba()).child(ui::text(std::move(text)).id("text"));
    };
    auto column = div().flex_col().gap(18)
                      .child(div().w(48).h(48).rounded(12).bg(palette.warning.with_alpha(0.12f)).flex().items_center().justify_center()
                                 .child(ui::icon("icons/glass/information-circle.svg").size(26).text_color(palette.warning.rgba())))
                      .child(div().text_size(24).font_weight(FontWeight::Bold).text_color(palette.ink().rgba())
                                 .child(ui::text(tr("Allow native mods?"))));
    if (auto subject = request_subject_text(request); !subject.empty()) {
        column = std::move(column).child(div().id("native-subject").font_weight(FontWeight::Bold).text_color(palette.ink().rgba())
                                             .child(ui::text(subject).id("text")));
    }
    column = std::move(column).child(line(tr("These mods are programs that run inside your game. Like any program you install, "
                                             "they can read and change your files. Allow them only if you trust who made them.")));
    // With a compiler already installed there is nothing to announce, so the download line is left
    // out.
    if (!native_toolchain::installed_rust_toolchain()) {
        auto shown = size ? storage::format_decimal_size(*size) : tr("Unavailable on this platform");
        column = std::move(column).child(
            line(i18n::tr_with("Varneth will first download a compiler ({size}) to build them.", {{"size", shown}})).id("native-compiler"));
    }
    column = std::move(column).child(line(tr("You can take this permission back in Settings > Storage.")));
    // A failed attempt leaves the question open with its error shown here. The settings error is
    // added as detail only below that line, never by itself.
    if (permission.native_permission_error) {
        column = std::move(column).child(danger(*permission.native_permission_error, "native-error"));
        if (shared.settings_error) column = std::move(column).child(widgets::details_line(*shared.settings_error, palette));
    }
    // Shown whenever the platform has no pinned compiler, whatever kind of request is waiting.
    // Cancel remains the way out.
    if (!size) {
        column = std::move(column).child(
            danger(tr("Native mods can't be built on this computer, so they can't be allowed here."), "native-refused"));
    }
    auto cancel_button = widgets::button("native-cancel", "Cancel", widgets::ButtonKind::Secondary, palette).w(120)
                             .on_click([cancel = answers.cancel](ui::ClickEvent const&, ui::EventContext& c) {
                                 cancel();
                                 c.window().refresh();
                             });
    auto allow_button = widgets::button("native-allow", allow_label(request), widgets::ButtonKind::Primary, palette).w(160);
    // Without a size the button stays visible but faded, with a plain arrow cursor and no handler,
    // so a click does nothing.
    if (size) {
        allow_button = std::move(allow_button).on_click([allow = answers.allow](ui::ClickEvent const&, ui::EventContext& c) {
            allow();
            c.window().refresh();
        });
    } else {
        allow_button = std::move(allow_button).opacity(0.4f).cursor(ui::Cursor::Arrow);
    }
    column = std::move(column).child(div().flex_row().justify_end().gap(12).child(std::move(cancel_button)).child(std::move(allow_button)));
    auto panel = blocks::panel(palette).id("native-permission-card").w(520).max_w(ui::pct(100)).p(28)
                     .bg(palette.surface_raised.rgba()).rounded(16).border(1).border_color(palette.border_ink().rgba())
                     .child(std::move(column));
    // The overlay fills the window and stops mouse presses from travelling further, so that what
    // lies under it doesn't react while the question is open.
    return div().id("native-permission").absolute().top(0).left(0).size_full().flex_row().items_center().justify_center()
        .bg(glass_ui::scrim_colour())
        .on_any_mouse_down([](ui::MouseDownEvent const&, ui::EventContext& c) { c.stop_propagation(); })
        .child(std::move(panel));
}

// The order of the checks is the rule: a changed request stops the build first, an installed base
// wins over an old failure, a failure wins over waiting, and preparing is asked for only when
// nothing else applies.
PendingBuildVerdict pending_build_check(BuildRequest const& waiting, std::optional<CurrentBuildRequest> const& current,
                                        std::function<bool(std::string const&)> const& base_installed) {
    // Compares everything but `waited_version`, which says what the build waits for and isn't part
    // of what was asked.
    auto same = [&](BuildRequest const& now) {
        return now.flag_a == waiting.flag_a && now.flag_b == waiting.flag_b && now.target == waiting.target &&
               now.first == waiting.first && now.value == waiting.value && now.second == waiting.second &&
               now.base_version == waiting.base_version;
    };
    // The user may have changed the instance or its options while the build waited; going on would
    // build something other than what was asked for.
    if (!current || !same(current->request)) {
        return verdict::Stopped{native_mods::build_wait_stopped_text(waiting.waited_version)};
    }
    // Asked before the failure check, so a base that became ready in the meantime builds even if
    // an earlier preparation had failed.
    if (base_installed(current->request.base_version)) return verdict::BuildNow{};
    // Only a failure of the version waited for counts. If the build waits for v1-pre, a failure
    // recorded for v0 is passed over.
    if (current->failed_preparation && current->failed_preparation->first == waiting.waited_version) {
        // A failure without words would stop the build with nothing shown: the stop names
        // the version whose preparation did not start instead.
        if (current->failed_preparation->second.empty()) {
            return verdict::Stopped{i18n::tr_with("Preparing {version} did not start, so the build can't begin.",
                                                  {{"version", waiting.waited_version}})};
        }
        return verdict::Stopped{current->failed_preparation->second};
    }
    // A queued preparation has no version to compare yet, so the queue alone is reason enough to
    // wait.
    if (current->preparation_queued) return verdict::KeepWaiting{};
    // Preparing either the waited version or the base brings this build closer. Preparing an
    // unrelated version doesn't, and falls through to `PrepareBase`.
    if (current->preparing_version &&
        (*current->preparing_version == waiting.waited_version || *current->preparing_version == waiting.base_version)) {
        return verdict::KeepWaiting{};
    }
    return verdict::PrepareBase{};
}

Element build_step_pill(std::uint8_t step, std::uint8_t current, PillColours const& colours) {
    enum class State { Pending, Current, Done };
    // 255 must be tested first: each step is below 255, so without that test an idle build would
    // show all its pills as done. With `current` at 1, step 0 is done, 1 is current and 2 is
    // pending.
    State state = current == 255 ? State::Pending : step == current ? State::Current : step < current ? State::Done : State::Pending;
    auto colour = state == State::Current ? colours.current : state == State::Done ? colours.done : colours.pending;
    auto fill = colour;
    // Scales the colour's own alpha instead of replacing it: an opaque colour ends at 0.18 for the
    // current step and 0.10 for the others, while the text keeps the full colour.
    fill.a *= state == State::Current ? 0.18f : 0.10f;
    auto pill = div().id(ui::ElementId("build-step", step)).flex_row().items_center().gap(5).h(24).px(10).rounded(9999).bg(fill);
    if (state == State::Done) pill = std::move(pill).child(ui::icon("icons/glass/tick-02.svg").id("tick").size(12).text_color(colour));
    return std::move(pill).child(widgets::note_line(native_mods::native_build_step_label(step), colour, 12).id("label"));
}

// Returns the pills in step order and leaves the row that holds them to the caller.
std::vector<Element> build_step_pills(std::uint8_t current, PillColours const& colours) {
    std::vector<Element> pills;
    for (std::uint8_t step = 0; step < 3; ++step) pills.push_back(build_step_pill(step, current, colours));
    return pills;
}

}  // namespace varneth::native_permission
