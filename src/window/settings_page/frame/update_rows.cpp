// The update rows: the texts first, then the actions, then the two looks' layouts.
#include "window/settings_page/frame/update_rows.hpp"

#include <cfenv>
#include <cmath>

#include "game/versions/version_tags.hpp"
#include "services/desktop/opener.hpp"
#include "services/i18n/i18n.hpp"
#include "game/self_update/update_check.hpp"
#include "services/settings/setting_rules.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/instances/instances_page/instances_page.hpp"
#include "window/kit/palette/palette.hpp"
#include "window/settings_page/frame/settings_page.hpp"
#include "window/kit/widgets/notices.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::settings_page {

using ui::div;
using ui::Element;
using ui::FontWeight;
using widgets::ButtonKind;

namespace {

std::string translated(std::string_view text) { return std::string(i18n::tr(text)); }

constexpr char const* k_dot = "  \u00B7  ";

// What the launcher's own update failed with, as the update said it.
std::optional<std::string> launcher_update_failure(launcher::OwnUpdate const& own_update) {
    using namespace launcher::update_state;
    if (auto const* blocked = std::get_if<Unavailable>(&own_update.launcher_update)) return blocked->error;
    if (auto const* failed = std::get_if<Failed>(&own_update.launcher_update)) return failed->error;
    return std::nullopt;
}

std::string launcher_state_text(launcher::OwnUpdate const& own_update) {
    using namespace launcher::update_state;
    auto const& state = own_update.launcher_update;
    if (auto failure = launcher_update_failure(own_update)) return self_update::update_hint(failure);
    if (auto const* downloading = std::get_if<Downloading>(&state)) {
        return i18n::tr_with("downloading {version}, {percent}%",
                             {{"version", downloading->version}, {"percent", std::to_string(whole_percent(downloading->fraction))}});
    }
    if (auto const* ready = std::get_if<Ready>(&state)) {
        return i18n::tr_with(self_update::self_update_enabled() ? "{version} installs when you close Varneth" : "{version} available",
                             {{"version", ready->version}});
    }
    if (std::holds_alternative<Unavailable>(state)) return self_update::update_hint(std::nullopt);
    if (own_update.launcher_release) {
        return i18n::tr_with("{version} available", {{"version", versions::launcher_tag_version(own_update.launcher_release->tag).value_or("")}});
    }
    if (!own_update.launcher_check_started || own_update.update_check_error) return {};
    return translated("up to date");
}

// Opens the install guide of the links' website; the opener takes https addresses only.
void open_install_guide(std::optional<releases::Links> const& links, launcher::PageContext const& context) {
    std::string website = links ? links->website : std::string();
    if (auto opened = desktop::open_link(self_update::install_docs_url(website)); !opened) {
        glass_toast::show(glass_toast::opening_failure_text(opened.error()), context.now());
    }
    context.redraw();
}

// A button's click that asks the window for `act`.
auto asks(std::function<void()> const& act) {
    return [act](auto const&) { act(); };
}

// The install button, unless an operation runs; the window queues the offered release
// unless one waits or it is installed.
std::optional<Element> game_action(FrameReads const& reads, FrameLink const& link) {
    if (!reads.shared.available_release || reads.operations.running()) return std::nullopt;
    return widgets::button("settings-install", "Install", ButtonKind::Secondary, reads.shared.palette)
        .on_click(asks(link.windows.frame.install_release));
}

// The launcher's own update: downloaded and applied by the launcher itself, or, for a
// launcher told not to replace itself, the install guide instead. "Update now": the
// downloaded update goes in and the launcher starts again; a failure shows in the
// launcher's line.
std::optional<Element> launcher_action(FrameReads const& reads, FrameLink const& link) {
    using namespace launcher::update_state;
    auto const& palette = reads.shared.palette;
    auto const& own_update = reads.own_update;
    auto const& state = own_update.launcher_update;
    auto const& window = link.windows.frame;
    auto guide = [links = reads.shared.links, context = link.context](auto const&) { open_install_guide(links, context); };
    auto check = [&] {
        return widgets::button("check", "Check now", ButtonKind::Secondary, palette)
            .on_click(asks(window.check_updates));
    };
    if (std::holds_alternative<Idle>(state)) {
        if (!own_update.launcher_release) return check();
        auto version = versions::launcher_tag_version(own_update.launcher_release->tag).value_or("");
        auto button = widgets::button("update-launcher", i18n::tr_with("Update to {version}", {{"version", version}}), ButtonKind::Secondary, palette);
        if (!self_update::self_update_env_allows()) return std::move(button).on_click(std::move(guide));
        return std::move(button).on_click(asks(window.update_launcher));
    }
    if (std::holds_alternative<Failed>(state)) return check();
    if (std::holds_alternative<Ready>(state)) {
        return widgets::button("update-settings", "Update now", ButtonKind::Secondary, palette)
            .on_click(asks(window.apply_launcher_update));
    }
    if (std::holds_alternative<Unavailable>(state) && !self_update::detect_system_install()) {
        return widgets::button("download-settings", "Download again", ButtonKind::Secondary, palette).on_click(std::move(guide));
    }
    return std::nullopt;
}

// The Versions page's switch: unset counts as on, the first click stores off; turning
// it on asks for the newest release at once.
Element auto_install_switch(FrameReads const& reads, FrameLink const& link) {
    return widgets::toggle("auto-install", settings::installs_new_versions(reads.shared.settings), reads.shared.palette)
        .on_click(asks(link.windows.frame.toggle_install_new_versions));
}

// Unset counts as on, so the first click stores off.
Element auto_prune_switch(FrameReads const& reads, FrameLink const& link) {
    return widgets::toggle("auto-prune", settings::prunes_old_versions(reads.shared.settings), reads.shared.palette)
        .on_click([save = link.windows.frame.save_settings](auto const&) {
            save([](settings::Settings& s) { s.prune_old_versions = !settings::prunes_old_versions(s); }, false);
        });
}

// ---- Glass version cards ----

// The subtitle wraps: an update's failure is said whole in it.
Element version_card(Element icon, std::string title, std::string subtitle, std::optional<Element> trailing, std::string const& id) {
    auto card = div().id(id).flex_col().flex_1().min_w(140).rounded(14).bg(glass_ui::ink(0.045f)).border(1)
                    .border_color(glass_ui::ink(0.1f)).p(20)
                    .child(std::move(icon))
                    .child(glass_ui::text(std::move(title), 15, FontWeight::Semibold, 1).mt(16))
                    .child(glass_ui::text(13, FontWeight::Normal, 0.6f).mt(2)
                               .child(ui::text(std::move(subtitle)).id("subtitle")));
    if (trailing) card = std::move(card).child(div().flex_row().mt(16).child(std::move(*trailing)));
    return card;
}

Element status_line(FrameReads const& reads) {
    auto const& palette = reads.shared.palette;
    using glass_ui::StatusKind;
    auto kind = StatusKind::Success;
    auto colour = palette.success.rgba();
    if (reads.shared.available_release) {
        kind = StatusKind::Given;
        colour = glass_ui::ink(0.7f);
    } else if (reads.own_update.update_check_error) {
        kind = StatusKind::Busy;
        colour = palette.warning.rgba();
    } else if (!reads.own_update.launcher_check_started) {
        kind = StatusKind::Warning;
        colour = glass_ui::ink(0.7f);
    }
    auto words = div().min_w(0).text_color(colour).child(ui::text(game_status_text(reads)).id("game-status"));
    auto line = div().id("game-status-line").flex_row().items_center().gap(8).text_size(13).min_w(0)
                    .child(glass_ui::status_dot(kind, palette.accent_set.accent));
    if (!reads.own_update.update_check_error) return std::move(line).child(std::move(words).truncate());
    // A failure is often longer than the card is wide: it wraps, so it reads whole, and
    // the facts behind it follow in small type.
    line = std::move(line).child(std::move(words).flex_1());
    auto facts = reads.update_check_failure ? reads.update_check_failure->second : std::string();
    if (facts.empty()) return line;
    return div().flex_col().gap(4).min_w(0).child(std::move(line)).child(widgets::details_line(std::move(facts), palette));
}

Element glass_cards(FrameReads const& reads, FrameLink const& link) {
    auto trailing = div().flex_col().gap(12).min_w(0).child(status_line(reads));
    if (auto action = game_action(reads, link)) trailing = std::move(trailing).child(std::move(*action));
    auto selected = reads.shared.settings.selected;
    auto varneth = version_card(instances_page::mark_element(reads.marks, "varneth", 42, 11), "Varneth",
                                selected ? shared_state::nightly_update_label(reads.shared, *selected) : translated("Nightly"),
                                std::move(trailing), "version-card-varneth");
    auto computer = div().w(42).h(42).rounded(11).bg(glass_ui::ink(0.08f)).flex().items_center().justify_center()
                        .child(ui::icon("icons/glass/computer.svg").size(21).text_color(glass_ui::ink(0.8f)));
    auto own = version_card(std::move(computer), translated("Launcher"), launcher_line(reads.own_update), launcher_action(reads, link),
                            "version-card-launcher");
    auto cards = div().id("version-cards").gap(8).child(std::move(varneth)).child(std::move(own));
    return reads.shared.viewport_width < 1200 ? std::move(cards).flex_col() : std::move(cards).flex_row();
}

}  // namespace

