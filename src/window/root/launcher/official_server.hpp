// The official game server's player count for the Home page: a thread of the window
// pings the server the launcher's links name, at once and then every minute, and sends
// what it found (or that it found nothing) to the window.
// Thread rule: the address is written by the window's thread when links arrive and read
// by the poller, under a process-wide reader-writer lock; the poller touches no window
// state and ends at the first send the window no longer takes, or when stopped.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "window/root/launcher/messages.hpp"

namespace varneth::launcher {

// The address the links named last; the built-in links' until then.
std::string official_server_address();
// Stored trimmed; a blank address keeps the one there is.
void set_official_server(std::string address);

// The players online behind an address, or nothing when it doesn't answer; blocking.
using PlayerCountPing = std::function<std::optional<std::uint64_t>(std::string const&)>;

// Pings the official server (by the game's status exchange) until the window goes.
void official_server_poller(std::stop_token const& stop, MessageSender const& sender);
// The same loop over `ping`.
void official_server_poller(std::stop_token const& stop, MessageSender const& sender, PlayerCountPing const& ping);

}  // namespace varneth::launcher
