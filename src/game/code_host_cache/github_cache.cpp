#include "game/code_host_cache/github_cache.hpp"

#include <fmt/core.h>

#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "services/data_location/paths.hpp"
#include "base/digest.hpp"
#include "base/env.hpp"
#include "base/files.hpp"
#include "base/json_record.hpp"
#include "base/text.hpp"
#include "services/endpoints/endpoints.hpp"

namespace varneth::code_host_cache {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using Kind = releases::HostFailure::Kind;

constexpr std::uint64_t k_fresh_seconds = 300;
constexpr std::string_view k_own_repository_prefix = "/repos/varneth-labs/varneth/";

// The saved copy of one URL.
struct Kept {
    std::string url;
    std::string etag;
    std::uint64_t saved = 0;
    std::shared_ptr<Json const> body;
};

std::optional<Kept> read_kept(fs::path const& path, std::string_view url) {
    auto text = base::read_file_if_exists(path);
    if (!text || !*text) {
        return std::nullopt;
    }
    // A key given twice fails the reading below, so such a copy counts as none.
    auto value = base::parse_json(**text);
    if (!value) {
        return std::nullopt;
    }
    auto reader = base::RecordReader::open(*value, {"url", "etag", "saved", "body"});
    if (!reader) {
        return std::nullopt;
    }
    auto kept_url = reader->required<std::string>("url");
    auto etag = reader->required<std::string>("etag");
    auto saved = reader->required<std::uint64_t>("saved");
    Json const* body = reader->raw("body");
    if (!kept_url || !etag || !saved || body == nullptr || *kept_url != url) {
        return std::nullopt;
    }
    return Kept{std::move(*kept_url), std::move(*etag), *saved, std::make_shared<Json const>(*body)};
}

// Never reports a failure: a copy that cannot be written is simply not kept.
void write_kept(GithubCache const& cache, Kept const& kept) {
    Json record;
    record["url"] = kept.url;
    record["etag"] = kept.etag;
    record["saved"] = kept.saved;
    record["body"] = *kept.body;
    std::string text = record.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (!base::create_folders(cache.folder)) {
        return;
    }
    // The temporary sibling carries the process id and a sequence number, so two
    // writers of one URL, or a copy left half-written by a crash, never block a write.
    // A saved copy only spares a later request: one that cannot be kept is asked again.
    // Answers fetched with the user's token may hold what only they may see: the
    // copies are the user's alone.
    best_effort(base::write_file_atomic(saved_copy_path(cache, kept.url), text,
                                        {.mode = 0600, .sync_folder = base::SyncFolder::No}));
}

http::Request get_request(std::string_view url) {
    http::Request request;
    request.url = std::string(url);
    request.agent = releases::http_client_for(url);
    return request;
}

// The outcome of one request.
struct Answer {
    http::Response response;
};
struct NotFound {};
using RequestOutcome = std::variant<Answer, NotFound, releases::HostFailure>;

// One GET on a worker of its own; the caller waits at most `answer_wait` for it and
// leaves a worker that is later to finish on its own.
RequestOutcome send_one(GithubCache const& cache, http::Request request) {
    std::string url = request.url;
    auto promise = std::make_shared<std::promise<http::Outcome>>();
    std::future<http::Outcome> future = promise->get_future();
    std::thread worker;
    try {
        worker = std::thread([promise, request = std::move(request)] {
            promise->set_value(http::send_request(request));
        });
    } catch (std::system_error const& error) {
        return releases::HostFailure{.kind = Kind::NotAsked, .url = url, .detail = error.what()};
    }
    if (future.wait_for(cache.answer_wait) != std::future_status::ready) {
        // Detached: a late answer. A request in flight cannot be called off, and joining
        // would make the caller wait for the very answer it gave up on; the worker owns
        // its request and promise and ends on its own.
        worker.detach();
        return releases::HostFailure{
            .kind = Kind::NoAnswerInTime,
            .url = url,
            .seconds = std::chrono::duration_cast<std::chrono::seconds>(cache.answer_wait).count()};
    }
    // Only the worker's own clean-up is left (the TLS library's per-thread state among
    // it); waiting for it keeps that from running into the process's exit.
    worker.join();
    http::Outcome outcome = future.get();
    if (auto* failed = std::get_if<http::Failed>(&outcome)) {
        if (failed->refused_redirect) {
            return releases::HostFailure{.kind = Kind::RefusedRedirect, .url = url, .detail = failed->message()};
        }
        return releases::HostFailure{.kind = Kind::NoConnection, .url = url, .detail = failed->description};
    }
    if (auto* answered = std::get_if<http::Answered>(&outcome)) {
        return Answer{std::move(answered->response)};
    }
    auto& refused = std::get<http::Refused>(outcome).response;
    if (refused.status == 429) {
        return releases::HostFailure{.kind = Kind::NetworkRateLimited, .url = url, .status = refused.status};
    }
    if (refused.status == 404) {
        return NotFound{};
    }
    if (refused.status == 403 && releases::is_rate_limited(refused.status, refused)) {
        return releases::HostFailure{.kind = Kind::NetworkRateLimited, .url = url, .status = refused.status};
    }
    return releases::HostFailure{.kind = Kind::Status, .url = url, .status = refused.status};
}

Result<std::shared_ptr<Json const>, releases::HostFailure> parse_body(std::string_view url, std::string const& body) {
    auto value = base::parse_json(body, {.duplicate_keys = base::DuplicateKeys::LastWins});
    if (!value) {
        return tl::unexpected(releases::HostFailure{.kind = Kind::Unreadable, .url = std::string(url), .detail = value.error()});
    }
    return std::make_shared<Json const>(std::move(*value));
}

// What the mirror gave for a URL of the launcher's own repository.
using MirrorAnswer = std::variant<CacheFound, CacheNotFound, releases::HostFailure>;

// The mirror's answer; nothing when the URL does not qualify or the mirror is switched
// off.
std::optional<MirrorAnswer> ask_mirror(GithubCache const& cache, std::string_view url, std::uint64_t now) {
    std::string_view api = cache.host.api;
    while (api.ends_with('/')) {
        api.remove_suffix(1);
    }
    if (!url.starts_with(api) || !url.substr(api.size()).starts_with(k_own_repository_prefix)) {
        return std::nullopt;
    }
    std::string_view base = cache.mirror;
    while (base.ends_with('/')) {
        base.remove_suffix(1);
    }
    if (base.empty()) {
        return std::nullopt;
    }
    std::string mirror_url = std::string(base) + std::string(url.substr(api.size()));
    RequestOutcome outcome = send_one(cache, get_request(mirror_url));
    if (auto* answer = std::get_if<Answer>(&outcome)) {
        auto body = parse_body(mirror_url, answer->response.body);
        if (!body) {
            return body.error();
        }
        write_kept(cache, Kept{std::string(url), "", now, *body});
        return CacheFound{*body};
    }
    if (std::holds_alternative<NotFound>(outcome)) {
        return CacheNotFound{};
    }
    return std::get<releases::HostFailure>(outcome);
}

enum class Fresh { No, Yes };

CacheFetch fetch(GithubCache const& cache, std::string_view url, Fresh fresh) {
    std::uint64_t now = cache.now();
    std::optional<Kept> kept = read_kept(saved_copy_path(cache, url), url);
    if (kept && fresh == Fresh::No && kept->saved <= now && now - kept->saved < k_fresh_seconds) {
        return CacheFound{kept->body};
    }

    http::Request request = get_request(url);
    if (cache.host.is_api_url(url)) {
        if (auto token = releases::github_token()) {
            request.headers.push_back({"Authorization", "Bearer " + *token});
        }
    }
    if (kept && !kept->etag.empty()) {
        request.headers.push_back({"If-None-Match", kept->etag});
    }

    releases::HostFailure failure;
    RequestOutcome outcome = send_one(cache, std::move(request));
    if (auto* answer = std::get_if<Answer>(&outcome)) {
        if (answer->response.status == 304) {
            if (kept) {
                kept->saved = now;
                write_kept(cache, *kept);
                return CacheFound{kept->body};
            }
            failure = releases::HostFailure{.kind = Kind::NotModifiedWithoutCopy, .url = std::string(url), .status = 304};
        } else {
            auto body = parse_body(url, answer->response.body);
            if (body) {
                std::string etag = answer->response.header("ETag").value_or("");
                if (!base::is_valid_utf8(etag)) {
                    etag.clear();
                }
                write_kept(cache, Kept{std::string(url), etag, now, *body});
                return CacheFound{*body};
            }
            failure = body.error();
        }
    } else if (std::holds_alternative<NotFound>(outcome)) {
        return CacheNotFound{};
    } else {
        failure = std::get<releases::HostFailure>(outcome);
    }

    std::optional<MirrorAnswer> mirrored = ask_mirror(cache, url, now);
    if (mirrored) {
        if (auto* found = std::get_if<CacheFound>(&*mirrored)) {
            return std::move(*found);
        }
        if (std::holds_alternative<CacheNotFound>(*mirrored)) {
            return CacheNotFound{};
        }
    }
    if (kept && fresh == Fresh::No) {
        return CacheFound{kept->body};
    }
    if (mirrored) {
        return CacheFailed{{std::move(failure), std::get<releases::HostFailure>(*mirrored)}};
    }
    return CacheFailed{{std::move(failure), std::nullopt}};
}

}  // namespace

