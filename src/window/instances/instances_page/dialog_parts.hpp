// What the files of the instance dialog share: the small pieces both looks build with
// (captions, labelled rows, chips, picture tiles, a kind's art), and the parts one file
// draws and another places: the game and version choices, the icon choosers, the new
// form's column and foot, the sections of an edited instance and the glass sheet.
// Internal to the instances page; `instance_editor` is the dialog's way in.
// Thread rule: the UI thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "services/i18n/i18n.hpp"
#include "ui/element.hpp"
#include "ui/window.hpp"
#include "window/instances/instances_page/instances_page.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::instances_page::detail {

namespace form_ns = instance_form;
using i18n::tr;
using ui::div;
using ui::Element;
using widgets::ButtonKind;

// The kinds of a new instance, by kind code, as their tabs and cards are labelled.
inline constexpr std::array<std::string_view, 3> k_kind_labels{"Varneth", i18n::tr_key("Vanilla"), i18n::tr_key("Modded")};

// The sections of an edited instance, by section code: label, glass icon and the note
// under the heading.
inline constexpr std::array<std::string_view, 5> k_section_labels{i18n::tr_key("General"), i18n::tr_key("Installation"),
                                                                  i18n::tr_key("Launch"), i18n::tr_key("Launch commands"),
                                                                  i18n::tr_key("Storage")};
inline constexpr std::array<std::string_view, 5> k_section_icons{"pencil-edit-02", "download-04", "play",
                                                                 "computer-terminal-01", "package-01"};
inline constexpr std::array<std::string_view, 5> k_section_notes{
    i18n::tr_key("Name, icon and where it shows in the sidebar."), i18n::tr_key("The game version this instance runs."),
    i18n::tr_key("How the game starts and how much it may use."),
    i18n::tr_key("Commands that run before and after the game. Most people never need these."),
    i18n::tr_key("Space this instance takes, and ways to take it elsewhere.")};

// A press that changes the page's parts through their weak handles, then redraws the
// window; nothing once the parts are gone. The form's choices (kind, game, loader, its
// version) take the press, as a chip does; Enter or Space on the focused one presses it.
template <class F>
auto press(WeakParts const& links, F f) {
    return [links, f](ui::MouseDownEvent const&, ui::EventContext& context) {
        if (auto parts = links.upgrade()) f(*parts);
        context.window().refresh();
    };
}

// The same change for Enter or Space on the focused control, which acts on a press of
// the pointer through `press`: a click of the pointer does nothing more.
template <class F>
auto press_by_key(WeakParts const& links, F f) {
    return [links, f](ui::ClickEvent const& click, ui::EventContext& context) {
        if (!click.from_keyboard) return;
        if (auto parts = links.upgrade()) f(*parts);
        context.window().refresh();
    };
}

// A press that asks the window for its step, then redraws the window.
inline auto window_press(std::function<void()> ask) {
    return [ask = std::move(ask)](ui::MouseDownEvent const&, ui::EventContext& context) {
        ask();
        context.window().refresh();
    };
}

// ---- Pieces both looks build with (dialog_parts.cpp) ----

// A caption line in `colour`.
Element caption(std::string text, ui::Rgba colour);
// The glass footers' start, taking the room the buttons leave: `line` (the form's error,
// or what stands there without one) with the error's details under it.
Element error_column(Element line, form_ns::InstanceForm const& form, palette::Palette const& palette);
// A setting row: its translated label in a fixed column, then `body`.
Element row(std::string_view label, Element body);
// A small choice chip, with a picture before its label when given; the chosen one is
// filled with the accent.
Element chip(std::string id, std::string label, bool chosen, palette::Palette const& palette,
             std::shared_ptr<ui::ImageData const> picture = nullptr);
// A card chosen or not, filled more when chosen; the caller lays out what it holds.
Element choice_card(std::string id, bool chosen);
// The glass sheet's choice rows: a row chosen or not (16 px at the sides, its parts
// 16 px apart unless the caller says otherwise), its title over its description, and
// the tick slot that keeps chosen and unchosen rows aligned.
Element option_row(std::string id, bool chosen);
Element option_text(std::string title, std::string description);
Element tick_slot(bool chosen, ui::Rgba colour);
// A rendered picture as a square with softened corners.
Element picture_tile(std::shared_ptr<ui::ImageData const> image, float size);
// A square of `colour` with the first letter of `text`, in white unless told otherwise.
Element monogram_tile(ui::Rgba colour, std::string_view text, float size, ui::Rgba letter_colour = ui::Rgba::hex(0xFFFFFF, 1));
// A picture drawn at its own device pixels (its size ÷ the window `scale`), centred in
// a box of `size`.
Element pixel_picture(std::shared_ptr<ui::ImageData const> image, float size, float scale);
// A loader's logo as a tile, or its name's monogram on a faint ink square.
Element loader_art(launcher::ViewReads const& pictures, std::uint8_t loader, float size);
// The picture of a kind of instance: Varneth's mark, the grass mark, the loader's logo.
Element kind_art(launcher::ViewReads const& pictures, std::uint8_t kind, std::uint8_t loader, float size);
// An icon colour "#RRGGBB" (any leading "#" dropped) as a colour; black for anything else.
ui::Rgba swatch_colour(std::string_view text);
// A labelled group of the glass new-instance sheet.
Element option_section(std::string_view label, Element body);
// The glass new form's foot buttons, 48 px high and reached by Tab: a quiet one whose
// muted label and faint fill come up under the pointer, and one filled with the
// accent, lighter under the pointer.
Element quiet_button(std::string id, std::string label, palette::Palette const& palette);
Element accent_fill_button(std::string id, std::string label, palette::Palette const& palette);
// A folder handed to the desktop: made first when missing, so the opener has a place.
std::function<void(ui::ClickEvent const&, ui::EventContext&)> open_folder_click(std::filesystem::path folder);

