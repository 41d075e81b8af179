/*
 * Brings a launcher release onto the disk as a checked file in a staging folder of its own, and
 * applies it in the same call if asked to. Staging compares the launcher on disk with the release,
 * obtains the expected digest, sweeps old entries, creates the folder, downloads into it and finds
 * the new launcher there. The folder's name ties the parts together: creation writes the process
 * id into it, the sweep reads it back to spare folders of running processes, and removal accepts
 * only paths below such a name.
 */
#include "game/self_update/update_stage.hpp"

#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <set>
#include <utility>

#include "services/http/http_agents.hpp"
#include "services/data_location/paths.hpp"
#include "game/self_update/update_apply.hpp"
#include "game/versions/version_tags.hpp"
#include "base/digest.hpp"
#include "base/files.hpp"
#include "base/process.hpp"
#include "base/random.hpp"
#include "base/text.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::self_update {

namespace {

constexpr std::string_view k_replacement_character = "\xEF\xBF\xBD";
// Compared with "less than", so an entry is kept at 3599 seconds and goes at 3600.
constexpr std::chrono::seconds k_stale_after{3600};

// Used for cleaning up, where a failed removal must not hide the error that led to it.
void remove_ignoring_errors(fs::path const& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The bytes as UTF-8, each byte that starts no valid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto lead = static_cast<unsigned char>(bytes[i]);
        // The leading bits give the length of the sequence. A continuation byte or an impossible
        // lead gives 0 and is replaced. For example, 0xC3 0xA9 has 0xC3 >> 5 == 6, so two bytes
        // are checked and copied together.
        std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
        if (length != 0 && i + length <= bytes.size() &&
            base::is_valid_utf8(bytes.substr(i, length))) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            out.append(k_replacement_character);
            // Moves on by one byte only, so a valid character right after a broken lead byte
            // survives. A lone 0xE2 0x82 at the end wants three bytes, has two, and becomes two
            // replacement characters.
            ++i;
        }
    }
    return out;
}

// The modification time of an entry itself, links not followed.
std::optional<std::chrono::system_clock::time_point> modified_at(fs::path const& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    auto since =
        std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
    // The sum is in nanoseconds and the system clock may tick more coarsely, which needs an
    // explicit cast.
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(since));
}

// A depth-first walk in reading order that visits every folder once: a link back to a
// folder already on the way (an archive may hold "loop -> .") is not entered again.
template <typename Visit>
std::optional<fs::path> walk_first(fs::path const& folder, Visit const& visit,
                                   std::set<std::pair<dev_t, ino_t>>& seen) {
    struct stat info {};
    // Uses stat and not lstat, so a link and its target give the same device and inode pair. The
    // folder is recorded before its entries are read, which is what stops a link that leads back
    // to it.
    if (::stat(folder.c_str(), &info) != 0 || !seen.emplace(info.st_dev, info.st_ino).second) {
        return std::nullopt;
    }
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
        return std::nullopt;
    }
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error) {
            break;
        }
        fs::path const& path = entries->path();
        std::error_code kind_error;
        // Follows links. A dangling link gives an error here and is skipped, so it is never
        // returned as a match.
        bool is_folder = fs::is_directory(path, kind_error);
        if (kind_error) {
            continue;
        }
        if (auto found = visit(path, is_folder)) {
            return found;
        }
        if (is_folder) {
            if (auto found = walk_first(path, visit, seen)) {
                return found;
            }
        }
    }
    return std::nullopt;
}

// Where a launcher release's new file lies once it is downloaded.
Result<fs::path> locate_new_launcher(LauncherUpdateSetup const& setup, ReleaseRecord const& record,
                                     fs::path const& staging, fs::path const& download) {
    // The caller must have made sure that the record has an asset.
    auto const& url = record.asset->url;
    if (setup.place.appimage) {
        if (!url.ends_with(".AppImage")) {
            return fail(
                i18n::tr_with("{tag} is not an AppImage, and this launcher runs from one. Install "
                              "it from its release page instead.",
                              {{"tag", record.tag}}));
        }
        return download;
    }
    auto unpacked = staging / "unpacked";
    TRY(releases::unpack_release_archive(download, url, unpacked));
    std::optional<fs::path> found;
    // A launcher inside a bundle looks for a whole bundle first. If the archive holds none, the
    // plain binary is accepted below.
    if (app_bundle_of(setup.place.executable)) {
        found = find_app_bundle(unpacked);
    }
    if (!found) {
        found = find_file_named(unpacked, "varneth-launcher");
    }
    if (!found) {
        // Translated for the window that stages; the check before the apply keeps it English.
        return fail(std::string(i18n::tr("The download has no launcher binary.")));
    }
    return *found;
}

}  // namespace

