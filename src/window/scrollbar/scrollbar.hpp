// The scroll bar of the window's scrolling areas: the area keeps its scroll handle
// and gets an overlay thumb on each axis that has somewhere to go, sized by the
// visible share and draggable, in the look's ink.
// Thread rule: the UI thread, during a frame.
#pragma once

#include "ui/element.hpp"
#include "ui/handles.hpp"

namespace varneth::scrollbar {

ui::Element scrollbar(ui::Element area, ui::ScrollHandle const& handle);

}  // namespace varneth::scrollbar
