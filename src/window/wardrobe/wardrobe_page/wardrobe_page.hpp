// The wardrobe page, page 4 of the window while VARNETH_COSMETICS is "1": the player's
// cosmetic items as the cosmetics service lists them, one item per slot in eight slots,
// the outfit on a turning 3-D model, and three visibility switches. The page draws from
// the window's wardrobe state; its listeners call the actions of wardrobe_state.hpp.
// Thread rule: the window's thread.
#pragma once

#include "ui/element.hpp"
#include "ui/window.hpp"
#include "window/root/shared_state/shared_state.hpp"
#include "window/wardrobe/wardrobe_page/wardrobe_state.hpp"

namespace varneth::wardrobe_page {

// The page's work before a frame draws it: the wardrobe opened on the first visit with
// an account and again on every visit, the pictures replaced since the last frame
// released, the outfit handed to the viewer and the viewer's picture drawn.
void prepare_frame(ui::Entity<WardrobeView>& wardrobe, account::records::Accounts const& accounts,
                   std::optional<std::filesystem::path> const& skins_folder, WardrobeLink const& link, ui::Window& window);
// The page, drawn from the wardrobe's state, the shared records and the text fields (its
// search field).
ui::Element wardrobe_page(WardrobeView const& view, shared_state::Shared const& shared, line_edit::TextFields const& fields,
                          WardrobeLink const& link, ui::Window& window);

}  // namespace varneth::wardrobe_page
