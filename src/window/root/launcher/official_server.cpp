/*
 * Keeps one process-wide address of the official server and runs the loop that pings it. The
 * address is read afresh before each ping, so one stored during the wait is used in the next
 * round. A round pings, sends the outcome whether or not a count came back, then waits; a refused
 * send or a stop request ends the loop.
 */
#include "window/root/launcher/official_server.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>

#include "base/text.hpp"
#include "game/releases/launcher_links.hpp"
#include "game/internet/server_ping.hpp"

namespace varneth::launcher {

namespace {

std::shared_mutex g_address_mutex;  // guards g_address
std::optional<std::string> g_address;

}  // namespace

std::string official_server_address() {
    {
        // The inner braces release the shared lock before the fallback below asks for the built-in
        // links.
        std::shared_lock lock(g_address_mutex);
        if (g_address) return *g_address;
    }
    return releases::launcher_links().official_server;
}

void set_official_server(std::string address) {
    auto trimmed = base::trim_white_space(address);
    if (trimmed.empty()) return;
    std::unique_lock lock(g_address_mutex);
    g_address = std::string(trimmed);
}

void official_server_poller(std::stop_token const& stop, MessageSender const& sender) {
    official_server_poller(stop, sender, [](std::string const& address) -> std::optional<std::uint64_t> {
        auto count = internet::server_player_count(address);
        if (!count) return std::nullopt;
        return count->online;
    });
}

void official_server_poller(std::stop_token const& stop, MessageSender const& sender, PlayerCountPing const& ping) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    while (!stop.stop_requested()) {
        auto players = ping(official_server_address());
        if (!sender.send(OfficialServerStatusFetched{players.has_value(), players.value_or(0)})) return;
        // Waits out the minute, but a stop request wakes it at once and the loop's condition then
        // ends the function.
        if (wake.wait_for(lock, stop, std::chrono::seconds(60), [] { return false; })) return;
    }
}

}  // namespace varneth::launcher
