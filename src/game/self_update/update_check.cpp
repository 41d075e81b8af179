/*
 * Decides what the launcher could install and whether it may replace itself. A check fetches the
 * release list once and draws both answers from it: the game part is compared with the installed
 * versions, the launcher part with this build's own version. When the list holds no launcher
 * release with a suitable file, further cached reads look one up by tag, and their failures shrink
 * the answer instead of failing the check. The remaining functions work from paths and environment
 * variables to find the launcher's file, recognise a system install and word the hint shown to the
 * user.
 */
#include "base/process.hpp"
#include "game/self_update/update_check.hpp"

#include <fcntl.h>
#include <fmt/core.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <nlohmann/json.hpp>

#include "game/releases/code_host.hpp"
#include "game/versions/installed_versions.hpp"
#include "services/data_location/paths.hpp"
#include "game/versions/version_tags.hpp"
#include "base/env.hpp"
#include "base/files.hpp"
#include "base/text.hpp"
#include "game/code_host_cache/github_cache.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::self_update {

namespace {

using Json = nlohmann::ordered_json;

// The components of a path that name something; the empty one a trailing "/" leaves
// is dropped.
std::vector<fs::path> components_of(fs::path const& path) {
    std::vector<fs::path> parts;
    for (auto const& part : path) {
        if (!part.empty()) {
            parts.push_back(part);
        }
    }
    return parts;
}

// Whether `path` is `root` or lies below it, comparing whole components.
bool lies_under(fs::path const& path, fs::path const& root) {
    auto inner = components_of(path);
    auto outer = components_of(root);
    // The size test comes first because std::equal reads as many components from inner as outer
    // has. A path lies under itself, and "/usrx/a" does not lie under "/usr", since "usrx" and
    // "usr" differ as whole components.
    return outer.size() <= inner.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

// A cached read that only yields a document; failures and "not found" read as none.
std::shared_ptr<Json const> read_quietly(code_host_cache::GithubCache const& cache,
                                         std::string const& url) {
    auto fetched = code_host_cache::fetch_github_cached(cache, url);
    if (auto const* found = std::get_if<code_host_cache::CacheFound>(&fetched)) {
        return found->body;
    }
    return nullptr;
}

bool has_asset(ReleaseRecord const& record) {
    return record.asset.has_value();
}

}  // namespace

std::string_view launcher_version() {
    return VARNETH_VERSION;
}

std::string_view LauncherPlace::asset_name() const {
    return appimage ? k_launcher_appimage_name : k_launcher_archive_name;
}

LauncherPlace LauncherPlace::current() {
    return LauncherPlace{base::launcher_exe_path(), appimage_path()};
}

std::string normalize_launcher_tag(std::string_view text) {
    if (!text.empty() && text.front() >= '0' && text.front() <= '9') {
        return fmt::format("launcher@{}", text);
    }
    return std::string(text);
}

std::strong_ordering compare_launcher_tags(std::string_view left, std::string_view right) {
    return versions::compare_version_tags(normalize_launcher_tag(left), normalize_launcher_tag(right));
}

bool launcher_is_current(std::optional<std::string_view> version, std::string_view tag) {
    auto wanted = versions::launcher_tag_version(tag);
    if (!version || !wanted) {
        return false;
    }
    // Anything but "less" counts as current, so a launcher newer than the tag is current too.
    return compare_launcher_tags(*version, *wanted) != std::strong_ordering::less;
}

std::optional<fs::path> appimage_path_of(fs::path const& executable,
                                         std::optional<std::string> const& appimage,
                                         std::optional<std::string> const& appdir) {
    // Child processes inherit environment variables, so a launcher started from some other
    // AppImage can see that one's APPIMAGE and APPDIR. Requiring the executable to lie inside
    // APPDIR keeps it from taking the other program's file for its own.
    if (!appdir || !fs::path(*appdir).is_absolute() || !lies_under(executable, *appdir)) {
        return std::nullopt;
    }
    if (!appimage || !fs::path(*appimage).is_absolute()) {
        return std::nullopt;
    }
    // With an error code the file test returns false on failure instead of throwing, so a file
    // that is gone or cannot be examined means "not an AppImage".
    std::error_code error;
    if (!fs::is_regular_file(*appimage, error)) {
        return std::nullopt;
    }
    return fs::path(*appimage);
}

std::optional<fs::path> appimage_path() {
    return appimage_path_of(base::launcher_exe_path(), base::env_raw("APPIMAGE"),
                            base::env_raw("APPDIR"));
}

fs::path launcher_executable() {
    return LauncherPlace::current().file();
}

bool self_update_env_allows() {
    return !base::env_raw("VARNETH_LAUNCHER_NO_SELF_UPDATE").has_value();
}

bool is_system_install_path(fs::path const& path) {
    // This exception has to be tested first: "/usr/local/bin/x" also lies under "/usr" and would
    // otherwise count as a system install.
    if (lies_under(path, "/usr/local")) {
        return false;
    }
    return lies_under(path, "/usr") || lies_under(path, "/nix/store") || lies_under(path, "/app");
}

bool is_system_install(fs::path const& executable) {
    auto canonical = base::canonical_path(executable);
    return is_system_install_path(canonical ? *canonical : executable);
}

bool detect_system_install() {
    // Initialisation of a local static is thread-safe and happens on the first call. Changes to
    // the environment or to links after that do not alter the answer, unlike the switch in
    // self_update_env_allows.
    static bool const flag = is_system_install(launcher_executable());
    return flag;
}

bool self_update_enabled() {
    return self_update_env_allows() && !detect_system_install();
}

std::optional<fs::path> user_download_folder() {
    auto home = base::home_folder();
    if (!home) return std::nullopt;
    fs::path config = data_location::user_config_folder().value_or(*home / ".config");
    auto text = base::read_whole_file(config / "user-dirs.dirs");
    if (!text) return std::nullopt;
    std::string_view rest = *text;
    while (!rest.empty()) {
        auto end = rest.find('\n');
        auto line = base::trim_white_space(rest.substr(0, end));
        // On the last line without a newline, end is npos: the substr above then takes all that is
        // left, and rest must become empty here for the loop to finish.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        constexpr std::string_view key = "XDG_DOWNLOAD_DIR=\"";
        // The size test rejects a line consisting of the key alone, whose opening quote would also
        // pass as the closing one; the length computed below would then wrap around.
        if (!line.starts_with(key) || !line.ends_with('"') || line.size() <= key.size()) continue;
        auto value = line.substr(key.size(), line.size() - key.size() - 1);
        // The cut takes six characters, slash included, because joining a path that starts with
        // "/" would discard the home folder. "$HOME/Downloads" leaves "Downloads". A value
        // matching none of the three forms is passed over and the search goes on with the next
        // line.
        if (value.starts_with("$HOME/")) return *home / std::string(value.substr(6));
        if (value == "$HOME") return *home;
        if (value.starts_with('/')) return fs::path(std::string(value));
    }
    return std::nullopt;
}

std::string update_hint(std::optional<std::string> const& error) {
    if (error) return i18n::tr_with("the update failed: {error}", {{"error", *error}});
    if (detect_system_install()) return std::string(i18n::tr("Update this launcher with your package manager."));
    std::string folder;
    if (auto downloads = user_download_folder()) {
        folder = downloads->string();
    } else if (auto home = base::home_folder()) {
        folder = home->string();
    } else {
        // Reached only without a home folder, which user_download_folder needs as well. This is a
        // word for the message, not a usable path.
        folder = std::string(i18n::tr("Downloads"));
    }
    return i18n::tr_with("Close this launcher, move it to {folder}, and open it there to enable updates.", {{"folder", folder}});
}

std::string install_docs_url(std::string_view website) {
    while (website.ends_with('/')) website.remove_suffix(1);
    return std::string(website) + "/docs/install";
}

bool launcher_folder_read_only(fs::path const& launcher) {
    // A bundle is replaced as a whole, so the folder that matters is the one around it: for
    // "/Applications/V.app/Contents/MacOS/v" the probe goes into "/Applications".
    fs::path target = app_bundle_of(launcher).value_or(launcher);
    fs::path folder = target.parent_path();
    if (folder.empty()) {
        return true;
    }
    fs::path probe = folder / fmt::format(".varneth-write-check-{}", ::getpid());
    // Really creating a file also detects a read-only mount, which permission bits do not show.
    // O_EXCL makes the call fail if the name exists, so the unlink below removes only a file
    // created here.
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return true;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return false;
}

std::optional<fs::path> app_bundle_of(fs::path const& path) {
    fs::path macos = path.parent_path();
    fs::path contents = macos.parent_path();
    fs::path bundle = contents.parent_path();
    if (macos.filename() == "MacOS" && contents.filename() == "Contents" &&
        bundle.extension() == ".app") {
        return bundle;
    }
    return std::nullopt;
}

namespace {

}  // namespace

std::optional<ReleaseRecord> newest_uninstalled_release(std::span<ReleaseRecord const> records,
                                                        std::span<std::string const> installed) {
    auto first = std::find_if(records.begin(), records.end(), has_asset);
    if (first == records.end()) {
        return std::nullopt;
    }
    // One installed name at or above the candidate is enough to end with no answer, whatever the
    // order of the names. With nothing installed the loop does not run and the candidate is
    // returned.
    for (auto const& name : installed) {
        if (name == first->tag ||
            versions::compare_version_tags(first->tag, name) == std::strong_ordering::less) {
            return std::nullopt;
        }
    }
    return *first;
}

std::vector<ReleaseRecord> launcher_releases(code_host_cache::GithubCache const& cache,
                                             Json const& list, std::string_view asset_name) {
    auto records = release_selection::parse_releases(list, asset_name, versions::is_launcher_tag, cache.host);
    if (std::any_of(records.begin(), records.end(), has_asset)) {
        return records;
    }

    // The launcher's releases are not among the newest 100: find them by tag.
    std::vector<std::string> tags;
    // The second prefix is asked for only when the first gave no tags, whether because its read
    // failed or because nothing matched.
    for (std::string_view prefix : {"launcher@", "launcher-v"}) {
        if (auto refs = read_quietly(cache, cache.host.product_api_url(fmt::format(
                                                "git/matching-refs/tags/{}", prefix)))) {
            tags = releases::launcher_tags_of_refs(*refs);
        }
        if (!tags.empty()) {
            break;
        }
    }
    // Newest first, so the limit below drops the oldest tags and the first hit is the newest
    // usable one.
    std::stable_sort(tags.begin(), tags.end(), [](std::string const& a, std::string const& b) {
        return versions::compare_version_tags(a, b) == std::strong_ordering::greater;
    });

    constexpr std::size_t k_tags_tried = 3;
    // The limit bounds the network reads: of five tags the two oldest are not tried, and a failed
    // read still uses up one of the three tries.
    for (std::size_t i = 0; i < std::min(tags.size(), k_tags_tried); ++i) {
        auto release = read_quietly(cache, cache.host.product_api_url(fmt::format(
                                               "releases/tags/{}", releases::percent_encode_asset(tags[i]))));
        if (!release) {
            continue;
        }
        // The reply is a single release object, so it is wrapped in a one-element array to pass
        // through the same parsing and tag filter as the full list.
        auto one = release_selection::parse_releases(Json::array({*release}), asset_name,
                                                     versions::is_launcher_tag, cache.host);
        if (!one.empty() && one.front().asset) {
            return {one.front()};
        }
    }
    // None of these records has an asset, so launcher_update_of finds no update in them.
    return records;
}

std::optional<ReleaseRecord> launcher_update_of(std::span<ReleaseRecord const> records) {
    auto first = std::find_if(records.begin(), records.end(), has_asset);
    if (first == records.end()) {
        return std::nullopt;
    }
    auto own = fmt::format("launcher@{}", launcher_version());
    // Strictly greater: a release that compares equal to the running version is not offered.
    if (compare_launcher_tags(first->tag, own) == std::strong_ordering::greater) {
        return *first;
    }
    return std::nullopt;
}

CheckResult launcher_release_assets(code_host_cache::GithubCache const& cache, LauncherPlace const& place,
                                    GameListSink const& on_game_list) {
    // A failure here leaves the function at once, before the sink is called. It is the only
    // failure of the code host that reaches the caller from this function.
    auto list = TRY(release_selection::fetch_release_list(cache, release_selection::MissingList::Fails));
    auto games = release_selection::game_releases(*list, cache.host);
    auto installed = versions::installed_versions();
    UpdateCheck check;
    check.game = newest_uninstalled_release(games, installed);
    // The sink runs before the launcher search because that search may block on several more
    // reads. Calling an empty std::function throws, hence the test for the default argument.
    if (on_game_list) {
        on_game_list(games);
    }
    check.launcher = launcher_update_of(launcher_releases(cache, *list, place.asset_name()));
    return check;
}

CheckResult launcher_release_assets() {
    return launcher_release_assets(code_host_cache::GithubCache::standard(), LauncherPlace::current());
}

}  // namespace varneth::self_update
