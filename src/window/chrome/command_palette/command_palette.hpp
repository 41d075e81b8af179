// The command palette: a search box over the window (Control+K in the glass look, or
// the top bar's search) that lists what the user can do next: play an instance, open
// a page, make a new instance, open the game folder, install or remove a mod, and runs
// the chosen row with one key or click, or open a section or a setting of the settings.
// Its state is the window's palette entity (`palette_state.hpp`); the palette is open
// exactly while its `open` is present. Rows are built afresh whenever they are needed and never stored. Closing
// hands the keyboard focus back to the root, and the window then to what opened it.
// What a row does beyond the palette is asked of the window through `PaletteLink`.
// Thread rule: the UI thread; the mod search answers through the message channel.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ui/element.hpp"
#include "ui/entity.hpp"
#include "ui/input.hpp"
#include "ui/window.hpp"
#include "ui/window_ops.hpp"
#include "content/mod_browser/sources/sources.hpp"
#include "window/chrome/chrome_state/palette_state.hpp"
#include "window/root/launcher/navigation.hpp"
#include "window/root/launcher/page_context.hpp"
#include "window/mods/mods_state/mods_state.hpp"
#include "window/root/shared_state/shared_state.hpp"

namespace varneth::command_palette {

// The palette's own state, for the handlers that touch nothing else.
using PaletteHandle = ui::WeakEntity<frame::CommandPaletteState>;

namespace action {
struct PlayInstance {
    std::string id;
};
struct OpenPage {
    launcher::Page page = launcher::Page::Home;
};
struct NewInstance {};
struct OpenFolder {
    std::string path;
};
struct InstallMod {
    frame::PaletteMod mod;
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

// The rows for a query (already trimmed and lower-cased), from the shared records, the
// mods page's state (the selected instance's installed mods) and the palette's last mod
// search: the Play rows, the page rows with Settings last, New instance, the game
// folder, the mods of the last search once the query has two characters; filtered by
// title or subtitle; then, for a query, each section of the settings and each setting
// the settings' search knows that it matches (by its English name too), leaving out
// the account settings no saved account (or no sign-in) gives; at most 8.
std::vector<PaletteEntry> palette_entries(shared_state::Shared const& shared, mods_state::ModsPageState const& mods,
                                          frame::CommandPaletteState const& palette, std::string const& query);

// What the palette's handlers hold: its own state's handle, the page context, the rows
// as the records are now, and what a row asks of the window beyond the palette.
struct PaletteLink {
    PaletteHandle palette;
    launcher::PageContext page;
    // `palette_entries` over the window's records at the time of the call.
    std::function<std::vector<PaletteEntry>(std::string const& query)> rows = [](std::string const&) {
        return std::vector<PaletteEntry>{};
    };
    std::function<void(launcher::Page page)> switch_page = [](launcher::Page) {};
    // The new-instance form opened.
    std::function<void()> new_instance = [] {};
    // The instance selected and Home shown, then played when it can be.
    std::function<void(std::string const& id)> play_instance = [](std::string const&) {};
    // The mods page's install and its two-step removal, confirmed at once; a refusal
    // is said in a toast, since the palette may have been opened on any page.
    std::function<void(mod_browser::sources::SourceProject const& project)> install_mod =
        [](mod_browser::sources::SourceProject const&) {};
    std::function<void(std::string const& id)> remove_mod = [](std::string const&) {};
    // Settings shown on a section, and on one setting in it (by its English name).
    std::function<void(std::uint8_t section, std::string_view label)> open_settings_at = [](std::uint8_t, std::string_view) {};
    // A mod search started for the selected instance; false when that instance takes
    // none of Varneth's mods (a Minecraft: Java Edition one), so none is started.
    std::function<bool(std::string const& query, std::uint64_t generation)> search_mods = [](std::string const&, std::uint64_t) {
        return false;
    };
};

// Opens a closed palette with an empty field, closes an open one.
void toggle_palette(frame::CommandPaletteState& palette, launcher::PageContext const& page);
void close_palette(frame::CommandPaletteState& palette, launcher::PageContext const& page);
// Closes the palette, then does what the row says.
void run_palette_action(PaletteLink const& link, PaletteAction const& action);
// Starts a mod search for the current query when it has two characters and is new.
void search_palette_mods(PaletteLink const& link);
// A key on the search row; false when the palette let it go on (an ignored key).
bool palette_key_down(PaletteLink const& link, ui::KeyDownEvent const& key, ui::WindowOps& ops);
// Text the platform's text input committed into the field.
bool palette_text_input(PaletteLink const& link, std::string_view text);

// The overlay, drawn while the palette is open (`palette.open` present).
ui::Element palette_overlay(frame::CommandPaletteState const& palette, shared_state::Shared const& shared,
                            mods_state::ModsPageState const& mods, PaletteLink const& link, ui::Window& window);

}  // namespace varneth::command_palette
