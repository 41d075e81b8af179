// What the game console's lines tell (the console itself is Play's, `play_flow.hpp`):
// the renderer the game last started on, and its last line.
// Thread rule: pure.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace varneth::launcher {

// The api name of "Varneth renderer: {api} ({adapter}, {device type})", the device type
// one of "Cpu", "Other", "VirtualGpu", "DiscreteGpu", "IntegratedGpu"; none otherwise.
std::optional<std::string_view> parse_renderer_line(std::string_view line);

enum class Renderer : std::uint8_t { Unknown, Vulkan, OpenGL };

// The renderer the game last reported, walking from the oldest line: "GL" is OpenGL,
// "Vulkan" Vulkan, another api unknown; a "Varneth: first frame" line ends the walk with
// unknown (the game got that far, so its renderer did not crash at start).
Renderer last_renderer(std::deque<std::string> const& ring);

// The last line that is not blank, trimmed.
std::optional<std::string> last_console_line(std::deque<std::string> const& ring);

}  // namespace varneth::launcher