LauncherUpdateSetup LauncherUpdateSetup::standard() {
    // The qualified name is needed: inside this struct, a plain `update_folder` means the data
    // member and not the function.
    return LauncherUpdateSetup{releases::CodeHost::standard(), releases::ReleaseTrust::built_in(releases::k_product_repository),
                               LauncherPlace::current(), self_update::update_folder()};
}

fs::path update_folder() {
    return data_location::launcher_home() / ".launcher-update";
}

Result<fs::path> create_staging_folder(fs::path const& update_folder) {
    auto random = TRY(base::random_bytes(16));
    // 16 random bytes give the 32 hex digits that parse_staging_name insists on. A change to this
    // format has to be made in both places, or the sweep no longer recognizes folders in use.
    auto staging = update_folder / fmt::format("{}-{}", ::getpid(), base::hex_encode(random));
    TRY(base::create_folders(update_folder));
    // A plain mkdir fails if the name exists, so a returned folder is always newly made by this
    // call. The mode is narrowed by the process's umask.
    if (::mkdir(staging.c_str(), 0777) != 0) {
        return fail(base::path_error(staging, errno));
    }
    return staging;
}

void sweep_update_folder(fs::path const& update_folder, std::chrono::system_clock::time_point now) {
    std::error_code error;
    fs::directory_iterator entries(update_folder, error);
    if (error) {
        return;
    }
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error) {
            return;
        }
        fs::path const& entry = entries->path();
        std::string name = entry.filename().string();
        // Entries with any other name aren't spared for a process and go by age alone.
        if (base::is_valid_utf8(name)) {
            // A number beyond pid_t would wrap into a process group or "every process".
            if (auto pid = parse_staging_name(name);
                pid && *pid <= static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max()) &&
                base::process_alive(static_cast<pid_t>(*pid))) {
                continue;
            }
        }
        auto own = modified_at(entry);
        auto handed_over = modified_at(entry / "handed-over");
        // With neither time readable, the age is unknown and the entry stays.
        if (!own && !handed_over) {
            continue;
        }
        // The later time counts. With the folder at 10:00 and "handed-over" at 10:40, the entry is
        // kept at 11:20 and removed from 11:40 on. A time in the future also keeps it.
        auto latest = own && handed_over ? std::max(*own, *handed_over) : own ? *own : *handed_over;
        if (latest > now || now - latest < k_stale_after) {
            continue;
        }
        std::error_code ignored;
        // Looks at the entry itself, so a link to a folder is deleted as a link and its target
        // stays.
        if (fs::is_directory(fs::symlink_status(entry, ignored))) {
            fs::remove_all(entry, ignored);
        } else {
            fs::remove(entry, ignored);
        }
    }
}

std::optional<std::uint32_t> parse_staging_name(std::string_view name) {
    auto dash = name.find('-');
    if (dash == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view number = name.substr(0, dash);
    std::string_view random = name.substr(dash + 1);
    if (number.starts_with('+')) {
        number.remove_prefix(1);
    }
    // Tested after the "+" is dropped, so a sign without digits is refused. As the split is at the
    // first dash, a further dash lands in the random part and fails the hex test.
    if (number.empty() || random.size() != 32 ||
        !std::all_of(random.begin(), random.end(), is_hex_digit)) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : number) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so the 64-bit value can't overflow however long the number is.
        // 4294967295 passes and 4294967296 is refused.
        if (value > std::numeric_limits<std::uint32_t>::max()) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint32_t>(value);
}

std::optional<fs::path> staging_folder_of(fs::path const& update_folder, fs::path const& path) {
    auto root = update_folder.begin();
    auto part = path.begin();
    // Lexically under the update folder, component by component; a trailing "/" of
    // either leaves an empty last component, which names nothing.
    for (; root != update_folder.end() && !root->empty(); ++root, ++part) {
        if (part == path.end() || *part != *root) {
            return std::nullopt;
        }
    }
    // The update folder itself is no staging folder, so removal through this function can't take
    // the whole update folder.
    if (part == path.end() || part->empty() || !parse_staging_name(part->native())) {
        return std::nullopt;
    }
    fs::path folder = update_folder / *part;
    // For ".launcher-update/7-<32 hex>/unpacked/varneth-launcher" the answer is the "7-<32 hex>"
    // folder. A ".." further down is refused, because such a path may lead out of the folder
    // again.
    for (++part; part != path.end(); ++part) {
        if (part->empty() && std::next(part) == path.end()) {
            break;
        }
        if (part->empty() || *part == "." || *part == ".." || part->has_root_name() ||
            part->has_root_directory()) {
            return std::nullopt;
        }
    }
    return folder;
}

