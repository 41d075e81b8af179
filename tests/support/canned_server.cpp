/*
 * One catch-all GET handler, installed by the constructor, serves from three maps: hooks and fixed
 * replies keyed by the full target, and makers keyed by the path alone. It records the request and
 * picks its hook and its reply or maker in one locked section, then runs the callbacks and sends
 * the body unlocked. The setters and the queries on the record take the same mutex, so a test can
 * change or read them while worker threads answer.
 */
#include "support/canned_server.hpp"

#include <httplib.h>

#include <algorithm>
#include <optional>

#include "base/files.hpp"

namespace varneth::testing {

CannedServer::CannedServer(std::unique_ptr<LoopbackServer> server) : m_server(std::move(server)) {
    m_server->server().Get(".*", [this](httplib::Request const& request, httplib::Response& response) {
        // Copies, so that a reply replaced meanwhile cannot change a body being sent, and
        // a hook runs without the lock, free to call back into this server.
        std::optional<Reply> reply;
        std::function<void()> hook;
        std::function<Reply(QueryValues const&)> maker;
        {
            std::lock_guard lock(m_mutex);
            m_seen.push_back(request.target);
            m_client_ports.insert(request.remote_port);
            m_user_agents.insert(request.get_header_value("User-Agent"));
            if (auto found = m_hooks.find(request.target); found != m_hooks.end()) {
                hook = found->second;
            }
            // A fixed reply wins over a maker. With a reply for "/a?x=1" and a maker for "/a", the
            // target "/a?x=1" gets the reply and "/a?x=2" goes to the maker.
            if (auto found = m_replies.find(request.target); found != m_replies.end()) {
                reply = found->second;
            } else if (auto made = m_answers.find(request.path); made != m_answers.end()) {
                maker = made->second;
            }
        }
        // The reply or maker is already picked here, so one that the hook sets for this target
        // counts from the next request on.
        if (hook) {
            hook();
        }
        if (maker) {
            QueryValues query;
            // A name repeated in the query keeps a single value, the last one in the order of
            // `params`.
            for (auto const& [name, value] : request.params) query[name] = value;
            reply = maker(query);
        }
        if (!reply) {
            response.status = 404;
            return;
        }
        response.status = reply->status;
        for (auto const& [name, value] : reply->headers) {
            response.set_header(name, value);
        }
        if (!reply->chunked) {
            response.set_content(reply->body, "application/octet-stream");
            return;
        }
        // The provider runs after this handler has returned, so it shares ownership of the body; a
        // reference to the local `reply` would dangle.
        auto body = std::make_shared<std::string>(std::move(reply->body));
        // With `midway`, a 10-byte body goes out as 5 bytes, the callback, then 5 bytes. A 1-byte
        // body gives half 0, so the callback runs before its only byte, and an empty body goes
        // straight to `done` without it.
        auto half = reply->midway ? body->size() / 2 : 0;
        response.set_chunked_content_provider(
            "application/octet-stream", [body, half, midway = reply->midway](std::size_t offset, httplib::DataSink& sink) {
                // The library calls this again with the offset advanced by what was written, so
                // each call sends one piece and the last one ends the transfer.
                if (offset == 0 && half > 0) {
                    sink.write(body->data(), half);
                } else if (offset < body->size()) {
                    if (midway && offset == half) midway();
                    sink.write(body->data() + offset, body->size() - offset);
                } else {
                    sink.done();
                }
                return true;
            });
    });
}

// The server stops first, so that no handler runs against members being destroyed.
CannedServer::~CannedServer() {
    // `m_server` is the first member declared and would otherwise be destroyed last, after the
    // mutex and maps its handler uses.
    m_server.reset();
}

std::set<std::string> CannedServer::user_agents() const {
    std::lock_guard lock(m_mutex);
    return m_user_agents;
}

void CannedServer::reply(std::string const& target, Reply reply) {
    std::lock_guard lock(m_mutex);
    m_replies[target] = std::move(reply);
}

void CannedServer::reply(std::string const& target, std::string body) {
    // Naming `Reply` selects the other overload, which takes the lock; this one must not hold it,
    // as the mutex is not recursive.
    reply(target, Reply{std::move(body)});
}

void CannedServer::serve_files(std::string const& prefix, std::filesystem::path const& folder,
                               std::vector<std::string> const& names) {
    for (auto const& name : names) {
        reply(prefix + name, base::read_whole_file(folder / name).value());
    }
}

void CannedServer::answer(std::string const& path, std::function<Reply(QueryValues const& query)> maker) {
    std::lock_guard lock(m_mutex);
    m_answers[path] = std::move(maker);
}

void CannedServer::before(std::string const& target, std::function<void()> hook) {
    std::lock_guard lock(m_mutex);
    if (hook) {
        m_hooks[target] = std::move(hook);
    } else {
        m_hooks.erase(target);
    }
}

std::vector<std::string> CannedServer::seen() const {
    std::lock_guard lock(m_mutex);
    return m_seen;
}

// The user agents are not cleared, so `user_agents` spans the server's whole life.
void CannedServer::forget_seen() {
    std::lock_guard lock(m_mutex);
    m_seen.clear();
    m_client_ports.clear();
}

std::size_t CannedServer::connections() const {
    std::lock_guard lock(m_mutex);
    return m_client_ports.size();
}

bool CannedServer::was_asked(std::string_view target) const {
    return times_asked(target) > 0;
}

// Compares whole targets, query included: asking for "/a?x=1" does not count towards "/a".
std::size_t CannedServer::times_asked(std::string_view target) const {
    std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(std::count(m_seen.begin(), m_seen.end(), target));
}

std::string CannedServer::base_url() const {
    return m_server->base_url();
}

}  // namespace varneth::testing
