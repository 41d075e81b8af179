/*
 * Settles the inputs of a preparation one after another, then hands them as a single RunRequest to
 * run_preparation on its own thread. The order is fixed: source root and research lock, Java, the
 * lock on the work folder, the game artifacts, the output folder with its lock where needed, and
 * last the digests that stamp the result. A step that fails returns at once through TRY, so later
 * steps can rely on the earlier ones. The two preparation locks are plain locals, held until the
 * function returns and so for the whole run.
 */
#include "prepare/driver.hpp"

#include <fmt/format.h>

#include "base/files.hpp"
#include "prepare/files.hpp"
#include "prepare/pool.hpp"

namespace varneth::prepare {

// A caller's folder is returned as given, with no version folder added. Without one, a root of
// /opt/varneth and version 1.21 give /opt/varneth/.local/varneth-client/1.21.
fs::path resources_output_folder(fs::path const& source_root, std::string_view version,
                                 std::optional<fs::path> const& output) {
    if (output) {
        return *output;
    }
    return source_root / ".local/varneth-client" / version;
}

namespace {

// Relative paths are resolved against the process's current folder, not the source root. A
// PrepareRequest whose source_root was left at its empty default stops here.
Result<fs::path> make_absolute(fs::path const& path) {
    if (path.empty()) {
        return fail("{}: cannot make an empty path absolute", path.string());
    }
    std::error_code error;
    auto absolute = fs::absolute(path, error);
    if (error) {
        return fail(path_error_text(path, error));
    }
    return absolute;
}

// Whether `inner` is `outer` or lies below it, component by component.
bool is_within(fs::path const& inner, fs::path const& outer) {
    // The paths match when outer runs out first: /r/.local holds /r/.local/out, but not
    // /r/.local2, because whole components are compared rather than characters. The disk is not
    // consulted, so links and ".." must be resolved before the call.
    auto [end_outer, at_inner] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    (void)at_inner;
    return end_outer == outer.end();
}

}  // namespace

Result<fs::path> prepare_client_resources(PrepareRequest const& request,
                                          std::function<void(std::string const&)> const& log,
                                          ProgressCallback const& progress, ExportersOnly exporters_only,
                                          DriverSetup const& setup) {
    auto start = std::chrono::steady_clock::now();
    auto root = TRY(make_absolute(request.source_root));
    auto lock = TRY(read_research_lock(root));

    // The Java the caller chose and the ones the game's launcher runs this version with
    // are tried after JAVA_HOME and PATH, as every search does: a Java the user pointed
    // at comes first. Any runtime of the pinned release or newer will do.
    std::vector<fs::path> hints;
    if (request.java) {
        // Hints are Java home folders, so two components come off the executable:
        // /opt/jdk/bin/java gives /opt/jdk.
        hints.push_back(request.java->parent_path().parent_path());
    }
    std::optional<std::string> minecraft_text;
    if (request.minecraft_dir) {
        minecraft_text = request.minecraft_dir->string();
    }
    auto installation = find_installation(minecraft_text, lock.version);
    for (auto& home : java::game_java_runtimes(installation.runtime)) {
        hints.push_back(std::move(home));
    }
    // The search comes before the locks and the game files, so a machine without a fitting Java
    // fails before the work folder is locked.
    auto jdk = TRY(java::find_runtime(lock.java_major, hints, setup.jdk_search));

    LogCallback log_line = [&](std::string const& line) { log(line); };
    auto work = root / ".local";
    // Taken before the game files are looked up or imported, since those steps work under the same
    // root. The variable is not read again; it exists to hold the lock.
    auto work_lock = TRY(lock_preparation(work, log_line));

    auto const& services = setup.services;
    std::optional<GameArtifacts> artifacts;
    if (request.import) {
        // An empty result means there is nothing to reuse, which is no failure: the import runs
        // and the collecting step below then supplies the artifacts. Without request.import,
        // collecting is the only step.
        artifacts = TRY(services.reuse_prepared_game_files(root, log_line));
        if (!artifacts) {
            TRY(services.import_game_files({.root = root,
                                            .lock = &lock,
                                            .minecraft_dir = request.minecraft_dir,
                                            .prism_dir = request.prism_dir,
                                            .overrides = request.overrides,
                                            .server_jar = request.server_jar},
                                           log_line));
        }
    }
    if (!artifacts) {
        // The service checks the client libraries with the rest of the game's files.
        artifacts = TRY(services.collect_game_artifacts(lock));
    }

    std::optional<fs::path> named_output;
    if (request.output) {
        named_output = TRY(make_absolute(*request.output));
    }
    auto output = resources_output_folder(root, lock.version, named_output);
    auto canonical_output = TRY(ensure_folder(output));
    auto canonical_work = TRY(ensure_folder(work));
    std::optional<PreparationLock> output_lock;
    // The default output lies inside the work folder, which work_lock already covers. Only an
    // output elsewhere needs its own lock.
    if (!is_within(canonical_output, canonical_work)) {
        output_lock = TRY(lock_preparation(output, log_line));
    }

    // The artifact services always name both jars; a service that does not is a fault
    // of the program, told as one rather than ending the process.
    if (!artifacts->jar_map.contains("client") || !artifacts->jar_map.contains("server")) {
        return fail("The preparation stopped unexpectedly");
    }
    // The digests are read back by position below, client at 0 and server at 1, so this order must
    // stay in step with the inputs object.
    std::vector<std::string> sides = {"client", "server"};
    auto digests = TRY(pool::map(sides, [&](std::string const& side) -> Result<std::string> {
        // A digest the artifact service already supplied is reused; otherwise the jar is hashed
        // here. The check above makes the at() call certain to find its entry.
        if (auto known = artifacts->jar_sha256.find(side); known != artifacts->jar_sha256.end()) {
            return known->second;
        }
        return hash_file(artifacts->jar_map.at(side), "sha256");
    }));
    auto oracle = root / "mods/varneth/src/test/java/dev/varnethlab/parity/VanillaHeightmapOracle.java";
    auto oracle_digest = TRY(hash_file(oracle, "sha256"));
    auto inputs = pyjson::Value::object({
        {"minecraft", pyjson::Value::string(lock.version)},
        {"client_sha256", pyjson::Value::string(digests[0])},
        {"server_sha256", pyjson::Value::string(digests[1])},
        {"exporter_sha256", pyjson::Value::string(oracle_digest)},
    });

    // With no earlier record, previous stays an empty object. A record that exists but cannot be
    // read ends the preparation instead of being treated as absent.
    auto record = output / "varneth-resources.json";
    auto previous = pyjson::Value::object();
    std::error_code error;
    if (auto status = fs::status(record, error); !error && fs::exists(status)) {
        previous = TRY(read_json_file(record));
    }
    log(fmt::format("Checked the game files{}", elapsed_suffix(start)));

    auto [sender, receiver] = message_channel();
    auto minecraft_dir = request.minecraft_dir;
    // The artifacts, the stamp and the previous record are moved in and must not be used
    // afterwards. The services are passed as a pointer into setup, so the body has to finish
    // before this function returns.
    RunRequest run_request{.sender = std::move(sender),
                           .root = root,
                           .local = work,
                           .output = output,
                           .jdk = jdk,
                           .lock = lock,
                           .artifacts = std::move(*artifacts),
                           .overrides = request.overrides,
                           .previous_resources = std::move(previous),
                           .resources_stamp = std::move(inputs),
                           .minecraft_dir = minecraft_dir,
                           .exporters_only = exporters_only == ExportersOnly::Yes,
                           .services = &services,
                           .worker_limits = setup.worker_limits,
                           .run_limits = setup.run_limits,
                           .jdk_search = setup.jdk_search};
    std::function<Result<fs::path>(RunRequest)> body = run_preparation;
    auto result = run_preparation_thread<RunRequest>(body, std::move(run_request), receiver, log, progress);
    if (!result) {
        return result;
    }
    // An exporters-only run yields the classes folder, so it gets neither the final progress step
    // nor the message that resources were prepared.
    if (exporters_only == ExportersOnly::No) {
        progress(1.0f);
        log(fmt::format("Prepared Varneth native-client resources: {}", output.string()));
    }
    log(fmt::format("Done{}", elapsed_suffix(start)));
    return result;
}

Result<fs::path> prepare_without_progress(PrepareRequest const& request,
                                          std::function<void(std::string const&)> const& log,
                                          DriverSetup const& setup) {
    return prepare_client_resources(request, log, [](float) {}, ExportersOnly::No, setup);
}

}  // namespace varneth::prepare
