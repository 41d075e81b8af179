// The receiving ends of the window's four message channels, and what views ask after a
// frame. The window owns them: every sender a worker holds reaches its channel only
// weakly, so a worker that outlives the window sends into nothing.
// Thread rule: the UI thread drains them; workers only send.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "window/root/launcher/drain_pump.hpp"
#include "window/root/launcher/messages.hpp"
#include "window/root/launcher/view_caches.hpp"

namespace varneth::launcher {

struct Launcher;

struct Channels {
    std::shared_ptr<MessageChannel> message_receiver = new_channel<LauncherMessage>();
    std::shared_ptr<Channel<ServersMessage>> servers_receiver = new_channel<ServersMessage>();
    std::shared_ptr<Channel<AuxMessage>> aux_receiver = new_channel<AuxMessage>();
    std::shared_ptr<Channel<SourcesMessage>> sources_receiver = new_channel<SourcesMessage>();
    // When the channels are drained: on a send, after a frame, at the drain's own next
    // moment (`next_drain_due`).
    DrainPump drain_pump;
    // What views ask of the window's caches while they draw (`view_caches.hpp`).
    std::shared_ptr<Channel<ViewAsk>> view_asks = std::make_shared<Channel<ViewAsk>>();
    // The toast the last drain saw (its id), so one that appears, changes or expires
    // between frames still gets its redraw.
    std::optional<std::uint64_t> toast_seen_id;
};

}  // namespace varneth::launcher
