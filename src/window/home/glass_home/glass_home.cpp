/*
 * Builds the main body of the home page anew for each frame from the state handed in as `reads`: a
 * title with its chips, a status line and a wrapping row of controls. `body` is the outermost
 * builder; it calls `play_panel`, `instance_card` and `settings_tile`, and takes the badge and the
 * invite field as ready-made elements. Elements change no state while being built: their handlers
 * do it later through `link`, mostly followed by a refresh, and the next frame reads the result.
 * Handlers outlive the frame, so they capture copies, not references into `reads`. The two menus
 * share `nav.open_menu`, so at most one is open.
 */
#include "window/home/glass_home/glass_home.hpp"

#include <vector>

#include <fmt/format.h>

#include "game/versions/prepared_data.hpp"
#include "services/desktop/opener.hpp"
#include "services/downloads/jobs.hpp"
#include "services/i18n/i18n.hpp"
#include "services/i18n/time_labels.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/glass_ui/transitions.hpp"
#include "window/home/home/play_state.hpp"
#include "window/home/home/version_lines.hpp"
#include "window/root/launcher/text_input.hpp"
#include "window/scenery/glass/glass.hpp"
#include "window/kit/widgets/small_helpers.hpp"
#include "window/kit/widgets/version_tag.hpp"

namespace varneth::glass_home {

using ui::div;
using ui::Element;
using ui::FontWeight;

namespace {

// Makes an owned string of the translation, so callers can move it into an element or return it.
std::string tr(std::string_view text) { return std::string(i18n::tr(text)); }

// One row of the folder menu, made each frame while the menu is open: without a folder
// the row asks for the Minecraft folder.
struct FolderEntry {
    // Becomes the element id of the row's card, so it must differ from the ids of the other rows.
    std::string id;
    std::string title;
    // The second line of the card: a path, a count, or "Not found".
    std::string detail;
    // Empty means that a click leads to the chooser instead of opening a folder; `on_folder_entry`
    // makes that choice.
    std::optional<std::filesystem::path> folder;
};

// The release whose What's new the chip opens: the selected version's release with a
// summary, else the first Nightly with one.
std::optional<std::string> whats_new_tag(HomeReads const& reads, std::string_view version) {
    // Until the release list has loaded there is no tag to offer, and the chip is left out.
    if (reads.play.versions_page.release_list_state != home_state::ReleaseList::Loaded) return std::nullopt;
    // A summary that holds `monostate` has nothing to show, so such a release is passed over in
    // both searches below.
    auto summarised = [](release_selection::ReleaseRecord const& r) {
        return !std::holds_alternative<std::monostate>(*home::kept_release_notes_summary(r.notes));
    };
    // `body` passes an empty version for a Java instance, which skips the exact match and goes
    // straight to the search below.
    if (!version.empty()) {
        for (auto const& r : reads.play.shared.releases) {
            if (r.tag == version && summarised(r)) return r.tag;
        }
    }
    // A release counts here only if it names a source tag other than its own: tag "b" with source
    // "a" does, tag "a" with source "a" or with no source does not. List order decides between
    // several.
    for (auto const& r : reads.play.shared.releases) {
        if (r.source_tag && *r.source_tag != r.tag && summarised(r)) return r.tag;
    }
    return std::nullopt;
}

// A press that closes the open menu, and one that closes it from outside, remembering where.
auto close_menu(HomeWindow const& window) {
    // Copies `press` out of the window struct, so the handler doesn't depend on a reference from
    // this frame. It takes no arguments, which lets `on_folder_entry` call it directly as well as
    // `keyboard_menu` keep it.
    return [press = window.press] { press([](home::PlayPress& state) { state.nav.open_menu.reset(); }); };
}
// The position goes along because a press on the menu's own button is also a press outside the
// panel: it arrives here as a mouse-down and then at the button as a click. The buttons hand
// `press_menu_button` the position of their mouse-down too, so both sides deal in the same point.
auto dismiss_menu_outside(HomeWindow const& window) {
    return [press = window.press](ui::MouseDownEvent const& down, ui::EventContext& context) {
        press([&](home::PlayPress& state) { home::dismiss_menu(state.nav, down.position); });
        context.window().refresh();
    };
}

// Lays the entries out as cards in a panel that floats below the play button. The offset of 64 is
// the button's height of 56 plus a gap of 8, so a change to that height has to be made here too.
Element menu(HomeReads const& reads, HomeLink const& link, std::vector<home::PlayMenuEntry> entries) {
    auto panel = widgets::keyboard_menu(scenery::glass::panel(16).id(std::string(home::k_play_menu)).relative().flex_col()
                                            .gap(4).p(8).w(290), close_menu(link.window))
                     .on_mouse_down_out(dismiss_menu_outside(link.window));
    for (auto& entry : entries) {
        auto card = glass_ui::option_card(entry.id, entry.title, entry.description, entry.disabled, reads.play.shared.palette).relative();
        // A disabled entry is still drawn but gets no click handler, so pressing it does nothing
        // and leaves the menu open.
        if (!entry.disabled) {
            // The entry is captured by copy, since `entries` is gone by the time a click comes.
            card = std::move(card).on_click(press_click(link.window, [entry](home::PlayPress& press) {
                home::on_play_menu_entry(press, entry);
            }));
        }
        panel = std::move(panel).child(std::move(card));
    }
    return ui::overlay(std::move(panel)).absolute().top(64).left(0);
}

// "home-instance-icon", "home-settings" and "home-version": the sheet of the instance
// selected when the click comes, on `section`.
auto open_selected_sheet(HomeWindow const& window, std::uint8_t section) {
    // Only the callback and the section number are captured, no instance: the choice of instance
    // is left to the click. Section 0 is used by the icon and the settings tile, 1 by the version
    // chip.
    return [open = window.open_selected_sheet, section](ui::ClickEvent const&, ui::EventContext& context) {
        open(section);
        context.window().refresh();
    };
}

// A bare 40 by 40 icon button that must not shrink when its row gets tight. Callers add the click
// handler, and a tooltip or tab stop where they want one.
Element square(std::string const& id, std::string const& icon, float icon_size, ui::Rgba colour) {
    return div().id(id).relative().flex().items_center().justify_center().w(40).h(40).rounded(10).flex_shrink_0()
        .cursor_pointer().hover([](ui::Style& s) { s.background = ui::Background(ui::Rgba{0, 0, 0, 0.12f}); })
        .child(glass_ui::icon(icon, icon_size, colour));
}

// A folder handed to the desktop: made first when missing, so the opener has a place.
void open_folder(std::filesystem::path const& folder) {
    // With an `error_code` a file system failure doesn't throw out of the click handler, and a
    // folder that already exists is no error. The outcome isn't looked at: the path is handed on
    // either way.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    glass_toast::show_opened_path(folder);
}

}  // namespace

// One has a sentence of its own; every other count, zero included, takes the counted form, so an
// empty folder reads "0 screenshots".
std::string screenshots_text(std::size_t count) {
    if (count == 1) return tr("1 screenshot");
    return i18n::tr_with("{count} screenshots", {{"count", std::to_string(count)}});
}

// Closes the menu before acting, so it is already shut when the folder or the chooser comes up. An
// empty `folder` is the sign for the chooser, not an error.
void on_folder_entry(HomeWindow const& window, std::optional<std::filesystem::path> const& folder) {
    close_menu(window)();
    if (folder) {
        open_folder(*folder);
    } else {
        window.choose_minecraft_folder();
    }
}

// Without a link this is a no-op, so callers can pass on an optional unchecked. Success shows
// nothing; a failure becomes a toast stamped with the window's current time.
void open_link_action(std::optional<std::string> const& link, ui::Window& window) {
    if (!link) return;
    if (auto opened = desktop::open_link(*link); !opened) glass_toast::show(glass_toast::opening_failure_text(opened.error()), window.now());
}

// Returns nothing when the instance can't be found, and the caller then leaves the card out. With
// the menu closed the result is the bar alone; with it open the menu is added beside the bar, as a
// second child of the same wrapper.
std::optional<Element> instance_card(HomeReads const& reads, HomeLink const& link, bool offer_minecraft) {
    auto const& shared = reads.play.shared;
    // With no instance chosen in the settings, the main instance's id is looked up instead.
    auto const* entry = home::find_instance_entry(shared.instances, shared.settings.instance.value_or(std::string(instances::k_main_id)));
    if (!entry) return std::nullopt;
    bool open = reads.nav.open_menu == home::k_folder_menu;
    // `entry` points into the shared instance list, so the click handler below captures this copy
    // of the path and not the pointer.
    auto folder = entry->folder;
    auto group = div().id("folder-group").group("folder-group").relative().flex_row().items_center().h(56).rounded(14)
                     .border(1).border_color(glass_ui::ink(open ? 0.3f : 0.1f)).bg(glass_ui::ink(0.08f)).pr(8)
                     .on_hover([home = link.home](ui::HoverEvent const& hover, ui::EventContext& context) {
                         // The hover is kept in the page state because it decides which elements
                         // exist: the next frame reads `folder_hovered` to add or drop the "more"
                         // button.
                         best_effort(home.update([&](home_state::HomePage& page) { page.folder_hovered = hover.hovered; }));
                         context.window().refresh();
                     })
                     .child(glass_ui::hover_back(-1, 14, 0.05f))
                     .child(div().id("home-folder").relative().flex().items_center().justify_center().w(54).h(54)
                                .cursor_pointer().tooltip(glass_ui::Tip{tr("Open this instance's folder")})
                                .on_click([folder](ui::ClickEvent const&) { open_folder(folder); })
                                .child(glass_ui::icon("folder-01", 21, glass_ui::ink(0.8f))));
    // The open menu counts as well as the hover: it hangs outside the bar, so moving the pointer
    // onto it ends the hover, and the button would otherwise vanish while its menu is still up.
    if (reads.state.folder_hovered || open) {
        // Filled with ink at 0.1 while its menu is open, and with the same fill under the pointer otherwise.
        auto more = div().id("folder-more").relative().flex().items_center().justify_center().w(36).h(40).rounded(10)
                        .flex_shrink_0().cursor_pointer().tab_index(0)
                        .bg(open ? glass_ui::ink(0.1f) : ui::Rgba{0, 0, 0, 0})
                        .child(glass_ui::hover_back(open ? ui::Rgba{0, 0, 0, 0} : glass_ui::ink(0.1f), 10))
                        .child(glass_ui::icon("more-horizontal", 20, glass_ui::ink(0.8f)))
                        .on_click(press_click(link.window, [](home::PlayPress& press, ui::ClickEvent const& click) {
                            // A press from the keyboard has no pointer position to compare, so it
                            // is sent as empty.
                            std::optional<ui::Point> pointer;
                            if (!click.from_keyboard) pointer = click.down.position;
                            home::press_menu_button(press.nav, home::k_folder_menu, pointer);
                        }));
        group = std::move(group).child(glass_ui::focus_ring(std::move(more), shared.palette));
    }
    // The relative wrapper is what the menu's absolute offsets are measured from.
    auto out = div().relative().flex_row().child(std::move(group));
    if (!open) return out;

    // Shared by the folder rows and the edit row. The `false` is the disabled flag, since these
    // rows can all be pressed.
    auto entry_card = [&](std::string const& id, std::string title, std::string detail) {
        return glass_ui::option_card(id, std::move(title), std::move(detail), false, shared.palette).relative();
    };
    // The game writes its screenshots (F2) in the folder it runs in, which is where they are counted and opened.
    auto shots = entry->home / "screenshots";
    // Counting the screenshots reads the folder again on each frame the menu is open; the early
    // return above spares that work while it is closed.
    std::vector<FolderEntry> entries{
        {"folder-instance", tr("Open the instance folder"), widgets::display_path(folder), folder},
        {"folder-shots", tr("Open the screenshots folder"), screenshots_text(home::count_entries(shots)), shots}};
    // This row has no folder even when one is already set: the known path is only shown as the
    // detail, and a click leads to the chooser so that it can be changed.
    if (offer_minecraft) {
        auto const& dir = shared.settings.minecraft_dir;
        entries.push_back({"folder-minecraft", tr("Choose the Minecraft folder"),
                           dir ? widgets::display_path(*dir) : tr("Not found"), std::nullopt});
    }
    auto menu = widgets::keyboard_menu(scenery::glass::panel(16).id(std::string(home::k_folder_menu)).relative().flex_col()
                                           .gap(4).p(6).w(290), close_menu(link.window))
                    .on_mouse_down_out(dismiss_menu_outside(link.window));
    // The title and detail are moved out of the row as it is used up, while the folder is copied
    // into the handler, which outlives `entries`.
    for (auto& row : entries) {
        menu = std::move(menu).child(
            entry_card(row.id, std::move(row.title), std::move(row.detail))
                .on_click([window = link.window, target = row.folder](ui::ClickEvent const&, ui::EventContext& context) {
                    on_folder_entry(window, target);
                    context.window().refresh();
                }));
    }
    // Not a `FolderEntry`, because it opens a sheet and not a folder. The instance is copied now,
    // so the sheet opens for the one this menu was drawn for, unlike `open_selected_sheet`, which
    // settles that at the click.
    menu = std::move(menu).child(entry_card("folder-edit-instance", tr("Edit instance"),
                                            i18n::tr_with("Edit {name}", {{"name", entry->name}}))
                                     .on_click([open = link.window.open_instance_sheet, instance = *entry](ui::ClickEvent const&,
                                                                                                          ui::EventContext& context) {
                                         open(instance, 0);
                                         context.window().refresh();
                                     }));
    return std::move(out).child(ui::overlay(std::move(menu)).absolute().top(64).left(0));
}

// The group name is built from `id` and has to match the one given to `group_hover` below; that is
// how the label brightens with the pointer anywhere on the chip. Ids must therefore be unique on
// the page. The click handler is left to the caller.
Element chip(std::string const& id, std::string const& icon, std::string label) {
    return div().id(id).group(id + "-group").relative().flex_row().items_center().gap(8).h(40).pl(14).pr(16).rounded(10)
        .bg(glass_ui::ink(0.08f)).border(1).border_color(glass_ui::ink(0.1f)).cursor_pointer()
        .child(glass_ui::hover_fill(id, glass_ui::k_quick, 0, 10, 0.06f))
        .child(glass_ui::icon(icon, 18, glass_ui::ink(0.8f)))
        .child(glass_ui::text(std::move(label), 14, FontWeight::Medium, 0.7f).relative().font_family("Geist")
                   .group_hover(id + "-group", [](ui::Style& s) { s.text.color = glass_ui::ink(1); }));
}

// Picks one sentence, a running game first, then the selected instance's history. With neither the
// result is empty.
std::string played_line(play_flow::Play const& playing, shared_state::Shared const& shared, ui::TimePoint now) {
    // Both are needed: an instance being watched, and its game actually running. Before that, the
    // line still tells the history.
    if (playing.watched().instance && playing.running_game()) {
        auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - playing.watched().started).count();
        // Clamped to zero before the cast to unsigned, where a negative span would turn into a
        // huge one: 90.7 seconds gives 90, and a start 3 seconds ahead of `now` gives 0.
        return i18n::tr_with("Playing for {time} now. Have fun!",
                             {{"time", instances::format_play_duration(static_cast<std::uint64_t>(std::max<long long>(seconds, 0)))}});
    }
    auto const* entry = home::selected_entry(shared);
    if (!entry) return {};
    // No last-played time means never played, whatever the total says, so this must come before
    // `last_played` is dereferenced.
    if (!entry->last_played) return tr("You haven't played this one yet. Press Play to start.");
    // The whole hours of the total, as the sentence reads ("1 hour", "12 hours"), not
    // the clock form of a session.
    return i18n::tr_with("You've played for {time}! Last played {when}.",
                         {{"time", i18n::duration_label(entry->played_secs)},
                          {"when", i18n::relative_time_label(*entry->last_played)}});
}

