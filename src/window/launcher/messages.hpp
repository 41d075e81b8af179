// What the window's background workers send back: one unbounded channel of
// `LauncherMessage` values that the window drains every 80 ms. Senders are cheap
// copies; a send after the window has gone is dropped.
// Thread rule: send from any thread; drain on the UI thread.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "game/launch/play_worker.hpp"
#include "game/release_selection/release_selection.hpp"
#include "window/heads/heads.hpp"

namespace varneth::launcher {

// The release list came back: the releases and their count, or the failure's sentence.
struct ReleaseListAnswer {
    bool ok = false;
    std::size_t count = 0;
    std::string error;
    std::vector<release_selection::ReleaseRecord> releases;
};

// An account's head picture, made for the skin address the account had when asked.
struct ProfileHeadAnswer {
    std::string account;
    std::optional<std::string> skin;
    heads::HeadPicture picture;
};

// The play worker's messages (`launch::play_worker`): a step's title, the registry mods
// it updated, a line of the preparation or of the game, and how the play ended.
struct PlayStep {
    std::string text;
};
struct AutoUpdated {
    std::vector<std::string> updates;
};
struct GameOutput {
    std::string line;
};
struct PlayEnded {
    launch::PlayOutcome outcome;
};

using LauncherMessage = std::variant<ReleaseListAnswer, ProfileHeadAnswer, PlayStep, AutoUpdated, GameOutput, PlayEnded>;

class MessageChannel {
public:
    void send(LauncherMessage message) {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(message));
    }
    std::vector<LauncherMessage> drain() {
        std::lock_guard lock(m_mutex);
        std::vector<LauncherMessage> out(std::make_move_iterator(m_queue.begin()), std::make_move_iterator(m_queue.end()));
        m_queue.clear();
        return out;
    }

private:
    std::mutex m_mutex;  // guards m_queue
    std::deque<LauncherMessage> m_queue;
};

// The sending end a worker keeps: it holds the channel only weakly, so a worker that
// outlives the window sends into nothing.
class MessageSender {
public:
    explicit MessageSender(std::weak_ptr<MessageChannel> channel) : m_channel(std::move(channel)) {}
    // False once the window has gone: the worker should end.
    bool send(LauncherMessage message) const {
        auto channel = m_channel.lock();
        if (!channel) return false;
        channel->send(std::move(message));
        return true;
    }

private:
    std::weak_ptr<MessageChannel> m_channel;
};

}  // namespace varneth::launcher
