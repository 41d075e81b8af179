/*
 * Reads facts out of the game's console lines by plain text matching: the ring is walked forwards
 * for the renderer, a later report replacing an earlier one, and backwards for the last text.
 */
#include "window/root/launcher/console.hpp"

#include <algorithm>
#include <array>

#include "base/text.hpp"

namespace varneth::launcher {

namespace {

constexpr std::string_view k_renderer_prefix = "Varneth renderer: ";
constexpr std::string_view k_first_frame = "Varneth: first frame";

}  // namespace

// The view returned points into the caller's text, so it must not outlive it.
std::optional<std::string_view> parse_renderer_line(std::string_view line) {
    if (!line.starts_with(k_renderer_prefix) || !line.ends_with(')')) return std::nullopt;
    line.remove_prefix(k_renderer_prefix.size());
    line.remove_suffix(1);
    // The first " (" and the last ", " are taken, so the adapter may hold both: "GL (Foo (A, B),
    // Cpu" gives "GL" and "Cpu".
    auto open = line.find(" (");
    auto comma = line.rfind(", ");
    if (open == std::string_view::npos || open == 0 || comma == std::string_view::npos || comma < open + 2) {
        return std::nullopt;
    }
    auto device = line.substr(comma + 2);
    constexpr std::array<std::string_view, 5> k_devices{"Cpu", "Other", "VirtualGpu", "DiscreteGpu", "IntegratedGpu"};
    if (std::find(k_devices.begin(), k_devices.end(), device) == k_devices.end()) return std::nullopt;
    return line.substr(0, open);
}

Renderer last_renderer(std::deque<std::string> const& ring) {
    auto found = Renderer::Unknown;
    for (auto const& line : ring) {
        if (line.starts_with(k_first_frame)) return Renderer::Unknown;
        if (auto api = parse_renderer_line(line)) {
            // An api other than these two also replaces an earlier match: "GL" then "Metal" leaves
            // Unknown.
            found = *api == "GL" ? Renderer::OpenGL : *api == "Vulkan" ? Renderer::Vulkan : Renderer::Unknown;
        }
    }
    return found;
}

std::optional<std::string> last_console_line(std::deque<std::string> const& ring) {
    for (auto line = ring.rbegin(); line != ring.rend(); ++line) {
        auto trimmed = base::trim_white_space(*line);
        // Copied, so the result stays valid once the ring drops the line.
        if (!trimmed.empty()) return std::string(trimmed);
    }
    return std::nullopt;
}

}  // namespace varneth::launcher
