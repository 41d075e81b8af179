// Which blocks control the pointer is on, and which it left last and when: the
// hover record behind the blocks controls' fading hover plates. Controls report under
// their own id, so a plate only ever lights for the control that owns it.
// Thread rule: any thread; one process-wide mutex, held for single reads and writes.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace varneth::widgets {

struct HoverRecord {
    std::optional<std::string> hovered;
    std::optional<std::string> left;
    std::chrono::steady_clock::time_point left_at{};
};

void record_hover(std::string const& id, bool hovered,
                  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
bool is_hovered(std::string const& id);
HoverRecord hover_record();

}  // namespace varneth::widgets
