// The native build driver: a folder of native mods judged against the game build they
// are for, compiled with the pinned rustc on the prebuilt game, installed under the
// build id and recorded in its native-mods.json. The same mods on the same game give
// the same id, so a second build finds the first installed and compiles nothing. The
// runners around it take the lock, start the log, retry without the mods it switches
// off and select the build for the instance.
// Guarantees: the mods' own folders are only read; a new build appears under its name
// only whole, and an older folder of that name stays until the new one replaces it and
// is put back when anything before that fails.
// Thread rule: the caller's worker thread, which holds the native build lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.hpp"
#include "content/native_mods/build_progress.hpp"
#include "content/native_mods/left_out.hpp"
#include "content/native_prebuilt/compile_route.hpp"
#include "content/native_projects/build_error.hpp"
#include "content/native_projects/mixins_revision.hpp"
#include "content/native_projects/registry_road.hpp"
#include "mod_package/manifest/build_data.hpp"
#include "mod_package/manifest/manifest.hpp"
#include "content/port/jar_cache/jar_cache.hpp"

namespace varneth::native_projects {

struct NativeBuildOptions {
    // Asked before registry crates are compiled from source; empty answers no.
    RegistryConsent consent;
    // The instance's game folder, whose worlds are backed up before mods are switched
    // off; none for no backups (and no question).
    std::optional<std::filesystem::path> worlds_home;
    // Mods switched off by earlier runs of this build.
    std::vector<native_mods::LeftOut> left_out;
    // Server builds: jars the mods name may be downloaded.
    bool allow_jar_downloads = false;
    // Back the worlds up instead of stopping with `WorldsNeedBackup`.
    bool back_up_worlds = false;
    // Server builds: makes the jars the mods name present in the game's jar cache,
    // downloading missing ones only when allowed; the failure is the user's sentence.
    // The server's runners always give one.
    std::function<Result<void>(std::vector<port::jar_cache::WantedJar> const& jars, bool allow_downloads)> fetch_jars{};
};

struct NativeBuildOutcome {
    std::string build_id;
    // This build's left-out mods: the carried ones, or those the installed build records.
    std::vector<native_mods::LeftOut> left_out;
    std::uint64_t seconds = 0;
    // False when the same build was installed already.
    bool built = false;
};

// The record's "mods" entries: one per mod in `order` that `left_out` does not name, with
// its digest (null when `digests` has none) and its declared internals, those without a
// hash given the hash of the item `internals_table` lists for them.
nlohmann::ordered_json build_record_mod_entries(std::vector<native_prebuilt::PrebuiltMod> const& mods,
                                                std::span<std::size_t const> order,
                                                std::span<native_mods::LeftOut const> left_out,
                                                std::map<std::string, std::optional<std::string>> const& digests,
                                                std::optional<mod_package::manifest::ListedInternals> const& internals_table);

// A compile failure that names a mod the verdicts only judged compatible (made for
// another build) switches that one mod off, its worlds backed up or named first, and
// asks for another run (`LeftOutRetry`, `after_build`); any other failure is the
// build's end as it is. `versions` gives each mod id its version. The worlds are told
// which build the mod didn't build for by the label of the game's `revision`, from its
// cached SDK description; a developer `base` has none, so its revision alone names it.
NativeBuildError switch_off_failed_mod(std::string const& failure, std::vector<std::string> const& compatible,
                                       std::map<std::string, std::string> const& versions,
                                       NativeBuildOptions const& options, std::string const& base,
                                       std::string const& revision, native_mods::NativeBuildProgressSink const& progress);

// The distinct jars the mods' manifests name, in the order given, each with the ids of
// the mods that name it; "SHA-512 {hash} names both {first_id} {first_version} and
// {second_id} {second_version}." when one digest is named as two jars. A server build
// and a launch gather their jars through it alike.
Result<std::vector<port::jar_cache::WantedJar>> jars_named_by(
    std::span<mod_package::manifest::Manifest const* const> manifests);

// Whether an installed package takes part in the dependency check beside the mods
// about to be built (their ids in `building`): a package with native or WebAssembly
// code under the id of one of them is the old copy of that mod, which the build
// replaces; a package of content alone stays.
bool keep_installed_package(std::set<std::string> const& building, mod_package::manifest::Manifest const& package);

// Builds the native mods of `mods_folder` (a mod project, or a folder of them) on
// `version` (an installed release, Nightly, developer build or earlier native build)
// and installs the build under its id: a version for a client build, a folder of
// native/server-builds for a server one. Stages the mods into native/mods.incoming
// first; later steps see only the copies. Mods that don't fit, or that looked as if they
// would and didn't compile, come back as `LeftOutRetry` for the runner to switch off.
// The caller holds the build lock and has started the build log.
Result<NativeBuildOutcome, NativeBuildError> plan_and_build_native(std::string const& version,
                                                                   std::filesystem::path const& mods_folder,
                                                                   bool server, NativeBuildOptions const& options,
                                                                   native_mods::NativeBuildProgressSink const& progress);

}  // namespace varneth::native_projects
