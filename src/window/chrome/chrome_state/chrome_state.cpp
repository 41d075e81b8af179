/*
 * Keeps a list's measured rows in step with its shape and files mod search answers into the
 * palette.
 */
#include "window/chrome/chrome_state/chrome_state.hpp"
#include "window/chrome/chrome_state/palette_state.hpp"

#include <utility>

namespace varneth::frame {

void follow_list_shape(ui::ListState const& rows, std::size_t& shape, std::size_t now) {
    if (shape == now) return;
    shape = now;
    ui::reset_list(rows);
}

void take_palette_mods(CommandPaletteState& state, std::uint64_t generation, std::vector<PaletteMod> mods) {
    auto& open = state.open;
    // An answer overtaken by a newer search is dropped here.
    if (!open || generation != open->search_generation) return;
    open->mod_results = std::move(mods);
}

}  // namespace varneth::frame
