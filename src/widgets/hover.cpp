/*
 * Keeps one hover record for the whole process: controls report entering and leaving, and readers
 * get copies.
 */
#include "widgets/hover.hpp"

#include <mutex>

namespace varneth::widgets {

namespace {
std::mutex s_mutex;  // guards s_record
HoverRecord s_record;
}  // namespace

void record_hover(std::string const& id, bool hovered, std::chrono::steady_clock::time_point now) {
    std::lock_guard lock(s_mutex);
    if (hovered) {
        s_record.hovered = id;
    } else if (s_record.hovered == id) {
        // Only the hovered control can leave: once B has entered, A's late leave changes nothing.
        s_record.hovered.reset();
        s_record.left = id;
        s_record.left_at = now;
    }
}

bool is_hovered(std::string const& id) {
    std::lock_guard lock(s_mutex);
    return s_record.hovered == id;
}

HoverRecord hover_record() {
    std::lock_guard lock(s_mutex);
    return s_record;
}

}  // namespace varneth::widgets
