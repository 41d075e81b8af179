#include "services/telemetry/background.hpp"

#include <future>
#include <memory>
#include <thread>

#include "services/data_location/paths.hpp"
#include "services/telemetry/reports.hpp"

namespace varneth::telemetry {

std::optional<std::uint64_t> live_players() {
    auto endpoint = telemetry_endpoint();
    if (!endpoint) return std::nullopt;
    auto count = fetch_live_count(*endpoint);
    if (!count) return std::nullopt;
    return count->playing;
}

void start_upload_in_background() {
    // Nobody waits for it: what it does not send stays in the outbox for the next try.
    std::thread([folder = data_location::varneth_home()] { (void)send_waiting(folder); }).detach();
}

void upload_before_quit(std::chrono::milliseconds wait) {
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    std::thread([done, folder = data_location::varneth_home()] {
        (void)send_waiting(folder);
        done->set_value();
    }).detach();
    finished.wait_for(wait);
}

}  // namespace varneth::telemetry
