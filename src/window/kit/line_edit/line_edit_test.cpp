/*
 * Exercises a one-line text field, from its character helpers up to its drawing. The editing tests
 * feed it key events, typed text or clipboard contents, then read its public state: text, caret,
 * anchor, scroll and the undo steps. Caret and anchor count characters, not bytes, and the
 * selection is what lies between them, so a test sets both to place a bare caret and only one to
 * make a selection. The drawing tests go through a test frame, because hit-testing reads the
 * layout that a drawing leaves in the field.
 */
#include "window/kit/line_edit/line_edit.hpp"

#include <gtest/gtest.h>

#include "window/kit/glass_ui/look.hpp"
#include "support/test_frame.hpp"
#include "ui/window_ops.hpp"

namespace varneth::line_edit {
namespace {

using ui::KeyDownEvent;
using ui::Modifiers;

Modifiers const none{};
Modifiers const control{.control = true};
Modifiers const shift{.shift = true};
Modifiers const control_shift{.control = true, .shift = true};
Modifiers const platform{.platform = true};
Modifiers const alt{.alt = true};

// The fourth field stays false and the fifth keeps its default; cases where the text arrives
// separately build the event by hand with the fifth set to true.
KeyDownEvent key(std::string name, Modifiers modifiers = {}, std::optional<std::string> typed = std::nullopt) {
    return KeyDownEvent{std::move(name), modifiers, std::move(typed), false};
}

// Types each character as the key of that name with that text.
void type_keys(LineEdit& edit, ui::WindowOps& ops, std::string_view typed) {
    // Walks bytes, so the text must be ASCII: a character of several bytes would be split into
    // keys that each carry a broken piece.
    for (char c : typed) {
        std::string one(1, c);
        edit.handle_key(c == ' ' ? key("space", none, " ") : key(one, none, one), ops);
    }
}

TEST(LineEdit, InsertionDropsControlsAndKeepsToTheLimit) {
    struct Case {
        char const* name;
        std::string initial;
        std::size_t limit;
        std::size_t anchor;  // the selection runs from here to the end
        std::string inserted;
        std::string expected;
    };
    std::string const eighty(80, 'x');
    // The limit counts characters after the selection is gone: with 80 full and 77..80 selected,
    // three places come free and "abcd" loses its "d". The three wide characters that fit take
    // nine bytes, and U+0085 is dropped whole although UTF-8 spends two bytes on it.
    Case const cases[] = {
        {"controls", "", 10, 0, "a\tb\nc", "abc"},
        {"full", eighty, 80, 80, "yz", eighty},
        {"over a selection", eighty, 80, 77, "abcd", std::string(77, 'x') + "abc"},
        {"wide characters", "", 3, 0, "日本語です", "日本語"},
        {"c1 controls", "", 10, 0, "a\u0085b", "ab"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        LineEdit edit(c.initial, c.limit, 40);
        // The constructor leaves the caret at the end, so moving the anchor alone selects from
        // there to the end.
        edit.anchor = c.anchor;
        edit.insert_text(c.inserted);
        EXPECT_EQ(edit.text, c.expected);
        EXPECT_EQ(edit.caret, edit.anchor);
        EXPECT_EQ(edit.caret, edit.char_count());
    }
}

TEST(LineEdit, NewKeepsALongTextWholeAndScrollsToItsEnd) {
    LineEdit edit(std::string(100, 'a'), 80, 40);
    EXPECT_EQ(edit.text.size(), 100u);
    EXPECT_EQ(edit.caret, 100u);
    EXPECT_EQ(edit.anchor, 100u);
    // 100 characters less the 40 visible ones puts the window's start at 60.
    EXPECT_EQ(edit.scroll, 60u);

    // The text is already over its limit of 80, so there is no room: the insertion adds nothing,
    // and it does not cut the text down either.
    edit.insert_text("b");
    EXPECT_EQ(edit.text.size(), 100u);
    edit.set_text("héllo");
    // The caret goes to the end in characters: "héllo" has five, though it takes six bytes.
    EXPECT_EQ(edit.caret, 5u);
    EXPECT_EQ(edit.scroll, 0u);
    EXPECT_EQ(edit.max_chars, 80u);
    EXPECT_EQ(edit.visible_chars, 40u);
    EXPECT_EQ(edit.layout->state, FieldLayout::State::Empty);
}

TEST(LineEdit, WordBoundaries) {
    struct Case {
        std::string text;
        std::size_t index;
        bool forward;
        std::size_t expected;
    };
    // Going forward skips white space and then a word, so 3 in "one  two" gives 8; going backward
    // skips the space before the pointer first, so 5 gives 0. Only white space parts words, which
    // keeps "a.b" together, and U+3000 counts as white space and as one character despite its
    // three bytes.
    Case const cases[] = {
        {"one  two", 0, true, 3},  {"one  two", 3, true, 8},  {"one  two", 8, false, 5},
        {"one  two", 5, false, 0}, {"one  two", 8, true, 8},  {"a.b c", 0, true, 3},
        {"", 0, false, 0},         {"x\u3000y", 2, false, 0}, {"x\u3000y", 0, true, 1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text + " " + std::to_string(c.index));
        EXPECT_EQ(word_boundary(c.text, c.index, c.forward), c.expected);
    }
    // The arguments are a start and a count in characters. A count that runs over the end is cut
    // short, and a start past the end gives an empty text.
    EXPECT_EQ(char_window("héllo", 1, 3), "éll");
    EXPECT_EQ(char_window("héllo", 3, 10), "lo");
    EXPECT_EQ(char_window("héllo", 9, 1), "");
}

TEST(LineEdit, CharacterOffsetsAgreeWithAByteByByteWalk) {
    // A character starts at every byte that does not continue one, and at the first.
    auto walked_offset = [](std::string_view text, std::size_t index) {
        std::size_t seen = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // UTF-8 continuation bytes have the form 10xxxxxx, which the mask 0xC0 turns into
            // 0x80. The first byte counts even when it has that form, so "\x80\x80abc" has four
            // characters: the leading pair as one, then a, b and c.
            if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 || i == 0) {
                if (seen++ == index) return i;
            }
        }
        return text.size();
    };
    // 37 is a multiple of neither 8 nor 16, so a count that takes several bytes at a time also has
    // a remainder to get right. Further down, 15 letters before U+3000 make that character cover
    // bytes 15 to 17, across a 16-byte edge.
    std::string const long_ascii(37, 'a');
    std::string const texts[] = {
        "", "a", "héllo", long_ascii, long_ascii + "é" + long_ascii, "\x80\x80" "abc", "é" + long_ascii,
        long_ascii.substr(0, 15) + "\u3000" + long_ascii.substr(0, 9), "abcdefgh" "\xff" "ij",
    };
    for (auto const& text : texts) {
        SCOPED_TRACE(text);
        // The walk returns the text's size once the index is past the last character, so the first
        // index that does so is the number of characters.
        std::size_t walked_count = 0;
        while (walked_offset(text, walked_count) < text.size()) ++walked_count;
        EXPECT_EQ(count_chars(text), walked_count);
        // Runs past both the characters and the bytes, where the two must agree on the text's size
        // as the offset.
        for (std::size_t index = 0; index <= text.size() + 2; ++index) {
            EXPECT_EQ(byte_offset(text, index), walked_offset(text, index)) << index;
        }
    }
    // The largest index must also end at the text's size; adding one to it anywhere would wrap
    // round to zero.
    EXPECT_EQ(byte_offset(long_ascii, std::size_t(-1)), long_ascii.size());
}

TEST(LineEdit, UndoStepsFollowWordsAndDeletionRuns) {
    ui::RecordingWindowOps ops;
    LineEdit edit("", 80, 40);
    type_keys(edit, ops, "hello world");
    ASSERT_EQ(edit.text, "hello world");
    // The space closes the step of the word before it, so the steps are "hello " and "world", and
    // the first undo leaves the space in place.
    EXPECT_EQ(edit.undo_steps.size(), 2u);
    edit.handle_key(key("z", control), ops);
    EXPECT_EQ(edit.text, "hello ");
    edit.handle_key(key("z", control), ops);
    EXPECT_EQ(edit.text, "");

    // Five backspaces and two deletes are one step.
    edit.set_text("abcdefghij");
    // Both are set because set_text leaves them at the end: with the anchor still at 10, the first
    // backspace would remove the selection 7..10 instead of one character.
    edit.caret = edit.anchor = 7;
    for (int i = 0; i < 5; ++i) edit.handle_key(key("backspace"), ops);
    for (int i = 0; i < 2; ++i) edit.handle_key(key("delete"), ops);
    // The backspaces take g back to c and leave "abhij" with the caret at 2; the deletes then take
    // h and i.
    EXPECT_EQ(edit.text, "abj");
    edit.handle_key(key("z", control), ops);
    EXPECT_EQ(edit.text, "abcdefghij");
    EXPECT_TRUE(edit.undo_steps.empty());

    // An edit that changes nothing leaves the history and the last kind alone.
    edit.set_text("ab");
    type_keys(edit, ops, "c");
    edit.caret = edit.anchor = 0;
    auto steps = edit.undo_steps.size();
    // Set by hand to have a known value to compare with; a backspace that removed nothing must not
    // turn it into a deletion, or the next typed letter would start a step of its own.
    edit.last_edit = EditKind::Typing;
    // The outcome tells what sort of key it was, not whether the text changed: at the start of the
    // text there is nothing to remove and it is still Edited.
    EXPECT_EQ(edit.handle_key(key("backspace"), ops), KeyOutcome::Edited);
    EXPECT_EQ(edit.undo_steps.size(), steps);
    EXPECT_EQ(edit.last_edit, EditKind::Typing);
}

TEST(LineEdit, HistoryKeepsTheLastHundredStepsAndRedoUntilTheNextChange) {
    ui::RecordingWindowOps ops;
    LineEdit edit("", 1024, 40);
    // 150 characters stay well under the limit of 1024, so only the cap on the history decides how
    // far the undoing gets.
    for (int i = 0; i < 150; ++i) {
        ops.clipboard = "p";
        edit.handle_key(key("v", control), ops);  // every paste is a step
    }
    int undone = 0;
    // Ends only because each undo takes a step off the list.
    while (!edit.undo_steps.empty()) {
        edit.undo();
        ++undone;
    }
    EXPECT_EQ(undone, 100);
    // The 50 oldest steps were dropped, so their letters can no longer be undone.
    EXPECT_EQ(edit.text, std::string(50, 'p'));
    edit.handle_key(key("z", control), ops);
    EXPECT_EQ(edit.text, std::string(50, 'p'));

    // Caret moves keep the redo history, a change empties it.
    edit.handle_key(key("home"), ops);
    // Control with Shift and z redoes, as does Control with y below; each brings back one pasted
    // letter.
    edit.handle_key(key("z", control_shift), ops);
    EXPECT_EQ(edit.text, std::string(51, 'p'));
    edit.handle_key(key("y", control), ops);
    EXPECT_EQ(edit.text, std::string(52, 'p'));
    type_keys(edit, ops, "q");
    EXPECT_TRUE(edit.redo_steps.empty());
    EXPECT_EQ(edit.undo_steps.size(), 3u);  // two redone, one typed
}

TEST(LineEdit, Keys) {
    struct Case {
        char const* name;
        std::string text;
        std::size_t caret, anchor;
        std::vector<KeyDownEvent> keys;
        KeyOutcome last;
        std::string expected;
        std::size_t caret_after, anchor_after;
    };
    // A few rows carry rules that are easy to break. A plain arrow on a selection goes to that
    // side's edge without a further step. Movement is by code point, so "e" with a combining
    // accent takes two steps. A key with Control held is not typed even when it carries text,
    // while "space" types a space even without any. When the event says its text follows, the key
    // changes nothing and reports Moved, leaving the insertion to handle_text.
    Case const cases[] = {
        {"shift left twice", "abc", 3, 3, {key("left", shift), key("left", shift)}, KeyOutcome::Moved, "abc", 1, 3},
        {"left collapses to the start", "abc", 3, 1, {key("left")}, KeyOutcome::Moved, "abc", 1, 1},
        {"right collapses to the end", "abc", 1, 3, {key("right")}, KeyOutcome::Moved, "abc", 3, 3},
        {"control left jumps a word", "one two", 7, 7, {key("left", control)}, KeyOutcome::Moved, "one two", 4, 4},
        {"platform left jumps a word", "one two", 7, 7, {key("left", platform)}, KeyOutcome::Moved, "one two", 4, 4},
        {"alt left is one step", "one two", 7, 7, {key("left", alt)}, KeyOutcome::Moved, "one two", 6, 6},
        {"combining mark is a step", "e\u0301x", 0, 0, {key("right"), key("right")}, KeyOutcome::Moved, "e\u0301x", 2, 2},
        {"home with command", "abc", 2, 2, {key("home", control)}, KeyOutcome::Moved, "abc", 0, 0},
        {"end with shift", "abc", 0, 0, {key("end", shift)}, KeyOutcome::Moved, "abc", 3, 0},
        {"control backspace", "one two", 7, 7, {key("backspace", control)}, KeyOutcome::Edited, "one ", 4, 4},
        {"control delete", "one two", 0, 0, {key("delete", control)}, KeyOutcome::Edited, " two", 0, 0},
        {"select all", "abc", 1, 1, {key("a", control)}, KeyOutcome::Moved, "abc", 3, 0},
        {"enter", "abc", 1, 1, {key("enter")}, KeyOutcome::Submit, "abc", 1, 1},
        {"escape", "abc", 1, 1, {key("escape")}, KeyOutcome::Cancel, "abc", 1, 1},
        {"control b", "abc", 1, 1, {key("b", control, "b")}, KeyOutcome::Ignored, "abc", 1, 1},
        {"tab text", "abc", 1, 1, {key("tab", none, "\t")}, KeyOutcome::Ignored, "abc", 1, 1},
        {"arrow up", "abc", 1, 1, {key("up")}, KeyOutcome::Ignored, "abc", 1, 1},
        {"command space", "abc", 1, 1, {key("space", control, " ")}, KeyOutcome::Ignored, "abc", 1, 1},
        {"space without text", "ab", 1, 1, {key("space")}, KeyOutcome::Edited, "a b", 2, 2},
        {"typing over a selection", "abc", 0, 2, {key("x", none, "x")}, KeyOutcome::Edited, "xc", 1, 1},
        {"undo with no history", "abc", 1, 1, {key("z", control)}, KeyOutcome::Edited, "abc", 1, 1},
        {"text follows the key", "ab", 2, 2, {KeyDownEvent{"c", none, "c", false, true}}, KeyOutcome::Moved, "ab", 2, 2},
        {"space with text following", "ab", 2, 2, {KeyDownEvent{"space", none, " ", false, true}}, KeyOutcome::Moved, "ab", 2, 2},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ui::RecordingWindowOps ops;
        LineEdit edit(c.text, 80, 40);
        edit.caret = c.caret;
        edit.anchor = c.anchor;
        KeyOutcome outcome = KeyOutcome::Ignored;
        // Only the last key's outcome is kept, so a row with several keys says nothing about the
        // earlier ones.
        for (auto const& k : c.keys) outcome = edit.handle_key(k, ops);
        EXPECT_EQ(outcome, c.last);
        EXPECT_EQ(edit.text, c.expected);
        EXPECT_EQ(edit.caret, c.caret_after);
        EXPECT_EQ(edit.anchor, c.anchor_after);
        // Submit and Cancel are only reported to the caller; handling the key asks nothing of the
        // window itself.
        EXPECT_TRUE(ops.requests.empty());
    }
}

TEST(LineEdit, Clipboard) {
    struct Case {
        char const* name;
        Secret secret;
        std::size_t anchor;  // selection from here to the end of "hello"
        std::optional<std::string> clipboard;
        KeyDownEvent chord;
        KeyOutcome outcome;
        std::string text;
        std::optional<std::string> clipboard_after;
    };
    // Copying with no selection must not empty the clipboard. A secret field gives nothing away:
    // copy and cut both leave text and clipboard alone, and the refused cut reports Moved, not
    // Edited. Paste takes the text up to the first line feed and then drops controls, so
    // "ab\r\ncd" gives "ab", and a leading feed gives nothing, yet still counts as Edited.
    Case const cases[] = {
        {"copy nothing", Secret::No, 5, "old", key("c", control), KeyOutcome::Moved, "hello", "old"},
        {"copy", Secret::No, 3, "old", key("c", control), KeyOutcome::Moved, "hello", "lo"},
        {"cut", Secret::No, 3, "old", key("x", control), KeyOutcome::Edited, "hel", "lo"},
        {"secret copy", Secret::Yes, 0, "old", key("c", control), KeyOutcome::Moved, "hello", "old"},
        {"secret cut", Secret::Yes, 0, "old", key("x", platform), KeyOutcome::Moved, "hello", "old"},
        {"paste the first line", Secret::No, 5, "ab\ncd", key("v", control), KeyOutcome::Edited, "helloab", "ab\ncd"},
        {"paste drops a CR LF", Secret::No, 5, "ab\r\ncd", key("v", control), KeyOutcome::Edited, "helloab", "ab\r\ncd"},
        {"paste over a selection", Secret::No, 0, "x\ty", key("v", control), KeyOutcome::Edited, "xy", "x\ty"},
        {"paste of a leading feed", Secret::No, 5, "\nab", key("v", control), KeyOutcome::Edited, "hello", "\nab"},
        {"paste from nothing", Secret::No, 5, std::nullopt, key("v", control), KeyOutcome::Edited, "hello", std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ui::RecordingWindowOps ops;
        ops.clipboard = c.clipboard;
        LineEdit edit("hello", 80, 40);
        edit.anchor = c.anchor;
        EXPECT_EQ(edit.handle_key(c.chord, ops, c.secret), c.outcome);
        EXPECT_EQ(edit.text, c.text);
        EXPECT_EQ(ops.clipboard, c.clipboard_after);
    }

    ui::RecordingWindowOps ops;
    LineEdit edit("hello", 80, 40);
    // Selects "ello"; the cut is one step of history, so a single undo restores the whole word.
    edit.anchor = 1;
    edit.handle_key(key("x", control), ops);
    EXPECT_EQ(edit.text, "h");
    edit.handle_key(key("z", control), ops);
    EXPECT_EQ(edit.text, "hello");
}

TEST(LineEdit, TypedTextFromTheInputMethodArrivesOnce) {
    ui::RecordingWindowOps ops;
    LineEdit edit("ab", 80, 40);
    // The event's last flag says the text comes separately. If the key inserted it as well, the
    // "c" would stand twice.
    EXPECT_EQ(edit.handle_key(KeyDownEvent{"c", none, "c", false, true}, ops), KeyOutcome::Moved);
    EXPECT_EQ(edit.handle_text("c"), KeyOutcome::Edited);
    EXPECT_EQ(edit.handle_text("日本"), KeyOutcome::Edited);
    EXPECT_EQ(edit.text, "abc日本");
    // Five characters, although the text takes nine bytes.
    EXPECT_EQ(edit.caret, 5u);
    // Nothing is left of a lone tab once controls are dropped, so this is Ignored and not an empty
    // edit.
    EXPECT_EQ(edit.handle_text("\t"), KeyOutcome::Ignored);
    EXPECT_EQ(edit.handle_text(" "), KeyOutcome::Edited);
    EXPECT_EQ(edit.handle_text("x"), KeyOutcome::Edited);
    EXPECT_EQ(edit.undo_steps.size(), 2u);  // "abc日本 " and then the new word
}

TEST(LineEdit, TypingKeepsTheCaretInTheWindow) {
    ui::RecordingWindowOps ops;
    LineEdit edit("", 80, 4);
    type_keys(edit, ops, "abcdef");
    // Six characters less the four visible ones.
    EXPECT_EQ(edit.scroll, 2u);
    edit.handle_key(key("home"), ops);
    EXPECT_EQ(edit.scroll, 0u);
    edit.scroll = 0;
    // Writing the caret directly does not move the window, so it is now out of view at scroll 0.
    // Enter changes no text, but handling it still brings the caret back in.
    edit.caret = edit.anchor = 6;
    edit.handle_key(key("enter"), ops);
    EXPECT_EQ(edit.scroll, 2u);
}

TEST(TextFields, OneFieldPerId) {
    TextFields fields;
    fields.by_id(Field::ServerConsole).insert_text("typed");
    // Compares addresses: asking again must give the same stored field, or what was typed would be
    // lost between calls.
    EXPECT_EQ(&fields.by_id(Field::ServerConsole), &fields.by_id(Field::ServerConsole));
    EXPECT_EQ(fields.by_id(Field::ServerConsole).text, "typed");
    EXPECT_EQ(fields.by_id(Field::PlayerToAdd).text, "");
    EXPECT_EQ(fields.by_id(Field::PlayerToAdd).max_chars, 256u);
    EXPECT_EQ(fields.by_id(Field::PlayerToAdd).visible_chars, 60u);
}

// A field first drawn before it was made keeps what that drawing used; the focused
// field follows the window's focus among the fields' handles.
TEST(TextFields, FirstDrawingAndFocus) {
    TextFields fields;
    auto cell = std::make_shared<FieldLayout>();
    auto drawn = ui::FocusHandle::make();
    fields.keep_first_drawing(Field::ServerMessage, cell, drawn);
    // Compares the shared pointers, not the contents: the field must adopt the very cell the
    // drawing used, as hit-testing reads the layout from there.
    EXPECT_EQ(fields.by_id(Field::ServerMessage).layout, cell);
    EXPECT_EQ(fields.focus_of(Field::ServerMessage), drawn);
    // A field made and focused before stays as it was.
    auto kept = fields.field_focus_handle(Field::ServerPort);
    fields.by_id(Field::ServerPort).insert_text("kept");
    auto old_cell = fields.by_id(Field::ServerPort).layout;
    fields.keep_first_drawing(Field::ServerPort, cell, ui::FocusHandle::make());
    EXPECT_EQ(fields.by_id(Field::ServerPort).layout, old_cell);
    EXPECT_EQ(fields.focus_of(Field::ServerPort), kept);
    // Asking for the focus of a field that was given no handle yields none.
    EXPECT_EQ(fields.focus_of(Field::TailscaleToken), std::nullopt);

    struct Case {
        std::optional<ui::FocusHandle> focused;
        Field field;
    };
    // The cases run on one object and their order matters: the unknown handle comes right after a
    // known one, so it has to reset the field to None and not leave ServerPort in place.
    for (auto const& c : {Case{drawn, Field::ServerMessage}, Case{kept, Field::ServerPort}, Case{ui::FocusHandle::make(), Field::None}, Case{std::nullopt, Field::None}}) {
        fields.follow_focus(c.focused);
        EXPECT_EQ(fields.focused_field, c.field);
    }
}

// ---- Drawing and hit-testing ----

palette::Palette glass_palette() { return palette::build_palette({}, palette::WindowAppearance::Dark); }
// Differs from glass_palette only in the theme; the tests below use the two to cover both looks.
palette::Palette blocks_palette() {
    settings::Settings s;
    s.theme = "nord";
    return palette::build_palette(s, palette::WindowAppearance::Dark);
}

// The non-empty glyph runs of the frame, as text: the fixed text system gives each
// glyph its first byte, so a character outside ASCII reads as "•" here.
std::vector<std::string> texts_of(ui::Window const& window) {
    std::vector<std::string> out;
    for (auto const& primitive : window.display_list().primitives) {
        auto const* run = std::get_if<ui::GlyphRun>(&primitive);
        // Runs without glyphs are left out, so a field that draws no characters gives an empty
        // list and not a list with an empty string.
        if (!run || run->glyphs.empty()) continue;
        std::string shown;
        for (auto const& glyph : run->glyphs) {
            if (glyph.glyph_id < 128) shown += static_cast<char>(glyph.glyph_id);
            else shown += "•";
        }
        out.push_back(shown);
    }
    return out;
}

TEST(Field, WhatItShows) {
    struct Case {
        char const* name;
        bool glass;
        std::string text;
        bool focused;
        Secret secret;
        SelectAllShown all;
        std::vector<std::string> texts;
        std::size_t carets;
    };
    // An empty focused field keeps its placeholder beside the caret in the glass look, but shows
    // the caret alone in the blocks look. The secret gives one dot for each of its six characters.
    Case const cases[] = {
        {"placeholder", true, "", false, Secret::No, SelectAllShown::No, {"Search"}, 0},
        {"focused empty glass", true, "", true, Secret::No, SelectAllShown::No, {"Search"}, 1},
        {"focused empty blocks", false, "", true, Secret::No, SelectAllShown::No, {}, 1},
        {"secret", true, "hunter", false, Secret::Yes, SelectAllShown::No, {"••••••"}, 0},
        {"select all", false, "abc", false, Secret::No, SelectAllShown::Yes, {"abc"}, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto palette = c.glass ? glass_palette() : blocks_palette();
        LineEdit edit(c.text, 80, 40);
        // The function captures the field and palette by reference, so both are declared before
        // the frame and outlive it.
        ui::testing::TestWindow frame([&](ui::Window&) {
            return ui::div().id("root").child(
                ui::div().id("field").child(field(edit, palette, c.focused, c.all, c.secret, "Search")));
        });
        EXPECT_EQ(texts_of(frame.window), c.texts);
        // The caret is checked through the text input area, which the window has only when the
        // focused field was drawn.
        EXPECT_EQ(frame.window.text_input_area().has_value(), c.carets == 1);
    }
}

TEST(Field, WindowedRunsAndHitTesting) {
    auto palette = blocks_palette();
    LineEdit edit("abcdefghij", 80, 4);  // shows "ghij" from 6
    edit.anchor = 2;                     // selection 2..10 starts before the window
    // The caret at 10 less 4 visible characters; the indexes expected below all build on this
    // start.
    ASSERT_EQ(edit.scroll, 6u);
    ui::testing::TestWindow frame([&](ui::Window&) {
        return ui::div().id("root").p(10).child(
            ui::div().id("field").text_size(10).child(field(edit, palette, false, SelectAllShown::No, Secret::No, "")));
    });
    EXPECT_EQ(texts_of(frame.window), std::vector<std::string>{"ghij"});
    // The padding moves the field away from the window's edge, so pointer positions are given
    // relative to the field's own left side.
    auto origin = frame.window.find("field")->bounds.origin.x;
    struct Case {
        float x;
        std::size_t index;
    };
    // The fixed text system advances 6 px a character at size 10.
    Case const cases[] = {{0, 6}, {2.9f, 6}, {3.1f, 7}, {17, 9}, {500, 10}};
    // The nearest gap between characters wins, counted from scroll 6: 2.9 px is less than half of
    // a 6 px character and stays at 6, 3.1 goes on to 7, and 17 is nearest to 18, three characters
    // along, so 9. Far to the right the index stops at the text's end.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(edit.char_index_at_x(frame.window, origin + c.x), c.index);
    }
}

TEST(Field, NoHitTestingBeforeTheFirstDrawing) {
    LineEdit edit("abc", 80, 40);
    ui::testing::TestWindow frame([](ui::Window&) { return ui::div(); });
    // This frame never draws the field, so its layout is empty and the answer is none, not index
    // 0.
    EXPECT_EQ(edit.char_index_at_x(frame.window, 10), std::nullopt);
}

TEST(ScrollingField, KeepsTheCaretInsideAndShowsFeedsAsSpaces) {
    auto palette = blocks_palette();
    LineEdit edit(std::string(30, 'a') + "\nb", 80, 40);  // 32 characters, 192 px at 6 px
    ui::testing::TestWindow frame([&](ui::Window&) {
        return ui::div().id("root").child(ui::div().id("field").w(101).h(20).text_size(10).child(
            scrolling_field(edit, palette, true, "")));
    });
    // Stops the test here if nothing was shaped, since the lines below read the shaped glyphs.
    ASSERT_EQ(edit.layout->state, FieldLayout::State::Shaped);
    // The text is 192 px wide and 100 of the field's 101 px are used for it, which leaves the
    // caret at the end one pixel inside the right edge.
    EXPECT_FLOAT_EQ(edit.layout->scroll, 192 - 100);
    // Character 30 is the line feed; drawing it as a space keeps one glyph per character, so glyph
    // and character indexes stay the same.
    EXPECT_EQ(edit.layout->line.glyphs[30].glyph_id, static_cast<std::uint32_t>(' '));
    auto origin = frame.window.find("field")->bounds.origin.x;
    // 100 px plus the scroll of 92 is 192, and at 6 px a character that is 32, the end.
    EXPECT_EQ(edit.char_index_at_x(frame.window, origin + 100), 32u);
    // A pointer left of the field counts as being on its left edge: 0 plus 92 is 92 px, and 92 / 6
    // is nearest to 15.
    EXPECT_EQ(edit.char_index_at_x(frame.window, origin - 50), 15u);

    edit.caret = edit.anchor = 0;
    // This scroll is in pixels and is worked out while drawing, so the moved caret shows in it
    // only after another frame.
    frame.draw();
    EXPECT_FLOAT_EQ(edit.layout->scroll, 0);
}

}  // namespace
}  // namespace varneth::line_edit
