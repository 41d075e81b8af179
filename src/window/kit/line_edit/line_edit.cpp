/*
 * Edits the text of single-line fields, stored as UTF-8 but addressed by character index, and
 * keeps the table of fields by id. A key goes through `handle_key` and committed text through
 * `handle_text`. An edit there copies text and caret first, changes them through
 * `delete_selection` or `insert_text`, then gives the copy to `record`, which decides whether it
 * becomes an undo step. Caret, anchor and scroll are character indexes, so `byte_offset` must turn
 * an index into bytes before the string is cut. `char_starts`, `count_chars` and `byte_offset`
 * must agree on where characters start, malformed text included.
 */
#include "window/kit/line_edit/line_edit.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "base/text.hpp"
#include "ui/window.hpp"
#include "ui/window_ops.hpp"

namespace varneth::line_edit {

namespace {

// Byte offsets where each character starts; a stray continuation byte belongs to the
// character before it, so every byte lies in exactly one character.
std::vector<std::size_t> char_starts(std::string_view text) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The `starts.empty()` test makes a continuation byte at the very front a character of its
        // own, so non-empty text has at least one character.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 || starts.empty()) starts.push_back(i);
    }
    return starts;
}

// The characters of a text as code points (a byte that starts no valid sequence is
// taken as itself).
std::vector<char32_t> decode(std::string_view text) {
    std::vector<char32_t> out;
    auto starts = char_starts(text);
    out.reserve(starts.size());
    for (std::size_t i = 0; i < starts.size(); ++i) {
        std::size_t begin = starts[i];
        std::size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
        auto lead = static_cast<unsigned char>(text[begin]);
        char32_t c = lead;
        std::size_t extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        // A sequence is combined only when its length matches its lead byte; otherwise the lead
        // byte's own value stands. For C3 A9, `extra` is 1, the mask is 0x1F, and (3 << 6) | 0x29
        // gives 0xE9, "é".
        if (extra > 0 && end - begin == extra + 1) {
            c = lead & (0x3F >> extra);
            for (std::size_t b = begin + 1; b < end; ++b) c = (c << 6) | (static_cast<unsigned char>(text[b]) & 0x3F);
        }
        out.push_back(c);
    }
    return out;
}

// Covers both control ranges and DEL, so tab and line feed count as control characters although
// `is_white_space` accepts them too.
bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool has_control(std::string_view text) {
    auto chars = decode(text);
    return std::any_of(chars.begin(), chars.end(), is_control);
}

}  // namespace

namespace {

// How many of the first `limit` bytes run unbroken in ASCII, where each byte is one
// character; eight bytes are looked at a time.
std::size_t ascii_run(std::string_view text, std::size_t limit) {
    limit = std::min(limit, text.size());
    std::size_t i = 0;
    for (; i + 8 <= limit; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        // One high bit set among the eight bytes means a non-ASCII byte is in this word; the byte
        // loop below then finds exactly where. The test holds in either byte order.
        if (word & 0x8080808080808080ull) break;
    }
    while (i < limit && static_cast<unsigned char>(text[i]) < 0x80) ++i;
    return i;
}

}  // namespace

std::size_t count_chars(std::string_view text) {
    std::size_t count = ascii_run(text, text.size());
    for (std::size_t i = count; i < text.size(); ++i) {
        // Every byte but a continuation byte starts a character, and so does a continuation byte
        // at offset 0, as in `char_starts`. For "a日" the ASCII run gives 1, the lead byte makes 2
        // and the two continuation bytes add nothing.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 || i == 0) ++count;
    }
    return count;
}

std::size_t byte_offset(std::string_view text, std::size_t index) {
    // Walks the text once without keeping the starts: fields run to 1,024 characters
    // and every key asks for a few offsets. Most text is ASCII, passed over in words.
    std::size_t ascii = ascii_run(text, index < text.size() ? index + 1 : text.size());
    // Inside the ASCII run a character's index is its byte offset. The run is measured to `index +
    // 1` so that byte `index` itself is known to be ASCII.
    if (index < ascii) return index;
    // `seen` is the index of the next character to start. For "a日b" and index 2, the run is 1, "日"
    // at byte 1 raises `seen` to 2, and "b" is found at byte 4.
    std::size_t seen = ascii;
    for (std::size_t i = ascii; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 || i == 0) {
            if (seen == index) return i;
            ++seen;
        }
    }
    return text.size();
}

