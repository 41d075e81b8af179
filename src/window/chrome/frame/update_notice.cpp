/*
 * Draws the launcher's own update as a panel in the chrome, and decides whether a dot should hint
 * at it. Both work from the same update state: a download shows its progress, a ready update
 * offers a button to finish, and an unavailable one explains itself and can be dismissed. The
 * dismissal is a flag in the chrome state that affects the unavailable case alone. Other states
 * draw no panel and no dot.
 */
#include <cmath>

#include "services/desktop/opener.hpp"
#include "services/i18n/i18n.hpp"
#include "game/self_update/update_check.hpp"
#include "window/chrome/frame/chrome_text.hpp"
#include "window/chrome/frame/frame.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"

namespace varneth::frame {

using detail::tr;

using ui::div;
using ui::Element;

namespace {

Element notice_button(std::string const& id, std::string const& label, palette::Palette const& palette) {
    return glass_ui::button(id, label, glass_ui::ButtonKind::Primary, palette).w_full().min_h(32);
}

}  // namespace

// Builds the shared frame with its header row and returns it unfinished, so callers chain an id
// and further children onto it. The title takes the width that `right` leaves and may shrink below
// its text's natural width.
Element notice_panel(std::string title, std::optional<std::string> right) {
    auto header = div().flex_row().items_baseline().justify_between()
                      .child(glass_ui::text(std::move(title), 13.5f, ui::FontWeight::Semibold, 1).flex_1().basis(ui::pct(0)).min_w(0));
    if (right) header = std::move(header).child(glass_ui::text(std::move(*right), 12.5f, ui::FontWeight::Normal, 0.6f));
    return div().flex_col().mb(6).rounded(12).bg(glass_ui::ink(0.07f)).border(1).border_color(glass_ui::ink(0.1f)).p(12)
        .child(std::move(header));
}

// Checks the states in turn and returns at the first match, so the dismissal flag is not consulted
// until the unavailable case is reached.
std::optional<Element> update_notice(ChromeState const& chrome, ChromeReads const& reads, ChromeLink const& link) {
    auto const& shared = reads.shared();
    auto const& palette = shared.palette;
    if (auto const* downloading = std::get_if<launcher::update_state::Downloading>(&reads.own_update)) {
        // Clamped once for both the number and the bar, so they agree: 0.426 reads 43%, and 1.2
        // reads 100% with a full bar.
        float fraction = std::clamp(downloading->fraction, 0.0f, 1.0f);
        auto percent = std::to_string(static_cast<int>(std::round(fraction * 100))) + "%";
        return notice_panel(i18n::tr_with("Launcher {version}", {{"version", downloading->version}}), percent)
            .id("update-notice")
            .child(glass_ui::progress_track(palette.accent_set.soft, fraction).id("update-progress").mt(10));
    }
    if (auto const* ready = std::get_if<launcher::update_state::Ready>(&reads.own_update)) {
        // The promise to install on closing is made only where self-update is enabled; elsewhere
        // the line just names the version. The button below is the same in both cases.
        auto line = self_update::self_update_enabled()
                        ? i18n::tr_with("Launcher {version} installs when you close Varneth", {{"version", ready->version}})
                        : i18n::tr_with("Launcher {version}", {{"version", ready->version}});
        return notice_panel(tr("A new version is available"), std::nullopt)
            .id("update-notice")
            .child(glass_ui::text(line, 12.5f, ui::FontWeight::Normal, 0.6f).mt(4))
            .child(notice_button("update-launcher", tr("Update now"), palette).mt(10)
                       .on_click([finish = link.window.finish_launcher_update](ui::ClickEvent const&, ui::EventContext& c) {
                           finish();
                           c.window().refresh();
                       }));
    }
    auto const* blocked = std::get_if<launcher::update_state::Unavailable>(&reads.own_update);
    // Dismissing hides this panel until the flag is cleared; a later download or ready update has
    // already returned above and shows regardless.
    if (!blocked || chrome.update_notice_dismissed) return std::nullopt;
    auto buttons = div().flex_col().gap(6).mt(10);
    // A copy installed through the system gets no download button, only the hint and Dismiss.
    if (!self_update::detect_system_install()) {
        // Links may be absent, which leaves the text empty. The loop strips every slash at the
        // end, so "site//" becomes "site".
        std::string website = shared.links ? shared.links->website : std::string();
        while (website.ends_with('/')) website.pop_back();
        buttons = std::move(buttons).child(notice_button("download-launcher", tr("Download again"), palette)
                                               .on_click([website](ui::ClickEvent const&, ui::EventContext&) {
                                                   // The link is checked at the click, just before it
                                                   // is handed to the desktop; one that fails the check
                                                   // opens nothing.
                                                   if (drawable_link(website)) best_effort(desktop::open_link(website));
                                               }));
    }
    buttons = std::move(buttons).child(notice_button("dismiss-launcher-update", tr("Dismiss"), palette)
                                           .on_click([state = link.chrome](ui::ClickEvent const&, ui::EventContext& c) {
                                               // Setting the flag also puts out the dot, since
                                               // `update_dot_shown` reads it too.
                                               best_effort(state.update([](ChromeState& s) { s.update_notice_dismissed = true; }));
                                               c.window().refresh();
                                           }));
    return notice_panel(tr("A new version is available"), std::nullopt)
        .id("update-notice")
        .child(glass_ui::text(self_update::update_hint(blocked->error), 12.5f, ui::FontWeight::Normal, 0.6f).mt(6))
        .child(std::move(buttons));
}

// Mirrors the conditions under which `update_notice` returns a panel. Change the two together, or
// the dot will point at nothing or a panel will go without its dot.
bool update_dot_shown(ChromeState const& chrome, launcher::LauncherUpdate const& state) {
    if (std::holds_alternative<launcher::update_state::Downloading>(state)) return true;
    if (std::holds_alternative<launcher::update_state::Ready>(state)) return true;
    return std::holds_alternative<launcher::update_state::Unavailable>(state) && !chrome.update_notice_dismissed;
}

}  // namespace varneth::frame
