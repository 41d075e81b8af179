// Installing a Varneth release: one chosen release record becomes a complete version
// folder `versions/<tag>` marked `.installed`. The archive must be this computer's
// ("varneth-linux-x86_64.tar.gz"), its SHA-256 is proved by the release trust check
// before anything is downloaded, and it is downloaded and unpacked in a staging folder
// `versions/.<tag>.partial` that is moved into place by a rename, and then gets the
// after-install steps of the prepared data. Also here: the command line's choice of a
// record by tag ("latest" included), and the release list as the command line reads it.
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

#include "game/versions/prepared_data.hpp"
#include "game/releases/release_archives.hpp"
#include "game/release_selection/release_selection.hpp"
#include "base/result.hpp"

namespace varneth::code_host_cache {
struct GithubCache;
}

namespace varneth::install {

using release_selection::ReleaseRecord;

// The archive name this computer installs.
inline constexpr std::string_view k_game_archive_name = "varneth-linux-x86_64.tar.gz";

// Checks the record's archive name and proves its digest (the plain-release or the
// dated-build road), then runs `install_release_archive`.
Result<void> install_release(releases::CodeHost const& host, ReleaseRecord const& record, releases::DownloadProgress const& progress);

// Stages, downloads, unpacks, publishes and marks the version folder of `tag`.
// Progress: 0.0 to 0.9 while downloading, 0.97 once unpacked, 1.0 at the end.
Result<void> install_release_archive(releases::CodeHost const& host, ReleaseRecord const& record, std::string_view tag,
                                     std::string_view expected_sha256, releases::DownloadProgress const& progress);

// The record the command line means by `tag`: "latest" is the first record with an
// archive that is no prerelease; any other text the first record whose tag or
// code-host tag equals it byte for byte, which must have an archive.
Result<ReleaseRecord> choose_release(std::span<ReleaseRecord const> records, std::string_view tag);

// The warning printed when a Nightly older than the newest installed Nightly is
// installed, or nothing.
std::optional<std::string> rollback_warning(ReleaseRecord const& record, std::span<std::string const> installed);

// Which road installs: the `install` command, or the update command once it has
// chosen a newer tag.
enum class InstallMode { Install, Update };

// The command line's `install TAG` and the update command's install: the record chosen
// ("latest" or a tag), a rollback warning printed on standard error, the release
// installed with the progress. Install mode resolves the target instance (the
// `instance` setting, else "varneth") before anything is fetched and records the tag as
// its version; update mode marks a Nightly as installed by itself, lets the selection
// follow the new tag (not after a rollback) and prunes the Nightlies it supersedes. Both
// then prune old versions. Gives the installed tag.
Result<std::string> install_version_command(code_host_cache::GithubCache const& cache, std::string_view tag,
                                            releases::DownloadProgress const& progress,
                                            InstallMode mode = InstallMode::Install);

enum class RollbackWarned { No, Yes };

// The update road's steps once `record` is installed: the `.auto-installed` marker of
// a Nightly (a failure is printed as "Could not mark updated Nightly {tag}: {error}"
// and passed over), the selection following the new tag unless a rollback was warned
// about (a failed save is the result; the version stays installed), and the pruning of
// the Nightlies it supersedes. `installed_before` is the installed list before the
// install.
Result<void> finish_update_install(ReleaseRecord const& record, std::span<std::string const> installed_before,
                                   RollbackWarned warned);

// Writes the empty `.auto-installed` into the tag's version folder, which tells the
// pruning that the version came in by itself. "{tag} is not installed." when the
// folder's `.installed` is not a file; a write failure is the system's error text.
Result<void> mark_auto_installed(std::string_view tag);

}  // namespace varneth::install
