// The single-line text field of the window: its state (text, caret and selection,
// the window of visible characters, undo and redo), the one key handler every field
// binds, typed text from the input method, and the two builders that draw a field
// and leave behind what pointer hit-testing needs.
// Positions count characters (Unicode scalar values), never bytes or graphemes: an
// accented letter written as a base letter and a combining mark is two caret steps.
// A field never grows past its character limit by insertion; a text set whole stays
// whole. Undo keeps at most 100 steps; a run of typing is undone a word at a time, a
// run of deletions at once, each paste, cut or replacement on its own.
// A secret field shows one "•" per character and never copies or cuts: its text
// reaches neither the element tree nor the clipboard.
// While the platform's text input is on (a field has the focus), a key that types
// arrives twice: as a key, which types nothing here and is consumed, and as text,
// which `handle_text` inserts.
// Thread rule: the UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "window/kit/palette/palette.hpp"
#include "ui/element.hpp"
#include "ui/handles.hpp"
#include "ui/input.hpp"
#include "ui/text_system.hpp"

namespace varneth::ui {
class Window;
class WindowOps;
}  // namespace varneth::ui

namespace varneth::line_edit {

enum class EditKind : std::uint8_t { None = 0, Typing = 1, Deleting = 2, Replacing = 3 };

enum class KeyOutcome : std::uint8_t { Submit = 0, Cancel = 1, Ignored = 2, Moved = 3, Edited = 4 };

enum class Secret : std::uint8_t { No, Yes };

struct EditSnapshot {
    std::string text;
    std::size_t caret = 0;
};

// What the field's last drawing recorded for hit-testing.
struct FieldLayout {
    enum class State : std::uint8_t { Styled = 0, Shaped = 1, Empty = 2 };
    State state = State::Empty;
    // Styled: the windowed field.
    bool secret = false;
    float font_size = 0;
    ui::Bounds bounds{};
    ui::TextStyle font;
    // Shaped: the scrolling field.
    float scroll = 0;
    ui::TextLine line;
};

inline constexpr std::size_t k_undo_limit = 100;

struct LineEdit {
    std::string text;
    std::vector<EditSnapshot> undo_steps;
    std::vector<EditSnapshot> redo_steps;
    std::shared_ptr<FieldLayout> layout = std::make_shared<FieldLayout>();
    std::size_t caret = 0;
    std::size_t anchor = 0;
    std::size_t scroll = 0;
    std::size_t max_chars = 0;
    std::size_t visible_chars = 0;
    // The field's box as last laid out (0 before): a column narrower than the width
    // asked for shows fewer characters, and the caret stays among them.
    float laid_width = 0;
    bool dragging = false;
    EditKind last_edit = EditKind::None;

    // Caret and anchor at the end; the text is kept whole even past `limit`.
    LineEdit(std::string initial, std::size_t limit, std::size_t width);

    // Starts the field again with this text and its own limits: history dropped,
    // caret at the end, a new layout cell.
    void set_text(std::string value);
    std::size_t char_count() const;
    std::size_t selection_start() const { return caret < anchor ? caret : anchor; }
    std::size_t selection_end() const { return caret < anchor ? anchor : caret; }
    bool has_selection() const { return caret != anchor; }

    bool delete_selection();
    // Replaces the selection by `s` without its control characters, cut to the room
    // `max_chars` leaves. Takes no undo snapshot.
    void insert_text(std::string_view s);
    std::string selected_text() const;
    void cut_selection();
    void undo();
    void redo();

    // The one key handler of every field; the clipboard goes through `ops`. A secret
    // field's copy and cut leave the clipboard as it was.
    KeyOutcome handle_key(ui::KeyDownEvent const& key, ui::WindowOps& ops, Secret secret = Secret::No);
    // Text committed by the platform's text input (typed keys, dead keys, IME).
    KeyOutcome handle_text(std::string_view typed);