// Returns nothing without a selected instance, as there would be nothing to edit. Java instances
// differ only in the tooltip.
std::optional<Element> settings_tile(HomeReads const& reads, HomeLink const& link) {
    auto const* entry = home::selected_entry(reads.play.shared);
    if (!entry) return std::nullopt;
    return glass_ui::tile_button("home-settings", "pencil-edit-02", reads.play.shared.palette)
        .tooltip(glass_ui::Tip{tr(entry->java ? "Edit this instance: its name, version, memory and more"
                                              : "Edit this instance: its name, icon, version and more")})
        .on_click(open_selected_sheet(link.window, 0));
}

// The clickable face of the button without its behaviour: the caller adds hover and click. The
// label neither wraps nor shrinks, which is what gives the panel around it a minimum width.
Element play_button_content(std::string label, std::string_view icon, ui::Rgba colour) {
    return div().id("play").relative().grow(1).shrink(0).flex_row().items_center().gap(10).h_full().pl(20).pr(52).cursor_pointer()
        .child(glass_ui::icon(std::string(icon), 20, colour).id("play-glyph"))
        .child(glass_ui::text(std::move(label), 18, FontWeight::Semibold, 1).font_family("Geist").text_color(colour)
                   .whitespace_nowrap().flex_shrink_0());
}

