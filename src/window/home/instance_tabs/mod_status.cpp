// What an installed mod's row says of its state: the status worked out from the
// native build's facts (`mod_status`), its chip, and for a native mod the chip that
// opens its route menu.
#include <algorithm>

#include "window/kit/blocks/blocks.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/home/instance_tabs/instance_tabs.hpp"
#include "window/home/instance_tabs/pieces.hpp"
#include "window/kit/widgets/notices.hpp"

namespace varneth::instance_tabs::detail {

namespace {

// Muted breaks out to the last return, which also catches a value outside the enum. With no
// default case, the compiler can still warn when a new tone is added without a colour.
ui::Rgba tone_colour(TabLook const& look, Tone tone) {
    switch (tone) {
        case Tone::Success: return look.palette.success.rgba();
        case Tone::Warning: return look.palette.warning.rgba();
        case Tone::Danger: return look.palette.danger.rgba();
        case Tone::Accent: return look.palette.accent.rgba();
        case Tone::Muted: break;
    }
    return look.palette.ink_muted().rgba();
}

// A route chip's click: it opens its mod's route menu, closing any other pop-up, or
// closes the menu it opened.
auto toggle_route_menu(TabLook const& look, std::string key) {
    // The handler runs after the row is built, so it keeps its own copies of the callback and the
    // key instead of a reference to `look`.
    return [toggle = look.tabs_window.toggle_route_menu, key = std::move(key)](ui::ClickEvent const& click, ui::EventContext& context) {
        toggle(key, click);
        // The chips read whether their menu is open only while they are built, so the window is
        // redrawn after the toggle.
        context.window().refresh();
    };
}

}  // namespace

Element status_chip(TabLook const& look, tab_state::InstalledMod const& mod, ModStatus const& status) {
    auto colour = tone_colour(look, status.tone);
    auto chip = div().id("mod-status-" + mod.path).flex_shrink_0().flex_row().items_center().gap(6)
                    .child(div().w(6).h(6).rounded(3).bg(colour))
                    .child(div().text_size(12).font_weight(FontWeight::Medium).text_color(colour).whitespace_nowrap()
                               .child(ui::text(tr(status.label))));
    if (!status.tip.empty() && !look.glass) {
        // The blocks look shows a row's notes on its own note block, a line per line.
        std::vector<std::string> lines;
        // `rest` only views `status.tip`; each piece is copied into `lines`. "a\nb" gives "a" and
        // "b", and a tip ending in a newline gives an empty last line.
        std::string_view rest = status.tip;
        while (true) {
            auto cut = rest.find('\n');
            lines.emplace_back(rest.substr(0, cut));
            // This has to come before the prefix is removed: `npos + 1` wraps to 0, so `rest`
            // would never shrink and the loop would never end.
            if (cut == std::string_view::npos) break;
            rest.remove_prefix(cut + 1);
        }
        chip = std::move(chip).tooltip(
            widgets::note_tooltip_lines(std::move(lines), look.palette.ink().rgba(), look.palette.surface_solid.rgba()));
    } else if (!status.tip.empty()) {
        chip = std::move(chip).tooltip(glass_ui::Tip{status.tip});
    } else if (status.label == "Needs permission") {
        // Reached only when the status has no tip of its own. The label is still the untranslated
        // key here, so the comparison does not depend on the language.
        chip = std::move(chip).tooltip(glass_ui::Tip{tr("Native mods need your permission before they build. Build asks you first.")});
    }
    return chip;
}

// `key` must be the mod's native key, since it is both what the click toggles and what is compared
// with the open menu's key. The element id uses the path instead.
Element route_chip(TabLook const& look, ModsReads const& reads, tab_state::InstalledMod const& mod, std::string const& key,
                   ModStatus const& status, native_panel::NativeModState const& state) {
    bool open = reads.native.native.route_menu_key == key;
    auto tint = state.colour;
    // Closed, the tint is fully transparent and only the status shows; open, the same colour
    // appears at 0.2.
    tint.a = open ? 0.2f : 0.0f;
    auto chip = div().id("mod-route-" + mod.path).relative().flex_shrink_0().h(28).px(8).rounded(9).flex_row().items_center()
                    .bg(tint).cursor_pointer().tab_index(0).child(status_chip(look, mod, status))
                    .on_click(toggle_route_menu(look, key));
    return glass_ui::focus_ring(std::move(chip), look.palette);
}

Element route_icon_chip(TabLook const& look, ModsReads const& reads, std::string const& key,
                        native_panel::NativeModState const& state) {
    bool open = reads.native.native.route_menu_key == key;
    auto fill = state.colour;
    // Unlike the wider route chip, this one keeps a faint fill when closed, so the icon always
    // sits on a visible square.
    fill.a = open ? 0.24f : 0.14f;
    return glass_ui::focus_ring(div().id("route-" + key).relative().flex_shrink_0().w(28).h(28).rounded(8).flex_row().items_center()
        .justify_center().bg(fill).cursor_pointer().tab_index(0).child(blocks::icon(state.icon, 16, state.colour))
        .tooltip(widgets::note_tooltip(state.title, look.palette.ink().rgba(), look.palette.surface_solid.rgba()))
        .on_click(toggle_route_menu(look, key)), look.palette);
}

}  // namespace varneth::instance_tabs::detail

