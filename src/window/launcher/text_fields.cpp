/*
 * Draws the launcher's text fields and routes their keys, typed text and submissions by field id.
 * `text_input` runs on each draw: it scrolls the text to the caret, brings `focused_field` in line
 * with the window's focus and attaches handlers that reach the launcher through its handle. Those
 * call `text_field_key` and `text_field_typed`, which edit the stored `LineEdit`; Enter leads on
 * to `submit_text_field`. Select-all and the error mark are kept in the launcher as the id of one
 * field, so at most one field has each.
 */
#include "window/launcher/text_fields.hpp"

#include <algorithm>
#include <limits>

#include "base/text.hpp"
#include "friends/invite_code.hpp"
#include "servers/hosting/server_lifecycle.hpp"
#include "services/i18n/i18n.hpp"
#include "window/glass_ui/glass_ui.hpp"
#include "window/line_edit/pointer_selection.hpp"

namespace varneth::launcher {

using ui::div;
using ui::Element;

namespace {

bool one_of(std::uint8_t id, std::initializer_list<std::uint8_t> ids) {
    for (auto candidate : ids) {
        if (candidate == id) return true;
    }
    return false;
}

// The compact fields of panels and rows: 36 px high.
bool compact_field(std::uint8_t id) { return one_of(id, {4, 5, 6, 7, 12, 15, 21, 24}); }

// Starts from the shared frame and adjusts it by id. The steps build on one another: field 11
// first gets the tall box, then its wider left padding.
Element glass_box(std::uint8_t id, bool focused, bool invalid) {
    auto box = glass_ui::input_frame(focused, invalid);
    if (compact_field(id)) box = std::move(box).h(36).px(12).rounded(10);
    if (one_of(id, {0, 1, 9, 10, 11}) && !invalid) {
        box = std::move(box).h(48).text_size(15).bg(glass_ui::ink(focused ? 0.10f : 0.06f));
    }
    // The version search: its text starts clear of the search icon laid over it.
    if (id == 11) box = std::move(box).pl(44);
    if (id == 2) box = std::move(box).h(ui::automatic()).px(14).bg(ui::Rgba{}).border(0);
    if (id == 3) {
        box = std::move(box).h(ui::automatic()).px(0).rounded(0).bg(ui::Rgba{}).border(0).font_family("Geist Mono")
                  .text_size(13);
    }
    if (id == 22) box = std::move(box).h(36).px(12).rounded(10).text_size(13).font_weight(ui::FontWeight::Medium);
    if (id == k_invite_code_field) {
        box = std::move(box).h(56).rounded(14).pl(48).pr(invite_join_space()).text_size(14).font_family("Geist")
                  .bg(glass_ui::ink(focused ? 0.09f : 0.06f));
    }
    // Fields 2 and 3 have had their background and border taken away above, so they get no focus
    // surface either.
    if (focused && !invalid && id != 2 && id != 3) {
        float radius = compact_field(id) || id == 22 ? 10 : 12;
        box = std::move(box).child(glass_ui::surface_tile(radius));
    }
    return box;
}

// An error outranks focus in the choice of the border colour.
Element blocks_box(palette::Palette const& palette, bool focused, bool invalid) {
    auto edge = invalid ? palette.danger : focused ? palette.accent : palette.border;
    return div().relative().flex_row().items_center().h(36).px(12).border(1).border_color(edge.rgba())
        .bg(palette.ink_faint().rgba()).text_size(14).overflow_hidden();
}

}  // namespace

// Takes off 24 px and counts 7.5 px a character: a width of 324 gives 300 / 7.5 = 40. The negated
// test also turns NaN into 0, and the upper bound is needed because converting a double too large
// for `size_t` is undefined.
std::size_t visible_chars_for_width(float width) {
    double chars = (static_cast<double>(width) - 24) / 7.5;
    if (!(chars > 0)) return 0;
    if (chars >= static_cast<double>(std::numeric_limits<std::size_t>::max())) return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(chars);
}

// Keeps the caret within `scroll` and `scroll + visible`. With 40 visible, caret 50 and scroll 0,
// scroll becomes 10; moving the caret to 5 then brings it to 5. The first test has to come first:
// it makes the caret at least `scroll`, so the unsigned subtraction can't wrap.
void follow_caret(line_edit::LineEdit& edit, std::size_t visible) {
    edit.visible_chars = visible;
    if (edit.caret < edit.scroll) edit.scroll = edit.caret;
    if (edit.caret - edit.scroll > visible) edit.scroll = edit.caret - visible;
}

Element text_input(Launcher& launcher, std::uint8_t id, std::string const& placeholder, ui::Window& window,
                   float width) {
    auto focus = launcher.field_focus_handle(id);
    auto& edit = launcher.text_fields.by_id(id);
    // A field is as wide as asked, or as its column where that is narrower.
    follow_caret(edit, visible_chars_for_width(edit.laid_width > 0 ? std::min(width, edit.laid_width) : width));
    bool focused = window.focused() == focus;
    // Cleared only if it names this field; otherwise each unfocused field drawn later would wipe
    // out the focused one's id.
    if (focused) {
        launcher.focused_field = id;
    } else if (launcher.focused_field == id) {
        launcher.focused_field = k_no_field;
    }
    bool invalid = launcher.invalid_field == id;
    auto const& palette = launcher.palette;
    auto box = palette.glass ? glass_box(id, focused, invalid) : blocks_box(palette, focused, invalid);
    auto secret = id == k_secret_field ? line_edit::Secret::Yes : line_edit::Secret::No;
    auto all = focused && launcher.select_all_field == id ? line_edit::SelectAllShown::Yes : line_edit::SelectAllShown::No;
    auto content = line_edit::field(edit, palette, focused, all, secret, std::string(i18n::tr(placeholder)));
    // The handlers run after this call has returned, so they hold the handle and not the
    // `launcher` reference.
    auto handle = launcher.self;
    box = std::move(box).id(ui::ElementId("field-" + std::to_string(id))).track_focus(focus).w(width).max_w(ui::pct(100)).overflow_hidden()
              .cursor(ui::Cursor::IBeam)
              // Kept for the next frame, which every key and resize brings; no frame is
              // asked for here, so two places that show one field can't wake each other.
              .on_layout([handle, id](ui::Bounds bounds, ui::Window&) {
                  // Until the first layout the asked width is used. A field asked at 400 px in a
                  // 300 px column is then measured at 300, and the next frame shows 276 / 7.5, so
                  // 36 characters.
                  best_effort(handle.update([&](Launcher& l) { l.text_fields.by_id(id).laid_width = bounds.size.width; }));
              })
              .on_mouse_down(ui::MouseButton::Left,
                             [handle, focus](ui::MouseDownEvent const& press, ui::EventContext& context) {
                                 best_effort(handle.update([&](Launcher& l) {
                                     // A single click drops select-all; the later presses of a
                                     // double or triple click leave it.
                                     if (press.click_count < 2) l.select_all_field = k_no_field;
                                 }));
                                 context.window().focus(focus);
                                 context.window().refresh();
                             })
              .on_key_down([handle, id](ui::KeyDownEvent const& key, ui::EventContext& context) {
                  auto taken = handle.update([&](Launcher& l) { return text_field_key(l, id, key, context.window()); });
                  // The event travels on both when the launcher has gone and when the field had no
                  // use for the key.
                  if (!taken || !*taken) return;
                  context.stop_propagation();
                  context.window().refresh();
              })
              .on_text_input([handle, id](ui::TextInputEvent const& typed, ui::EventContext& context) {
                  auto taken = handle.update([&](Launcher& l) { return text_field_typed(l, id, typed.text); });
                  if (!taken || !*taken) return;
                  context.stop_propagation();
                  context.window().refresh();
              })
              .child(div().relative().flex_1().min_w(0).overflow_hidden().child(std::move(content)));
    // The edit is looked up anew on each call instead of being captured by address, and a launcher
    // that has gone gives null.
    return line_edit::pointer_selection(std::move(box), [handle, id]() -> line_edit::LineEdit* {
        auto found = handle.update([id](Launcher& l) { return &l.text_fields.by_id(id); });
        return found ? *found : nullptr;
    });
}

// Applies one key press to a field. True means the key was used, upon which `text_input` stops the
// event and refreshes the window.
bool text_field_key(Launcher& launcher, std::uint8_t id, ui::KeyDownEvent const& key, ui::Window& window) {
    // Returned before anything changes, so Tab leaves the error and the selection alone and stays
    // free for moving focus.
    if (key.key == "tab") return false;
    // Any other key clears the error, even one that edits nothing. Enter leaves it for the
    // submission to deal with.
    if (key.key != "enter" && launcher.invalid_field == id) {
        launcher.invalid_field = k_no_field;
        launcher.invalid_message.clear();
    }
    auto& edit = launcher.text_fields.by_id(id);
    // Select-all is only a mark until now; here it becomes a real selection from 0 to the end, so
    // that this key acts on the whole text.
    if (launcher.select_all_field == id) {
        edit.anchor = 0;
        edit.caret = edit.char_count();
        launcher.select_all_field = k_no_field;
    }
    // `handle_key` takes the window operations by reference, so a context without any passes this
    // local recorder.
    ui::RecordingWindowOps fallback;
    auto& ops = launcher.context.ops ? *launcher.context.ops : fallback;
    auto outcome = edit.handle_key(key, ops, id == k_secret_field ? line_edit::Secret::Yes : line_edit::Secret::No);
    switch (outcome) {
        case line_edit::KeyOutcome::Submit:
            // In fields 9 and 10 Enter counts as used but submits nothing.
            if (id != 9 && id != 10) submit_text_field(launcher, id);
            return true;
        case line_edit::KeyOutcome::Cancel:
            launcher.delete_confirm_open = false;
            window.blur();
            // Cleared at once, without waiting for the next draw to notice the lost focus.
            launcher.focused_field = k_no_field;
            return true;
        case line_edit::KeyOutcome::Ignored: return false;
        case line_edit::KeyOutcome::Moved:
        case line_edit::KeyOutcome::Edited: return true;
    }
    return false;
}

// Takes typed text, which arrives as an event apart from key presses, so select-all and the error
// mark are settled here as well. Text the edit ignores returns false and the event travels on.
bool text_field_typed(Launcher& launcher, std::uint8_t id, std::string const& typed) {
    auto& edit = launcher.text_fields.by_id(id);
    if (launcher.select_all_field == id) {
        edit.anchor = 0;
        edit.caret = edit.char_count();
        launcher.select_all_field = k_no_field;
    }
    if (launcher.invalid_field == id) {
        launcher.invalid_field = k_no_field;
        launcher.invalid_message.clear();
    }
    return edit.handle_text(typed) != line_edit::KeyOutcome::Ignored;
}

// Checks the trimmed name and asks the server program to add it to the whitelist. A refused name
// stays in the field, marked as invalid.
void add_allowed_player(Launcher& launcher) {
    auto& page = launcher.servers;
    auto& field = launcher.text_fields.by_id(servers_page::k_player_field);
    std::string name(base::trim_white_space(field.text));
    // Only a name Minecraft allows goes into the server program's command. The field
    // shows the name, so the line under it says the rule alone.
    if (!hosting::check_player_name(name)) {
        launcher.invalid_field = servers_page::k_player_field;
        launcher.invalid_message = i18n::tr(hosting::k_player_name_rule);
        return;
    }
    // Comes before the field is cleared, so the name isn't lost while no server is selected or one
    // is busy.
    if (!page.selected_server || page.server_busy) return;
    field.set_text("");
    servers_page::run_server_command(page, i18n::tr_with("Letting {name} in", {{"name", name}}), {"whitelist", "add", name},
                                    launcher.servers_sender());
}

// Room at the right of the invite code field, which `glass_box` uses as padding. Four letters give
// 8.5 * 4 + 48 = 82, raised to the minimum of 84; a translation of ten letters gives 133.
float invite_join_space() {
    auto chars = static_cast<float>(line_edit::count_chars(i18n::tr("Join")));
    return std::max(84.0f, std::max(30.0f, 8.5f * chars) + 48);
}

void join_with_invite_code(Launcher& launcher) {
    auto code = launcher.text_fields.text(k_invite_code_field);
    // A code that doesn't decode ends here, with the field and the launcher unchanged.
    if (std::holds_alternative<friends::InviteError>(friends::decode_invite(code))) return;
    launcher.pending_join = std::pair(std::string("--server"), std::optional<std::string>("friend:" + friends::without_white_space(code)));
    launcher.play();
    // The join is set before `play` is called. If that started nothing, it is dropped, so it can't
    // linger into a later, unrelated launch.
    if (!launcher.starting_instance && !launcher.playing.launching()) launcher.pending_join.reset();
}

// Clears an error only if it belongs to the port or player field; errors of other fields stay.
void leave_server_fields(Launcher& launcher) {
    launcher.delete_confirm_open = false;
    if (launcher.invalid_field == servers_page::k_port_field || launcher.invalid_field == servers_page::k_player_field) {
        launcher.invalid_field = k_no_field;
        launcher.invalid_message.clear();
    }
}

// Runs the action of a field. An id without a case does nothing but redraw.
void submit_text_field(Launcher& launcher, std::uint8_t id) {
    auto& page = launcher.servers;
    auto post = launcher.servers_sender();
    switch (id) {
        case servers_page::k_friends_field:
            // The glass look lists friends one by one; the blocks look types them all.
            if (launcher.palette.glass) {
                servers_page::add_typed_friend(page, launcher.text_fields);
                break;
            }
            servers_page::start_server_creation(page, launcher.text_fields, launcher.selected_version, post);
            break;
        case servers_page::k_name_field:
        case servers_page::k_seed_field:
            servers_page::start_server_creation(page, launcher.text_fields, launcher.selected_version, post);
            break;
        case servers_page::k_console_field: servers_page::submit_console(page, launcher.text_fields, post); break;
        case servers_page::k_player_field: add_allowed_player(launcher); break;
        case servers_page::k_motd_field: servers_page::submit_motd(page, launcher.text_fields, post); break;
        case servers_page::k_port_field:
            // A returned value is the text of a refusal, shown at the port field; an empty one
            // means there is nothing to report.
            if (auto refused = servers_page::submit_port(page, launcher.text_fields, post)) {
                launcher.invalid_field = servers_page::k_port_field;
                launcher.invalid_message = std::move(*refused);
            }
            break;
        case servers_page::k_token_field:
            servers_page::save_token(page.share, launcher.text_fields, launcher.now(), servers_page::tailscale_post(post));
            break;
        case servers_page::k_invite_field:
            servers_page::invite_friend(page.share, launcher.text_fields, servers_page::tailscale_post(post));
            break;
        case k_invite_code_field: join_with_invite_code(launcher); break;
        default: break;
    }
    launcher.context.redraw();
}

}  // namespace varneth::launcher
