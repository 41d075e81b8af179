/*
 * Finds Modrinth versions by file hash and their projects by id, storing both in a cache the
 * caller owns. Requests are built by request_for, and outcomes go through read_json_reply, which
 * turns a transport failure, a refused status or unparsable text into one error string.
 * update_modrinth_cache works in two stages, versions before projects, because the project ids are
 * read out of the cached versions. version_file_urls shares the same POST but touches no cache and
 * returns its map directly.
 */
#include "content/port/modrinth/port_modrinth.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <vector>

#include "base/json_record.hpp"
#include "base/text.hpp"
#include "content/port/fetch/port_fetch.hpp"
#include "services/endpoints/endpoints.hpp"
#include "services/http/http_agents.hpp"
#include "services/http/json_request.hpp"

namespace varneth::port::modrinth {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t k_version_batch = 500;
constexpr std::size_t k_project_batch = 100;
// 10 times 2^20 is 10485760 bytes; a reply of exactly that size still passes, one byte more fails
// the request.
constexpr std::uint64_t k_reply_limit = 10ull << 20;

std::string api(std::string_view path) {
    return endpoints::endpoint(endpoints::Endpoint::ModrinthApi) + std::string(path);
}

http::Request request_for(std::string method, std::string url) {
    http::Request request;
    request.method = std::move(method);
    request.agent.user_agent = std::string(fetch::k_port_user_agent);
    // A stalled API must not hold a port or a launch for ever, so a reply that stops
    // coming fails after 30 seconds. An answer about downloads names the files and
    // their hashes, so it is never taken from a plain-HTTP detour: redirects are
    // followed to HTTPS only, four in a row, a fifth redirect failing the request.
    request.agent.read_timeout = std::chrono::seconds(30);
    request.agent.redirect_limit = 4;
    request.agent.redirect_schemes = http::RedirectSchemes::HttpsOnly;
    // A reply is held whole; no answer about one pack's files comes near this.
    request.agent.body_limit = k_reply_limit;
    // One agent per proxy keeps the connection to the API open from batch to batch.
    auto agent = http::agent_for_url("port-pack", url);
    request.agent.proxy = agent->proxy;
    request.agent.connections = agent->connections;
    // The url is moved last because agent_for_url above still reads it.
    request.url = std::move(url);
    return request;
}

Result<Json> read_json_reply(http::Outcome const& outcome, std::string const& url) {
    if (auto const* failed = std::get_if<http::Failed>(&outcome)) {
        // The message is passed on as it is because it already begins with the url; the two errors
        // below have it put in front here.
        return fail(failed->message());
    }
    if (auto const* refused = std::get_if<http::Refused>(&outcome)) {
        return fail("{}: HTTP status {}", url, refused->response.status);
    }
    auto parsed = base::parse_json(std::get<http::Answered>(outcome).response.body,
                                   {.duplicate_keys = base::DuplicateKeys::LastWins});
    if (!parsed) {
        return fail("{}: {}", url, parsed.error());
    }
    return std::move(*parsed);
}

}  // namespace

std::string percent_encode_unreserved(std::string_view text) {
    std::string out;
    // Reading bytes as unsigned keeps those above 127 positive, so the UTF-8 bytes of an accented
    // e come out as %C3%A9 and not as negative numbers.
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += fmt::format("%{:02X}", c);
        }
    }
    return out;
}

Result<Json> post_json(std::string const& url, Json const& body) {
    auto request = request_for("POST", url);
    return read_json_reply(http::send_json_request(request, body), url);
}

Result<void> update_modrinth_cache(downloads::Cache& cache, std::span<std::string const> sha1s) {
    std::vector<std::string> wanted;
    for (auto const& sha1 : sha1s) {
        // A hash the API left out of an earlier answer has no entry, so it is asked for again on
        // each call.
        if (!cache.versions.contains(sha1)) {
            wanted.push_back(sha1);
        }
    }
    for (std::size_t start = 0; start < wanted.size(); start += k_version_batch) {
        // The last batch stops at the end of the list: 1001 wanted hashes give the ranges 0 to
        // 500, 500 to 1000 and 1000 to 1001.
        auto end = std::min(wanted.size(), start + k_version_batch);
        // Parentheses matter here: with braces, the JSON library's initializer-list constructor
        // may wrap the vector in a second array.
        Json hashes(std::vector<std::string>(wanted.begin() + static_cast<std::ptrdiff_t>(start),
                                             wanted.begin() + static_cast<std::ptrdiff_t>(end)));
        // TRY returns on the first failed batch, so no project is requested until every version
        // batch has been answered.
        auto reply = TRY(post_json(api("/version_files"), Json{{"hashes", std::move(hashes)}, {"algorithm", "sha1"}}));
        if (reply.is_object()) {
            for (auto const& [hash, version] : reply.items()) {
                cache.versions[hash] = version;
            }
        }
    }
    std::set<std::string> ids;
    // This walks the whole cache, not just the versions added above, so projects that an earlier
    // failed call left out are fetched now even when no hash was wanted.
    for (auto const& [hash, version] : cache.versions) {
        if (version.is_object() && version.contains("project_id") && version["project_id"].is_string()) {
            auto id = version["project_id"].get<std::string>();
            if (!cache.projects.contains(id)) {
                ids.insert(std::move(id));
            }
        }
    }
    std::vector<std::string> sorted(ids.begin(), ids.end());
    for (std::size_t start = 0; start < sorted.size(); start += k_project_batch) {
        auto end = std::min(sorted.size(), start + k_project_batch);
        Json batch(std::vector<std::string>(sorted.begin() + static_cast<std::ptrdiff_t>(start),
                                            sorted.begin() + static_cast<std::ptrdiff_t>(end)));
        // The ids travel as a JSON array inside the query, so its brackets, quotes and commas have
        // to be encoded.
        auto url = api("/projects?ids=") + percent_encode_unreserved(batch.dump());
        auto reply = TRY(read_json_reply(http::send_request(request_for("GET", url)), url));
        if (!reply.is_array()) {
            continue;
        }
        for (auto const& project : reply) {
            if (project.is_object() && project.contains("id") && project["id"].is_string()) {
                cache.projects[project["id"].get<std::string>()] = project;
            }
        }
    }
    return {};
}

Result<std::map<std::string, std::string>> version_file_urls(std::span<std::string const> sha512s) {
    auto reply = TRY(post_json(api("/version_files"), Json{{"hashes", Json(std::vector<std::string>(
                                                                           sha512s.begin(), sha512s.end()))},
                                                           {"algorithm", "sha512"}}));
    if (!reply.is_object()) {
        return fail("Modrinth version files: invalid type: {}, expected a map", base::kind_of(reply));
    }
    std::map<std::string, std::string> urls;
    for (auto const& [hash, value] : reply.items()) {
        auto version = downloads::read_version(value);
        if (!version) {
            // One unreadable version fails the whole lookup, and the addresses gathered so far are
            // dropped.
            return fail("Modrinth version files: {}", version.error());
        }
        for (auto const& file : version->files) {
            auto sha512 = file.hashes.find("sha512");
            // A version can hold several files, so only the one whose own hash matches counts; a
            // version without a match gets no entry.
            if (sha512 != file.hashes.end() && base::equal_ignoring_ascii_case(sha512->second, hash)) {
                urls[hash] = file.url;
                break;
            }
        }
    }
    return urls;
}

}  // namespace varneth::port::modrinth
