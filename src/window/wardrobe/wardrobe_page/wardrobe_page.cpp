/*
 * Draws the wardrobe page in two steps for each frame. prepare_frame comes first and changes
 * state: it opens the wardrobe, hands the worn or previewed outfit to the viewer and draws the
 * model's picture. wardrobe_page then reads that state and builds the elements. Clicks and hovers
 * reach the state through the link's view handle and ask for a redraw, so their effect shows in
 * the next frame. The selected slot and the try-on preview are shared by the slot list, the tiles
 * and the viewer.
 */
#include "window/wardrobe/wardrobe_page/wardrobe_page.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "base/text.hpp"
#include "base/unicode.hpp"
#include "cosmetic_items/game_side.hpp"
#include "services/account/accounts.hpp"
#include "services/data_location/paths.hpp"
#include "services/i18n/i18n.hpp"
#include "window/chrome/glass_toast/clipboard.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/root/launcher/accounts.hpp"
#include "window/root/launcher/text_input.hpp"
#include "window/scenery/colour/motion.hpp"
#include "window/scenery/glass/glass.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::wardrobe_page {

namespace {

using ui::div;
using ui::Element;
using ui::FontWeight;
using glass_ui::ButtonKind;

// The key is what the outfit and the catalogue entries are compared with. The label is a
// translation key, translated when it is drawn.
struct SlotRow {
    std::string_view key;
    std::string_view label;
};
// The order here is the order on the page, and the position also goes into each row's element id.
// A catalogue entry whose slot has no row here gets no tile.
constexpr std::array<SlotRow, 8> k_wardrobe_slots = {{{"head", i18n::tr_key("Head")},
                                                        {"back", i18n::tr_key("Back")},
                                                        {"torso", i18n::tr_key("Shirt")},
                                                        {"shoulder", i18n::tr_key("Shoulder pet")},
                                                        {"companion", i18n::tr_key("Companion")},
                                                        {"trail", i18n::tr_key("Trail")},
                                                        {"aura", i18n::tr_key("Aura")},
                                                        {"name_tag", i18n::tr_key("Name tag")}}};

std::string tr(std::string_view text) { return std::string(i18n::tr(text)); }

// The pointer leads into the constant table above, so it stays valid. It is null for an unknown
// key, which callers have to expect.
SlotRow const* slot_row(std::string_view key) {
    auto found = std::find_if(k_wardrobe_slots.begin(), k_wardrobe_slots.end(), [&](SlotRow const& row) { return row.key == key; });
    return found == k_wardrobe_slots.end() ? nullptr : &*found;
}

ui::Rgba success_color(palette::Palette const& palette, float alpha = 1) { return ui::Rgba::hex(palette.dark ? 0x4ADE80 : 0x15803D, alpha); }

using glass_ui::text;

// Runs `f` on the wardrobe's state through its weak handle, then redraws.
template <class F>
auto on_state(WardrobeLink const& link, F f) {
    // The link is copied into the handler, which outlives the call that built it. The redraw does
    // not depend on the result of the update.
    return [link, f](auto const&) {
        best_effort(link.view.update([&](WardrobeView& view) { f(view); }));
        link.page.redraw();
    };
}

// The same for the wardrobe's record of the selected account, while there is one.
template <class F>
auto on_record(WardrobeLink const& link, F f) {
    return on_state(link, [f](WardrobeView& view) {
        // Checked when the event arrives, not when the button was built, since the record may have
        // gone in between.
        if (view.state) f(*view.state);
    });
}

// A null state counts as not busy. While a load is running the button is dimmed and has no
// handler, so pressing it can't start a second one.
Element wardrobe_retry_button(WardrobeState const* state, WardrobeLink const& link, palette::Palette const& palette) {
    auto button = widgets::button("wardrobe-retry", "Try again", ButtonKind::Secondary, palette);
    if (state && state->busy) return std::move(button).opacity(0.4f).cursor(ui::Cursor::Arrow);
    return std::move(button).on_click([reopen = link.reopen](auto const&) { reopen(); });
}

// Picks the box above the page's content, or nothing when there is nothing to tell. It doesn't
// replace the content: what is cached is still shown below it.
std::optional<Element> wardrobe_notice(WardrobeState const& state, WardrobeLink const& link, palette::Palette const& palette) {
    auto box = [](std::string words) {
        return scenery::glass::panel(20).flex_row().items_center().p(16).gap(16).child(
            text(std::move(words), 14, FontWeight::Normal, 0.7f).flex_1().min_w(0).id("wardrobe-notice-text"));
    };
    switch (state.status) {
        // Loading and synced share one answer: a hint for an account that owns nothing. Until the
        // account's record is there, no claim about its items is made.
        case WardrobeStatus::Loading:
        case WardrobeStatus::Synced:
            if (state.cache.me && state.cache.me->owned.empty()) {
                return box(tr("You have no cosmetics yet. Items you get show up here."));
            }
            return std::nullopt;
        case WardrobeStatus::Offline: {
            std::string words = tr("You're offline. You can still change what you wear: it saves on this computer and syncs when you're back online.");
            // The count is added just when changes are waiting, so "0" is not shown.
            if (!state.cache.pending.empty()) {
                words += " " + i18n::tr_with("Changes waiting to sync: {n}.", {{"n", std::to_string(state.cache.pending.size())}});
            }
            return box(std::move(words)).child(wardrobe_retry_button(&state, link, palette));
        }
        case WardrobeStatus::Failed: {
            // The handler keeps this plain pointer, so what it points to must outlive the button.
            // Null is allowed and makes the click do nothing.
            auto* ops = link.page.ops;
            return box(tr("The Wardrobe didn't load. What you wear still shows in the game: the launcher kept your last outfit."))
                .child(wardrobe_retry_button(&state, link, palette))
                .child(widgets::button("wardrobe-details", "Copy details", ButtonKind::Ghost, palette)
                           .on_click([ops, detail = state.status_text](auto const&) {
                               if (ops) glass_toast::copy_to_clipboard(*ops, {detail});
                           }));
        }
        // Here the status text is itself the message and is shown as it stands, whereas the failed
        // case above puts it behind "Copy details".
        case WardrobeStatus::Message:
            return box(state.status_text).child(wardrobe_retry_button(&state, link, palette));
    }
    return std::nullopt;
}

// Needs both the catalogue and the account's record, and is false while either is absent. An owned
// id that the catalogue doesn't list doesn't count, because its slot can't be known.
bool owns_for_slot(WardrobeState const& state, std::string_view slot) {
    if (!state.cache.catalogue || !state.cache.me) return false;
    auto const& owned = state.cache.me->owned;
    return std::any_of(state.cache.catalogue->items.begin(), state.cache.catalogue->items.end(), [&](cosmetics::Entry const& entry) {
        return entry.slot == slot && std::find(owned.begin(), owned.end(), entry.id) != owned.end();
    });
}

// Falls back to the raw id when the catalogue is not loaded or doesn't list the item, so a worn
// item still has some name in the slot list.
std::string name_of(WardrobeState const& state, std::string const& id, std::string const& language) {
    if (state.cache.catalogue) {
        for (auto const& entry : state.cache.catalogue->items) {
            if (entry.id == id) return cosmetics::localized_item_name(entry, language);
        }
    }
    return id;
}

// Requires the account's record: cache.me is dereferenced without a check, and the page shows the
// skeleton instead of calling this when it is missing.
Element slot_panel(WardrobeState const& state, WardrobeLink const& link, std::string const& language) {
    auto panel = scenery::glass::panel(20).flex_col().gap(4).p(8).w(240).flex_grow_0().flex_shrink_0();
    for (std::size_t i = 0; i < k_wardrobe_slots.size(); ++i) {
        auto const& row = k_wardrobe_slots[i];
        std::string second;
        auto equipped = state.cache.me->equipped.find(std::string(row.key));
        if (equipped != state.cache.me->equipped.end()) {
            second = name_of(state, equipped->second, language);
        } else {
            // An empty slot has two wordings: one when the player owns something that would fit,
            // another when there is nothing to put on.
            second = owns_for_slot(state, row.key) ? tr("Nothing equipped") : tr("You have nothing for this slot yet.");
        }
        bool selected = state.selected_slot == row.key;
        panel = std::move(panel).child(
            div().id("wardrobe-slot" + std::to_string(i)).flex_col().px(12).py(8).rounded(12).cursor_pointer()
                .bg(selected ? glass_ui::ink(0.12f) : ui::Rgba{})
                .hover([selected](ui::Style& s) { if (!selected) s.background = glass_ui::ink(0.05f); })
                .on_click(on_record(link, [key = std::string(row.key)](WardrobeState& st) {
                    st.selected_slot = key;
                    // Changing the slot drops the preview, or the model could go on wearing an
                    // item hovered in the slot just left.
                    st.try_on_preview.reset();
                }))
                .child(text(tr(row.label), 14, FontWeight::Medium, 1))
                .child(text(std::move(second), 12, FontWeight::Normal, 0.6f)));
    }
    return panel;
}

// The hover data of a tile: its slot and item, or its slot shown empty.
auto tile_hover_target(WardrobeLink const& link, std::string slot, std::optional<std::string> item) {
    return [link, slot = std::move(slot), item = std::move(item)](ui::HoverEvent const& event) {
        // The inner result says whether there was a record to change, the outer one whether the
        // view could be reached at all. A redraw is asked for when both hold.
        auto shown = link.view.update([&](WardrobeView& view) {
            auto& st = view.state;
            if (!st) return false;
            TryOn mine{slot, item};
            if (event.hovered) {
                st->try_on_preview = mine;
            } else if (st->try_on_preview == mine) {
                // Leaving clears the preview only if it is still this tile's own. If the pointer
                // goes from A to B and B's enter arrives first, the preview is already B, and A's
                // late leave must not wipe it.
                st->try_on_preview.reset();
            }
            return true;
        });
        if (shown && *shown) link.page.redraw();
    };
}

// Selection shows in three ways: a tinted caption, a thicker accent border and no hover effect, as
// hovering would otherwise replace the background of a tile that is already on.
Element wardrobe_tile(std::string id, std::string name, std::string caption, bool selected, palette::Palette const& palette) {
    auto caption_element = selected
        ? div().flex().items_center().h(24).px(9).rounded(8).bg(success_color(palette, 0.16f))
              .child(ui::text(std::move(caption)).font_family("Geist").text_size(12).font_weight(FontWeight::Medium)
                         .text_color(success_color(palette)))
        : text(std::move(caption), 12, FontWeight::Normal, 0.6f);
    auto out = div().id(std::move(id)).flex_col().gap(2).w(136).p(12).rounded(16).cursor_pointer().bg(glass_ui::ink(0.045f))
                   .border(selected ? 2 : 1)
                   .border_color(selected ? palette.accent.rgba() : glass_ui::ink(0.1f))
                   .child(text(std::move(name), 14, FontWeight::Medium, 1).truncate())
                   .child(std::move(caption_element));
    if (!selected) out = std::move(out).hover([](ui::Style& s) { s.background = glass_ui::ink(0.08f); });
    return out;
}

// Without a search it shows the selected slot's owned items after a "Nothing" tile; with one it
// shows matches from every known slot. The search text must arrive trimmed and in lower case, and
// cache.me must be set.
Element details_panel(palette::Palette const& palette, line_edit::TextFields const& fields, WardrobeState const& state,
                      WardrobeLink const& link, ui::Window& window, std::string const& search, std::string const& language) {
    bool searching = !search.empty();
    SlotRow const* selected_row = slot_row(state.selected_slot);
    // A selected slot missing from the table falls back to the heading "Head" rather than reading
    // through a null row.
    std::string heading = searching ? tr("Found") : tr(selected_row ? selected_row->label : "Head");
    auto tiles = div().id("wardrobe-tiles").flex_row().flex_wrap().gap(8);
    auto const& equipped = state.cache.me->equipped;
    // Taking off belongs to one slot, while search results span several, so the "Nothing" tile is
    // left out during a search. It is marked as selected when the outfit has no entry for the
    // slot, and its click sends an equip with no item.
    if (!searching) {
        bool empty = !equipped.contains(state.selected_slot);
        tiles = std::move(tiles).child(wardrobe_tile("wardrobe-none-" + state.selected_slot, tr("Nothing"), tr("Take it off"), empty, palette)
                                           .on_click(on_state(link, [link, slot = state.selected_slot](WardrobeView& view) {
                                               change_outfit(view, link, cosmetics::Equip{slot, std::nullopt});
                                           }))
                                           .on_hover(tile_hover_target(link, state.selected_slot, std::nullopt)));
    }
    std::size_t shown = 0;
    if (state.cache.catalogue) {
        auto const& owned = state.cache.me->owned;
        for (auto const& entry : state.cache.catalogue->items) {
            SlotRow const* row = slot_row(entry.slot);
            // Entries the player doesn't own are skipped, and so are those of a slot the table
            // doesn't know, for which there would be no label.
            if (!row || std::find(owned.begin(), owned.end(), entry.id) == owned.end()) continue;
            std::string name = cosmetics::localized_item_name(entry, language);
            std::string slot_label = tr(row->label);
            if (searching) {
                // An item matches by its name or by its slot's label, so in English "aur" finds
                // everything owned for the Aura slot. Both sides have to be lowered by the same
                // rules as the search text, or letters with locale-dependent case would fail to
                // match.
                if (base::unicode::lower(name, base::unicode::LowerRules::UserLocale).find(search) == std::string::npos &&
                    base::unicode::lower(slot_label, base::unicode::LowerRules::UserLocale).find(search) == std::string::npos) {
                    continue;
                }
            } else if (entry.slot != state.selected_slot) {
                continue;
            }
            auto worn = equipped.find(entry.slot);
            bool on = worn != equipped.end() && worn->second == entry.id;
            // Being worn comes first. During a search the caption names the slot, because the
            // results are mixed; within one slot that would say nothing new.
            std::string caption = on ? tr("Equipped") : searching ? slot_label : tr("Yours");
            ++shown;
            // The handler copies slot and id, since the entry belongs to the catalogue and may be
            // replaced before the click.
            tiles = std::move(tiles).child(wardrobe_tile("wardrobe-item-" + entry.id, std::move(name), std::move(caption), on, palette)
                                               .on_click(on_state(link, [link, slot = entry.slot, id = entry.id](WardrobeView& view) {
                                                   change_outfit(view, link, cosmetics::Equip{slot, id});
                                               }))
                                               .on_hover(tile_hover_target(link, entry.slot, entry.id)));
        }
    }
    // The width is chosen to fit: 312 less 16 of padding on each side leaves 280, exactly two
    // tiles of 136 with the gap of 8 between them. Changing one of these numbers alone breaks the
    // two columns.
    auto panel = scenery::glass::panel(20).flex_col().gap(12).p(16).w(312).flex_grow_0().flex_shrink_0()
                     .child(launcher::text_input(fields, palette, link.page, line_edit::Field::WardrobeSearch, tr("Search your cosmetics"), window, 280).w_full())
                     .child(text(std::move(heading), 16, FontWeight::Semibold, 1).id("wardrobe-heading"));
    // Without a search the "Nothing" tile is there, so the list can't be empty and needs no such
    // line.
    if (searching && shown == 0) {
        panel = std::move(panel).child(text(tr("Nothing of yours matches. Try another word."), 13, FontWeight::Normal, 0.6f));
    }
    return std::move(panel).child(std::move(tiles));
}

// The sign of the angle gives both the arrow's direction and the turn's; the page passes -90 for
// left and 90 for right.
Element wardrobe_turn_button(std::string id, std::string_view label, float angle, WardrobeLink const& link) {
    // One arrow for both: the left button shows it turned half a turn.
    auto arrow = ui::icon("icons/glass/arrow-right-01.svg").size(17).text_color(glass_ui::ink(0.75f));
    if (angle < 0) arrow = std::move(arrow).rotate_180();
    return div().id(std::move(id)).w(34).h(34).flex_grow_0().flex_shrink_0().flex().items_center().justify_center()
        .rounded(10).cursor_pointer()
        .hover([](ui::Style& s) { s.background = glass_ui::ink(0.05f); })
        .tooltip(glass_ui::Tip{tr(label)})
        .on_click(on_record(link, [angle](WardrobeState& st) {
            if (st.viewer) st.viewer->turn(angle);
        }))
        .child(std::move(arrow));
}

// The viewer's picture for this frame, drawn before the page is: the retired pictures
// leave the window, the camera and the clock step, and a timer asks for the frame the
// items' animation needs next.
void step_viewer(Viewer& viewer, WardrobeLink const& link, ui::Window& window) {
    // Taking the list also hands over the duty to release: these images have to leave the window
    // here, as the viewer no longer keeps them.
    for (auto const& old : viewer.take_retired()) window.release_image(old->id);
    bool animate = viewer_clock_runs(window.active(), scenery::motion_mode());
    auto frame = viewer.frame_step(ViewerClock::now(), window.scale_factor(), animate);
    viewer.draw(frame, window.scale_factor());
    // The flag lets one timer wait at a time. Without it, each redraw caused by something else,
    // such as a pointer move, would post a further timer.
    if (frame.wake && !viewer.timer_pending && link.page.tasks) {
        viewer.timer_pending = true;
        // The callback holds the view's handle and not the viewer, which may have been replaced or
        // dropped by the time it runs. It clears the flag before the redraw, so that the frame it
        // causes can post the next timer.
        link.page.tasks->post_after(*frame.wake, [view = link.view, redraw = link.page.redraw] {
            auto kept = view.update([](WardrobeView& shown) {
                if (shown.state && shown.state->viewer) shown.state->viewer->timer_pending = false;
            });
            if (kept) redraw();
        });
    }
}

// Until a viewer exists the box is empty but keeps its size, so the layout around it doesn't jump
// when the picture arrives.
Element viewer_element(WardrobeState const& state, WardrobeLink const& link, ui::Window& window) {
    // An open hand over the model, a closed one while it is held and turned.
    auto box = div().id("wardrobe-viewer").w(float(k_viewer_width)).h(float(k_viewer_height))
                   .cursor(state.viewer_dragging ? ui::Cursor::ClosedHand : ui::Cursor::OpenHand);
    if (!state.viewer) return box;
    Viewer const& viewer = *state.viewer;
    // Wraps a state change as an event handler. The change runs only with a record and a viewer
    // present, so the small functions passed to it may use st.viewer unchecked.
    auto turn = [link](auto change) {
        return [link, change](auto const& event) {
            auto turned = link.view.update([&](WardrobeView& view) {
                auto& st = view.state;
                if (!st || !st->viewer) return false;
                change(*st, event);
                return true;
            });
            if (turned && *turned) link.page.redraw();
        };
    };
    box = std::move(box)
              .on_mouse_down(ui::MouseButton::Left, [turn](ui::MouseDownEvent const& e, ui::EventContext& context) {
                  turn([](WardrobeState& st, ui::MouseDownEvent const& press) {
                      st.viewer->begin_drag(press.position.x, press.position.y);
                      st.viewer_dragging = true;
                  })(e);
                  // The press is the model's; nothing behind it reacts.
                  context.stop_propagation();
              })
              .on_scroll_wheel([link](ui::ScrollWheelEvent const& e, ui::EventContext& context) {
                  // Wheels that report pixels are brought to lines at 40 pixels each, so a delta
                  // of 120 pixels zooms like 3 lines.
                  float lines = e.unit == ui::WheelUnit::Lines ? e.delta.y : e.delta.y / 40;
                  bool changed = false;
                  best_effort(link.view.update([&](WardrobeView& view) {
                      auto& st = view.state;
                      if (st && st->viewer) changed = st->viewer->zoom(lines);
                  }));
                  if (changed) link.page.redraw();
                  // The event is held back only if the zoom changed. When it did not, the scroll
                  // passes on to whatever lies behind the model.
                  if (changed) context.stop_propagation();
              });
    if (state.viewer_dragging) {
        // A held model follows the pointer anywhere in the window, and a release anywhere
        // lets it go: a release over another element must not leave the hand closed. The
        // capture phase sees the event before any element can stop it.
        window.on_event<ui::MouseMoveEvent>([turn](ui::MouseMoveEvent const& e, ui::DispatchPhase phase, ui::Window&) {
            if (phase != ui::DispatchPhase::Capture) return;
            turn([](WardrobeState& st, ui::MouseMoveEvent const& move) {
                // A move without the left button held means the release was missed, for instance
                // outside the window. The drag ends here, or the model would stick to the pointer.
                if (move.pressed_button != ui::MouseButton::Left) {
                    st.viewer->end_drag();
                    st.viewer_dragging = false;
                    return;
                }
                st.viewer->drag_to(move.position.x, move.position.y);
            })(e);
        });
        window.on_event<ui::MouseUpEvent>([turn](ui::MouseUpEvent const& e, ui::DispatchPhase phase, ui::Window&) {
            if (phase != ui::DispatchPhase::Capture || e.button != ui::MouseButton::Left) return;
            turn([](WardrobeState& st, ui::MouseUpEvent const&) {
                st.viewer->end_drag();
                st.viewer_dragging = false;
            })(e);
        });
    }
    // There may be no picture yet. Nearest sampling keeps the pixels sharp instead of blurring
    // them.
    if (viewer.image()) box = std::move(box).child(ui::img(viewer.image()).size_full().nearest_sampling());
    return box;
}

// Runs for each prepared frame and hands the viewer an outfit only when it differs from the last
// one. The viewer is created on first use; cache.me must be set.
void push_outfit(WardrobeState& state) {
    if (!state.viewer) state.viewer = std::make_shared<Viewer>();
    ViewerOutfit outfit;
    // The preview is laid over the equipped items for this picture alone; the equipped record
    // itself stays unchanged.
    outfit.items = wardrobe::worn_item_files(
        wardrobe::outfit_with_preview(state.cache.me->equipped, state.try_on_preview), state.item_files);
    outfit.skin = state.skin.picture ? state.skin.picture : placeholder_skin();
    // Slim arms count only with a real skin picture, so the placeholder is drawn with the other
    // arm model whatever the record says.
    outfit.slim = state.skin.picture && state.skin.arms == ArmModel::Slim;
    if (state.last_outfit && state.last_outfit->same_as(outfit)) return;
    // The copy for the next comparison has to be made before the outfit is moved into the viewer
    // on the following line.
    state.last_outfit = outfit;
    state.viewer->set_outfit(std::move(outfit), scenery::motion_mode() != 0);
}

// Shows the player's name as others may see it, with the marks belonging to it. The worn name tag
// adds its mark and a coloured underline only if its item file is loaded and has a tag colour;
// otherwise the name stands without them.
Element name_chip(WardrobeView const& view, WardrobeState const& state, float scale) {
    auto chip = div().id("wardrobe-name-chip").flex_row().items_center().gap(6).px(8).py(3).bg(ui::Rgba::hex(0x000000, 0.4f));
    if (cosmetic_items::read_varneth_listed(data_location::varneth_home())) {
        chip = std::move(chip).child(ui::img(builtin_mark(view.marks, scale)).w(16).h(16).nearest_sampling());
    }
    chip = std::move(chip).child(ui::text(state.cache.me->name).font_family("Geist Mono").text_size(13).text_color(ui::Rgba::hex(0xFFFFFF)));
    auto tag = state.cache.me->equipped.find("name_tag");
    if (tag != state.cache.me->equipped.end()) {
        auto model = state.item_files.find(tag->second);
        if (model != state.item_files.end() && model->second->tag_colour) {
            std::string hash;
            if (state.cache.catalogue) {
                for (auto const& entry : state.cache.catalogue->items) {
                    if (entry.id == tag->second) { hash = entry.hash; break; }
                }
            }
            // The three channels are packed into one number with red on top: 0x12, 0x34 and 0x56
            // give 0x123456.
            auto [r, g, b] = *model->second->tag_colour;
            chip = std::move(chip)
                       .child(ui::img(item_mark(view.marks, tag->second, hash, *model->second, scale)).w(16).h(16).nearest_sampling())
                       .border_b(2)
                       .border_color(ui::Rgba::hex(std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b));
        }
    }
    return chip;
}

// The toggle only displays the value. The caller puts the click handler on the returned row, so
// the text works as well as the switch.
Element wardrobe_switch_row(std::string id, std::string_view title, std::string_view description, bool on, palette::Palette const& palette) {
    return div().id(id).flex_row().items_center().gap(12).flex_1().cursor_pointer()
        .child(widgets::toggle(id + "-switch", on, palette))
        .child(div().flex_col().child(text(tr(title), 14, FontWeight::Medium, 1)).child(text(tr(description), 12, FontWeight::Normal, 0.6f)));
}

// Whether other players' cosmetics are hidden: as the switches say, else hidden for a
// player who owns none.
bool others_hidden(cosmetic_items::CosmeticsExtras const& switches, WardrobeState const& state) {
    // An explicit choice wins in both directions. With neither a choice nor an account record the
    // answer is false, so others stay visible.
    if (switches.others) return *switches.others == cosmetic_items::OthersCosmetics::Hidden;
    return state.cache.me && state.cache.me->owned.empty();
}

// A switch's click: the file read afresh and the one switch turned over from what it
// holds, so a change another program made meanwhile is neither undone nor doubled; the
// page's copy is read back, showing what the file now holds.
template <class Turn>
void turn_switch(WardrobeView& view, Turn turn) {
    auto folder = data_location::varneth_home();
    auto switches = cosmetic_items::read_cosmetics_extras(folder);
    turn(switches);
    if (auto written = cosmetic_items::write_cosmetics_extras(switches, folder); !written) {
        // A failed write doesn't return early: the read below then brings the page back to what
        // the file holds, so the switch doesn't show a change that was not kept.
        std::fputs(("Varneth: the cosmetics switches are not saved: " + written.error() + "\n").c_str(), stderr);
    }
    view.switches = cosmetic_items::read_cosmetics_extras(folder);
}

Element switches_panel(WardrobeView const& shown, WardrobeState const& state, WardrobeLink const& link, palette::Palette const& palette) {
    // The click sends the opposite of the value drawn in this frame. This setting belongs to the
    // outfit and goes through change_outfit, unlike the two switches below, which live in the
    // local file.
    bool mine = state.cache.me->visible;
    return scenery::glass::panel(20).id("wardrobe-switches").flex_row().flex_wrap().gap(24).p(16)
        .child(wardrobe_switch_row("wardrobe-mine", "Show my cosmetics", "Off: everyone sees you without them.", mine, palette)
                   .on_click(on_state(link, [link, mine](WardrobeView& view) { change_outfit(view, link, cosmetics::Visible{!mine}); })))
        .child(wardrobe_switch_row("wardrobe-others", "Hide other players' cosmetics",
                          "Others look like plain players to you. Also in the game's Varneth settings.", others_hidden(shown.switches, state), palette)
                   .on_click(on_state(link, [](WardrobeView& view) {
                       turn_switch(view, [&](cosmetic_items::CosmeticsExtras& switches) {
                           // The value turned over is the effective one, default included. A
                           // player who owns nothing and has made no choice sees others hidden, so
                           // the first click writes Shown; from then on the explicit choice
                           // applies.
                           bool hidden = view.state && others_hidden(switches, *view.state);
                           switches.others = hidden ? cosmetic_items::OthersCosmetics::Shown : cosmetic_items::OthersCosmetics::Hidden;
                       });
                   })))
        .child(wardrobe_switch_row("wardrobe-hide-fx", "Hide other players' trails and auras", "Off by default. Also in the game's Varneth settings.",
                          shown.switches.hide_fx, palette)
                   .on_click(on_state(link, [](WardrobeView& view) {
                       turn_switch(view, [](cosmetic_items::CosmeticsExtras& switches) { switches.hide_fx = !switches.hide_fx; });
                   })));
}

// Where signing in is not possible the panel explains that and offers no button, so there is
// nothing to press in vain.
Element wardrobe_sign_in_prompt(WardrobeLink const& link, palette::Palette const& palette) {
    if (!launcher::can_sign_in()) {
        return scenery::glass::panel(20).id("wardrobe-sign-in-prompt").flex_col().gap(6).p(24)
            .child(text(tr(launcher::k_no_sign_in), 15, FontWeight::Medium, 1))
            .child(text(tr(launcher::k_no_sign_in_details), 13, FontWeight::Normal, 0.55f));
    }
    return scenery::glass::panel(20).id("wardrobe-sign-in-prompt").flex_row().items_center().justify_between().gap(16).p(24)
        .child(text(tr("Sign in to use cosmetics."), 15, FontWeight::Medium, 1))
        .child(widgets::button("wardrobe-sign-in", "Sign in with Microsoft", ButtonKind::Primary, palette)
                   .on_click([sign_in = link.sign_in](auto const&) { sign_in(); }));
}

Element skeleton() {
    auto column = div().flex_col().gap(8).w(260);
    // Eight bars stand for the eight slots, so a change to the slot table should be followed here.
    // With their gaps they take 8 × 52 + 7 × 8 = 472 px, close to the 500 px block beside them.
    for (int i = 0; i < 8; ++i) column = std::move(column).child(div().h(52).w_full().rounded(12).bg(glass_ui::ink(0.06f)));
    return div().id("wardrobe-skeleton").flex_row().gap(16).child(std::move(column))
        .child(div().flex_1().child(div().h(500).w_full().rounded(12).bg(glass_ui::ink(0.06f))));
}

}  // namespace

