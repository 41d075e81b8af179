/*
 * Draws the home page of the glass look: title and chips, a status line, and a row of actions with
 * the play control, the folder card and an optional invite field. The body function puts the
 * pieces together from the launcher's state for one frame and keeps nothing itself. Clicks go back
 * through the launcher handle, change the launcher or its page state, and show in a later frame.
 * The play and folder menus share the one open-menu slot in the launcher's navigation state, so
 * opening one replaces the other. Presses on the play control pass through a bundle of callbacks
 * made at the moment of the click.
 */
#include "window/glass_home/glass_home.hpp"

#include <vector>

#include <fmt/format.h>

#include "game/versions/prepared_data.hpp"
#include "services/desktop/opener.hpp"
#include "services/downloads/jobs.hpp"
#include "services/i18n/i18n.hpp"
#include "services/i18n/time_labels.hpp"
#include "window/glass_toast/toast.hpp"
#include "window/glass_ui/glass_ui.hpp"
#include "window/glass_ui/transitions.hpp"
#include "window/home/click.hpp"
#include "window/home/play_state.hpp"
#include "window/home/version_lines.hpp"
#include "window/instances_page/instances_page.hpp"
#include "window/launcher/version_work.hpp"
#include "window/launcher/text_fields.hpp"
#include "window/scenery/glass/glass.hpp"
#include "window/widgets/small_helpers.hpp"
#include "window/widgets/version_tag.hpp"
#include "window/launcher/version_work.hpp"

