// A loopback HTTP(S) server that answers GET requests with canned replies chosen by the
// exact request target (path and query, as sent), or made from the query for a path
// given a maker, and keeps the targets it was asked
// for in order. A target without a reply is answered 404 with an empty body, and is
// still kept. Replies can be set or replaced at any time, also while requests run.
// Thread rule: make and destroy on the test's thread; every other call may come from
// any thread. Requests are answered on the server's worker threads.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/loopback_server.hpp"

namespace varneth::testing {

struct Reply {
    std::string body;
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers{};
    // Sent without a Content-Length, in chunks.
    bool chunked = false;
    // For a chunked reply: run on the server's thread once the first half of the body
    // is out and before the rest, so that a test can act while the transfer is under way.
    std::function<void()> midway{};
};

class CannedServer {
public:
    // Over plain HTTP, or over the server given (LoopbackServer::https() for TLS). The
    // server must have no handlers yet: this one answers every GET.
    explicit CannedServer(std::unique_ptr<LoopbackServer> server = LoopbackServer::http());
    ~CannedServer();
    CannedServer(CannedServer const&) = delete;
    CannedServer& operator=(CannedServer const&) = delete;

    void reply(std::string const& target, Reply reply);
    // A 200 with this body.
    void reply(std::string const& target, std::string body);
    // Each named file of the folder, read now, as a 200 at `prefix` + its name.
    void serve_files(std::string const& prefix, std::filesystem::path const& folder,
                     std::vector<std::string> const& names);

    // Answers a request for `path` with any query that has no reply of its own with what
    // `maker` makes of its query's values (decoded), on the server's thread.
    using QueryValues = std::map<std::string, std::string>;
    void answer(std::string const& path, std::function<Reply(QueryValues const& query)> maker);

    // Runs `hook` on the server's thread each time `target` is asked for, before the
    // answer goes out, so that a test can act in the middle of a transfer. An empty
    // hook removes it.
    void before(std::string const& target, std::function<void()> hook);

    // Every target asked for, in the order the requests came.
    std::vector<std::string> seen() const;
    // Starts the list of targets asked for, and of connections, afresh.
    void forget_seen();
    // How many client connections (told apart by their port) sent the requests seen.
    std::size_t connections() const;
    bool was_asked(std::string_view target) const;
    // Every User-Agent the requests sent (empty for none), each once.
    std::set<std::string> user_agents() const;
    std::size_t times_asked(std::string_view target) const;

    // "http://127.0.0.1:PORT" (or https), without a trailing slash.
    std::string base_url() const;

private:
    std::unique_ptr<LoopbackServer> m_server;
    mutable std::mutex m_mutex;
    std::map<std::string, Reply, std::less<>> m_replies;
    std::map<std::string, std::function<void()>, std::less<>> m_hooks;
    std::map<std::string, std::function<Reply(QueryValues const&)>, std::less<>> m_answers;
    std::vector<std::string> m_seen;
    std::set<int> m_client_ports;
    std::set<std::string> m_user_agents;
};

}  // namespace varneth::testing