// Fades the whole face and sets no colour, so one function suits both the accent look and the stop
// look.
void play_button_hover(ui::Style& style) { style.opacity = 0.92f; }

// The state is worked out once per frame, and the fill, the label, the click and the menu entries
// all follow from that one value. It is either `Busy`, drawn as a progress bar, or an
// `IdleControl`, drawn as a button.
Element play_panel(HomeReads const& reads, HomeLink const& link, std::string_view version, bool ready,
                   bool prepared) {
    auto const& shared = reads.play.shared;
    auto const& palette = shared.palette;
    auto state = home::play_state(reads.play, version, ready, downloads::download_progress());
    auto const* busy = std::get_if<home::Busy>(&state);
    // The `!busy` test has to come first: `std::get` throws when the variant holds the other type.
    bool stop = !busy && std::get<home::IdleControl>(state) == home::IdleControl::Stop;
    auto const& accent = palette.accent;
    // The stop look sits on a pale ink fill and not on the accent, so it takes ink for its text.
    auto on_accent = stop ? glass_ui::ink(1) : palette.on_accent.rgba();

    // At least its label's width: in a narrow window the controls beside it wrap to the
    // next line before the label is cut or broken.
    auto group = div().id("play-group").relative().flex_row().items_center().h(56).rounded(14).border(1).grow(1).shrink(0)
                     .pr(8).overflow_hidden();
    if (busy) {
        group = std::move(group).bg(accent.with_alpha(0.35f)).border_color(accent.with_alpha(0.5f));
        // Kept within 0 and 1 so the bar can't leave the button: 0.4 fills 40%, and 1.3 fills it
        // whole. An unknown fraction gives no bar at all, only the dimmed fill.
        float width = std::clamp(busy->fraction.value_or(0), 0.0f, 1.0f);
        if (busy->fraction) {
            group = std::move(group).child(div().id("play-progress").absolute().top(0).left(0).h_full()
                                               .w(ui::relative(width)).bg(accent.rgba()));
        }
        // Added after the progress bar so that it is painted over it. It has the same id as the
        // idle button but no click handler; stopping goes through the separate button below.
        group = std::move(group).child(
            div().id("play").relative().flex_1().flex_row().items_center().h_full().pl(16).pr(48)
                .child(glass_ui::text(home::busy_text(*busy), 16, FontWeight::Semibold, 1).font_family("Geist")
                           .text_color(on_accent).truncate()));
    } else {
        // Captured by the click below, so a press does what the button said when it was drawn,
        // even if the state has moved on since.
        auto control = std::get<home::IdleControl>(state);
        auto [label, icon] = home::idle_label(control);
        group = stop ? std::move(group).bg(glass_ui::ink(0.14f)).border_color(glass_ui::ink(0.24f))
                       : std::move(group).bg(accent.rgba()).border_color(glass_ui::ink(0.16f))
                           .shadow({ui::BoxShadow{accent.with_alpha(0.7f), {0, 6}, 24, 0}});
        group = std::move(group).child(
            play_button_content(std::move(label), icon, on_accent)
                .hover(play_button_hover)
                .on_click(press_click(link.window, [control](home::PlayPress& press) {
                    home::press_play_control(press, control);
                })));
    }
    // Stands beside the main button in busy and idle states alike, whenever there is a play under
    // control or a build to end. If both hold, the build decides the tooltip, and `building` is
    // passed on so that the press knows which was meant.
    if (bool building = home::selected_entry_building(shared, reads.play.native); reads.play.playing.control() || building) {
        group = std::move(group).child(square("play-cancel", "stop", 18, on_accent)
                                           .tooltip(glass_ui::Tip{tr(building ? "Stop the build" : "Stop")})
                                           .on_click(press_click(link.window, [building](home::PlayPress& press) {
                                               home::on_play_cancel(press, building);
                                           })));
    }
    bool open = reads.nav.open_menu == home::k_play_menu;
    auto more = square("play-more", "more-horizontal", 20, on_accent).tab_index(0)
                    .on_click(press_click(link.window, [](home::PlayPress& press, ui::ClickEvent const& click) {
                        std::optional<ui::Point> pointer;
                        if (!click.from_keyboard) pointer = click.down.position;
                        home::press_menu_button(press.nav, home::k_play_menu, pointer);
                    }));
    // A darker patch marks the button while its menu is open.
    if (open) more = std::move(more).bg(ui::Rgba{0, 0, 0, 0.2f});
    group = std::move(group).child(glass_ui::focus_ring(std::move(more), palette));
    // The minimum is 200 from a viewport width of 1280 upwards and 160 below it, the same
    // threshold `body` uses for its wide layout.
    auto out = div().relative().flex_row().grow(1).shrink(0).min_w(shared.viewport_width >= 1280 ? 200 : 160).child(std::move(group));
    if (open) {
        auto const* selected = home::selected_entry(shared);
        // Asked only while the menu is open, and only with a non-empty id.
        bool desktop_entry = selected && !selected->id.empty() && link.window.has_desktop_entry(selected->id);
        // The menu is a child of `out` and not of `group`, which hides its overflow. It gets the
        // same `state` as the button, so its entries agree with the label beside them.
        out = std::move(out).child(
            menu(reads, link, home::play_menu_entries(reads.play, version, ready, prepared, state, desktop_entry)));
    }
    return out;
}

