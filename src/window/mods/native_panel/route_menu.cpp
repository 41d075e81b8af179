// A native mod's route menu: what happens to the mod on the native road (switch it off,
// build now, the last build's log and, while native mods aren't allowed, allowing
// them), and whether an open worlds question holds the mod.
#include <algorithm>

#include <fmt/core.h>

#include "services/data_location/paths.hpp"
#include "services/i18n/i18n.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/mods/native_panel/native_panel.hpp"
#include "window/mods/native_panel/panel_parts.hpp"
#include "window/scenery/glass/glass.hpp"
#include "window/kit/widgets/small_helpers.hpp"

namespace varneth::native_panel {

using ui::div;
using ui::Element;

namespace {

using parts::on;
using parts::tr;

// Falls back to the Varneth home when no instance is picked, so the menu's actions have a folder
// to work on either way.
std::filesystem::path mods_home(shared_state::Shared const& shared) {
    auto const* instance = panel_instance(shared);
    return instance ? instance->home : data_location::varneth_home();
}

// A text shown line by line: each line a muted 12 px text with 4 px below it.
std::vector<Element> note_lines(std::string const& text, palette::Palette const& palette) {
    std::vector<Element> lines;
    std::size_t start = 0;
    // Splits at newlines. "a\nb" has 3 characters: the first pass takes 0 to 1, the second 2 to 3,
    // then start is 4 and the loop ends. Empty text gives no lines, while a trailing newline gives
    // one last empty line.
    while (start <= text.size() && !text.empty()) {
        auto end = text.find('\n', start);
        // The last line has no newline after it; ending it at the text's size makes the next start
        // size + 1, which stops the loop.
        if (end == std::string::npos) end = text.size();
        lines.push_back(div().text_size(12).pb(4).text_color(palette.ink_muted().rgba())
                            .child(ui::text(text.substr(start, end - start))));
        start = end + 1;
    }
    return lines;
}

}  // namespace

// Hands back a copy of the whole question when its mods contain the key, and nothing when there is
// no question or the mod isn't part of it.
std::optional<launcher::WorldsQuestion> worlds_question_for_mod(std::optional<launcher::WorldsQuestion> const& question,
                                                                std::string_view key) {
    if (!question || std::find(question->mods.begin(), question->mods.end(), key) == question->mods.end()) {
        return std::nullopt;
    }
    return question;
}

bool mod_in_worlds_question(NativeReads const& reads, std::string const& key) {
    auto const& native = reads.native;
    auto const* instance = panel_instance(reads.shared);
    // The question belongs to the instance being built, so it counts only while the panel shows
    // that instance. With no instance in the panel, the build must have none either.
    if (instance ? native.build_instance != instance->id : native.build_instance.has_value()) return false;
    return worlds_question_for_mod(native.worlds_question, key).has_value();
}

// Decides texts and disabled states apart from the drawing, so `native_route_menu` only has to lay
// them out.
RouteMenuView route_menu_view(NativeReads const& reads, std::string const& key) {
    auto const& native = reads.native;
    RouteMenuView view;
    auto const* instance = panel_instance(reads.shared);
    view.in_question = mod_in_worlds_question(reads, key);
    // Wider than `in_question`: any open question of this instance counts, whichever mods it
    // holds. With a question about alpha alone, beta's menu can still switch beta off but can't
    // build. Without an instance this stays false.
    view.question_here = native.worlds_question && instance && native.build_instance == instance->id;
    bool running = native.build_status.has_value();
    // 255 stands in when there is no instance to ask about; both 255 and 0 leave nothing to build.
    std::uint8_t status = instance ? known_native_status(reads, *instance) : 255;
    bool nothing_to_build = !instance || status == 0 || status == 255;
    auto wait = tr("Choose what to do about your worlds first");
    view.off_title = i18n::tr_with("Turn off {mod}", {{"mod", key}});
    view.off_text = view.in_question ? wait : tr("Keeps the file, leaves it out of the game");
    // Switching off is blocked while a build runs, and while the question still holds this mod, as
    // its answer has to come first.
    view.off_disabled = running || view.in_question;
    view.build_text = view.question_here ? wait : tr("Builds the game with your mods");
    view.build_disabled = nothing_to_build || running || view.question_here;
    // Only the glass menu offers the permission among its routes; the installed row asks in both looks.
    view.allow = reads.shared.palette.glass && !reads.shared.settings.native_mods_allowed_at;
    return view;
}

// Builds the menu anew from the current reads. The handlers run after this call has returned, so
// they capture copies of the callbacks, the key and the home, not references to the arguments.
Element native_route_menu(NativeReads const& reads, std::string const& key, NativeModState const& state,
                          NativeWindow const& window) {
    auto const& palette = reads.shared.palette;
    auto view = route_menu_view(reads, key);
    auto header = div().flex_col().gap(2).py(8).px(12)
                      .child(div().text_size(14).font_weight(ui::FontWeight::Medium).text_color(palette.ink().rgba())
                                 .child(ui::text(state.title).id("text")).id("route-title"));
    for (auto& line : note_lines(state.explanation, palette)) header = std::move(header).child(std::move(line));
    auto home = mods_home(reads.shared);
    bool in_question = view.in_question;
    bool question_here = view.question_here;
    auto off = glass_ui::option_card("route-off", view.off_title, view.off_text, view.off_disabled, palette);
    // A disabled card gets no handler at all, so a click on it can't reach the window; the build
    // card below follows the same rule.
    if (!view.off_disabled) {
        off = std::move(off).on_click(on([turn_off = window.menu_turn_off, home, key, in_question] { turn_off(home, key, in_question); }));
    }
    auto build = glass_ui::option_card("route-build", tr("Build now"), view.build_text, view.build_disabled, palette);
    if (!view.build_disabled) {
        build = std::move(build).on_click(on([menu_build = window.menu_build, question_here] { menu_build(question_here); }));
    }
    auto log = glass_ui::option_card("route-log", tr("Show last log"), tr("What the last build printed"), false, palette)
                   .on_click(on(window.menu_log));
    // Both fills are 94% opaque, dark violet or white, so a little of what lies behind the menu
    // still shows through.
    ui::Rgba fill = palette.dark ? ui::Rgba{0x16 / 255.0F, 0x11 / 255.0F, 0x2B / 255.0F, 0.94F} : ui::Rgba{1, 1, 1, 0.94F};
    // A press outside passes on the mod's key and the pointer's position, then redraws, since the
    // window's state may have changed.
    auto menu = widgets::keyboard_menu(scenery::glass::panel(16).id("route-menu").w(280).p(6).flex_col().bg(fill), window.close_menu)
                    .on_mouse_down_out([pressed_out = window.menu_pressed_out, key](ui::MouseDownEvent const& e, ui::EventContext& c) {
                        pressed_out(key, e.position);
                        c.window().refresh();
                    })
                    .child(std::move(header)).child(std::move(off)).child(std::move(build)).child(std::move(log));
    // Added last, so the other three cards keep their places whether or not the permission is
    // offered.
    if (view.allow) {
        menu = std::move(menu).child(
            glass_ui::option_card("route-allow", tr("Allow native mods"), tr("Native mods have access to your computer."),
                                  false, palette)
                .on_click(on([allow = window.allow_mod, home, key] { allow(key, home, true); })));
    }
    return menu;
}

}  // namespace varneth::native_panel