    // The character index under window x, from the last drawing; none before one.
    std::optional<std::size_t> char_index_at_x(ui::Window& window, float x) const;

private:
    void type(std::string_view typed, bool space_key);
    void record(EditSnapshot snapshot, EditKind previous, EditKind kind, bool new_step);
    void keep_caret_visible();
};

// The word step of the caret keys, word deletion and double-click selection.
std::size_t word_boundary(std::string_view text, std::size_t index, bool forward);
// Characters `skip` .. `skip + take` of the text, fewer where it ends first.
std::string char_window(std::string_view text, std::size_t skip, std::size_t take);
bool is_white_space(char32_t c);
// The characters of a text, and the byte where character `index` starts (the text's
// size at or past its end).
std::size_t count_chars(std::string_view text);
std::size_t byte_offset(std::string_view text, std::size_t index);

// One text run of a windowed field: one "•" per character when secret.
ui::Element segment(bool secret, std::string_view run);

enum class SelectAllShown : std::uint8_t { No, Yes };

// The characters a windowed field shows: `visible` from `scroll`.
struct CharWindow {
    std::size_t scroll = 0;
    std::size_t visible = 0;
};

// The windowed field: `visible_chars` characters from `scroll` (or the window `shown`,
// where the drawing follows a caret the field's state has not followed yet), a caret
// bar while focused. The placeholder is already translated.
ui::Element field(LineEdit const& edit, palette::Palette const& palette, bool focused,
                  SelectAllShown select_all, Secret secret, std::string const& placeholder,
                  std::optional<CharWindow> shown = std::nullopt);
// The whole text shaped as one line and scrolled by pixels to keep the caret in view.
ui::Element scrolling_field(LineEdit const& edit, palette::Palette const& palette, bool focused,
                            std::string const& placeholder);

// The window's single-line text fields. Each value is written out because a field's
// element is named by its number ("field-13") and the tests find it by that name: a
// field keeps its number, and a new one takes a number not used (23 is free).
enum class Field : std::uint8_t {
    // The Servers page: the create form's new server and world seed, the players
    // allowed in, the console, a player name to let in, the message (MOTD), the port.
    NewServerName = 0,
    WorldSeed = 1,
    AllowedPlayers = 2,
    ServerConsole = 3,
    PlayerToAdd = 4,
    ServerMessage = 5,
    ServerPort = 6,
    // The Tailscale API token: secret, never drawn, copied or logged.
    TailscaleToken = 7,
    // An invited friend's e-mail.
    InviteEmail = 8,
    // The instance dialog and the Versions list.
    InstanceName = 9,
    InstanceGroup = 10,
    VersionSearch = 11,
    // The instance tabs: the installed-content filter, a saved multiplayer server's name
    // and address, the log search.
    InstalledFilter = 12,
    SavedServerName = 13,
    SavedServerAddress = 14,
    LogSearch = 15,
    // An instance's launch commands.
    PreLaunch = 16,
    Wrapper = 17,
    Environment = 18,
    PostExit = 19,
    // An instance's maximum memory in MB: the dialog's draft, or Home's memory card.
    Memory = 20,
    // The server's name typed to confirm its deletion.
    DeleteConfirmation = 21,
    // An accent colour.
    AccentColour = 22,
    WardrobeSearch = 24,
    // An instance's Java arguments and game window size.
    JavaArguments = 25,
    WindowWidth = 26,
    WindowHeight = 27,
    // A friend's invite code on Home.
    InviteCode = 28,
    // No field: nothing focused, refused or marked.
    None = 255,
};

// The window's fields by their name and their focus; the `Launcher` holds them for
// its whole life. Views only read them: a field is made, with its focus handle, by the
// handlers and the steps before a frame, or from what its first drawing drew with
// (`keep_first_drawing`).
class TextFields {
public:
    // The field of `id`, made empty (256, 60) on its first lookup; two forms with one id
    // share a field, and a lookup never removes one.
    LineEdit& by_id(Field id);
    bool contains(Field id) const { return m_fields.contains(id); }
    // The field of `id`, none before it was made.
    LineEdit const* find(Field id) const;
    // The field's text, empty when it was never made.
    std::string text(Field id) const;
    // The focus handle of a field, made on first use.
    ui::FocusHandle field_focus_handle(Field id);
    std::optional<ui::FocusHandle> focus_of(Field id) const;
    // A field drawn before it was made keeps the layout cell and focus handle it was
    // drawn with, so its first frame's hit-testing and focus hold.
    void keep_first_drawing(Field id, std::shared_ptr<FieldLayout> cell, ui::FocusHandle focus);
    // The field holding the window's focus, by the window's focused handle: none once
    // the focus is elsewhere.
    void follow_focus(std::optional<ui::FocusHandle> focused);

    // The one with the keyboard focus, the one whose value a page refused with the
    // sentence it shows, the one whose whole text the next key replaces, and the one
    // the render root focuses next frame.
    Field focused_field = Field::None;
    Field invalid_field = Field::None;
    std::string invalid_message;
    Field select_all_field = Field::None;
    Field pending_focus = Field::None;
    std::map<Field, ui::FocusHandle> field_focus;

private:
    std::unordered_map<Field, LineEdit> m_fields;
};

}  // namespace varneth::line_edit