// The text field with an icon and the Join button laid over it. The field is made wider by the
// space `invite_join_space` sets aside, which leaves 256 for the rest.
Element invite_code(HomeReads const& reads, HomeLink const& link, std::string_view version, bool wide,
                    ui::Window& window) {
    auto const& shared = reads.play.shared;
    float reserved = launcher::invite_join_space();
    float width = 256 + reserved;
    auto field = launcher::text_input(reads.fields, shared.palette, link.page, line_edit::Field::InviteCode,
                                      wide ? "Paste a friend's invite code" : "Paste an invite code", window, width);
    bool enabled = home::invite_join_enabled(reads.fields.text(line_edit::Field::InviteCode), shared, reads.play.playing, version);
    auto join = glass_ui::soft_button("join-friend", std::nullopt, tr("Join"), 40, shared.palette);
    // The text is checked again each frame. While it doesn't allow joining, the button is faded
    // and has no click handler, so nothing has to be refused later.
    join = enabled ? std::move(join).on_click([ask = link.window.join_with_invite_code](ui::ClickEvent const&, ui::EventContext& context) {
                         ask();
                         context.window().refresh();
                     })
                   : std::move(join).opacity(0.4f);
    // The offsets centre things in the height of 56: (56 - 19) / 2 = 18.5 for the icon, (56 - 40)
    // / 2 = 8 for the button. The icon lets the pointer through, so a click on it still reaches
    // the field.
    auto box = div().id("friend-code").relative().h(56)
                   .child(std::move(field).w_full())
                   .child(glass_ui::icon("user-add-01", 19, glass_ui::ink(0.6f)).absolute().left(16).top(18.5f).pointer_transparent())
                   .child(div().absolute().top(8).right(8).child(std::move(join)));
    // In a wide window the box takes the spare room in its row; in a narrow one it keeps its width
    // but never exceeds the row's.
    return wide ? std::move(box).flex_1().min_w(width) : std::move(box).w(width).max_w(ui::relative(1));
}

