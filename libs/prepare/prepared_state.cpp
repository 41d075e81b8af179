#include "prepare/prepared_state.hpp"

#include <sys/stat.h>

#include <fmt/format.h>

#include <functional>
#include <optional>

#include "prepare/files.hpp"
#include "prepare/jar.hpp"
#include "prepare/jobs.hpp"
#include "prepare/pool.hpp"
#include "prepare/server_bundle.hpp"
#include "prepare/path_checks.hpp"

namespace varneth::prepare {

namespace {

bool member_is(pyjson::Value const& value, std::string_view key, std::string_view text) {
    auto const* member = value.get(key);
    return member != nullptr && member->as_str() != nullptr && *member->as_str() == text;
}

std::optional<std::string> download_sha1(pyjson::Value const& manifest, std::string_view side) {
    auto const* downloads = manifest.get("downloads");
    auto const* entry = downloads == nullptr ? nullptr : downloads->get(side);
    auto const* sha1 = entry == nullptr ? nullptr : entry->get("sha1");
    if (sha1 == nullptr || sha1->as_str() == nullptr) {
        return std::nullopt;
    }
    return std::string(*sha1->as_str());
}

// The side's jar holds the pinned bytes the manifest names; `sha1` is the jar's digest,
// taken beforehand.
Result<void> check_jar(ResearchLock const& lock, pyjson::Value const& manifest, std::string_view side,
                       fs::path const& jar, Result<std::string> const& sha1) {
    auto expected = download_sha1(manifest, side);
    auto pin = TRY(minecraft_pin(lock, fmt::format("{}_sha1", side)));
    auto changed = [&] {
        return fail(side == "client" ? "client artifact checksum changed; prepare again with --prepare"
                                     : "server artifact checksum changed; prepare again with --prepare");
    };
    if (!expected || *expected != pin || !can_stat(jar)) {
        return changed();
    }
    if (TRY(sha1) != *expected) {
        return changed();
    }
    return {};
}

struct JarDigest {
    fs::path path;
    std::string_view algorithm;
};

// Every digest at once, each on a worker of its own where there are enough: the jars
// are the largest files checked, and hashed one after another they would take most of
// the check's time. A digest that fails is kept as its failure, told only where the
// check reaches it, so the checks and their order of failures stay as they were.
std::vector<Result<std::string>> jar_digests(std::vector<JarDigest> const& digests) {
    auto taken = pool::map(digests, [](JarDigest const& digest) -> Result<Result<std::string>> {
        return hash_file(digest.path, digest.algorithm);
    });
    return std::move(taken).value();
}

}  // namespace

Result<PreparedJars> verify(ResearchLock const& lock) {
    fs::path const& local = lock.local;
    fs::path manifest_path = local / "manifest.json";
    if (!can_stat(manifest_path)) {
        return fail("{} is missing: prepare with --prepare first", manifest_path.string());
    }
    PreparedJars prepared;
    if (auto record = read_json_file(local / "prepared.json")) {
        prepared.prism = member_is(*record, "manifest_source", "prism");
        prepared.server_from_client = member_is(*record, "server_source", "client");
    }
    bool accepted = manifest_sha1_accepted(lock, TRY(hash_file(manifest_path, "sha1")));
    prepared.manifest = TRY(read_json_file(manifest_path));
    pyjson::Value const& manifest = prepared.manifest;
    if (!accepted && !(prepared.prism && describes_pinned_release(lock, manifest))) {
        return fail("Manifest checksum changed; prepare again with --prepare");
    }
    auto const* id = manifest.get("id");
    std::string id_text = id != nullptr && id->as_str() != nullptr ? std::string(*id->as_str()) : std::string();
    if (id_text != lock.version) {
        return fail("Manifest version differs from the lock");
    }
    fs::path client_jar = local / "jars/client.jar";
    fs::path server_jar = local / "jars/server.jar";
    fs::path game = local / "jars/server-game.jar";
    std::vector<JarDigest> wanted = {{client_jar, "sha1"}, {client_jar, "sha256"}};
    if (!prepared.server_from_client) {
        wanted.push_back({server_jar, "sha1"});
        wanted.push_back({game, "sha256"});
    }
    // Every caller goes on to the staged client libraries, so they are checked here, beside
    // the jars, on workers of their own; their failures come last, as one after the other.
    std::vector<Result<std::string>> digests;
    std::optional<Result<std::vector<fs::path>>> client_libraries;
    TRY(pool::run_all(std::vector<std::function<Result<bool>()>>{
        [&]() -> Result<bool> {
            digests = jar_digests(wanted);
            return true;
        },
        [&]() -> Result<bool> {
            client_libraries.emplace(run_prepare_workers(lock, manifest));
            return true;
        },
    }));
    TRY(check_jar(lock, manifest, "client", client_jar, digests[0]));
    prepared.jars["client"] = client_jar;
    if (digests[1]) {
        prepared.sha256["client"] = *digests[1];
    }

    if (prepared.server_from_client) {
        prepared.jars["server"] = client_jar;
        if (digests[1]) {
            prepared.sha256["server"] = *digests[1];
        }
        prepared.client_libraries = TRY(std::move(*client_libraries));
        prepared.server_classpath = prepared.client_libraries;
        return prepared;
    }
    TRY(check_jar(lock, manifest, "server", server_jar, digests[2]));
    auto jar = TRY(open_jar(server_jar));
    auto versions = TRY(read_bundle_list(jar, "META-INF/versions.list"));
    if (versions.size() != 1 || versions[0].id != id_text) {
        return fail("Unexpected server bundle");
    }
    auto changed = [] { return fail("Inner server artifact checksum changed"); };
    if (!can_stat(game)) {
        return changed();
    }
    auto game_sha256 = TRY(std::move(digests[3]));
    if (game_sha256 != versions[0].digest) {
        return changed();
    }
    prepared.sha256["server"] = std::move(game_sha256);
    prepared.jars["server"] = game;
    auto libraries = TRY(read_bundle_list(jar, "META-INF/libraries.list"));
    prepared.server_classpath = TRY(pool::map(libraries, [&](BundleEntry const& entry) {
        return check_server_library(local, entry);
    }));
    prepared.client_libraries = TRY(std::move(*client_libraries));
    return prepared;
}

}  // namespace varneth::prepare