void remove_staging_folder(fs::path const& update_folder, fs::path const& path) {
    if (auto folder = staging_folder_of(update_folder, path)) {
        remove_ignoring_errors(*folder);
    }
}

// Matches the exact ending, upper and lower case included; every other URL gets the zip name.
std::string download_file_name(std::string_view asset_url) {
    if (asset_url.ends_with(".tar.gz")) {
        return "download.tar.gz";
    }
    if (asset_url.ends_with(".AppImage")) {
        return "download.AppImage";
    }
    return "download.zip";
}

std::optional<std::string> executable_version(fs::path const& launcher) {
    // With no input attached, a program that reads from it gets end of file instead of waiting for
    // the user.
    auto run = base::run_capture({.program = launcher,
                                  .args = {"--version"},
                                  .stdin_ = base::Stdio::Null,
                                  .stderr_ = base::Stdio::Null});
    if (!run) {
        return std::nullopt;
    }
    std::string text = utf8_lossy(run->stdout_text);
    // The views point into `text`, so the version is copied into a new string on return.
    // "varneth-launcher 0.2.109" with a line break after it gives "0.2.109".
    std::string_view output = base::trim_white_space(text);
    constexpr std::string_view k_prefix = "varneth-launcher ";
    if (!output.starts_with(k_prefix)) {
        return std::nullopt;
    }
    std::string_view version = base::trim_white_space(output.substr(k_prefix.size()));
    if (version.empty()) {
        return std::nullopt;
    }
    return std::string(version);
}

std::optional<fs::path> find_file_named(fs::path const& folder, std::string_view name) {
    std::set<std::pair<dev_t, ino_t>> seen;
    return walk_first(
        folder,
        [name](fs::path const& path, bool is_folder) -> std::optional<fs::path> {
            if (!is_folder && path.filename() == name) {
                return path;
            }
            return std::nullopt;
        },
        seen);
}

std::optional<fs::path> find_app_bundle(fs::path const& folder) {
    // A bundle is returned, not entered: the visit answers before the walk goes in.
    std::set<std::pair<dev_t, ino_t>> seen;
    return walk_first(
        folder,
        [](fs::path const& path, bool is_folder) -> std::optional<fs::path> {
            // A folder named just ".app" doesn't match, since a leading dot alone starts no
            // extension.
            if (is_folder && path.extension() == ".app") {
                return path;
            }
            return std::nullopt;
        },
        seen);
}

Result<std::optional<StagedUpdate>> stage_launcher_update(LauncherUpdateSetup const& setup,
                                                          ReleaseRecord const& record,
                                                          releases::DownloadProgress const& progress) {
    if (!record.asset) {
        return fail(std::string(i18n::tr("This launcher release has no build for this platform.")));
    }
    std::string new_version = versions::launcher_tag_version(record.tag).value_or("0");
    auto on_disk = executable_version(setup.place.file());
    // A file that reports this very build is the one running, however the release's
    // tag reads; only another build on disk can make the download unnecessary.
    if (on_disk && *on_disk != launcher_version() &&
        compare_launcher_tags(*on_disk, new_version) != std::strong_ordering::less) {
        return std::optional<StagedUpdate>();
    }

    // Obtained before anything is created, so a failure here leaves no folder to clean up.
    std::string digest =
        TRY(releases::release_asset_digest(setup.host, record.tag, setup.place.asset_name(), setup.trust));

    sweep_update_folder(setup.update_folder, std::chrono::system_clock::now());
    fs::path staging = TRY(create_staging_folder(setup.update_folder));
    fs::path download = staging / download_file_name(record.asset->url);

    // TRY returns from the lambda and not from the whole function, so every failure after the
    // folder exists passes through the one cleanup below.
    auto staged = [&]() -> Result<fs::path> {
        TRY(releases::download_release_asset(setup.host, record.asset->url, record.asset->size, digest,
                                   download, progress));
        return locate_new_launcher(setup, record, staging, download);
    }();
    if (!staged) {
        remove_ignoring_errors(staging);
        return fail(staged.error());
    }
    // The staging folder stays on disk from here on, because the staged path lies inside it.
    return std::optional<StagedUpdate>(StagedUpdate{record.tag, *staged, digest});
}

Result<void> download_launcher_update(LauncherUpdateSetup const& setup, ReleaseRecord const& record,
                                      releases::DownloadProgress const& progress) {
    auto staged = TRY(stage_launcher_update(setup, record, progress));
    if (staged) {
        TRY(apply_update_under_lock(setup.place, setup.update_folder, *staged));
    }
    // The callback may be empty. It is told 1.0 even when nothing had to be downloaded, but not
    // after a failure, which has returned earlier.
    if (progress) {
        progress(1.0);
    }
    return {};
}

}  // namespace varneth::self_update
