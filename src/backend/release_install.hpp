// Installing a Varneth release: one chosen release record becomes a complete version
// folder `versions/<tag>` marked `.installed`. The archive must be this computer's
// ("varneth-linux-x86_64.tar.gz"), its SHA-256 is proved by the release trust check
// before anything is downloaded, and it is downloaded and unpacked in a staging folder
// `versions/.<tag>.partial` that is moved into place by a rename. Also here: which
// version counts as prepared, the command line's choice of a record by tag ("latest"
// included), and the release list as the command line reads it.
//
// Guarantees: the whole install holds the data folder's publication gate shared, so a
// removal or clean-up never runs at the same time. A version folder without
// `.installed` is never counted as installed; `.installed` is written last. A failed
// install leaves at most its staging folder, which the next install of the tag
// removes first. Reinstalling a tag moves the old folder aside before the new one
// takes its place and puts it back when that rename fails, so a failure never leaves
// the user without the version they had. Nothing is logged; every failure is a
// finished sentence.
// Thread rule: every call blocks its caller for the whole install; two installs of one
// tag in one process must not run at once.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backend/release_archives.hpp"
#include "backend/release_selection/release_selection.hpp"
#include "base/result.hpp"

namespace varneth::github_mods {
struct GithubCache;
}

namespace varneth::backend {

using release_selection::ReleaseRecord;

// The archive name this computer installs.
inline constexpr std::string_view k_game_archive_name = "varneth-linux-x86_64.tar.gz";

// `.local/varneth-client/<minecraft version>` of a version folder, the Minecraft
// version read from `research-lock.json` (`minecraft.version`), "26.3" without one.
std::filesystem::path client_resources_dir(std::filesystem::path const& version_folder);

// Prepared when `varneth-resources.json` parses and no `*.json` file directly in the
// folder is empty or unreadable. Never fails: any problem reads as false.
bool client_resources_ready(std::filesystem::path const& folder);

// `client_resources_ready` of the version's client folder (a native build's base's).
bool is_version_prepared(std::string_view name);

// The after-install steps that run no preparation. Problems go to standard error only.
void prepare_after_install(std::string_view name);

// Checks the record's archive name and proves its digest (the plain-release or the
// dated-build road), then runs `install_release_archive`.
Result<void> install_release(CodeHost const& host, ReleaseRecord const& record, DownloadProgress const& progress);

// Stages, downloads, unpacks, publishes and marks the version folder of `tag`.
// Progress: 0.0 to 0.9 while downloading, 0.97 once unpacked, 1.0 at the end.
Result<void> install_release_archive(CodeHost const& host, ReleaseRecord const& record, std::string_view tag,
                                     std::string_view expected_sha256, DownloadProgress const& progress);

// The game's releases from the release list of Varneth's repository (one page of at
// most 100), read through the cached fetch; newest first.
Result<std::vector<ReleaseRecord>> fetch_game_releases(github_mods::GithubCache const& cache);

// The record the command line means by `tag`: "latest" is the first record with an
// archive that is no prerelease; any other text the first record whose tag or
// code-host tag equals it byte for byte, which must have an archive.
Result<ReleaseRecord> choose_release(std::span<ReleaseRecord const> records, std::string_view tag);

// The warning printed when a Nightly older than the newest installed Nightly is
// installed, or nothing.
std::optional<std::string> rollback_warning(ReleaseRecord const& record, std::span<std::string const> installed);

// The command line's `install TAG`: the target instance (the `instance` setting, else
// "varneth") is resolved before anything is fetched, the record chosen, a rollback
// warning printed on standard error, the release installed with the progress, and the
// tag recorded as the target instance's version. Gives the installed tag.
Result<std::string> install_version_command(github_mods::GithubCache const& cache, std::string_view tag,
                                            DownloadProgress const& progress);

}  // namespace varneth::backend
