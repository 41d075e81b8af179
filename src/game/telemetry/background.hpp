// The telemetry work the window does without ever waiting for the network: what waits
// in the outbox is sent when the window opens and tried once more when it closes, and
// the count of people playing now is asked for the home page.
// Guarantees: the start-up upload is never waited for; the quit upload is waited for at
// most the time given, after which the process may end with it still running.
// Thread rule: any thread; each upload runs on a thread of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace varneth::telemetry {

// `playing` of the service's live answer; nothing when sending is off or it failed.
std::optional<std::uint64_t> live_players();

// Sends what waits in Varneth's data folder on a thread of its own and returns at once.
void start_upload_in_background();

// Sends what waits, returning when that ends or after `wait`, whichever comes first.
void upload_before_quit(std::chrono::milliseconds wait = std::chrono::seconds(3));

}  // namespace varneth::telemetry
