// The window's single-line text fields, named by a one-byte id. The `Launcher` keeps
// each field's editing state and focus handle under its id in its `text_fields` entity
// (`line_edit::TextFields`) from the first drawing on, so a field keeps its text, caret
// and selection from frame to frame and the pages only read its text when they act on
// it. `text_input` draws any of them in either look and writes nothing: the field's
// handlers and the render root's step before a frame do; what Enter (and a page's Save
// or Send button) does with a field's text is the page's (`PageContext::submit_field`).
// Ids in use: 0 new server's name, 1 new world's seed, 2 players allowed in, 3 server
// console, 4 player name to add, 5 server message (MOTD), 6 server port, 7 Tailscale
// API token (secret: never drawn, copied or logged), 8 invited friend's e-mail,
// 9 instance name, 10 instance group, 11 version search, 12 installed-content filter,
// 13 and 14 a saved multiplayer server's name and address, 15 log search, 16 to 19
// launch commands, 20 maximum memory, 21 server name (delete confirmation), 22 accent
// colour, 24 wardrobe search, 25 Java arguments, 26 and 27 game window size, 28 a
// friend's invite code on Home.
// Thread rule: the UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "window/launcher/text_input.hpp"
#include "ui/element.hpp"
#include "ui/input.hpp"
#include "ui/window.hpp"
#include "window/line_edit/line_edit.hpp"

namespace varneth::launcher {

// A saved multiplayer server's name and address, in the add-server form.
inline constexpr std::uint8_t k_server_name_field = 13;
inline constexpr std::uint8_t k_server_address_field = 14;
// The log tab's search.
inline constexpr std::uint8_t k_log_search_field = 15;

// A key in field `id`: any key but Enter clears the field's refusal; a field marked
// for select-all selects its whole text first; Escape lets the field go. Tab is the
// window's (Ignored). What Enter submits and Escape closes is the field handler's
// (`text_input`): Enter submits (ids 9 and 10 excepted), Escape closes the delete
// confirmation.
line_edit::KeyOutcome text_field_key(line_edit::TextFields& fields, std::uint8_t id, ui::KeyDownEvent const& key,
                                     ui::WindowOps& ops);
bool text_field_typed(line_edit::TextFields& fields, std::uint8_t id, std::string const& typed);

}  // namespace varneth::launcher
