// The code host's JSON answers with saved copies: every answer is kept on disk (one
// compact JSON file per request URL under cache/github of the launcher's data
// folder), revalidated with its ETag, served without a request while younger than five
// minutes, fetched from Varneth's mirror of the code host when the code host refuses
// (the launcher's own repository only), and served from an older copy when nothing
// else answers. Release lists, single releases, tag references, repository and commit
// data go through it; so do the anonymous lookups of native mod bundles.
//
// Guarantees: a copy is replaced by a rename, so a reader sees the old or the new copy,
// never a part; a failed fetch leaves the copy unchanged; problems with cache files
// are silent and only mean no copy is used or kept. The API token is sent to the code
// host's API only, never to the mirror, and never appears in a failure text or a file.
// A failure is a record of what went wrong (`releases::CodeHostFailure`), worded by
// whoever shows it.
// Thread rule: any thread; every call blocks its caller, at most 20 s per request
// (each request runs on a worker of its own that is left to end by itself after that).
// No lock on the cache folder: of two writers of one URL the last rename wins.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "game/releases/code_host.hpp"

namespace varneth::code_host_cache {

// How a fetch reaches the code host and where it keeps its copies.
struct GithubCache {
    std::filesystem::path folder;
    releases::CodeHost host;
    // The mirror's base address; empty switches the mirror off.
    std::string mirror;
    // Unix time in seconds; 0 before 1970.
    std::function<std::uint64_t()> now;
    // How long the caller waits for one request's outcome.
    std::chrono::milliseconds answer_wait{20'000};

    // `launcher_home`/cache/github, the standard code host, `mirror_from_environment`
    // and the system clock.
    static GithubCache standard();
};

// `VARNETH_GITHUB_MIRROR` when set and valid UTF-8 (an empty value switches the mirror
// off), else the built-in mirror address of the endpoint table.
std::string mirror_from_environment();

struct CacheFound {
    std::shared_ptr<nlohmann::ordered_json const> body;
};
struct CacheNotFound {};
struct CacheFailed {
    releases::CodeHostFailure failure;
};
using CacheFetch = std::variant<CacheFound, CacheNotFound, CacheFailed>;

// Answers from a copy younger than 300 s without a request, and from a copy of any age
// when the code host and the mirror both fail.
CacheFetch fetch_github_cached(GithubCache const& cache, std::string_view url);

// Always asks (a 304 still answers with the saved body); never falls back to a stale
// copy after a failure.
CacheFetch fetch_github_fresh(GithubCache const& cache, std::string_view url);

// api/{path} through `github_get`; a rate limit is the anonymous lookups' own.
CacheFetch github_get_anonymous(releases::CodeHost const& host, std::string_view path);

// The file of a URL's copy: the first 12 bytes of the URL's SHA-256 in hexadecimal,
// then ".json".
std::filesystem::path saved_copy_path(GithubCache const& cache, std::string_view url);

}  // namespace varneth::code_host_cache
