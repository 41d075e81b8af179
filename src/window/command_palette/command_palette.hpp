// The command palette: a search box over the window (Control+K in the glass look, or
// the top bar's search) that lists what the user can do next: play an instance, open
// a page, make a new instance, open the game folder, install or remove a mod, and runs
// the chosen row with one key or click, or open a section or a setting of the settings.
// Its state is `Launcher::command_palette` (`palette_state.hpp`); the palette is open
// exactly while its `open` is present. Rows are built afresh whenever they are needed and never stored. Closing
// hands the keyboard focus back to the root, and the window then to what opened it.
// Thread rule: the UI thread; the mod search answers through the message channel.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ui/element.hpp"
#include "ui/entity.hpp"
#include "ui/input.hpp"
#include "ui/window.hpp"
#include "ui/window_ops.hpp"
#include "window/chrome_state/palette_state.hpp"
#include "window/launcher/launcher.hpp"

namespace varneth::command_palette {

using launcher::Launcher;
using LauncherHandle = ui::WeakEntity<Launcher>;
// The palette's own state, for the handlers that touch nothing else.
using PaletteHandle = ui::WeakEntity<frame::CommandPaletteState>;

namespace action {
struct PlayInstance {
    std::string id;
};
struct OpenPage {
    std::uint8_t page = 0;
};
struct NewInstance {};
struct OpenFolder {
    std::string path;
};
struct InstallMod {
    launcher::PaletteMod mod;
};
struct RemoveMod {
    std::string id;
};
// A section of the settings by its index, and one setting in it by its English name
// (empty for the section itself).
struct OpenSetting {
    std::uint8_t section = 0;
    std::string_view label;
};
}  // namespace action
using PaletteAction = std::variant<action::PlayInstance, action::OpenPage, action::NewInstance, action::OpenFolder,
                                   action::InstallMod, action::RemoveMod, action::OpenSetting>;

struct PaletteEntry {
    std::string title;     // translated
    std::string subtitle;  // translated, or a path
    PaletteAction action;
};

inline constexpr std::size_t k_max_rows = 8;

// The field's text without leading and trailing Unicode white space.
std::string trimmed(std::string_view text);
// `trimmed`, lower-cased by the Unicode rules: what the rows are matched against.
std::string palette_query(std::string_view text);

// The rows for a query (already trimmed and lower-cased): the Play rows, the page
// rows with Settings last, New instance, the game folder, the mods of the last search
// once the query has two characters; filtered by title or subtitle; then, for a query,
// each section of the settings and each setting the settings' search knows that it
// matches (by its English name too); at most 8.
std::vector<PaletteEntry> palette_entries(Launcher const& launcher, std::string const& query);

// Opens a closed palette with an empty field, closes an open one.
void toggle_palette(Launcher& launcher);
void close_palette(Launcher& launcher);
// Closes the palette, then does what the row says.
void run_palette_action(Launcher& launcher, PaletteAction const& action);
// Starts a mod search for the current query when it has two characters and is new.
void search_palette_mods(Launcher& launcher);
// A key on the search row; false when the palette let it go on (an ignored key).
bool palette_key_down(Launcher& launcher, ui::KeyDownEvent const& key, ui::WindowOps& ops);
// Text the platform's text input committed into the field.
bool palette_text_input(Launcher& launcher, std::string_view text);

// The overlay, drawn while the palette is open (`palette.open` present).
ui::Element palette_overlay(frame::CommandPaletteState const& palette, Launcher const& launcher, LauncherHandle const& handle,
                            ui::Window& window);

}  // namespace varneth::command_palette
