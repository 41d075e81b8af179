// A loopback HTTPS fake of the Microsoft, Xbox Live, Minecraft services and Mojang
// session services, scripted per test, with a log of the requests it received. Each
// device code stands for one player of the script (the k-th code for player k modulo
// the count); every token the fake hands out names its player, so tokens flow through
// the whole chain as they would with the real services.
// Thread rule: script from the test's thread before requests are sent; handlers run on
// the server's threads and share the script under one mutex.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/loopback_server.hpp"

namespace varneth::testing {

struct FakePlayer {
    std::string id;
    std::string name;
};

struct FakeRequest {
    std::string method;
    std::string path;
    std::string body;
    std::string authorization;
    std::string content_type;
};

struct FakeScript {
    std::vector<FakePlayer> players{{"0123456789abcdef0123456789abcdef", "Alex"}};
    std::uint64_t device_interval = 0;
    std::uint64_t device_expires_in = 900;
    // Error words answered to the first polls, in order, before anything else.
    std::vector<std::string> poll_words;
    // Polls answered "authorization_pending" before the final answer.
    int pending_polls = 1;
    // The final answer of the device-code polling: "" approves, else the error word.
    std::string poll_outcome;
    // The answer to a refresh token: "" gives new tokens, else the error word.
    std::string refresh_outcome;
    std::optional<std::uint64_t> xsts_xerr;
    int login_status = 200;
    std::optional<std::uint64_t> minecraft_lifetime = 86'400;
    int profile_status = 200;
    bool owns_game = true;
    int join_status = 204;
};

class FakeServices {
public:
    FakeServices();
    ~FakeServices();

    std::string base_url() const;
    // Points VARNETH_ENDPOINT_* of every sign-in service here and trusts the test CA.
    void point_environment_here(ScopedEnv& env) const;

    // Changes the script under the fake's lock.
    template <class Change>
    void script(Change change) {
        std::lock_guard lock(m_mutex);
        change(m_script);
    }

    std::vector<FakeRequest> requests() const;
    // Every token text the fake handed out, for tests that make sure none leaks.
    std::vector<std::string> issued_tokens() const;

private:
    struct Handlers;
    mutable std::mutex m_mutex;  // guards everything below
    FakeScript m_script;
    std::vector<FakeRequest> m_requests;
    std::vector<std::string> m_tokens;
    int m_device_codes = 0;
    int m_polls = 0;
    int m_serial = 0;
    std::unique_ptr<LoopbackServer> m_server;
};

}  // namespace varneth::testing