// Puts the parts together in three sections. `window` may be null, in which case the title is not
// measured and gets no tooltip; an absent `badge` or `invite` is simply left out.
Element body(HomeReads const& reads, HomeLink const& link, std::string_view version, bool ready, bool prepared,
             std::optional<Element> badge, std::optional<Element> invite, ui::Window* window) {
    auto const& shared = reads.play.shared;
    auto const& state = reads.state;
    auto const* entry = home::selected_entry(shared);
    bool wide = shared.viewport_width >= 1280;

    auto chips = div().flex_row().flex_wrap().items_center().gap(8);
    // Shown in every state of the selected instance: with no version installed it reads
    // "Latest version" and still leads to Installation, where one is chosen.
    if (entry) {
        chips = std::move(chips).child(chip("home-version", "package-01", home::version_choice_label(*entry))
                                           .tooltip(glass_ui::Tip{tr("Change the version in instance settings")})
                                           .on_click(open_selected_sheet(link.window, 1)));
    }
    // A Java instance passes an empty version, so the chip can then only lead to a Nightly's
    // notes.
    if (auto tag = whats_new_tag(reads, entry && entry->java ? std::string_view() : version)) {
        chips = std::move(chips).child(chip("home-whats-new", "sparkles", tr("What's new"))
                                           .on_click([show = link.window.show_whats_new, tag = *tag](ui::ClickEvent const&,
                                                                                                      ui::EventContext& context) {
                                               show(tag);
                                               context.window().refresh();
                                           }));
    }
    std::string name = entry ? entry->name : std::string();
    // A title cut short tells its whole self on hover; its box is measured while painting,
    // so the first frame of the page treats it as fitting.
    auto title_text = glass_ui::text(name, 44, FontWeight::Semibold, 1).id("home-instance-title")
                          .font_family("Bricolage Grotesque Display").line_height(ui::line_px(48)).truncate().relative()
                          .child(glass_ui::record_width("home-title", reads.text_widths));
    // The key "home-title" must be the one given to `record_width`, and the size, weight and font
    // must repeat those of the title above; otherwise the text is measured against the wrong box
    // or in the wrong face.
    if (window && glass_ui::text_overflows(*window, reads.text_widths, "home-title", name, 44, FontWeight::Semibold,
                                           "Bricolage Grotesque Display")) {
        title_text = std::move(title_text).tooltip(glass_ui::Tip{name});
    }
    auto title = div().flex_row().items_center().gap(16);
    // The badge opens the selected instance's sheet, so it is dropped when there is no instance.
    if (entry && badge) {
        title = std::move(title).child(std::move(*badge).id("home-instance-icon").cursor_pointer()
                                           .on_click(open_selected_sheet(link.window, 0)));
    }
    // The zero minimum width lets this column become narrower than its text; without it a long
    // name would push the row wider and never be truncated.
    title = std::move(title).child(div().flex_col().gap(12).min_w(0).flex_1()
                                       .child(std::move(title_text))
                                       .child(std::move(chips)));

    // The negative margin cancels the padding of 10, so the text lines up with the title while the
    // dark backing reaches out past it.
    auto status = div().id("home-status-line").flex_row().flex_wrap().gap(4).py(6).px(10).ml(-10).rounded(10)
                      .bg(ui::Rgba{0, 0, 0, 0.28f})
                      .child(glass_ui::text(played_line(reads.play.playing, shared, link.page.now()), 15, FontWeight::Normal, 0.8f));
    if (state.players_now) {
        auto count = glass_ui::text("\u00B7 " + i18n::tr_with("{count} playing now", {{"count", widgets::group_digits(*state.players_now)}}),
                                    15, FontWeight::Normal, 0.8f)
                         .id("playing-now");
        // The count leads to the site's live figures when the links name a site.
        auto stats = home::stats_page_link(shared.links ? shared.links->website : std::string());
        count = std::move(count).cursor_pointer()
                    .hover([](ui::Style& s) { s.text.color = glass_ui::ink(1); })
                    .on_click([stats](ui::ClickEvent const&, ui::EventContext& context) { open_link_action(stats, context.window()); });
        status = std::move(status).child(std::move(count));
    }
    if (state.official_players) {
        // Leads to the servers page inside the launcher, where the count before it opens a web
        // link.
        status = std::move(status).child(
            glass_ui::text("\u00B7 " + i18n::tr_with("{count} on the official SMP",
                                                     {{"count", widgets::group_digits(*state.official_players)}}),
                           15, FontWeight::Normal, 0.8f)
                .id("official-players").cursor_pointer()
                .hover([](ui::Style& s) { s.text.color = glass_ui::ink(1); })
                .on_click([show = link.window.show_servers](ui::ClickEvent const&, ui::EventContext& context) {
                    show();
                    context.window().refresh();
                }));
    }
    if (entry) {
        // The build status needs a known version and then something to report about it; if either
        // is missing, no line is added. Its full width makes it wrap onto a line of its own below
        // the counts.
        if (auto played = home::version_for_instance(shared, *entry)) {
            if (auto developer = home::developer_build_status(*played, versions::cached_version_resources(*played))) {
                status = std::move(status).child(
                    div().id("developer-build").w_full().text_size(15).text_color(shared.palette.warning.rgba())
                        .child(ui::text(std::move(*developer))));
            }
        }
    }

    auto actions = div().flex_row().flex_wrap().items_center().gap(12).w_full()
                       .child(play_panel(reads, link, version, ready, prepared));
    // The Minecraft folder is offered only for a selected instance that isn't Java.
    if (auto card = instance_card(reads, link, entry && !entry->java)) actions = std::move(actions).child(std::move(*card));
    if (auto tile = settings_tile(reads, link)) actions = std::move(actions).child(std::move(*tile));
    actions = std::move(actions).child(glass_ui::tile_button("home-mods", "puzzle", shared.palette)
                                           .tooltip(glass_ui::Tip{tr("Mods in this instance")})
                                           .on_click([home = link.home](ui::ClickEvent const&, ui::EventContext& context) {
                                               // Switches the tab in the page state; the refresh
                                               // after it is what draws the change.
                                               best_effort(home.update([](home_state::HomePage& page) { page.home_tab = glass_ui::HomeTab::Mods; }));
                                               context.window().refresh();
                                           }));

    if (invite) actions = std::move(actions).child(std::move(*invite));

    // The entrance is keyed by `page_requests` as well as the name, so a new page request gives a
    // fresh key and the entrance isn't taken for the one already played. `order` sets the place in
    // the stagger: title 1, status 2, actions 3.
    auto enter = [&](std::string_view id, Element element, std::size_t order) {
        return glass_ui::staggered_entrance(ui::ElementId(std::string(id), reads.nav.page_requests), order,
                                            std::move(element).id(std::string(id)));
    };
    return div().id("home-body").flex_col().gap(wide ? 18 : 14).w_full().pt(24)
        .child(enter("home-title", std::move(title), 1))
        .child(enter("home-status", div().flex_row().child(std::move(status)), 2))
        .child(enter("home-actions", std::move(actions), 3));
}

}  // namespace varneth::glass_home