namespace varneth::glass_home {

using ui::div;
using ui::Element;
using ui::FontWeight;

namespace {

std::string tr(std::string_view text) { return std::string(i18n::tr(text)); }

// One row of the folder menu, made each frame while the menu is open: without a folder
// the row asks for the Minecraft folder.
struct FolderEntry {
    std::string id;
    std::string title;
    // The smaller second line: a path, a screenshot count or "Not found".
    std::string detail;
    std::optional<std::filesystem::path> folder;
};

// The release whose What's new the chip opens: the selected version's release with a
// summary, else the first Nightly with one.
std::optional<std::string> whats_new_tag(Launcher const& launcher, std::string_view version) {
    // In any other state of the release list no tag is returned, so the chip isn't drawn.
    if (launcher.versions_page.read().release_list_state != 1) return std::nullopt;
    // A record counts as summarised when its notes yield something other than the empty
    // alternative.
    auto summarised = [](release_selection::ReleaseRecord const& r) {
        return !std::holds_alternative<std::monostate>(*home::kept_release_notes_summary(r.notes));
    };
    // An empty version skips the exact match and goes straight to the fallback below.
    if (!version.empty()) {
        for (auto const& r : launcher.shared.releases) {
            if (r.tag == version && summarised(r)) return r.tag;
        }
    }
    for (auto const& r : launcher.shared.releases) {
        // The first match in list order wins. A record without a source tag, or whose source tag
        // equals its own tag, is passed over.
        if (r.source_tag && *r.source_tag != r.tag && summarised(r)) return r.tag;
    }
    return std::nullopt;
}

// The play control's menu, one card per entry. It closes through the keyboard menu's callback or
// by a press outside, which hands the press position to dismiss_menu.
Element menu(Launcher const& launcher, LauncherHandle const& handle, std::vector<home::PlayMenuEntry> entries) {
    auto close = [handle] { best_effort(handle.update([](Launcher& l) { l.nav.open_menu.reset(); })); };
    auto panel = widgets::keyboard_menu(scenery::glass::panel(16).id(std::string(home::k_play_menu)).relative().flex_col()
                                            .gap(4).p(8).w(290), close)
                     .on_mouse_down_out([handle](ui::MouseDownEvent const& down, ui::EventContext& context) {
                         best_effort(handle.update([&](Launcher& l) { home::dismiss_menu(l.nav, down.position); }));
                         context.window().refresh();
                     });
    for (auto& entry : entries) {
        auto card = glass_ui::option_card(entry.id, entry.title, entry.description, entry.disabled, launcher.shared.palette).relative();
        // A disabled entry keeps its card but gets no handler, so clicking it runs nothing.
        if (!entry.disabled) {
            card = std::move(card).on_click(home::click_handler(handle, [entry](Launcher& l, ui::ClickEvent const&) {
                // The press is built inside the handler, so the action works on the launcher as it
                // is at the click, not as it was when the menu was drawn.
                auto press = play_press(l);
                home::on_play_menu_entry(press, entry);
            }));
        }
        panel = std::move(panel).child(std::move(card));
    }
    // The controls are 56 high, so 64 leaves a gap of 8 under them. The overlay is absolute and
    // doesn't push the page down.
    return ui::overlay(std::move(panel)).absolute().top(64).left(0);
}

// A 40 by 40 icon control without a handler; the caller adds the click and may override the look,
// as the folder card does when it narrows it to 36.
Element square(std::string const& id, std::string const& icon, float icon_size, ui::Rgba colour) {
    return div().id(id).relative().flex().items_center().justify_center().w(40).h(40).rounded(10).flex_shrink_0()
        .cursor_pointer().hover([](ui::Style& s) { s.background = ui::Background(ui::Rgba{0, 0, 0, 0.12f}); })
        .child(glass_ui::icon(icon, icon_size, colour));
}

// A folder handed to the desktop: made first when missing, so the opener has a place.
void open_folder(std::filesystem::path const& folder) {
    std::error_code ignored;
    // The error code form doesn't throw for file system errors. A failure is dropped here and the
    // path is still handed on, so the outcome shows in the next call.
    std::filesystem::create_directories(folder, ignored);
    glass_toast::show_opened_path(folder);
}

}  // namespace

std::string screenshots_text(std::size_t count) {
    // One has a text of its own; zero takes the counted form and reads "0 screenshots".
    if (count == 1) return tr("1 screenshot");
    return i18n::tr_with("{count} screenshots", {{"count", std::to_string(count)}});
}

// Closes the menu before any early return, so a port or pack still has its menu closed. For other
// kinds the instance is made the selected one, then the section is stored and the form opened; if
// the selection can't be remembered, neither of the last two happens.
void open_instance_sheet(Launcher& launcher, instances::Instance const& entry, std::uint8_t section) {
    launcher.nav.open_menu.reset();
    // Ports and packs are worked on from the mods page; they have no sheet.
    if (entry.kind == instances::InstanceKind::Port || entry.kind == instances::InstanceKind::Pack) return;
    if (!launcher::remember_selected_instance(launcher, entry)) return;
    // The section is stored before the form opens, so the form doesn't start with the section left
    // from an earlier visit.
    launcher.sheet.update([&](instance_form::SheetState& sheet) { sheet.sheet_section = section; });
    instances_page::open_instance_form(instances_page::instances_parts(launcher), entry);
}

void on_open_instance_settings(Launcher& launcher) {
    // Passes a copy, because the entry was looked up in the launcher and the call goes on to
    // change that launcher. With nothing selected the click does nothing.
    if (auto const* entry = home::selected_entry(launcher.shared)) open_instance_sheet(launcher, instances::Instance(*entry), 0);
}

void on_change_version(Launcher& launcher) {
    // Same path as the settings action, but opens section 1, the one with the version choice.
    if (auto const* entry = home::selected_entry(launcher.shared)) open_instance_sheet(launcher, instances::Instance(*entry), 1);
}

void on_folder_entry(Launcher& launcher, std::optional<std::filesystem::path> const& folder) {
    launcher.nav.open_menu.reset();
    // A missing folder is the mark of the Minecraft row, which leads to the chooser instead of the
    // desktop.
    if (folder) {
        open_folder(*folder);
    } else {
        launcher::choose_minecraft_folder(launcher);
    }
}

void on_whats_new(Launcher& launcher, std::string const& tag) {
    // Assigns a whole new set instead of adding to it, so this release is the single one left open
    // when the page appears.
    launcher.versions_page.update([&](home_state::VersionsPage& page) { page.whats_new_open = std::set<std::string>{tag}; });
    launcher.switch_page(launcher::Versions);
}

void open_link_action(std::optional<std::string> const& link, ui::Window& window) {
    // Without a link the click is ignored and no message is shown.
    if (!link) return;
    if (auto opened = desktop::open_link(*link); !opened) glass_toast::show(glass_toast::opening_failure_text(opened.error()), window.now());
}

// The folder button with its menu. A main click opens the instance folder; the smaller button
// beside it opens the menu. Returns nothing when the instance isn't found, and stops before
// building the menu rows, with their screenshot count, while the menu is closed.
std::optional<Element> instance_card(home_state::HomePage const& state, Launcher const& launcher, LauncherHandle const& handle,
                                     bool offer_minecraft) {
    // With no instance stored in the settings, the main instance is looked up.
    auto const* entry = home::find_instance_entry(launcher.shared.instances,
                                                  launcher.shared.settings.instance.value_or(std::string(instances::k_main_id)));
    if (!entry) return std::nullopt;
    bool open = launcher.nav.open_menu == home::k_folder_menu;
    // Copied out, because the click handler outlives this call and can't rely on the entry
    // pointer.
    auto folder = entry->folder;
    auto group = div().id("folder-group").group("folder-group").relative().flex_row().items_center().h(56).rounded(14)
                     .border(1).border_color(glass_ui::ink(open ? 0.3f : 0.1f)).bg(glass_ui::ink(0.08f)).pr(8)
                     .on_hover([handle](ui::HoverEvent const& hover, ui::EventContext& context) {
                         // The hover is kept in the page state, not in the element, since elements
                         // are rebuilt each frame; the refresh then lets the next frame add or
                         // drop the menu button.
                         best_effort(handle.update([&](Launcher& l) {
                             l.home_page.update([&](home_state::HomePage& home) { home.folder_hovered = hover.hovered; });
                         }));
                         context.window().refresh();
                     })
                     .child(div().id("home-folder").relative().flex().items_center().justify_center().w(54).h(54)
                                .cursor_pointer().tooltip(glass_ui::Tip{tr("Open this instance's folder")})
                                .on_click([folder](ui::ClickEvent const&) { open_folder(folder); })
                                .child(glass_ui::icon("folder-01", 21, glass_ui::ink(0.8f))));
    // An open menu keeps the button in place after the pointer has moved off the group and onto
    // the menu.
    if (state.folder_hovered || open) {
        auto more = square("folder-more", "more-horizontal", 20, glass_ui::ink(0.8f)).w(36).tab_index(0)
                        .on_click(home::click_handler(handle, [](Launcher& l, ui::ClickEvent const& click) {
                            // Left empty for a keyboard click, which has no pointer position to
                            // pass on.
                            std::optional<ui::Point> pointer;
                            if (!click.from_keyboard) pointer = click.down.position;
                            home::press_menu_button(l.nav, home::k_folder_menu, pointer);
                        }));
        if (open) more = std::move(more).bg(glass_ui::ink(0.1f));
        group = std::move(group).child(glass_ui::focus_ring(std::move(more), launcher.shared.palette));
    }
    auto out = div().relative().flex_row().child(std::move(group));
    if (!open) return out;

    // Captures by reference, which holds because it is called within this function and never
    // stored in a handler.
    auto entry_card = [&](std::string const& id, std::string title, std::string detail) {
        return glass_ui::option_card(id, std::move(title), std::move(detail), false, launcher.shared.palette).relative();
    };
    auto shots = entry->home / "screenshots";
    std::vector<FolderEntry> entries{
        {"folder-instance", tr("Open the instance folder"), widgets::display_path(folder), folder},
        {"folder-shots", tr("Open the screenshots folder"), screenshots_text(home::count_entries(shots)), shots}};
    // This row has no folder even when one is already set, so choosing it always leads to the
    // chooser; the present folder shows as its detail.
    if (offer_minecraft) {
        auto const& dir = launcher.shared.settings.minecraft_dir;
        entries.push_back({"folder-minecraft", tr("Choose the Minecraft folder"),
                           dir ? widgets::display_path(*dir) : tr("Not found"), std::nullopt});
    }
    auto close = [handle] { best_effort(handle.update([](Launcher& l) { l.nav.open_menu.reset(); })); };
    auto menu = widgets::keyboard_menu(scenery::glass::panel(16).id(std::string(home::k_folder_menu)).relative().flex_col()
                                           .gap(4).p(6).w(290), close)
                    .on_mouse_down_out([handle](ui::MouseDownEvent const& down, ui::EventContext& context) {
                        best_effort(handle.update([&](Launcher& l) { home::dismiss_menu(l.nav, down.position); }));
                        context.window().refresh();
                    });
    // Titles and details are moved into the cards while each handler keeps its own copy of the
    // folder, so the entries can't be used again after the loop.
    for (auto& row : entries) {
        menu = std::move(menu).child(
            entry_card(row.id, std::move(row.title), std::move(row.detail))
                .on_click(home::click_handler(handle, [target = row.folder](Launcher& l) { on_folder_entry(l, target); })));
    }
    // Added apart from the list above, since it opens the instance sheet and not a folder. The
    // handler holds a copy of the instance as it was when drawn.
    menu = std::move(menu).child(entry_card("folder-edit-instance", tr("Edit instance"),
                                            i18n::tr_with("Edit {name}", {{"name", entry->name}}))
                                     .on_click(home::click_handler(handle, [instance = *entry](Launcher& l) { open_instance_sheet(l, instance, 0); })));
    return std::move(out).child(ui::overlay(std::move(menu)).absolute().top(64).left(0));
}

// The hover fill is added first, so the icon and label are painted over it. The label listens to
// the group named after the id, so it brightens with the pointer anywhere on the chip, not just on
// the text; ids must therefore differ between chips.
Element chip(std::string const& id, std::string const& icon, std::string label) {
    return div().id(id).group(id + "-group").relative().flex_row().items_center().gap(8).h(40).pl(14).pr(16).rounded(10)
        .bg(glass_ui::ink(0.08f)).border(1).border_color(glass_ui::ink(0.1f)).cursor_pointer()
        .child(glass_ui::hover_fill(id, glass_ui::k_quick, 0, 10, 0.06f))
        .child(glass_ui::icon(icon, 18, glass_ui::ink(0.8f)))
        .child(glass_ui::text(std::move(label), 14, FontWeight::Medium, 0.7f).relative().font_family("Geist")
                   .group_hover(id + "-group", [](ui::Style& s) { s.text.color = glass_ui::ink(1); }));
}

// Picks the sentence in order: a running game, then nothing when no instance is selected, then
// never played, then the total with the last time.
std::string played_line(Launcher const& launcher) {
    // Both are needed: a watched instance whose game isn't running falls through to the totals.
    if (launcher.playing.watched().instance && launcher.playing.running_game()) {
        auto seconds = std::chrono::duration_cast<std::chrono::seconds>(launcher.now() - launcher.playing.watched().started).count();
        // The floor at 0 matters because the value turns unsigned: a start 2 seconds ahead of now
        // would give -2 and wrap to a huge time.
        return i18n::tr_with("Playing for {time} now. Have fun!",
                             {{"time", instances::format_play_duration(static_cast<std::uint64_t>(std::max<long long>(seconds, 0)))}});
    }
    auto const* entry = home::selected_entry(launcher.shared);
    if (!entry) return {};
    if (!entry->last_played) return tr("You haven't played this one yet. Press Play to start.");
    // The whole hours of the total, as the sentence reads ("1 hour", "12 hours"), not
    // the clock form of a session.
    return i18n::tr_with("You've played for {time}! Last played {when}.",
                         {{"time", i18n::duration_label(entry->played_secs)},
                          {"when", i18n::relative_time_label(*entry->last_played)}});
}

// Shares its action with the title's icon, which opens the same sheet; just the tooltip differs
// between Java and other instances.
std::optional<Element> settings_tile(Launcher const& launcher, LauncherHandle const& handle) {
    auto const* entry = home::selected_entry(launcher.shared);
    if (!entry) return std::nullopt;
    return glass_ui::tile_button("home-settings", "pencil-edit-02", launcher.shared.palette)
        .tooltip(glass_ui::Tip{tr(entry->java ? "Edit this instance: its name, version, memory and more"
                                              : "Edit this instance: its name, icon, version and more")})
        .on_click(home::click_handler(handle, on_open_instance_settings));
}

// The idle face of the play control. The label neither wraps nor shrinks, so the control keeps at
// least its label's width.
Element play_button_content(std::string label, std::string_view icon, ui::Rgba colour) {
    return div().id("play").relative().grow(1).shrink(0).flex_row().items_center().gap(10).h_full().pl(20).pr(52).cursor_pointer()
        .child(glass_ui::icon(std::string(icon), 20, colour).id("play-glyph"))
        .child(glass_ui::text(std::move(label), 18, FontWeight::Semibold, 1).font_family("Geist").text_color(colour)
                   .whitespace_nowrap().flex_shrink_0());
}

void play_button_hover(ui::Style& style) { style.opacity = 0.92f; }

// Draws the control from one play state, which holds either running work with its text and
// progress or the idle control to offer. The cancel button and the menu are decided apart from it,
// and the menu reuses the same state, so its entries agree with the button above them.
Element play_panel(Launcher const& launcher, LauncherHandle const& handle, std::string_view version, bool ready,
                   bool prepared) {
    auto const& palette = launcher.shared.palette;
    auto state = home::play_state(home::PlayReads{launcher.shared, launcher.versions_page.read(), launcher.operations, launcher.playing, launcher.native}, version, ready, downloads::download_progress());
    auto const* busy = std::get_if<home::Busy>(&state);
    // The busy test must come first: reading the idle control from a busy state would throw.
    bool stop = !busy && std::get<home::IdleControl>(state) == home::IdleControl::Stop;
    auto const& accent = palette.accent;
    auto on_accent = stop ? glass_ui::ink(1) : palette.on_accent.rgba();

    // At least its label's width: in a narrow window the controls beside it wrap to the
    // next line before the label is cut or broken.
    auto group = div().id("play-group").relative().flex_row().items_center().h(56).rounded(14).border(1).grow(1).shrink(0)
                     .pr(8).overflow_hidden();
    if (busy) {
        group = std::move(group).bg(accent.with_alpha(0.35f)).border_color(accent.with_alpha(0.5f));
        // Held to 0 to 1, so a reported 1.2 fills the control and doesn't run past it.
        float width = std::clamp(busy->fraction.value_or(0), 0.0f, 1.0f);
        // Work without a known fraction shows its text with no bar, instead of a bar stuck at
        // zero.
        if (busy->fraction) {
            group = std::move(group).child(div().id("play-progress").absolute().top(0).left(0).h_full()
                                               .w(ui::relative(width)).bg(accent.rgba()));
        }
        // Added after the bar, so the text lies over it. It carries the same id as the idle face
        // but no click handler: running work can't be started twice from here.
        group = std::move(group).child(
            div().id("play").relative().flex_1().flex_row().items_center().h_full().pl(16).pr(48)
                .child(glass_ui::text(home::busy_text(*busy), 16, FontWeight::Semibold, 1).font_family("Geist")
                           .text_color(on_accent).truncate()));
    } else {
        // The state isn't busy in this branch, so it holds an idle control and the read can't
        // throw.
        auto control = std::get<home::IdleControl>(state);
        auto [label, icon] = home::idle_label(control);
        group = stop ? std::move(group).bg(glass_ui::ink(0.14f)).border_color(glass_ui::ink(0.24f))
                       : std::move(group).bg(accent.rgba()).border_color(glass_ui::ink(0.16f))
                           .shadow({ui::BoxShadow{accent.with_alpha(0.7f), {0, 6}, 24, 0}});
        // The handler keeps the control that was drawn, so a click does what the label said even
        // if the state has changed since.
        group = std::move(group).child(
            play_button_content(std::move(label), icon, on_accent)
                .hover(play_button_hover)
                .on_click(home::click_handler(handle, [control](Launcher& l, ui::ClickEvent const&) {
                    auto press = play_press(l);
                    home::press_play_control(press, control);
                })));
    }
    // Tested apart from the busy state, so the cancel button can stand beside either face. A build
    // takes precedence in the tooltip, and the same flag tells the handler which of the two to
    // stop.
    if (bool building = home::selected_entry_building(launcher.shared, launcher.native); launcher.playing.control() || building) {
        group = std::move(group).child(square("play-cancel", "stop", 18, on_accent)
                                           .tooltip(glass_ui::Tip{tr(building ? "Stop the build" : "Stop")})
                                           .on_click(home::click_handler(handle, [building](Launcher& l, ui::ClickEvent const&) {
                                               auto press = play_press(l);
                                               home::on_play_cancel(press, building);
                                           })));
    }
    bool open = launcher.nav.open_menu == home::k_play_menu;
    auto more = square("play-more", "more-horizontal", 20, on_accent).tab_index(0)
                    .on_click(home::click_handler(handle, [](Launcher& l, ui::ClickEvent const& click) {
                        std::optional<ui::Point> pointer;
                        if (!click.from_keyboard) pointer = click.down.position;
                        home::press_menu_button(l.nav, home::k_play_menu, pointer);
                    }));
    // Darkens the button while its menu is open, over the accent or the stop colour alike.
    if (open) more = std::move(more).bg(ui::Rgba{0, 0, 0, 0.2f});
    group = std::move(group).child(glass_ui::focus_ring(std::move(more), launcher.shared.palette));
    // The control grows to fill the row but never goes under this width: 160 in a window 1279
    // wide, 200 from 1280 on.
    auto out = div().relative().flex_row().grow(1).shrink(0).min_w(launcher.shared.viewport_width >= 1280 ? 200 : 160).child(std::move(group));
    if (open) {
        auto const* selected = home::selected_entry(launcher.shared);
        // Looked up while the menu is open, so frames without it skip the check. An empty id
        // counts as having no desktop entry.
        bool desktop_entry = selected && !selected->id.empty() && instances_page::has_desktop_entry(launcher.view_reads(), selected->id);
        out = std::move(out).child(
            menu(launcher, handle, home::play_menu_entries(home::PlayReads{launcher.shared, launcher.versions_page.read(), launcher.operations, launcher.playing, launcher.native}, version, ready, prepared, state, desktop_entry)));
    }
    return out;
}

// The field for a friend's code with its Join button laid over the right end. Wide windows let it
// grow from its base width; narrow ones keep that width but cap it at the parent's.
Element invite_code(Launcher const& launcher, LauncherHandle const& handle, std::string_view version, bool wide,
                    ui::Window& window) {
    // The space kept for the button is added to the 256 for the text, so a wider button doesn't
    // eat into the typing room.
    float reserved = launcher::invite_join_space();
    float width = 256 + reserved;
    auto field = launcher::text_input(launcher.text_fields.read(), launcher.shared.palette, launcher.page_context(), launcher::k_invite_code_field,
                                      wide ? "Paste a friend's invite code" : "Paste an invite code", window, width);
    // Reads the text typed so far each frame, so the button follows the field as it changes.
    bool enabled = home::invite_join_enabled(launcher.text_fields.read().text(launcher::k_invite_code_field), launcher.shared, launcher.playing, version);
    auto join = glass_ui::soft_button("join-friend", std::nullopt, tr("Join"), 40, launcher.shared.palette);
    // While joining isn't possible the button stays visible but faded, and has no handler at all.
    join = enabled ? std::move(join).on_click(home::click_handler(handle, launcher::join_with_invite_code))
                   : std::move(join).opacity(0.4f);
    // The icon is 19 high in a box of 56, hence its top of (56 - 19) / 2 = 18.5. It lets the
    // pointer through, so a click on it still reaches the field beneath.
    auto box = div().id("friend-code").relative().h(56)
                   .child(std::move(field).w_full())
                   .child(glass_ui::icon("user-add-01", 19, glass_ui::ink(0.6f)).absolute().left(16).top(18.5f).pointer_transparent())
                   .child(div().absolute().top(8).right(8).child(std::move(join)));
    return wide ? std::move(box).flex_1().min_w(width) : std::move(box).w(width).max_w(ui::relative(1));
}

// Puts the page together in three blocks: title, status and actions. A missing entry still gives a
// page, with an empty title and without the icon, version chip and settings tile. The window may
// be null, which drops the check for a cut title.
Element body(home_state::HomePage const& state, Launcher const& launcher, LauncherHandle const& handle, std::string_view version, bool ready, bool prepared,
             std::optional<Element> invite, ui::Window* window) {
    auto const* entry = home::selected_entry(launcher.shared);
    bool wide = launcher.shared.viewport_width >= 1280;

    auto chips = div().flex_row().flex_wrap().items_center().gap(8);
    // Shown in every state of the selected instance: with no version installed it reads
    // "Latest version" and still leads to Installation, where one is chosen.
    if (entry) {
        chips = std::move(chips).child(chip("home-version", "package-01", home::version_choice_label(*entry))
                                           .tooltip(glass_ui::Tip{tr("Change the version in instance settings")})
                                           .on_click(home::click_handler(handle, on_change_version)));
    }
    // A Java instance passes an empty version, so its chip offers the fallback release and not the
    // one matching the version given.
    if (auto tag = whats_new_tag(launcher, entry && entry->java ? std::string_view() : version)) {
        chips = std::move(chips).child(chip("home-whats-new", "sparkles", tr("What's new"))
                                           .on_click(home::click_handler(handle, [tag = *tag](Launcher& l) { on_whats_new(l, tag); })));
    }
    std::string name = entry ? entry->name : std::string();
    // A title cut short tells its whole self on hover; its box is measured while painting,
    // so the first frame of the page treats it as fitting.
    auto title_text = glass_ui::text(name, 44, FontWeight::Semibold, 1).id("home-instance-title")
                          .font_family("Bricolage Grotesque Display").line_height(ui::line_px(48)).truncate().relative()
                          .child(glass_ui::record_width("home-title", launcher.caches.text_widths));
    // Compares the full name with the width recorded by the child above, so the tooltip is there
    // just for a title that is really cut.
    if (window && glass_ui::text_overflows(*window, launcher.caches.text_widths, "home-title", name, 44, FontWeight::Semibold,
                                           "Bricolage Grotesque Display")) {
        title_text = std::move(title_text).tooltip(glass_ui::Tip{name});
    }
    auto title = div().flex_row().items_center().gap(16);
    if (entry) {
        title = std::move(title).child(instances_page::instance_badge(launcher.view_reads(), *entry, 56).id("home-instance-icon").cursor_pointer()
                                           .on_click(home::click_handler(handle, on_open_instance_settings)));
    }
    title = std::move(title).child(div().flex_col().gap(12).min_w(0).flex_1()
                                       .child(std::move(title_text))
                                       .child(std::move(chips)));

    // The padding of 10 and the margin of -10 cancel out: the text lines up with the title while
    // the dark backing reaches 10 past it.
    auto status = div().id("home-status-line").flex_row().flex_wrap().gap(4).py(6).px(10).ml(-10).rounded(10)
                      .bg(ui::Rgba{0, 0, 0, 0.28f})
                      .child(glass_ui::text(played_line(launcher), 15, FontWeight::Normal, 0.8f));
    // An unknown count leaves the part out; a known count of zero is still shown.
    if (state.players_now) {
        auto count = glass_ui::text("\u00B7 " + i18n::tr_with("{count} playing now", {{"count", widgets::group_digits(*state.players_now)}}),
                                    15, FontWeight::Normal, 0.8f)
                         .id("playing-now");
        // The count leads to the site's live figures when the links name a site.
        auto link = home::stats_page_link(launcher.shared.links ? launcher.shared.links->website : std::string());
        // It looks clickable even when no link was found; the click then does nothing.
        count = std::move(count).cursor_pointer()
                    .hover([](ui::Style& s) { s.text.color = glass_ui::ink(1); })
                    .on_click([link](ui::ClickEvent const&, ui::EventContext& context) { open_link_action(link, context.window()); });
        status = std::move(status).child(std::move(count));
    }
    if (state.official_players) {
        status = std::move(status).child(
            glass_ui::text("\u00B7 " + i18n::tr_with("{count} on the official SMP",
                                                     {{"count", widgets::group_digits(*state.official_players)}}),
                           15, FontWeight::Normal, 0.8f)
                .id("official-players").cursor_pointer()
                .hover([](ui::Style& s) { s.text.color = glass_ui::ink(1); })
                .on_click(home::click_handler(handle, [](Launcher& l) { l.switch_page(launcher::Servers); })));
    }
    if (entry) {
        // Each step may come back empty: without a version for the instance, or without a
        // developer status for that version, no warning is added.
        if (auto played = home::version_for_instance(launcher.shared, *entry)) {
            if (auto developer = home::developer_build_status(*played, versions::cached_version_resources(*played))) {
                // Full width in a wrapping row, so the warning takes a line of its own under the
                // counts.
                status = std::move(status).child(
                    div().id("developer-build").w_full().text_size(15).text_color(launcher.shared.palette.warning.rgba())
                        .child(ui::text(std::move(*developer))));
            }
        }
    }

    auto actions = div().flex_row().flex_wrap().items_center().gap(12).w_full()
                       .child(play_panel(launcher, handle, version, ready, prepared));
    // The Minecraft folder row is offered when an instance is selected and it isn't a Java one.
    if (auto card = instance_card(state, launcher, handle, entry && !entry->java)) actions = std::move(actions).child(std::move(*card));
    if (auto tile = settings_tile(launcher, handle)) actions = std::move(actions).child(std::move(*tile));
    // The tile changes the tab within the home page and leaves the current page and the selection
    // as they are.
    actions = std::move(actions).child(glass_ui::tile_button("home-mods", "puzzle", launcher.shared.palette)
                                           .tooltip(glass_ui::Tip{tr("Mods in this instance")})
                                           .on_click(home::click_handler(handle, [](Launcher& l) { l.home_page.update([](home_state::HomePage& home) { home.home_tab = 1; }); })));

    // Added last, so in a narrow window the invite field is the first to wrap to the next line.
    if (invite) actions = std::move(actions).child(std::move(*invite));

    auto enter = [&](std::string_view id, Element element, std::size_t order) {
        // The entrance's id holds the page request number too, so a new number makes a new id and
        // the blocks enter again, while frames with the same number carry on the running entrance.
        // The element's own id stays the same throughout.
        return glass_ui::staggered_entrance(ui::ElementId(std::string(id), launcher.nav.page_requests), order,
                                            std::move(element).id(std::string(id)));
    };
    return div().id("home-body").flex_col().gap(wide ? 18 : 14).w_full().pt(24)
        .child(enter("home-title", std::move(title), 1))
        .child(enter("home-status", div().flex_row().child(std::move(status)), 2))
        .child(enter("home-actions", std::move(actions), 3));
}

// Bundles what a press needs: references into the launcher's state and callbacks that act on it.
// The callbacks hold the launcher by reference, so the result must not outlive it; the handlers
// here build one, use it and let it go within the same click.
home::PlayPress play_press(Launcher& launcher) {
    home::PlayWindow window{
        .play = [&launcher] { launcher.play(); },
        .prepare = [&launcher](std::string const& tag) { launcher::start_prepare_worker(launcher, tag, false); },
        .build = [&launcher] {
            // The build request is optional: when none is set, the callback does nothing instead
            // of calling an empty function.
            if (launcher.native.request_build) launcher.native.request_build(launcher, std::nullopt, false);
        },
        .start_update = [&launcher](release_selection::ReleaseRecord const& release) { launcher::start_update(launcher, release); },
        .queue_install = [&launcher] { launcher.queue_install(); },
        .stop_build = [&launcher] { launcher::stop_build(launcher); },
        .toggle_desktop_shortcut = [&launcher](std::string const& id, std::string const& name) {
            instances_page::toggle_desktop_shortcut(launcher.caches, launcher.now(), id, name);
        },
        .page = launcher.page_context(),
    };
    return home::PlayPress{launcher.shared, launcher.versions_page.read(), launcher.operations, launcher.nav,
                           launcher.playing, launcher.native, std::move(window)};
}

}  // namespace varneth::glass_home
