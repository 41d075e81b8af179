// The preparation's message channel: its steps, on any thread, send a tick (one step
// done) or a log line; one thread relays them to the caller's log and progress display
// until every sender is gone.
// Thread rule: senders are copied freely across threads; one thread receives.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace varneth::prepare {

// A tick when `line` is empty.
struct PrepareMessage {
    std::optional<std::string> line;
};

namespace detail {
struct ChannelState {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<PrepareMessage> messages;  // guarded by mutex
    std::size_t senders = 0;              // guarded by mutex
    bool receiving = true;                // guarded by mutex
};
}  // namespace detail

class MessageSender {
public:
    MessageSender(MessageSender const& other);
    MessageSender(MessageSender&& other) noexcept = default;
    ~MessageSender();

    void tick() const { send({}); }
    void log(std::string line) const { send({std::move(line)}); }

private:
    friend std::pair<MessageSender, class MessageReceiver> message_channel();
    explicit MessageSender(std::shared_ptr<detail::ChannelState> state);
    void send(PrepareMessage message) const;
    void release();
    std::shared_ptr<detail::ChannelState> m_state;
};

class MessageReceiver {
public:
    MessageReceiver(MessageReceiver const&) = delete;
    MessageReceiver& operator=(MessageReceiver const&) = delete;
    MessageReceiver(MessageReceiver&&) noexcept = default;
    MessageReceiver& operator=(MessageReceiver&&) noexcept = default;
    // Once the receiver is gone, what is still sent is dropped rather than kept.
    ~MessageReceiver();

    // The next message; nothing once the channel is empty and every sender is gone.
    std::optional<PrepareMessage> receive();

private:
    friend std::pair<MessageSender, MessageReceiver> message_channel();
    explicit MessageReceiver(std::shared_ptr<detail::ChannelState> state) : m_state(std::move(state)) {}
    std::shared_ptr<detail::ChannelState> m_state;
};

std::pair<MessageSender, MessageReceiver> message_channel();

using ProgressCallback = std::function<void(float fraction)>;

// Blocks until every sender is gone. A line goes to `log` at once; the k-th tick
// (from 0) reports min(k, 19) / 19: a preparation counts as 19 steps.
void pump_preparation_progress(MessageReceiver& receiver, std::function<void(std::string const&)> const& log,
                            ProgressCallback const& progress);

}  // namespace varneth::prepare
