// A loopback stand-in for the telemetry service: takes batches at /v1/batch (one
// Zstandard frame, decompressed and kept), deletions at /v1/installs/{id} and answers
// /v1/live; each batch is answered with the next status of its queue, 200 once it is
// empty.
#pragma once

#include <httplib.h>
#include <zstd.h>

#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>

#include "support/loopback_server.hpp"

namespace varneth::telemetry {

class TestTelemetryService {
public:
    TestTelemetryService() {
        m_server->server().Post("/v1/batch", [this](httplib::Request const& request, httplib::Response& response) {
            std::lock_guard lock(m_mutex);
            encodings.push_back(request.get_header_value("Content-Encoding"));
            auto size = ZSTD_getFrameContentSize(request.body.data(), request.body.size());
            std::string text(size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN ? 0 : size, '\0');
            auto got = ZSTD_decompress(text.data(), text.size(), request.body.data(), request.body.size());
            batches.push_back(ZSTD_isError(got) ? nlohmann::json() : nlohmann::json::parse(text));
            response.status = statuses.empty() ? 200 : statuses.front();
            if (!statuses.empty()) statuses.pop_front();
        });
        m_server->server().Delete(R"(/v1/installs/(\w+))", [this](httplib::Request const& request, httplib::Response& response) {
            std::lock_guard lock(m_mutex);
            deleted.push_back(request.matches[1]);
            response.status = delete_status;
        });
        m_server->server().Get("/v1/live", [](httplib::Request const&, httplib::Response& response) {
            response.set_content(R"({"versions":{"v1":3},"playing":3})", "application/json");
        });
    }

    std::string url() const { return m_server->base_url(); }

    std::mutex m_mutex;
    std::deque<int> statuses;
    int delete_status = 200;
    std::vector<nlohmann::json> batches;
    std::vector<std::string> encodings;
    std::vector<std::string> deleted;

private:
    std::unique_ptr<testing::LoopbackServer> m_server = testing::LoopbackServer::http();
};

}  // namespace varneth::telemetry
