/*
 * Keeps one look per thread, made on that thread's first call.
 */
#include "window/glass_ui/look.hpp"

namespace varneth::glass_ui {

CurrentLook& look() {
    thread_local CurrentLook s_look;
    return s_look;
}

}  // namespace varneth::glass_ui