// Does the frame's changes to the state before any element is built. Without a record it tries to
// open the wardrobe as soon as an account is found; with one it reopens only on request.
void prepare_frame(ui::Entity<WardrobeView>& wardrobe, account::records::Accounts const& accounts,
                   std::optional<std::filesystem::path> const& skins_folder, WardrobeLink const& link, ui::Window& window) {
    wardrobe.update([&](WardrobeView& view) {
        // The request is read and cleared in one step, so it causes one reopening and not one per
        // frame.
        bool reload = std::exchange(view.wardrobe_reload, false);
        if (!view.state) {
            if (account::find_account(accounts)) open_wardrobe(view, accounts, skins_folder, link);
        } else if (reload) {
            open_wardrobe(view, accounts, skins_folder, link);
        }
        // Done ahead of the return below, so retired marks leave the window even when no account
        // is shown. Emptying the list at the same time keeps an image from being released twice.
        for (auto const& old : std::exchange(view.marks.retired, {})) window.release_image(old->id);
        if (!view.state || !view.state->cache.me) return;
        // The outfit goes in before the viewer is stepped, so a change is already in the picture
        // of this same frame.
        push_outfit(*view.state);
        if (view.state->viewer) step_viewer(*view.state->viewer, link, window);
    });
}

Element wardrobe_page(WardrobeView const& view, shared_state::Shared const& shared, line_edit::TextFields const& fields,
                      WardrobeLink const& link, ui::Window& window) {
    auto const palette = shared.palette;

    auto root = div().id("wardrobe-page").flex_col().gap(24).w_full().child(
        div().flex_row().items_start().child(
            widgets::page_header(i18n::tr_key("Wardrobe"),
                                 i18n::tr_key("What you wear in every Varneth world and server. Changes reach other players the next time they see you."),
                                 palette)
                .flex_1().min_w(0)));
    // No record means no account was opened, so the prompt takes the place of the whole page.
    if (!view.state) {
        return std::move(root).child(wardrobe_sign_in_prompt(link, palette));
    }
    WardrobeState const& state = *view.state;
    // Trimmed and lowered once for all comparisons: "  Hat " becomes "hat". Spaces alone become
    // empty, which counts as not searching.
    std::string search = base::unicode::lower(base::trim_white_space(fields.text(line_edit::Field::WardrobeSearch)), base::unicode::LowerRules::UserLocale);
    std::string language = wardrobe::language_key();

    if (auto box = wardrobe_notice(state, link, palette)) root = std::move(root).child(std::move(*box));
    // This return has to stay ahead of the panels below, which read cache.me without checking it.
    // The notice is added before it, so a failed or offline load still explains itself above the
    // skeleton.
    if (!state.cache.me) return std::move(root).child(skeleton());

    auto viewer_panel = scenery::glass::panel(20).flex_col().items_center().justify_center().gap(10).p(20).flex_1().min_w(240)
                            .child(name_chip(view, state, window.scale_factor()))
                            .child(viewer_element(state, link, window))
                            .child(div().flex_row().items_center().gap(8)
                                       .child(wardrobe_turn_button("wardrobe-turn-left", "Turn left", -90, link))
                                       .child(text(tr("Drag to turn, scroll to zoom."), 12, FontWeight::Normal, 0.6f))
                                       .child(wardrobe_turn_button("wardrobe-turn-right", "Turn right", 90, link))
                                       .child(widgets::button("wardrobe-reset", "Reset view", ButtonKind::Ghost, palette)
                                                  .on_click(on_record(link, [](WardrobeState& st) {
                                                      if (st.viewer) st.viewer->reset_view();
                                                  }))));
    root = std::move(root)
               .child(div().flex_row().gap(16)
                          .child(slot_panel(state, link, language))
                          .child(std::move(viewer_panel))
                          .child(details_panel(palette, fields, state, link, window, search, language)))
               .child(switches_panel(view, state, link, palette));
    // The age is floored to whole seconds, so 3.9 s counts as 3 and still shows, while 4.0 s
    // doesn't: the message stays for just under four seconds. Nothing here asks for a redraw, so
    // it disappears with the first frame built after that.
    if (state.action_message &&
        std::chrono::floor<std::chrono::seconds>(std::chrono::steady_clock::now() - state.action_message->second).count() <= 3) {
        root = std::move(root).child(div().w_full().flex_row().justify_center().child(
            scenery::glass::inset_panel(16).px(16).py(12).child(text(state.action_message->first, 13, FontWeight::Normal, 1).id("wardrobe-message"))));
    }
    return root;
}

}  // namespace varneth::wardrobe_page