int whole_percent(float fraction) {
    // The default rounding mode sends a half to the even neighbour.
    return static_cast<int>(std::nearbyint(static_cast<double>(std::clamp(fraction, 0.0f, 1.0f)) * 100.0));
}

std::string game_status_text(FrameReads const& reads) {
    if (reads.shared.available_release) return i18n::tr_with("{version} available", {{"version", reads.shared.available_release->tag}});
    // A failed check is worded as every page words a failed fetch (offline, the code host's refusal), not the transport's text.
    if (reads.own_update.update_check_error) return reads.update_check_failure ? reads.update_check_failure->first : std::string();
    if (!reads.own_update.launcher_check_started) return translated("Checking\u2026");
    return translated("Up to date");
}

std::string launcher_line(launcher::OwnUpdate const& own_update) {
    auto line = std::string(self_update::launcher_version());
    auto state = launcher_state_text(own_update);
    if (!state.empty()) line += k_dot + state;
    return line;
}

Element update_rows(FrameReads const& reads, FrameLink const& link) {
    auto const& palette = reads.shared.palette;
    auto switches = [&](Element rows) {
        return std::move(rows)
            .child(widgets::setting_row(translated("Install new versions automatically"),
                                        translated("Your selected version only changes if you were playing the newest one."),
                                        auto_install_switch(reads, link), palette))
            .child(widgets::setting_row(translated("Delete old versions automatically"), prune_description(reads.shared.settings),
                                        auto_prune_switch(reads, link), palette));
    };
    if (palette.glass) return switches(div().flex_col().gap(4).child(glass_cards(reads, link)));
    auto rows = div().flex_col()
                    .child(widgets::setting_row("Varneth", game_status_text(reads), game_action(reads, link), palette))
                    .child(widgets::setting_row(translated("Launcher"), launcher_line(reads.own_update), launcher_action(reads, link), palette));
    return switches(std::move(rows));
}

}  // namespace varneth::settings_page
