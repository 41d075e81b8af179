// The small window of the data-move child started with `--restart`: a title, the target
// folder, the current step, a count of verified files and a short note. The move runs on
// a thread named "relocation"; the window's loop on the main thread drains the steps the
// move sends, redraws every 100 ms, opens a new window when the user closes it, and
// ends as soon as the move has ended, with the move's status. Closing the window stops
// the move only when no window can be shown again for about five seconds.
// Thread rule: the page function on any thread (it does no I/O); the driver on the main
// thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "window/kit/palette/palette.hpp"
#include "runs/relocation/relocate_args.hpp"
#include "ui/element.hpp"
#include "ui/window/native_window.hpp"

namespace varneth::move_window {

struct MoveProgress {
    std::uint64_t files_copied = 0;
    // 255: nothing received yet, shown as step 0.
    std::uint8_t step = 255;
};

// Takes the bytes the move sent: 255 counts one more verified file, any other is a step.
void take_step_bytes(MoveProgress& progress, std::span<std::uint8_t const> bytes);

// The built-in dark or light look: VARNETH_LAUNCHER_APPEARANCE when it names one, else
// the desktop's preference.
palette::Palette move_window_palette(bool desktop_dark);

struct MoveWindow {
    // Absent when no target was given.
    std::optional<std::string> target;
    palette::Palette palette;
    MoveProgress progress;

    ui::Element render() const;
};

// 520 × 220, decorated by the desktop, titled "Moving Varneth's data".
ui::window::NativeWindowOptions move_window_options();

// The driver of a move with its window; answers the exit status of the move.
int run_move_with_window(relocation::RelocateArgs const& args);

}  // namespace varneth::move_window