// ---- What a new Minecraft: Java Edition instance plays (game_choice.cpp) ----

// The kind cards of a new form in the glass look, the kind tabs in the blocks look.
Element kind_tabs(DialogView const& view, form_ns::InstanceForm const& form);
// Mojang's versions with their search and the Snapshots and Old switches, and for a
// modded form its loaders (the blocks look lists the chosen loader's versions too).
Element minecraft_version_section(DialogView const& view, form_ns::InstanceForm const& form, ui::Window& window);

// ---- The Varneth version choice (varneth_version.cpp) ----

// The channel a Varneth instance follows and the version it may be pinned to.
Element version_choice_section(DialogView const& view, form_ns::InstanceForm const& form);

// ---- The icon choosers (icon_choice.cpp) ----

// The blocks look's "Icon" row: the picture in effect, no icon, the game's textures and
// the colours, with the picture chooser under them.
Element icon_row(DialogView const& view, form_ns::InstanceForm const& form, ui::Window& window);
// The glass look's "Icon" section: the instance's own picture, the automatic icon, the
// built-in logos, the game's textures, the colours and the picture chooser.
Element icon_picker(DialogView const& view, form_ns::InstanceForm const& form, ui::Window& window);

// ---- The new form's own parts (new_form.cpp) ----

// The blocks look's "Start from" drop-down: an empty folder or a copy of the selected
// instance, with what each means under it.
Element start_from(DialogView const& view, form_ns::InstanceForm const& form);
// The glass "Start from" cards: an empty game folder, or a copy of the selected instance.
Element glass_start_from(DialogView const& view, form_ns::InstanceForm const& form);
// The three ways to a new instance, side by side: this form (chosen), a modpack from
// the browser, or a file to import; the last two leave the form for the Modpacks page.
Element entry_cards(DialogView const& view);
// The glass new form's left column: a large preview of the instance as the choices
// make it (picture, name, kind line and what Play will do), the kind cards, and the
// way out to a modpack instead.
Element instance_aside(DialogView const& view, form_ns::InstanceForm const& form);
// The foot of the glass new form: where the instance goes (or the error), Cancel and
// Create; neither button acts while the instance is being made.
Element new_form_footer(DialogView const& view, form_ns::InstanceForm const& form);

// ---- The sections of an edited instance (edit_sections.cpp) ----

// The blocks look's section chips; one with unsaved edits carries a dot.
Element sheet_category_rows(DialogView const& view, instances::Instance const& instance);
// The blocks look's heading of a section, its note under it.
Element section_heading(DialogView const& view, std::uint8_t section);
// General's actions: Duplicate, the desktop shortcut, the folder and, for any but the
// main instance, the card that deletes it.
Element general_actions(DialogView const& view, instances::Instance const& instance);
// Installation: the Varneth version choice, or for a Minecraft: Java Edition instance
// what the change can't keep, its kind and its game.
Element installation(DialogView const& view, form_ns::InstanceForm const& form, ui::Window& window, instances::Instance const& instance);
// The blocks look's Launch: Java arguments, the window size and the memory control.
Element java_settings(DialogView const& view, ui::Window& window, instances::Instance const& instance);
// The glass sheet's "Maximum memory" row: the slider, the memory field and "MB" beside its title,
// the description and the last save's line under it.
Element instance_memory_row(DialogView const& view, ui::Window& window,
                            instances::Instance const& instance);
// Launch commands: the launch fields with their help, how the last save ended and the
// Linux tools this computer has; only for the selected instance.
Element launch_commands(DialogView const& view, ui::Window& window, instances::Instance const& instance);
// Storage: the space used and, for the selected instance, the export page (both asked
// for before the frame, by `prepare_dialog`).
Element storage(DialogView const& view, instances::Instance const& instance);
// Shown in place of what only the selected instance can change.
Element pick_on_home_note(DialogView const& view);

// ---- The dialog and the sheet (dialog.cpp, sheet.cpp) ----

// Enter and Escape while a form is open: Escape closes (asking first about unsaved
// edits), Enter in the launch commands saves them, in the name or group saves the form.
std::function<void(ui::KeyDownEvent const&, ui::EventContext&)> form_keys(DialogView const& view);
// The glass look's editor of an existing instance: a sheet over the window with the
// sections down its left, the chosen one's settings on the right, and Cancel and Save
// at its foot.
Element instance_sheet(DialogView const& view, form_ns::InstanceForm const& form, ui::Window& window, instances::Instance const& edited);

}  // namespace varneth::instances_page::detail