GithubCache GithubCache::standard() {
    return GithubCache{data_location::launcher_home() / "cache" / "github", releases::CodeHost::standard(),
                       mirror_from_environment(), [] {
                           auto since = std::chrono::system_clock::now().time_since_epoch();
                           auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
                           return seconds < 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(seconds);
                       }};
}

std::string mirror_from_environment() {
    auto value = base::env_raw("VARNETH_GITHUB_MIRROR");
    if (value && base::is_valid_utf8(*value)) {
        return *value;
    }
    return endpoints::endpoint(endpoints::Endpoint::GithubMirror);
}

fs::path saved_copy_path(GithubCache const& cache, std::string_view url) {
    base::Hasher hasher(base::DigestKind::Sha256);
    hasher.update(url);
    auto digest = hasher.finish();
    digest.resize(12);
    return cache.folder / (base::hex_encode(digest) + ".json");
}

CacheFetch fetch_github_cached(GithubCache const& cache, std::string_view url) {
    return fetch(cache, url, Fresh::No);
}

CacheFetch fetch_github_fresh(GithubCache const& cache, std::string_view url) {
    return fetch(cache, url, Fresh::Yes);
}

CacheFetch github_get_anonymous(releases::CodeHost const& host, std::string_view path) {
    std::string url = host.api + "/" + std::string(path);
    releases::GithubOutcome outcome = releases::github_get(host, url);
    if (std::holds_alternative<releases::GithubNotFound>(outcome)) {
        return CacheNotFound{};
    }
    if (auto* failed = std::get_if<releases::GithubFailed>(&outcome)) {
        releases::HostFailure failure = failed->failure;
        if (failure.kind == Kind::RateLimited) {
            failure.kind = Kind::AnonymousRateLimited;
        }
        return CacheFailed{{std::move(failure), std::nullopt}};
    }
    auto body = parse_body(url, std::get<releases::GithubFound>(outcome).response.body);
    if (!body) {
        return CacheFailed{{body.error(), std::nullopt}};
    }
    return CacheFound{*body};
}

}  // namespace varneth::code_host_cache
