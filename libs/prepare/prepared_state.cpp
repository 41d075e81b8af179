#include "prepare/prepared_state.hpp"

#include <sys/stat.h>

#include <fmt/format.h>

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

// The side's jar holds the pinned bytes the manifest names.
Result<void> check_jar(ResearchLock const& lock, pyjson::Value const& manifest, std::string_view side,
                       fs::path const& jar) {
    auto expected = download_sha1(manifest, side);
    auto pin = TRY(minecraft_pin(lock, fmt::format("{}_sha1", side)));
    auto changed = [&] {
        return fail(side == "client" ? "client artifact checksum changed; prepare again with --prepare"
                                     : "server artifact checksum changed; prepare again with --prepare");
    };
    if (!expected || *expected != pin || !can_stat(jar)) {
        return changed();
    }
    if (TRY(hash_file(jar, "sha1")) != *expected) {
        return changed();
    }
    return {};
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
    TRY(check_jar(lock, manifest, "client", local / "jars/client.jar"));
    prepared.jars["client"] = local / "jars/client.jar";

    if (prepared.server_from_client) {
        prepared.jars["server"] = local / "jars/client.jar";
        prepared.server_classpath = TRY(run_prepare_workers(lock, manifest));
        return prepared;
    }
    fs::path server_jar = local / "jars/server.jar";
    TRY(check_jar(lock, manifest, "server", server_jar));
    auto jar = TRY(open_jar(server_jar));
    auto versions = TRY(read_bundle_list(jar, "META-INF/versions.list"));
    if (versions.size() != 1 || versions[0].id != id_text) {
        return fail("Unexpected server bundle");
    }
    fs::path game = local / "jars/server-game.jar";
    if (!can_stat(game) || TRY(hash_file(game, "sha256")) != versions[0].digest) {
        return fail("Inner server artifact checksum changed");
    }
    prepared.jars["server"] = game;
    auto libraries = TRY(read_bundle_list(jar, "META-INF/libraries.list"));
    prepared.server_classpath = TRY(pool::map(libraries, [&](BundleEntry const& entry) {
        return check_server_library(local, entry);
    }));
    return prepared;
}

}  // namespace varneth::prepare
