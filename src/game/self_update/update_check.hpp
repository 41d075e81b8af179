// The update check: from the release list of Varneth's repository, the Varneth release
// that should be installed (newer than every installed version) and the launcher
// release newer than this launcher. Also the facts that decide whether this launcher
// may replace itself at all: whether it runs as an AppImage, which file on disk is
// "the launcher", the `VARNETH_LAUNCHER_NO_SELF_UPDATE` switch, and whether the system
// installed it.
//
// Guarantees: the check keeps no state and caches nothing beyond the code host's saved
// copies; only the first page of 100 releases is read, and the search for launcher
// releases by tag costs at most two tag-reference reads and three release reads.
// A launcher release without this computer's file is never offered; only the first
// release with a file is ever looked at, so an older release is never offered either.
// Thread rule: any thread; the network calls block their caller. The system-install
// flag is computed once per process.
#pragma once

#include <compare>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/release_selection/release_selection.hpp"
#include "base/result.hpp"

namespace varneth::code_host_cache {
struct GithubCache;
}

namespace varneth::self_update {

namespace fs = std::filesystem;
using release_selection::ReleaseRecord;

// This build's own version, as `--version` prints it ("0.2.108").
std::string_view launcher_version();

// The launcher's archives on the release page.
inline constexpr std::string_view k_launcher_appimage_name =
    "varneth-launcher-linux-x86_64.AppImage";
inline constexpr std::string_view k_launcher_archive_name = "varneth-launcher-linux-x86_64.tar.gz";

// The answer of one check; each part is absent when there is nothing to install.
struct UpdateCheck {
    std::optional<ReleaseRecord> game;
    std::optional<ReleaseRecord> launcher;
};

// Where the running launcher lives, as self-update sees it.
struct LauncherPlace {
    // The running executable (`launcher_exe_path`).
    fs::path executable;
    // The AppImage file when the launcher runs as one.
    std::optional<fs::path> appimage;

    // The file that updates replace and restarts start: the AppImage, else the executable.
    fs::path const& file() const { return appimage ? *appimage : executable; }
    // `k_launcher_appimage_name` when running as an AppImage, else the tar.gz.
    std::string_view asset_name() const;

    // This process: `launcher_exe_path` and `appimage_path`.
    static LauncherPlace current();
};

// A text starting with an ASCII digit gets "launcher@" in front; any other stays as it
// is. Both sides of a launcher comparison pass through it, so a bare version compares
// like a "launcher@" tag.
std::string normalize_launcher_tag(std::string_view text);

// `compare_version_tags` of both normalised.
std::strong_ordering compare_launcher_tags(std::string_view left, std::string_view right);

// True when the version is at least the version of the launcher tag; false when the
// version is absent or the tag is no launcher tag.
bool launcher_is_current(std::optional<std::string_view> version, std::string_view tag);

// The running AppImage: only when `APPDIR` is set and absolute, the executable lies
// under it (whole components), and `APPIMAGE` is set, absolute and names an existing
// regular file. The environment values are passed raw; `appimage_path` reads them.
std::optional<fs::path> appimage_path_of(fs::path const& executable,
                                         std::optional<std::string> const& appimage,
                                         std::optional<std::string> const& appdir);
std::optional<fs::path> appimage_path();

// `LauncherPlace::current().file()`.
fs::path launcher_executable();

// True when `VARNETH_LAUNCHER_NO_SELF_UPDATE` is absent; any value, the empty one
// included, turns self-update off. Read afresh at every call.
bool self_update_env_allows();

// Whether a canonical launcher path counts as installed by the system: under "/usr",
// "/nix/store" or "/app" and not under "/usr/local", by whole components.
bool is_system_install_path(fs::path const& path);

// `is_system_install_path` of the executable made canonical (as it is when that
// fails), so a link in the user's home to a file under /usr/bin counts.
bool is_system_install(fs::path const& executable);

// `is_system_install` of `launcher_executable`, computed once per process.
bool detect_system_install();

// `self_update_env_allows` and not `detect_system_install`.
bool self_update_enabled();

// The user's download folder as the desktop's user-directories file names it; none when
// it names none.
std::optional<fs::path> user_download_folder();
// What the user can do about a launcher that cannot update itself: the failure when
// there is one, else the package manager for a system install, else moving the
// program to a folder of the user's (the download folder, else the home folder).
std::string update_hint(std::optional<std::string> const& error);

// The install guide: the website's address without its trailing slashes, then
// "/docs/install".
std::string install_docs_url(std::string_view website);

// True when no file can be created in the folder holding the launcher (the macOS
// application bundle when the launcher lies in one), or the launcher has no folder.
bool launcher_folder_read_only(fs::path const& launcher);

// The macOS application bundle a path lies in: when its parent is "MacOS", that one's
// parent "Contents", and that one's parent ends in ".app", that last folder.
std::optional<fs::path> app_bundle_of(fs::path const& path);

// The game part of the check. Only the first record with an archive counts: it is the
// answer when nothing is installed, and none when an installed name equals its tag or
// orders above it.
std::optional<ReleaseRecord> newest_uninstalled_release(std::span<ReleaseRecord const> records,
                                                        std::span<std::string const> installed);

// The launcher's records of the list for the asset name. When none has the asset, the
// launcher tags are looked up by reference ("launcher@", then "launcher-v") and the
// three newest tried one by one; failures there only mean no launcher record.
std::vector<ReleaseRecord> launcher_releases(code_host_cache::GithubCache const& cache,
                                             nlohmann::ordered_json const& list,
                                             std::string_view asset_name);

// The first record with an asset, when it orders above this build's own version.
std::optional<ReleaseRecord> launcher_update_of(std::span<ReleaseRecord const> records);

// Called with the game's records as soon as they are known (the window shows them).
using GameListSink = std::function<void(std::vector<ReleaseRecord> const& records)>;

// The whole check for a launcher at `place`; a failure is what the code host did, for
// the caller to word (`releases::code_host_failure_text`).
using CheckResult = Result<UpdateCheck, releases::CodeHostFailure>;
CheckResult launcher_release_assets(code_host_cache::GithubCache const& cache, LauncherPlace const& place,
                                    GameListSink const& on_game_list = {});
// The check with the standard cache and this process's launcher.
CheckResult launcher_release_assets();

}  // namespace varneth::self_update
