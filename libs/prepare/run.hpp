// One preparation run: the record every step of the body reads (`PrepareContext`), the exporter
// groups run against the user's game jars, and the body itself (`run_preparation`),
// which either only readies the exporter bundle or runs the facts writer and then
// records the finished preparation in "varneth-prepare.json".
// The services this body calls but other parts of the launcher provide (the game
// artifacts, the facts writer, the exporter bundle) are parameters, `PrepareServices`;
// until those parts are built, `unbuilt_services()` says so in a plain sentence.
// Thread rule: the body runs on the preparation thread; `PrepareContext` is shared by reference
// with the pool's threads, and its classes cell and worker slots carry their own locks.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/files.hpp"
#include "base/process.hpp"
#include "base/result.hpp"
#include "prepare/discovery.hpp"
#include "prepare/files.hpp"
#include "prepare/java.hpp"
#include "prepare/progress.hpp"
#include "prepare/pyjson.hpp"
#include "prepare/research_lock.hpp"
#include "prepare/worker.hpp"

namespace varneth::prepare {

namespace fs = std::filesystem;

class PrepareContext;

// What the game's files give the run: the jars by "client" and "server", the pinned
// manifest, the wrapped server's libraries and the verified client libraries. The
// SHA-256 of a jar the service read while checking it may come along, by the same
// name; the run hashes any jar without one itself.
struct GameArtifacts {
    std::map<std::string, fs::path> jar_map{};
    std::map<std::string, std::string> jar_sha256{};
    pyjson::Value manifest{};
    std::vector<fs::path> server_libraries{};
    std::vector<fs::path> client_libraries{};
    bool datagen_on_classpath = false;
};

// The user's own files and choices, as the game import takes them.
struct ImportRequest {
    fs::path root{};
    ResearchLock const* lock = nullptr;
    std::optional<fs::path> minecraft_dir{};
    std::optional<fs::path> prism_dir{};
    InstallationOverrides overrides{};
    std::optional<fs::path> server_jar{};
};

struct PrepareServices {
    // Files prepared earlier that still match their digests; nothing when they don't.
    std::function<Result<std::optional<GameArtifacts>>(fs::path const& root, LogCallback const& log)>
        reuse_prepared_game_files;
    std::function<Result<void>(ImportRequest const& request, LogCallback const& log)> import_game_files;
    std::function<Result<GameArtifacts>(ResearchLock const& lock)> collect_game_artifacts;
    // The exporter bundle: a folder with the compiled "server" and "client" classes.
    std::function<Result<fs::path>(PrepareContext& run)> classes;
    std::function<Result<void>(PrepareContext& run, ResearchLock const& lock, std::optional<fs::path> const& minecraft_dir)>
        write_facts;
};

// Each service fails with a sentence saying that part of preparation is not built yet.
PrepareServices unbuilt_services();

enum class WorkerKind { Server = 0, Client = 1, ServerBlocks = 2 };

struct ExporterWorkerSlot {
    std::mutex mutex;
    std::unique_ptr<ExporterWorker> worker;  // guarded by mutex
};

// The exporter bundle's outcome, once it has been found or built in this run.
struct ClassesCache {
    std::mutex mutex;
    std::optional<Result<fs::path>> result;  // guarded by mutex
};

// The run's `log` and `tick`: a line or a tick sent to the relay; a relay that has gone
// away is no failure, the message is dropped.
void forward_line(MessageSender const& sender, std::string const& line);
void forward_tick(MessageSender const& sender);

// The inputs the driver hands the body.
struct RunRequest {
    MessageSender sender;
    fs::path root{};
    fs::path local{};
    fs::path output{};
    java::Jdk jdk;
    ResearchLock lock{};
    GameArtifacts artifacts{};
    InstallationOverrides overrides{};
    pyjson::Value previous_resources = pyjson::Value::object();
    pyjson::Value resources_stamp = pyjson::Value::object();
    std::optional<fs::path> minecraft_dir{};
    bool exporters_only = false;
    PrepareServices const* services = nullptr;
    WorkerLimits worker_limits{};
    base::LoggedRunLimits run_limits{};
    // Where the exporter bundle's build looks for a JDK.
    java::JdkSearch jdk_search{};
};

class PrepareContext {
public:
    explicit PrepareContext(RunRequest& request);
    PrepareContext(PrepareContext const&) = delete;
    PrepareContext& operator=(PrepareContext const&) = delete;

    fs::path root;
    fs::path local;
    fs::path output;
    java::Jdk jdk;
    fs::path server_jar;
    fs::path client_jar;
    std::string server_classpath;
    std::string client_classpath;
    InstallationOverrides overrides;
    pyjson::Value previous_resources;
    pyjson::Value resources_stamp;
    std::function<void(std::string const&)> log;
    std::function<void()> tick;
    std::int64_t java_major;
    bool datagen_on_classpath;
    PrepareServices const& services;
    WorkerLimits worker_limits;
    base::LoggedRunLimits run_limits;
    java::JdkSearch jdk_search;

    // root/mods/varneth/src/test/java/dev/varnethlab/parity/{name}, not looked at.
    fs::path parity_source_path(std::string_view name) const;

    // The exporter bundle, found or built once per run; every caller gets the same
    // outcome, a failure included.
    Result<fs::path> exporter_classes();
    ExporterWorkerSlot& slot(WorkerKind kind) { return worker_slots[static_cast<std::size_t>(kind)]; }

    ClassesCache classes_cache;
    // One exporter JVM of each `WorkerKind`, started on first need.
    std::array<ExporterWorkerSlot, 3> worker_slots;

private:
    MessageSender m_sender;
};

// One group of exporters run against the game's jars.
struct ExporterGroup {
    bool client_side = false;
    WorkerKind slot = WorkerKind::Server;
    std::string label{};
    std::string game_classpath{};
    fs::path classes_folder{};
    std::vector<std::string> names{};
    std::string heap{};
    std::vector<std::string> arguments{};
    fs::path log{};
};

// "Exporting {label} ({names})", each exporter in its slot's worker JVM (exporters of
// one slot never overlap) or, where it must or VARNETH_PREPARE_ISOLATED is set, in a
// JVM of its own; the first failure ends the group with "{error} while exporting
// {label}; see {log}". "Exported {label} in N s" on success.
Result<void> run_exporters(PrepareContext& run, ExporterGroup const& group);
// Stops the slot's worker JVM, if one runs.
void stop_exporter_worker(PrepareContext& run, WorkerKind kind);

// The body: the bundle's folder for an exporters-only request; otherwise removes
// output/varneth-prepare.json, runs the facts writer and writes the record
// {"output_version": 5}, returning the output folder.
Result<fs::path> run_preparation(RunRequest request);

}  // namespace varneth::prepare
