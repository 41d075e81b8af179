/*
 * Carries out one preparation run and starts the Java exporters it needs. A request is turned into
 * a PrepareContext, which is handed to the service that writes the facts and holds the state
 * shared by exporter groups: the compiled classes and one worker slot per kind. Exporters run
 * either in a Java process of their own or through the slot's long-lived worker. The record file
 * is removed before the facts are written and put back only after they succeed, so its presence
 * marks a finished run.
 */
#include "prepare/run.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "base/env.hpp"
#include "prepare/files.hpp"

namespace varneth::prepare {

PrepareServices unbuilt_services() {
    return {
        .reuse_prepared_game_files = [](fs::path const&, LogCallback const&) -> Result<std::optional<GameArtifacts>> {
            return std::optional<GameArtifacts>();
        },
        .import_game_files = [](ImportRequest const&, LogCallback const&) -> Result<void> {
            return fail("Importing the game's files for preparation is not built into this launcher yet.");
        },
        .collect_game_artifacts = [](ResearchLock const&) -> Result<GameArtifacts> {
            return fail("Collecting the game's files for preparation is not built into this launcher yet.");
        },
        .classes = [](PrepareContext&) -> Result<fs::path> {
            return fail("Compiling the exporters is not built into this launcher yet.");
        },
        .write_facts = [](PrepareContext&, ResearchLock const&, std::optional<fs::path> const&) -> Result<void> {
            return fail("Writing the prepared facts is not built into this launcher yet.");
        },
    };
}

namespace {

// The jar goes first because Java searches a class path from left to right, so its classes win
// over a library's copy. One jar a.jar with b.jar and c.jar gives "a.jar:b.jar:c.jar"; without
// libraries it is the jar alone.
std::string classpath(fs::path const& jar, std::vector<fs::path> const& libraries) {
    std::string text = jar.string();
    for (auto const& library : libraries) {
        text += ':';
        text += library.string();
    }
    return text;
}

}  // namespace

// Moves some members out of the request, so `local`, `jdk`, `previous_resources` and
// `resources_stamp` must not be read from it afterwards; `output` and `lock` stay usable.
// `services` must not be null, and the jar map needs both "server" and "client". The class paths
// read the jar members, so the class has to declare the jars before them: members are initialised
// in declaration order, not in the order of this list.
PrepareContext::PrepareContext(RunRequest& request)
    : root(request.root),
      local(std::move(request.local)),
      output(request.output),
      jdk(std::move(request.jdk)),
      server_jar(request.artifacts.jar_map.at("server")),
      client_jar(request.artifacts.jar_map.at("client")),
      server_classpath(classpath(server_jar, request.artifacts.server_libraries)),
      client_classpath(classpath(client_jar, request.artifacts.client_libraries)),
      overrides(request.overrides),
      previous_resources(std::move(request.previous_resources)),
      resources_stamp(std::move(request.resources_stamp)),
      java_major(request.lock.java_major),
      datagen_on_classpath(request.artifacts.datagen_on_classpath),
      services(*request.services),
      worker_limits(request.worker_limits),
      run_limits(request.run_limits),
      jdk_search(request.jdk_search),
      m_sender(request.sender) {
    // The callbacks hold their own copies of the sender rather than a pointer to this context.
    log = [sender = m_sender](std::string const& line) { forward_line(sender, line); };
    tick = [sender = m_sender]() { forward_tick(sender); };
}

// Sending on a channel nobody reads any more is no failure: the message is dropped.
void forward_line(MessageSender const& sender, std::string const& line) { sender.log(line); }

void forward_tick(MessageSender const& sender) { sender.tick(); }

// `name` must be relative: an absolute one would replace the whole path in front of it.
fs::path PrepareContext::parity_source_path(std::string_view name) const {
    return root / "mods/varneth/src/test/java/dev/varnethlab/parity" / name;
}

// Builds the classes on the first call and hands out the stored result afterwards. The mutex is
// held during the build, so other threads wait for it instead of building too, and the service
// must not call back into this method. A failure is stored as well and is not retried within this
// context.
Result<fs::path> PrepareContext::exporter_classes() {
    std::lock_guard lock(classes_cache.mutex);
    if (!classes_cache.result) {
        classes_cache.result.emplace(services.classes(*this));
    }
    return *classes_cache.result;
}

namespace {

// Indexed by the value of WorkerKind, so the order here must follow that enum.
constexpr std::string_view k_kind_names[] = {"server", "client", "server-blocks"};

// The variable's text is not looked at, so setting it to "0" isolates every exporter too.
bool runs_isolated(std::string_view name) {
    return name == "VanillaCreativeTabsExporter" || name == "VanillaCommandParseOracle" ||
           base::env_raw("VARNETH_PREPARE_ISOLATED").has_value();
}

// An isolated exporter gets a fresh Java process with the group's heap and takes no slot lock.
// Otherwise the slot's mutex is held through the whole request, so a worker serves one exporter at
// a time. The worker keeps the class path of the group that started it, so groups sharing a slot
// need the same one. If starting fails, the slot stays empty and the next call tries again.
Result<void> run_one(PrepareContext& run, ExporterGroup const& group, std::string const& name, fs::path const& side,
                     int log) {
    if (runs_isolated(name)) {
        std::vector<std::string> args = {fmt::format("-Xmx{}", group.heap), "-cp",
                                         fmt::format("{}:{}", side.string(), group.game_classpath),
                                         fmt::format("dev.varnethlab.parity.{}", name)};
        args.insert(args.end(), group.arguments.begin(), group.arguments.end());
        return run.jdk.java(args, run.local, log, run.run_limits);
    }
    auto& slot = run.slot(group.slot);
    std::lock_guard lock(slot.mutex);
    if (!slot.worker) {
        slot.worker = TRY(ExporterWorker::start(run.jdk, run.local, k_kind_names[static_cast<std::size_t>(group.slot)],
                                                side, group.game_classpath, run.worker_limits));
    }
    return slot.worker->request(name, group.arguments, group.log);
}

std::string join_names(std::vector<std::string> const& names) {
    std::string text;
    for (auto const& name : names) {
        if (!text.empty()) {
            text += ", ";
        }
        text += name;
    }
    return text;
}

}  // namespace

// Runs the group's exporters in order and stops at the first failure; later names are not tried.
Result<void> run_exporters(PrepareContext& run, ExporterGroup const& group) {
    run.log(fmt::format("Exporting {} ({})", group.label, join_names(group.names)));
    auto classes = run.exporter_classes();
    if (!classes) {
        return fail("{} while exporting {}; see {}", classes.error(), group.label, group.log.string());
    }
    // Timing starts once the classes are there, so the reported duration leaves out compiling them
    // or waiting for another thread to do so.
    auto start = std::chrono::steady_clock::now();
    TRY(base::create_folders(group.classes_folder));
    auto log = TRY(create_file(group.log));
    auto side = *classes / (group.client_side ? "client" : "server");
    for (auto const& name : group.names) {
        auto ran = run_one(run, group, name, side, log.get());
        if (!ran) {
            return fail(java::explain_missing_tzdb(
                fmt::format("{} while exporting {}; see {}", ran.error(), group.label, group.log.string()),
                run.jdk.java(), group.log));
        }
    }
    run.log(fmt::format("Exported {}{}", group.label, elapsed_suffix(start)));
    return {};
}

// Taking the lock waits for a request in progress. The worker is moved out under the lock but
// destroyed after its release, so its shutdown does not block the slot. An empty slot is fine, and
// the next exporter of this kind starts a new worker.
void stop_exporter_worker(PrepareContext& run, WorkerKind kind) {
    auto& slot = run.slot(kind);
    std::unique_ptr<ExporterWorker> worker;
    {
        std::lock_guard lock(slot.mutex);
        worker = std::move(slot.worker);
    }
}

Result<fs::path> run_preparation(RunRequest request) {
    PrepareContext run(request);
    // The run holds its own senders; the request's goes now, so the relay ends as soon
    // as the run is over.
    {
        // The block-local sender dies at the closing brace. This has to follow the context's
        // construction, which copies the sender.
        auto dropped = std::move(request.sender);
    }
    // This path returns the classes folder instead of the output folder and leaves an existing
    // record untouched.
    if (request.exporters_only) {
        return run.exporter_classes();
    }
    // Only a file is taken away: a folder standing in the record's place is a fault to
    // report, not something to remove.
    auto record = run.output / "varneth-prepare.json";
    // An absent record is normal, as on a first run. Removing it before the facts are touched
    // keeps an old record from vouching for half-written output.
    if (::unlink(record.c_str()) != 0 && errno != ENOENT) {
        return fail(base::path_error(record, errno));
    }
    TRY(run.services.write_facts(run, request.lock, request.minecraft_dir));
    // Must stay last: a failure above returns early and leaves no record.
    TRY(write_json_file(record, pyjson::Value::object({{"output_version", pyjson::Value::integer(std::int64_t{5})}})));
    return request.output;
}

}  // namespace varneth::prepare
