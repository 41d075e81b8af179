// The command palette's state, which the `Launcher` holds as one entity
// (`command_palette`): the palette while it is open, and the root's focus to give
// back once it closed. The palette's view reads it; its operations and the render
// root's focus step write it.
// Thread rule: the window's thread; the mod search answers through the message channel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "content/mod_browser/sources/sources.hpp"
#include "ui/entity.hpp"
#include "ui/handles.hpp"
#include "window/kit/line_edit/line_edit.hpp"

namespace varneth::frame {

// One mod of the command palette's search answer: enough to name it and to tell an
// installed mod from a new one.
struct PaletteMod {
    std::string kind;
    std::string id;
    std::string name;
    // The search's record, what an install from the palette installs.
    mod_browser::sources::SourceProject project;
};

// The command palette while it is open: its search field, the last mod search's answer
// and query, its own focus, the highlighted row and the number of searches started.
struct PaletteState {
    line_edit::LineEdit field{"", 80, 40};
    std::vector<PaletteMod> mod_results;
    std::string last_query;
    ui::FocusHandle focus = ui::FocusHandle::make();
    std::size_t selected = 0;
    std::uint64_t search_generation = 0;
    // The render root gives the field the keyboard focus on the next frame.
    bool focus_pending = true;
};

struct CommandPaletteState {
    // Present exactly while the command palette is open.
    std::optional<PaletteState> open;
    // The palette closed: the render root gives the root its focus back next frame.
    bool root_focus_pending = false;
};

// A mod search's answer: kept only while the palette is open and the answer belongs to
// its newest search (`generation`).
void take_palette_mods(CommandPaletteState& state, std::uint64_t generation, std::vector<PaletteMod> mods);

using PaletteEntity = ui::Entity<CommandPaletteState>;

}  // namespace varneth::frame
