/*
 * Carries messages over one shared, mutex-guarded queue that senders fill and the receiver drains.
 * The count of live senders decides when the channel ends, so a copy adds to it, a move leaves it
 * alone and a release subtracts. `pump_preparation_progress` loops on `receive` and returns once
 * that count is zero and the queue is empty.
 */
#include "prepare/progress.hpp"

#include <algorithm>

namespace varneth::prepare {

MessageSender::MessageSender(std::shared_ptr<detail::ChannelState> state) : m_state(std::move(state)) {
    std::lock_guard lock(m_state->mutex);
    ++m_state->senders;
}

// Delegates so that the copy is counted; a moved-from sender has no state and must not be copied.
MessageSender::MessageSender(MessageSender const& other) : MessageSender(other.m_state) {}

MessageSender::~MessageSender() {
    release();
}

void MessageSender::release() {
    if (!m_state) {
        return;
    }
    {
        std::lock_guard lock(m_state->mutex);
        --m_state->senders;
    }
    // Wakes a receiver waiting on an empty queue, which might otherwise never learn that the last
    // sender left.
    m_state->changed.notify_all();
    m_state.reset();
}

void MessageSender::send(PrepareMessage message) const {
    if (!m_state) {
        return;
    }
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->receiving) {
            return;
        }
        m_state->messages.push_back(std::move(message));
    }
    m_state->changed.notify_all();
}

MessageReceiver::~MessageReceiver() {
    if (!m_state) {
        return;
    }
    std::lock_guard lock(m_state->mutex);
    m_state->receiving = false;
    m_state->messages.clear();
}

std::optional<PrepareMessage> MessageReceiver::receive() {
    std::unique_lock lock(m_state->mutex);
    m_state->changed.wait(lock, [&] { return !m_state->messages.empty() || m_state->senders == 0; });
    if (m_state->messages.empty()) {
        return std::nullopt;
    }
    auto message = std::move(m_state->messages.front());
    m_state->messages.pop_front();
    return message;
}

std::pair<MessageSender, MessageReceiver> message_channel() {
    auto state = std::make_shared<detail::ChannelState>();
    // The first sender is counted before the receiver is handed out, so `receive` cannot find zero
    // senders at the start.
    return {MessageSender(state), MessageReceiver(state)};
}

void pump_preparation_progress(MessageReceiver& receiver, std::function<void(std::string const&)> const& log,
                            ProgressCallback const& progress) {
    int ticks = 0;
    while (auto message = receiver.receive()) {
        if (message->line) {
            log(*message->line);
            continue;
        }
        // Tick 0 reports 0, tick 18 reports 18/19, and tick 19 and later ones report 1.
        progress(static_cast<float>(std::min(ticks, 19)) / 19.0f);
        ++ticks;
    }
}

}  // namespace varneth::prepare