// A fixed list of code points, independent of the locale. The no-break space 0xA0 separates words
// here; the zero width space 0x200B does not.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Both directions pass white space first, then one word. In "ab  cd", forward from 2 stops at 6,
// the end of "cd"; backward from 4 stops at 0, the start of "ab".
std::size_t word_boundary(std::string_view text, std::size_t index, bool forward) {
    auto chars = decode(text);
    std::size_t n = chars.size();
    if (forward) {
        if (index >= n) return index;
        std::size_t i = index;
        while (i < n && is_white_space(chars[i])) ++i;
        while (i < n && !is_white_space(chars[i])) ++i;
        return i;
    }
    std::size_t i = std::min(index, n);
    while (i > 0 && is_white_space(chars[i - 1])) --i;
    while (i > 0 && !is_white_space(chars[i - 1])) --i;
    return i;
}

std::string char_window(std::string_view text, std::size_t skip, std::size_t take) {
    std::size_t begin = byte_offset(text, skip);
    if (begin >= text.size()) return {};
    // This offset is relative to `begin`, which makes it the byte length of the piece. For "a日b",
    // skip 1 and take 1 give `begin` 1 and length 3.
    std::size_t end = byte_offset(text.substr(begin), take);
    return std::string(text.substr(begin, end));
}

// ---- State and editing ----

LineEdit::LineEdit(std::string initial, std::size_t limit, std::size_t width)
    : text(std::move(initial)), max_chars(limit), visible_chars(width) {
    std::size_t count = char_count();
    caret = anchor = count;
    // Scrolls so that the end of the text, where the caret stands, is in view: 50 characters in a
    // width of 40 start at scroll 10.
    scroll = count > visible_chars ? count - visible_chars : 0;
}

// The new field is built from the current limits before the assignment replaces them. Scroll,
// `laid_width` and `dragging` start afresh as well.
void LineEdit::set_text(std::string value) { *this = LineEdit(std::move(value), max_chars, visible_chars); }

std::size_t LineEdit::char_count() const { return count_chars(text); }

// Returns whether anything was removed. It records no undo step, so callers copy the text
// beforehand. `start` is read before the caret changes because `selection_start` is computed from
// caret and anchor.
bool LineEdit::delete_selection() {
    if (!has_selection()) return false;
    std::size_t start = selection_start();
    std::size_t from = byte_offset(text, start);
    std::size_t to = byte_offset(text, selection_end());
    text.erase(from, to - from);
    caret = anchor = start;
    return true;
}

void LineEdit::insert_text(std::string_view s) {
    delete_selection();
    // Counted after the selection is gone, so replaced characters make room for new ones. With a
    // limit of 80 and 78 characters left, inserting five keeps the first two. A full field or an
    // empty `s` still loses its selection.
    std::size_t count = char_count();
    if (count >= max_chars || s.empty()) return;
    std::size_t room = max_chars - count;
    std::string kept;
    std::size_t taken = 0;
    for (char32_t c : decode(s)) {
        if (taken == room) break;
        // Skipped characters do not use up room, and `taken` counts only what is kept, so the
        // caret lands right after the inserted text.
        if (is_control(c)) continue;
        base::append_utf8(kept, c);
        ++taken;
    }
    text.insert(byte_offset(text, caret), kept);
    caret = anchor = caret + taken;
}

std::string LineEdit::selected_text() const {
    return char_window(text, selection_start(), selection_end() - selection_start());
}

// Call it after the edit, with the state from before it. Without `new_step`, the edit joins the
// run whose starting snapshot is already on the stack, so one undo takes back the whole run.
void LineEdit::record(EditSnapshot snapshot, EditKind previous, EditKind kind, bool new_step) {
    // An edit that changed nothing, such as backspace at the start, adds no step, keeps the redo
    // history and does not break the current run.
    if (snapshot.text == text) {
        last_edit = previous;
        return;
    }
    if (new_step) {
        // The oldest step gives way once the limit is reached.
        if (undo_steps.size() >= k_undo_limit) undo_steps.erase(undo_steps.begin());
        undo_steps.push_back(std::move(snapshot));
    }
    // The text has left the path the redo steps came from, so they no longer apply.
    redo_steps.clear();
    last_edit = kind;
}

// With nothing selected the text stays equal to the snapshot, and `record` then leaves the history
// alone.
void LineEdit::cut_selection() {
    EditSnapshot snapshot{text, caret};
    EditKind previous = last_edit;
    delete_selection();
    record(std::move(snapshot), previous, EditKind::Replacing, true);
}

void LineEdit::undo() {
    if (undo_steps.empty()) return;
    EditSnapshot step = std::move(undo_steps.back());
    undo_steps.pop_back();
    // The present state goes to the other stack before it is overwritten, so `redo` can bring it
    // back. Snapshots hold no anchor, so a selection is not restored.
    redo_steps.push_back({text, caret});
    text = std::move(step.text);
    caret = anchor = step.caret;
    // Ends the run: the next typed or deleted character starts a step of its own.
    last_edit = EditKind::None;
}

