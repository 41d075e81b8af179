// The launcher's record of an automatic switch of the game's graphics API to DirectX 12
// ("varneth-launcher-graphics-api.txt" beside the game's "varneth-graphics.txt"), the
// rule that decides whether Home asks the user about it, and the two answers. The
// record is strict: anything but its canonical form reads as "no switch, undecided",
// so a hand-edited or torn file can only bring the question back, never hide it.
// Thread rule: any thread; the window calls these on the UI thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace varneth::launch {

inline constexpr char k_graphics_settings_file[] = "varneth-graphics.txt";
inline constexpr char k_graphics_record_file[] = "varneth-launcher-graphics-api.txt";

struct GraphicsApiSwitch {
    std::string from;
    std::string to;
    std::uint64_t when = 0;
    std::string build;
    bool operator==(GraphicsApiSwitch const&) const = default;
};

struct GraphicsApiState {
    std::optional<GraphicsApiSwitch> recorded;
    bool decided = false;
    bool operator==(GraphicsApiState const&) const = default;
};

// Due: the game file says DirectX 12 and the user hasn't answered; with the switch the
// launcher recorded, if any.
struct GraphicsApiNotice {
    std::optional<GraphicsApiSwitch> recorded;
    bool operator==(GraphicsApiNotice const&) const = default;
};

// The game file's "graphicsApi" value, ASCII lower-cased; "auto" without the key.
std::string graphics_api_setting(std::string_view text);

// The canonical record; the build loses its control characters.
std::string format_graphics_api_state(GraphicsApiState const& state);
// The default state for anything that is not exactly a canonical record.
GraphicsApiState parse_graphics_api_state(std::string_view text);
GraphicsApiState read_graphics_api_state(std::filesystem::path const& folder);
Result<void> write_graphics_api_state(std::filesystem::path const& folder, GraphicsApiState const& state);

// Only "windows" builds ever switch to DirectX 12, so every other platform gets none.
std::optional<GraphicsApiNotice> pending_graphics_api_notice(std::filesystem::path const& folder,
                                                             std::string_view platform);
// A new undecided switch, replacing any earlier record; `when` is now.
Result<void> record_graphics_api_switch(std::filesystem::path const& folder, std::string_view from,
                                        std::string_view to, std::string_view build);
// The user keeps the new API: the record is marked decided.
Result<void> keep_graphics_api(std::filesystem::path const& folder);
// The user goes back: a "dx12" game file gets "auto" on each "graphicsApi" line (all
// else byte for byte), then the record is marked decided. Whether the game file changed.
Result<bool> restore_graphics_api(std::filesystem::path const& folder);

}  // namespace varneth::launch
