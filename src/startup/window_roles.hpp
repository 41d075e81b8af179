// The roles that open a window, as the window's shared object hands them to the
// executable. The window and everything it alone uses (SDL, EGL, OpenGL ES, FreeType,
// HarfBuzz, fontconfig, ICU, the picture decoders) live in that object, which the
// executable carries inside itself and loads only when a window role starts, so a
// terminal command starts without mapping any of those libraries. The object takes
// everything else (settings, the data move, the interface language) from the
// executable it is loaded into, so both halves share one copy of every module's state.
// Thread rule: the main thread.
#pragma once

#include <chrono>

#include "base/result.hpp"

namespace varneth::relocation {
struct RelocateArgs;
}

namespace varneth::startup {

// What the shared object exports, under the C name `varneth_window_roles`.
struct WindowRoles {
    // The launcher window, until it closes; the process's exit status.
    int (*run_window)(std::chrono::steady_clock::time_point process_start);
    // The data move with its progress window; the move's exit status.
    int (*run_move_with_window)(relocation::RelocateArgs const& args);
};

// Loads the window's shared object, once; a later call answers the same roles. The
// failure is the sentence the user reads: "the launcher window needs {library}: {error}",
// naming the library the loader could not take.
Result<WindowRoles const*> load_window_roles();

}  // namespace varneth::startup
