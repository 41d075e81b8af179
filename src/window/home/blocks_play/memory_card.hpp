// Home's "Maximum memory" card for the selected Minecraft: Java Edition instance (the
// blocks look): the memory field and a bar over the machine's memory. Typing saves nothing per
// key: the value is written once, when the field is left; a drag is written once, when
// the bar is let go. The card's state is Home's (`home_state::HomePage`), and only the
// card writes it. The memory field is the card's while no instance dialog is open and the
// dialog's draft while one is: the card steps aside then, and lets the field go when a
// dialog takes it (`release_memory_field`).
// Thread rule: the UI thread, in Home's step before the frame, its view and its presses.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "game/instances/instance.hpp"
#include "ui/element.hpp"
#include "ui/entity.hpp"
#include "ui/window.hpp"
#include "window/home/home_state/home_state.hpp"
#include "window/root/launcher/page_context.hpp"
#include "window/kit/line_edit/line_edit.hpp"
#include "window/root/shared_state/shared_state.hpp"

namespace varneth::blocks_play {

// What the card works on: the shared records, Home's state, the text fields, what it
// reads of the instances page (whether a dialog is open, and the instance whose memory
// controls a dialog showed last), and what reads the instances again once the card wrote
// one.
struct MemoryCardParts {
    shared_state::Shared const& shared;
    ui::Entity<home_state::HomePage> home;
    ui::Entity<line_edit::TextFields> fields;
    bool dialog_open = false;
    std::optional<std::string> dialog_memory_for{};
    std::function<void()> instances_written = [] {};
};

// The card's instance: the selected one, none for an instance without a Minecraft: Java
// Edition part; how the last save ended shows under it. Home's step before the card is
// drawn (`settle_memory_setting`) keeps the memory field in step with the saved value, commits
// what was typed once the field is left, and saves a drag once the bar is let go. The
// line of the last save goes once the controls showed another instance, on the card or
// in a dialog.
std::optional<instances::Instance> memory_card_instance(shared_state::Shared const& shared);
void settle_memory_setting(MemoryCardParts card, ui::Window const& window);
// The card; none while an instance dialog is open or without the card's instance. Its
// bar's presses change Home's state through `handle`.
std::optional<ui::Element> memory_setting(shared_state::Shared const& shared, bool dialog_open, home_state::HomePage const& home,
                                          line_edit::TextFields const& fields,
                                          ui::WeakEntity<home_state::HomePage> const& handle,
                                          launcher::PageContext const& page, ui::Window& window);
// The memory field's text for instance `id`: a value `parse_memory` refuses marks the field
// and saves nothing; one equal to the saved value (empty is 4096) saves nothing;
// another is written to `instances.json` ("Saved: the next Play uses at most {mb}
// MB.", or the store's account of a failure, which the status line shows under
// `k_memory_not_saved`, in `memory_status`).
void commit_memory_field(MemoryCardParts card, std::string const& id);
// A press or a drag at `x` on the card's bar: `memory_drag` takes the value under the
// pointer, nothing is written yet; nothing before the bar was laid out.
void drag_home_memory_bar(home_state::HomePage& home, float x);
// The bar let go: the dragged value is saved for the selected instance.
void finish_memory_drag(MemoryCardParts card);
// A dialog takes the memory field for its draft: what was typed into the card counts and is
// committed first, and a drag under way is dropped. The instance the typed value was
// for, whose record the dialog then opens on; none when nothing was typed.
std::optional<std::string> release_memory_field(MemoryCardParts card);

}  // namespace varneth::blocks_play