void LineEdit::redo() {
    if (redo_steps.empty()) return;
    EditSnapshot step = std::move(redo_steps.back());
    redo_steps.pop_back();
    // No limit check is needed: `undo` and `redo` only move a step from one stack to the other,
    // and `record` empties the redo stack whenever it pushes.
    undo_steps.push_back({text, caret});
    text = std::move(step.text);
    caret = anchor = step.caret;
    last_edit = EditKind::None;
}

void LineEdit::type(std::string_view typed, bool space_key) {
    bool selection = has_selection();
    bool new_word = false;
    // Finds a word starting right after white space, which opens a new undo step. Typing "ab cd"
    // stores "" before "a" and "ab " before "c", so the first undo leaves "ab " and the second an
    // empty field.
    if (!space_key && !typed.empty() && caret > 0) {
        auto first = decode(typed).front();
        auto before = decode(char_window(text, caret - 1, 1));
        new_word = !is_white_space(first) && !before.empty() && is_white_space(before.front());
    }
    EditSnapshot snapshot{text, caret};
    EditKind previous = last_edit;
    insert_text(typed);
    EditKind kind = selection ? EditKind::Replacing : EditKind::Typing;
    // Replacing a selection is a step by itself; plain typing continues the current step unless a
    // word starts or the last edit was of another kind.
    record(std::move(snapshot), previous, kind, selection || new_word || previous != kind);
}

void LineEdit::keep_caret_visible() {
    if (caret < scroll) {
        scroll = caret;
    } else if (caret > scroll + visible_chars) {
        scroll = caret - visible_chars;
    }
}

// ---- Keys ----

KeyOutcome LineEdit::handle_key(ui::KeyDownEvent const& key, ui::WindowOps& ops, Secret secret) {
    // The keys are handled in a lambda so that each `return` inside it still passes through
    // `keep_caret_visible` below.
    auto outcome = [&]() -> KeyOutcome {
        bool command = key.modifiers.command();
        bool shift = key.modifiers.shift;
        std::size_t count = char_count();
        auto move_to = [&](std::size_t target) {
            // Clamping here lets "right" ask for `caret + 1` at the end of the text. With shift
            // the anchor stays and the selection stretches; without it the selection collapses.
            // Resetting `last_edit` makes an edit after a move a new undo step.
            caret = std::min(target, count);
            if (!shift) anchor = caret;
            last_edit = EditKind::None;
            return KeyOutcome::Moved;
        };
        auto const& name = key.key;
        if (name == "enter") return KeyOutcome::Submit;
        if (name == "escape") return KeyOutcome::Cancel;
        if (name == "left") {
            // A plain arrow with a selection goes to the selection's near edge instead of stepping
            // one character; "right" does the same with the far edge.
            if (!command && !shift && has_selection()) return move_to(selection_start()), anchor = caret, KeyOutcome::Moved;
            return move_to(command ? word_boundary(text, caret, false) : caret > 0 ? caret - 1 : 0);
        }
        if (name == "right") {
            if (!command && !shift && has_selection()) return move_to(selection_end()), anchor = caret, KeyOutcome::Moved;
            return move_to(command ? word_boundary(text, caret, true) : caret + 1);
        }
        if (name == "home") return move_to(0);
        if (name == "end") return move_to(count);
        if (name == "backspace" || name == "delete") {
            EditSnapshot snapshot{text, caret};
            EditKind previous = last_edit;
            bool selection = has_selection();
            if (selection) {
                delete_selection();
            } else if (name == "backspace") {
                // Selects what is to go, back to the previous character or word start, so
                // `delete_selection` does the removal. At caret 0 the selection is empty and
                // nothing changes.
                anchor = command ? word_boundary(text, caret, false) : caret > 0 ? caret - 1 : 0;
                std::swap(anchor, caret);
                delete_selection();
            } else {
                anchor = command ? word_boundary(text, caret, true) : std::min(caret + 1, count);
                delete_selection();
            }
            EditKind kind = selection ? EditKind::Replacing : EditKind::Deleting;
            // Consecutive deletions share one step, backspace and delete alike; removing a
            // selection gets its own.
            record(std::move(snapshot), previous, kind, selection || previous != EditKind::Deleting);
            return KeyOutcome::Edited;
        }
        if (command) {
            if (name == "a") {
                anchor = 0;
                caret = count;
                last_edit = EditKind::None;
                return KeyOutcome::Moved;
            }
            if (name == "c") {
                // A clipboard the desktop refuses leaves the text where it is: nothing to report.
                if (has_selection() && secret == Secret::No) best_effort(ops.write_clipboard(selected_text()));
                // Reported as handled even when nothing was copied, so a caller that passes on
                // only ignored keys keeps this one.
                return KeyOutcome::Moved;
            }
            if (name == "x") {
                if (!has_selection() || secret == Secret::Yes) return KeyOutcome::Moved;
                // Taken before the cut, which empties the selection.
                std::string taken = selected_text();
                cut_selection();
                // The cut stands even when the desktop refuses the clipboard, as in any text field.
                best_effort(ops.write_clipboard(taken));
                return KeyOutcome::Edited;
            }
            if (name == "v") {
                auto pasted = ops.read_clipboard();
                // An unreadable clipboard changes nothing, the selection included, so `Edited`
                // does not promise that the text differs.
                if (!pasted) return KeyOutcome::Edited;
                std::string_view line = *pasted;
                // Only the first line is pasted: "one\r\ntwo" gives "one". Other control
                // characters in it are dropped by `insert_text`.
                if (auto feed = line.find('\n'); feed != std::string_view::npos) {
                    line = line.substr(0, feed);
                    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
                }
                EditSnapshot snapshot{text, caret};
                EditKind previous = last_edit;
                insert_text(line);
                record(std::move(snapshot), previous, EditKind::Replacing, true);
                return KeyOutcome::Edited;
            }
            if (name == "z") {
                shift ? redo() : undo();
                // Needed for an empty stack too, where `undo` and `redo` return before resetting
                // the run.
                last_edit = EditKind::None;
                return KeyOutcome::Edited;
            }
            if (name == "y") {
                redo();
                last_edit = EditKind::None;
                return KeyOutcome::Edited;
            }
            return KeyOutcome::Ignored;
        }
        // The platform's text input brings what this key types; the key itself is
        // only consumed, so nothing is typed twice.
        if (key.text_follows) return KeyOutcome::Moved;
        // Reached when no text input event will follow, so the key's own text is typed here,
        // unless it is missing, empty or holds a control character.
        bool usable = key.key_text && !key.key_text->empty() && !has_control(*key.key_text);
        if (name == "space") {
            type(usable ? std::string_view(*key.key_text) : std::string_view(" "), true);
            return KeyOutcome::Edited;
        }
        if (!usable) return KeyOutcome::Ignored;
        type(*key.key_text, false);
        return KeyOutcome::Edited;
    }();
    keep_caret_visible();
    return outcome;
}

