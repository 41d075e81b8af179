// The preparation driver: from a Varneth source root's research lock and the user's
// own game files to the prepared resources in the output folder. It checks every game
// file against the pins, chooses the Java, takes the preparation locks and hands the
// long export work to the body on a thread of its own, relaying its log lines and
// progress meanwhile. It never downloads the game.
// Thread rule: blocking; call from a worker thread (an install, a command).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "prepare/discovery.hpp"
#include "prepare/java.hpp"
#include "prepare/progress.hpp"
#include "prepare/run.hpp"

namespace varneth::prepare {

namespace fs = std::filesystem;

struct PrepareRequest {
    // Holds research-lock.json, the exporter sources and the work folder ".local".
    fs::path source_root{};
    std::optional<fs::path> minecraft_dir{};
    std::optional<fs::path> prism_dir{};
    // A java executable the version installer chose: tried after JAVA_HOME and PATH,
    // before the game launcher's runtimes.
    std::optional<fs::path> java{};
    InstallationOverrides overrides{};
    // Default: source_root/.local/varneth-client/{version}.
    std::optional<fs::path> output{};
    // Reuse earlier prepared game files, else import them from the user's installation.
    bool import = false;
    // The server jar to import (checked against its pin), else the usual search.
    std::optional<fs::path> server_jar{};
};

enum class ExportersOnly { No, Yes };

// What the driver needs of the rest of the launcher and of this machine.
struct DriverSetup {
    PrepareServices services = unbuilt_services();
    java::JdkSearch jdk_search{};
    WorkerLimits worker_limits{};
    base::LoggedRunLimits run_limits{};
};

fs::path resources_output_folder(fs::path const& source_root, std::string_view version,
                                 std::optional<fs::path> const& output);

// The output folder (in exporters-only mode the exporter classes folder), or the first
// failure, unchanged.
Result<fs::path> prepare_client_resources(PrepareRequest const& request,
                                          std::function<void(std::string const&)> const& log,
                                          ProgressCallback const& progress, ExportersOnly exporters_only,
                                          DriverSetup const& setup = {});
// The launcher's way in: no progress display, the full run.
Result<fs::path> prepare_without_progress(PrepareRequest const& request,
                                          std::function<void(std::string const&)> const& log,
                                          DriverSetup const& setup = {});

}  // namespace varneth::prepare
