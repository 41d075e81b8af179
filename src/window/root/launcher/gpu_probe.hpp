// The largest picture side the window may upload, probed once per process from every
// GPU adapter EGL lists, on a thread of its own so the window's first frame never waits.
// Thread rule: any thread; the recorded side is an atomic.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <thread>

#include "base/result.hpp"

namespace varneth::launcher {

// The largest picture side the window may upload: the probed GPU limit (at least
// 1024), or 8192 until it was probed.
std::uint32_t max_picture_side();
// The probed limit itself: absent until the probe has stored it, and when the probe
// found no GPU.
std::optional<std::uint32_t> probed_picture_side();
// The first side recorded stays; a side below 1024 counts as 1024.
void record_max_picture_side(std::uint32_t side);
// Asks every adapter EGL lists (the surfaceless default one when it lists none) for
// its texture limit; records and returns the smallest.
std::optional<std::uint32_t> probe_max_texture_side();
// The smallest of the adapters' limits, those that gave none left out.
std::optional<std::uint32_t> smallest_adapter_side(std::span<std::optional<std::uint32_t> const> sides);
// Runs `probe` on a thread of its own and returns at once with that thread; its owner
// joins it when the window has gone, so no probe runs into the process's exit. The
// window starts it just before it opens, so the limit can be known by the first frame.
// "failed to spawn thread" when no thread can start.
using GpuProbe = std::function<std::optional<std::uint32_t>()>;
Result<std::jthread> spawn_gpu_limit_probe(GpuProbe probe = probe_max_texture_side);

namespace detail {
// Forgets the recorded side, so tests start from an unprobed process.
void forget_picture_side();
}  // namespace detail

}  // namespace varneth::launcher