KeyOutcome LineEdit::handle_text(std::string_view typed) {
    // One control character refuses the whole text, unlike a paste, which drops just those
    // characters.
    if (typed.empty() || has_control(typed)) return KeyOutcome::Ignored;
    type(typed, false);
    keep_caret_visible();
    return KeyOutcome::Edited;
}

// ---- Fields by id ----

LineEdit& TextFields::by_id(Field id) {
    auto found = m_fields.find(id);
    // The reference returned stays valid while other fields are added, since `unordered_map` does
    // not move its elements.
    if (found == m_fields.end()) found = m_fields.emplace(id, LineEdit("", 256, 60)).first;
    return found->second;
}

LineEdit const* TextFields::find(Field id) const {
    auto found = m_fields.find(id);
    return found == m_fields.end() ? nullptr : &found->second;
}

ui::FocusHandle TextFields::field_focus_handle(Field id) {
    auto found = field_focus.find(id);
    if (found == field_focus.end()) found = field_focus.emplace(id, ui::FocusHandle::make()).first;
    return found->second;
}

std::optional<ui::FocusHandle> TextFields::focus_of(Field id) const {
    auto found = field_focus.find(id);
    if (found == field_focus.end()) return std::nullopt;
    return found->second;
}

void TextFields::keep_first_drawing(Field id, std::shared_ptr<FieldLayout> cell, ui::FocusHandle focus) {
    // The check comes first because `by_id` makes the field; one that already exists keeps its own
    // layout cell.
    if (!m_fields.contains(id)) by_id(id).layout = std::move(cell);
    // `emplace` leaves a handle already stored for this id in place.
    field_focus.emplace(id, focus);
}

void TextFields::follow_focus(std::optional<ui::FocusHandle> focused) {
    if (focused) {
        // Matches by handle, so only a field whose handle is in `field_focus` can be found; any
        // other focus falls through to `None`.
        for (auto const& [id, handle] : field_focus) {
            if (handle == *focused) {
                focused_field = id;
                return;
            }
        }
    }
    focused_field = Field::None;
}

std::string TextFields::text(Field id) const {
    auto found = m_fields.find(id);
    return found == m_fields.end() ? std::string() : found->second.text;
}

}  // namespace varneth::line_edit
