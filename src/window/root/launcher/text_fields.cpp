/*
 * Draws the window's text fields in either look and applies keys, typed text and clicks to the
 * shared field state. A frame reads that state without changing it: it works out which characters
 * fit around the caret and draws them. Layout then stores that scroll position and the width the
 * field really got, for the next frame to use. Input handlers reach the state through the page
 * context, pass keys and text to `text_field_key` and `text_field_typed`, and stop the event and
 * refresh the window when it was used.
 */
#include "window/root/launcher/text_fields.hpp"

#include "window/root/launcher/text_input.hpp"

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>

#include "base/result.hpp"
#include "services/i18n/i18n.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/line_edit/pointer_selection.hpp"

namespace varneth::launcher {

using ui::div;
using ui::Element;

namespace {

using line_edit::Field;

bool one_of(Field id, std::initializer_list<Field> ids) {
    for (auto candidate : ids) {
        if (candidate == id) return true;
    }
    return false;
}

// The compact fields of panels and rows: 36 px high.
bool compact_field(Field id) {
    return one_of(id, {Field::PlayerToAdd, Field::ServerMessage, Field::ServerPort, Field::TailscaleToken, Field::InstalledFilter,
                       Field::LogSearch, Field::DeleteConfirmation, Field::WardrobeSearch});
}

// Later settings override earlier ones, so the order of the steps matters: the shared frame comes
// first, then the compact size, then the changes for single fields.
Element glass_box(Field id, bool focused, bool invalid) {
    auto box = glass_ui::input_frame(focused, invalid);
    if (compact_field(id)) box = std::move(box).h(36).px(12).rounded(10);
    // An invalid field skips this step, as the background set here would replace the one the frame
    // chose for the error.
    if (one_of(id, {Field::NewServerName, Field::WorldSeed, Field::InstanceName, Field::InstanceGroup, Field::VersionSearch}) && !invalid) {
        box = std::move(box).h(48).text_size(15).bg(glass_ui::ink(focused ? 0.10f : 0.06f));
    }
    // The version search: its text starts clear of the search icon laid over it.
    if (id == Field::VersionSearch) box = std::move(box).pl(44);
    if (id == Field::AllowedPlayers) box = std::move(box).h(ui::automatic()).px(14).bg(ui::Rgba{}).border(0);
    if (id == Field::ServerConsole) {
        box = std::move(box).h(ui::automatic()).px(0).rounded(0).bg(ui::Rgba{}).border(0).font_family("Geist Mono")
                  .text_size(13);
    }
    if (id == Field::AccentColour) box = std::move(box).h(36).px(12).rounded(10).text_size(13).font_weight(ui::FontWeight::Medium);
    if (id == Field::InviteCode) {
        // The right padding keeps the text clear of the space `invite_join_space` reserves for the
        // translated join label.
        box = std::move(box).h(56).rounded(14).pl(48).pr(invite_join_space()).text_size(14).font_family("Geist")
                  .bg(glass_ui::ink(focused ? 0.09f : 0.06f));
    }
    // The tile's radius follows the box: 10 for the small fields, 12 for the others. The two
    // fields drawn without a background or border get no tile.
    if (focused && !invalid && id != Field::AllowedPlayers && id != Field::ServerConsole) {
        float radius = compact_field(id) || id == Field::AccentColour ? 10 : 12;
        box = std::move(box).child(glass_ui::surface_tile(radius));
    }
    return box;
}

Element blocks_box(palette::Palette const& palette, bool focused, bool invalid) {
    // An error outranks focus, so a focused invalid field keeps the danger colour.
    auto edge = invalid ? palette.danger : focused ? palette.accent : palette.border;
    return div().relative().flex_row().items_center().h(36).px(12).border(1).border_color(edge.rgba())
        .bg(palette.ink_faint().rgba()).text_size(14).overflow_hidden();
}

}  // namespace

std::size_t visible_chars_for_width(float width) {
    // Takes 24 px off for the sides and counts 7.5 px a character: a width of 324 gives 300 / 7.5
    // = 40.
    double chars = (static_cast<double>(width) - 24) / 7.5;
    // Written as a negation so that a NaN width gives 0 too, as does a width of 24 or less. The
    // check after it keeps the cast within the range of `std::size_t`.
    if (!(chars > 0)) return 0;
    if (chars >= static_cast<double>(std::numeric_limits<std::size_t>::max())) return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(chars);
}

namespace {

// The `visible` characters that keep the field's caret among them.
line_edit::CharWindow caret_window(line_edit::LineEdit const& edit, std::size_t visible) {
    line_edit::CharWindow shown{edit.scroll, visible};
    // This must come before the next check: once the scroll is at or before the caret, the
    // unsigned subtraction can't wrap. With 40 visible and a scroll of 0, a caret at 45 moves the
    // scroll to 5; a caret back at 3 then moves it to 3.
    if (edit.caret < shown.scroll) shown.scroll = edit.caret;
    if (edit.caret - shown.scroll > visible) shown.scroll = edit.caret - visible;
    return shown;
}

}  // namespace

void follow_caret(line_edit::LineEdit& edit, std::size_t visible) {
    auto shown = caret_window(edit, visible);
    edit.visible_chars = shown.visible;
    edit.scroll = shown.scroll;
}

Element text_input(line_edit::TextFields const& fields, palette::Palette const& palette, PageContext const& page,
                   Field id, std::string const& placeholder, ui::Window& window, float width) {
    // A field not made yet is drawn as the empty one its first lookup makes; its layout
    // keeps that drawing's cell and focus handle.
    auto const* made = fields.find(id);
    std::optional<line_edit::LineEdit> first;
    if (!made) first.emplace("", 256, 60);
    auto known_focus = fields.focus_of(id);
    // A handle made here belongs to this drawing until layout stores it in the fields; without
    // that, the next frame would make another one.
    auto focus = known_focus.value_or(ui::FocusHandle::make());
    // A field is as wide as asked, or as its column where that is narrower.
    auto const& kept = made ? *made : *first;
    // The laid width is 0 until a first layout has run, and the asked width stands in for it.
    // Asked for 400 and laid out at 324, the field counts 40 characters.
    auto visible = visible_chars_for_width(kept.laid_width > 0 ? std::min(width, kept.laid_width) : width);
    // The drawing shows the window that follows the caret; the layout keeps it.
    auto shown = caret_window(kept, visible);
    bool focused = window.focused() == focus;
    bool invalid = fields.invalid_field == id;
    auto box = palette.glass ? glass_box(id, focused, invalid) : blocks_box(palette, focused, invalid);
    auto secret = id == Field::TailscaleToken ? line_edit::Secret::Yes : line_edit::Secret::No;
    auto all = focused && fields.select_all_field == id ? line_edit::SelectAllShown::Yes : line_edit::SelectAllShown::No;
    auto content = line_edit::field(kept, palette, focused, all, secret, std::string(i18n::tr(placeholder)), shown);
    auto state = page.text_fields;
    auto* window_ops = page.ops;
    // Empty once the field and its focus handle are both stored, so that layout skips
    // `keep_first_drawing` from then on.
    auto cell = made && known_focus ? std::shared_ptr<line_edit::FieldLayout>() : kept.layout;
    box = std::move(box).id(ui::ElementId("field-" + std::to_string(static_cast<int>(id)))).track_focus(focus).w(width).max_w(ui::pct(100)).overflow_hidden()
              .cursor(ui::Cursor::IBeam)
              // Kept for the next frame, which every key and resize brings; no frame is
              // asked for here, so two places that show one field can't wake each other.
              .on_layout([state, id, visible, cell, focus](ui::Bounds bounds, ui::Window&) {
                  best_effort(state.update([&](line_edit::TextFields& f) {
                      if (cell) f.keep_first_drawing(id, cell, focus);
                      auto& edit = f.by_id(id);
                      follow_caret(edit, visible);
                      // Stored after this frame's count was made, so a changed column width shows
                      // in the characters drawn one frame later.
                      edit.laid_width = bounds.size.width;
                  }));
              })
              .on_mouse_down(ui::MouseButton::Left,
                             [state, focus, id](ui::MouseDownEvent const& press, ui::EventContext& context) {
                                 best_effort(state.update([&](line_edit::TextFields& f) {
                                     // A single click drops a pending selection of the whole text;
                                     // the second click of a double click leaves it alone.
                                     if (press.click_count < 2) f.select_all_field = Field::None;
                                     f.focused_field = id;
                                 }));
                                 context.window().focus(focus);
                                 context.window().refresh();
                             })
              .on_key_down([submit = page.submit_field, cancel = page.cancel_field, state, id, window_ops](ui::KeyDownEvent const& key, ui::EventContext& context) {
                  // Stands in when the page supplies no window operations, so that
                  // `text_field_key` always has an object to work on.
                  ui::RecordingWindowOps fallback;
                  auto& ops = window_ops ? *window_ops : fallback;
                  auto outcome = state.update([&](line_edit::TextFields& f) { return text_field_key(f, id, key, ops); });
                  if (!outcome) return;
                  switch (*outcome) {
                      case line_edit::KeyOutcome::Submit:
                          // Enter in these two fields submits nothing here, yet the key still
                          // counts as used and goes no further.
                          if (id != Field::InstanceName && id != Field::InstanceGroup) submit(id);
                          break;
                      case line_edit::KeyOutcome::Cancel:
                          cancel();
                          context.window().blur();
                          break;
                      // Returns before the event is stopped, so an unused key, Tab among them, can
                      // still reach other handlers.
                      case line_edit::KeyOutcome::Ignored: return;
                      case line_edit::KeyOutcome::Moved:
                      case line_edit::KeyOutcome::Edited: break;
                  }
                  context.stop_propagation();
                  context.window().refresh();
              })
              .on_text_input([state, id](ui::TextInputEvent const& typed, ui::EventContext& context) {
                  auto taken = state.update([&](line_edit::TextFields& f) { return text_field_typed(f, id, typed.text); });
                  if (!taken || !*taken) return;
                  context.stop_propagation();
                  context.window().refresh();
              })
              .child(div().relative().flex_1().min_w(0).overflow_hidden().child(std::move(content)));
    // The field is looked up again at each call instead of being captured as a pointer; a failed
    // update gives null.
    return line_edit::pointer_selection(std::move(box), [state, id]() -> line_edit::LineEdit* {
        auto found = state.update([id](line_edit::TextFields& f) { return &f.by_id(id); });
        return found ? *found : nullptr;
    });
}

line_edit::KeyOutcome text_field_key(line_edit::TextFields& fields, Field id, ui::KeyDownEvent const& key,
                                     ui::WindowOps& ops) {
    // Tab leaves before anything changes, so the error mark and a pending whole selection survive
    // it.
    if (key.key == "tab") return line_edit::KeyOutcome::Ignored;
    // Any other key but Enter clears the error, even one that edits nothing. Enter keeps the mark
    // and its message in place.
    if (key.key != "enter" && fields.invalid_field == id) {
        fields.invalid_field = Field::None;
        fields.invalid_message.clear();
    }
    auto& edit = fields.by_id(id);
    // The pending mark becomes a real selection before the key is handled: for a text of 5
    // characters, anchor 0 and caret 5. The mark is then dropped, so it applies to one key.
    if (fields.select_all_field == id) {
        edit.anchor = 0;
        edit.caret = edit.char_count();
        fields.select_all_field = Field::None;
    }
    auto outcome = edit.handle_key(key, ops, id == Field::TailscaleToken ? line_edit::Secret::Yes : line_edit::Secret::No);
    // The state forgets the focused field here; the handler in `text_input` takes the focus off
    // the window itself.
    if (outcome == line_edit::KeyOutcome::Cancel) fields.focused_field = Field::None;
    return outcome;
}

// The whole selection has to be set before the text is handed over, so that the edit sees it.
// False means the text was ignored, and the caller then lets the event pass on.
bool text_field_typed(line_edit::TextFields& fields, Field id, std::string const& typed) {
    auto& edit = fields.by_id(id);
    if (fields.select_all_field == id) {
        edit.anchor = 0;
        edit.caret = edit.char_count();
        fields.select_all_field = Field::None;
    }
    if (fields.invalid_field == id) {
        fields.invalid_field = Field::None;
        fields.invalid_message.clear();
    }
    return edit.handle_text(typed) != line_edit::KeyOutcome::Ignored;
}

// Grows with the translated label and never falls below 84: four characters give 34 + 48 = 82,
// raised to 84, while ten give 85 + 48 = 133.
float invite_join_space() {
    auto chars = static_cast<float>(line_edit::count_chars(i18n::tr("Join")));
    return std::max(84.0f, std::max(30.0f, 8.5f * chars) + 48);
}

}  // namespace varneth::launcher
