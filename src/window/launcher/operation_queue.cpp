/*
 * Works on a deque that the caller owns and on linear scans by tag. Adding refuses a tag that
 * already waits, so one tag stands in the queue at most once as long as entries come in here.
 * Taking moves the entry out before erasing its slot.
 */
#include "window/launcher/operation_queue.hpp"

#include <algorithm>

namespace varneth::launcher {

namespace {

bool names(std::span<std::string const> list, std::string const& tag) {
    return std::find(list.begin(), list.end(), tag) != list.end();
}

}  // namespace

bool push_operation(std::deque<Operation>& queue, Operation entry, std::optional<std::string_view> running) {
    if (!entry.record.asset) return false;
    if (running && *running == entry.tag()) return false;
    if (std::any_of(queue.begin(), queue.end(), [&](Operation const& queued) { return queued.tag() == entry.tag(); })) {
        return false;
    }
    queue.push_back(std::move(entry));
    return true;
}

std::optional<Operation> take_next_operation(std::deque<Operation>& queue, std::span<std::string const> removing,
                                             std::span<std::string const> skip) {
    auto next = std::find_if(queue.begin(), queue.end(), [&](Operation const& entry) { return !names(skip, entry.tag()); });
    // Only the first unskipped entry is checked: with A and B queued and A being removed, nothing
    // is returned although B could run.
    if (next == queue.end() || names(removing, next->tag())) return std::nullopt;
    auto taken = std::move(*next);
    queue.erase(next);
    return taken;
}

}  // namespace varneth::launcher
