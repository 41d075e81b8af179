#include "game/telemetry/background.hpp"

#include <future>
#include <memory>
#include <thread>

#include "services/data_location/paths.hpp"
#include "game/telemetry/reports.hpp"

namespace varneth::telemetry {

namespace fs = std::filesystem;

std::optional<std::uint64_t> live_players() {
    auto endpoint = telemetry_endpoint();
    if (!endpoint) return std::nullopt;
    auto count = fetch_live_count(*endpoint);
    if (!count) return std::nullopt;
    return count->playing;
}

namespace {

// With sending off, send_waiting ends at once with nothing sent.
void startup_upload_thread(fs::path const& folder) {
    (void)send_waiting(folder);
}

void quit_upload_thread(fs::path const& folder, std::shared_ptr<std::promise<void>> const& completion) {
    (void)send_waiting(folder);
    completion->set_value();
}

}  // namespace

void start_upload_in_background() {
    // Nobody waits for it: what it does not send stays in the outbox for the next try.
    std::thread([folder = data_location::varneth_home()] { startup_upload_thread(folder); }).detach();
}

void upload_before_quit(std::chrono::milliseconds wait) {
    auto completion = std::make_shared<std::promise<void>>();
    auto finished = completion->get_future();
    std::thread([completion, folder = data_location::varneth_home()] { quit_upload_thread(folder, completion); }).detach();
    finished.wait_for(wait);
}

}  // namespace varneth::telemetry