namespace varneth::instance_tabs {

// The first rule that matches wins, so the order is the priority: a missing mod that is also
// switched off reads "File missing". Mods without a native key stop at "Ready" and never reach the
// build checks.
ModStatus mod_status(launcher::NativeBuildState const& native, NativeFacts const& facts, tab_state::InstalledMod const& mod) {
    if (mod.missing) return {i18n::tr_key("File missing"), Tone::Warning};
    if (!mod.enabled) return {i18n::tr_key("Off"), Tone::Muted};
    if (mod.notice) return {i18n::tr_key("Failed"), Tone::Danger};
    auto key = tab_state::native_key(mod);
    if (!key) return {i18n::tr_key("Ready"), Tone::Success};
    auto left_out = std::find_if(facts.left_out.begin(), facts.left_out.end(), [&](auto const& item) { return item.key == *key; });
    // The only status that carries a tip: the reason becomes the chip's tooltip.
    if (left_out != facts.left_out.end()) return {i18n::tr_key("Left out"), Tone::Warning, left_out->text};
    // A mod needs a build when the worked-out list says the build lacks it. A fixed
    // (preview) status comes with no list and speaks for every native mod: 1 not built,
    // 2 needs build.
    std::optional<bool> needs_build;
    // Left empty when there is no instance or the status is 255, which means not known yet rather
    // than no build needed. When a list exists it decides alone, and the status number is ignored.
    if (facts.instance && facts.status != 255) {
        needs_build = facts.needs_build ? std::ranges::find(*facts.needs_build, *key) != facts.needs_build->end()
                                        : facts.status == 1 || facts.status == 2;
    }
    // The build state belongs to one instance, so its failures and progress must not show on
    // another's mods. The first test also keeps an absent instance from matching an absent build.
    bool build_here = facts.instance && native.build_instance == facts.instance;
    if (build_here) {
        auto const& failed = native.build_failed_mods;
        if (std::find(failed.begin(), failed.end(), *key) != failed.end()) return {i18n::tr_key("Failed"), Tone::Danger};
        // An empty `needs_build` does not equal true, so only mods known to need the build read
        // "Building". Failed mods were returned above and stay "Failed" while the others build.
        if (needs_build == true && native.build_status) return {i18n::tr_key("Building"), Tone::Accent};
    }
    // Tested before `needs_build`, so missing permission shows even while the list is still
    // unknown, and for mods already built.
    if (!facts.allowed) return {i18n::tr_key("Needs permission"), Tone::Warning};
    if (std::find(facts.unfit.begin(), facts.unfit.end(), *key) != facts.unfit.end()) return {i18n::tr_key("Does not fit"), Tone::Warning};
    // Must stay ahead of the next line, which dereferences the optional.
    if (!needs_build) return {i18n::tr_key("Reading the mods\u2026"), Tone::Muted};
    if (*needs_build) return {i18n::tr_key("Needs build"), Tone::Warning};
    return {i18n::tr_key("Ready"), Tone::Success};
}

}  // namespace varneth::instance_tabs
