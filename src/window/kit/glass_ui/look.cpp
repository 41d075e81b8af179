/*
 * Gives each thread its own look record, default-built on first use.
 */
#include "window/kit/glass_ui/look.hpp"

namespace varneth::glass_ui {

LookState& look() {
    thread_local LookState s_look;
    return s_look;
}

}  // namespace varneth::glass_ui
