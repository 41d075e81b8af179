// A loopback code host for the update tests: canned answers by request target (path
// and query), and the targets it was asked for. Test-only.
#pragma once

#include <httplib.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "backend/code_host.hpp"
#include "base/files.hpp"
#include "github_mods/github_cache.hpp"
#include "support/loopback_server.hpp"

namespace varneth::backend::test {

// `body` stays the first member because the text overload of `reply` builds a value as
// `Reply{body}` and leaves the rest at their defaults.
struct Reply {
    std::string body;
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers{};
    // Sent without a Content-Length, in chunks.
    bool chunked = false;
};

class FakeCodeHost {
public:
    FakeCodeHost() {
        m_server->server().Get(
            ".*", [this](httplib::Request const& request, httplib::Response& response) {
                // Held for the whole handler, so a test thread cannot replace a reply while its
                // headers and body are being read.
                std::lock_guard lock(m_mutex);
                // Recorded before the lookup, so `seen` also lists the requests that end in a 404.
                m_seen.push_back(request.target);
                // The match is exact and includes the query: a reply set for "/a" does not answer
                // "/a?page=2".
                auto found = m_replies.find(request.target);
                if (found == m_replies.end()) {
                    response.status = 404;
                    return;
                }
                Reply const& reply = found->second;
                response.status = reply.status;
                for (auto const& [name, value] : reply.headers) {
                    response.set_header(name, value);
                }
                if (reply.chunked) {
                    // The provider runs after this handler has returned and released the lock, so
                    // it shares ownership of its own copy of the body instead of pointing into
                    // `m_replies`.
                    auto body = std::make_shared<std::string>(reply.body);
                    response.set_chunked_content_provider(
                        "application/octet-stream",
                        [body](std::size_t offset, httplib::DataSink& sink) {
                            if (offset < body->size()) {
                                // A 10-byte body goes out whole at offset 0; the next call comes
                                // with offset 10 and ends the stream. An empty body ends on the
                                // first call.
                                sink.write(body->data() + offset, body->size() - offset);
                            } else {
                                sink.done();
                            }
                            return true;
                        });
                } else {
                    response.set_content(reply.body, "application/octet-stream");
                }
            });
    }

    void reply(std::string const& target, Reply reply) {
        std::lock_guard lock(m_mutex);
        // A later reply for the same target replaces the earlier one, so a test can change an
        // answer between requests.
        m_replies[target] = std::move(reply);
    }
    void reply(std::string const& target, std::string body) {
        this->reply(target, Reply{std::move(body)});
    }

    // Serves one release's files from a fixture folder under the web download path.
    void serve_release_files(std::string const& tag, std::filesystem::path const& folder,
                             std::vector<std::string> const& names) {
        for (auto const& name : names) {
            reply(download_target(tag, name), base::read_whole_file(folder / name).value());
        }
    }

    static std::string download_target(std::string const& tag, std::string const& name) {
        // Tag "v1" and name "a.zip" end the target in "/v1/a.zip". Nothing is escaped here, so
        // both must be spelled as the request will spell them.
        return "/varneth-labs/varneth/releases/download/" + tag + "/" + name;
    }

    std::vector<std::string> seen() const {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }
    bool was_asked(std::string const& target) const {
        // `seen` takes the lock itself and the mutex is not recursive, so this method must not
        // hold it.
        auto all = seen();
        return std::find(all.begin(), all.end(), target) != all.end();
    }

    std::string base_url() const { return m_server->base_url(); }

    CodeHost host() const {
        // All three addresses lead to this one server, and the callback returns at once, so a wait
        // made through it costs a test no time.
        return CodeHost{base_url(), base_url(), base_url(), [](std::chrono::seconds) {}};
    }

    // No mirror, a fixed clock.
    github_mods::GithubCache cache(std::filesystem::path const& folder) const {
        return github_mods::GithubCache{folder, host(), "",
                                        [] { return std::uint64_t{1'800'000'000}; }};
    }

private:
    std::unique_ptr<testing::LoopbackServer> m_server = testing::LoopbackServer::http();
    // Guards `m_replies` and `m_seen`, which the server's handler and the test both use; mutable
    // so that the const `seen` can lock it.
    mutable std::mutex m_mutex;
    std::map<std::string, Reply> m_replies;
    std::vector<std::string> m_seen;
};

}  // namespace varneth::backend::test
