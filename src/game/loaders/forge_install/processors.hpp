// The processors of a Forge or NeoForge install profile: small Java programs that
// patch the Minecraft client into the loader's jars. Their arguments use the
// installer's template language ({KEY} data entries, [group:artifact:version] library
// paths, 'literal' texts); each declares output files with their SHA-1.
// Guarantees: client-side processors run one at a time in profile order, each as a
// process group of its own with a time limit and the install's cancel flag; a stopped
// processor's whole group is killed and reaped and its declared outputs are deleted,
// like the outputs of a processor that made the wrong bytes, so that the next attempt
// runs it again. Only a bounded tail of each output stream is kept.
// Thread rule: the caller's thread; the cancel flag may be set from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "game/java/pinned_files.hpp"
#include "game/java/version_paths.hpp"

namespace varneth::loaders::forge_install {

namespace fs = std::filesystem;

using java::InstallProgress;

// Key to value; starts with SIDE, MINECRAFT_JAR, MINECRAFT_VERSION, ROOT, INSTALLER
// and LIBRARY_DIR.
using InstallerData = std::map<std::string, std::string>;

// How long one processor may run and what stops it early: a hung one would hold the install forever.
struct ProcessorLimits {
    std::chrono::milliseconds time_limit = std::chrono::minutes(10);
    std::atomic<bool> const* cancel = nullptr;
    // The failure when the cancel flag stops a processor ("Installing {name}
    // {version} was cancelled.").
    std::string cancelled_text = "The install was cancelled.";
    // The terminal's install: while the processors run, SIGINT and SIGTERM stop them
    // through `install_cancel_flag` (which then stands for `cancel`), so Control+C or a
    // kill ends the install cleanly instead of ending the launcher with a processor's
    // group left running. Only for an install on the main thread.
    bool stop_on_signals = false;
};

// A quoted literal, a library reference, or {KEY}s replaced from the table: "A
// processor needs {KEY}, which the installer lacks", "Bad processor argument {quoted}".
Result<std::string> expand_installer_value(std::string_view text, InstallerData const& table,
                                           fs::path const& libraries);

// The six built-in entries, then the profile's "data" client values (files inside the
// installer written under `work`).
Result<InstallerData> build_installer_data(nlohmann::ordered_json const& profile, java::JarFile const& installer,
                                           std::string_view minecraft, fs::path const& game, fs::path const& work);

// Prepares every client processor, then runs those whose outputs are not all in place.
Result<void> run_installer_processors(nlohmann::ordered_json const& profile, InstallerData const& table,
                                      fs::path const& game, fs::path const& java, InstallProgress const& progress,
                                      ProcessorLimits const& limits);

}  // namespace varneth::loaders::forge_install
