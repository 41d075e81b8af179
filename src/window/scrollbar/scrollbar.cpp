/*
 * Moves the area through, tracking the handle first and then adding the bar in ink(0.25f).
 */
#include "window/scrollbar/scrollbar.hpp"

#include "window/glass_ui/glass_ui.hpp"

namespace varneth::scrollbar {

ui::Element scrollbar(ui::Element area, ui::ScrollHandle const& handle) {
    return std::move(area).track_scroll(handle).scrollbar(glass_ui::ink(0.25f));
}

}  // namespace varneth::scrollbar
