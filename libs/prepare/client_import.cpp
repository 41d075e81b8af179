/*
 * Turns a found installation into a prepared local folder, with the version manifest steering the
 * later steps: it gives the id and the list of libraries. Each file goes through `pin_copy` with
 * its expected SHA-1, and `TRY` returns the first failure at once. The record is written last, so
 * it is reached only when each step before it has succeeded.
 */
#include "prepare/client_import.hpp"

#include <fmt/format.h>

#include "base/relative_path.hpp"
#include "prepare/libraries.hpp"
#include "prepare/pool.hpp"
#include "prepare/prepared_record.hpp"
#include "prepare/server_bundle.hpp"

namespace varneth::prepare {

namespace {

// Paths and digest are settled before the pool starts, so the workers only read their jobs.
struct CopyJob {
    fs::path source;
    fs::path target;
    std::string sha1;
};

}  // namespace

// `request.lock` must be set: it is dereferenced at once, though the field defaults to null.
Result<void> import_client(ClientImportRequest const& request, LogCallback const& log) {
    ResearchLock const& lock = *request.lock;
    auto folder = request.minecraft_dir ? std::optional<std::string_view>(*request.minecraft_dir) : std::nullopt;
    auto installation = apply_installation_overrides(find_installation(folder, lock.version), request.overrides,
                                                     lock.version);
    auto manifest = TRY(pin_version_manifest(lock, installation));
    fs::path client_target = lock.local / "jars/client.jar";
    auto client_sha1 = TRY(minecraft_pin(lock, "client_sha1"));
    TRY(pin_copy(client_target, installation.client_jar, client_sha1, "sha1",
                 missing_game_message(installation, lock.version)));
    auto const* downloads = manifest.get("downloads");
    if (downloads != nullptr && (downloads->get("client_mappings") != nullptr ||
                                 downloads->get("server_mappings") != nullptr)) {
        return fail("This workflow targets unobfuscated releases. Older releases need a remapping stage.");
    }
    auto const* id = manifest.get("id");
    if (id == nullptr || id->as_str() == nullptr) {
        return fail("The version JSON has no id");
    }
    log(fmt::format("Imported client {} from {}", *id->as_str(), installation.client_jar.string()));

    // The whole list is built before the first copy, so one unsafe path, such as ../../x.jar,
    // stops the import with no library copied.
    std::vector<CopyJob> jobs;
    for (auto const& library : TRY(platform_libraries(manifest))) {
        auto [path, sha1] = TRY(library_artifact(*library.artifact));
        auto relative = safe_relative_path(path);
        if (!relative) {
            return fail("Unsafe library path");
        }
        auto source = locate_library(installation.libraries, library.name, path);
        auto target = relative->under(lock.local / "libraries/client");
        std::error_code error;
        // Skipped only when absent from both places. A native library already at the target still
        // becomes a job, so it is checked and recorded.
        if (is_netty_native(library.name) && !fs::is_regular_file(source, error) && !fs::exists(target, error)) {
            log(fmt::format("No {} in {}: the game runs without it", library.name, installation.libraries.string()));
            continue;
        }
        jobs.push_back({std::move(source), std::move(target), std::move(sha1)});
    }
    auto hint = missing_game_message(installation, lock.version);
    auto client_libraries = TRY(pool::map(jobs, [&](CopyJob const& job) {
        return pin_copy(job.target, job.source, job.sha1, "sha1", hint);
    }));

    bool prism = installation.prism.has_value();
    // Only a Prism installation may lack the server jar; `server` is then empty instead of the
    // call failing.
    auto server = TRY(prepare_server_jar(lock, request.server_jar,
                                         prism ? MissingServerJar::Accepted : MissingServerJar::Refused));
    PreparedRecord record;
    record.client_jar = client_target;
    record.client_libraries = client_libraries;
    record.prism = prism;
    if (!server) {
        log("Prism has no server jar: using its client jar for the server side");
        // Both sides share the client's files, and the flag keeps that visible in the record.
        record.server_jar = client_target;
        record.server_libraries = client_libraries;
        record.server_from_client = true;
    } else {
        auto bundle = TRY(unpack_server_bundle(lock.local, *server, *id->as_str()));
        record.server_jar = std::move(bundle.jar);
        record.server_libraries = std::move(bundle.libraries);
    }
    return write_prepared_record(request.root, lock, record, log);
}

}  // namespace varneth::prepare
