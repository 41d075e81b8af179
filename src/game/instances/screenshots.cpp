/*
 * Reads a game folder's screenshots from disk afresh on every call and keeps no state between
 * calls. Listing passes each folder entry through one filter and sorts what remains; finding a
 * picture searches that same sorted list, so the order also decides which of two matches wins.
 */
#include "game/instances/screenshots.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>
#include <tuple>

#include "base/text.hpp"
#include "services/desktop/trash.hpp"

namespace varneth::instances {

std::optional<Screenshot> screenshot_entry(std::filesystem::directory_entry const& entry) {
    auto extension = base::ascii_lower(entry.path().extension().string());
    if (extension != ".png" && extension != ".jpg" && extension != ".jpeg") {
        return std::nullopt;
    }
    // Read without following a link: a link planted in the folder is not a screenshot,
    // so the list never shows, and the trash never takes, a file from elsewhere.
    struct stat info {};
    // lstat describes a link itself, so S_ISREG fails for it, as it does for a folder named like a
    // picture.
    if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    Screenshot shot;
    shot.path = entry.path();
    shot.name = base::utf8_lossy(entry.path().filename().string());
    // A time before 1970 leaves both fields at zero, so such a file sorts after the dated ones.
    if (info.st_mtim.tv_sec >= 0) {
        shot.modified_seconds = info.st_mtim.tv_sec;
        shot.modified_nanoseconds = static_cast<std::uint32_t>(info.st_mtim.tv_nsec);
    }
    shot.size = static_cast<std::uint64_t>(info.st_size);
    return shot;
}

std::filesystem::path screenshots_dir(std::filesystem::path const& game_folder) {
    return game_folder / "screenshots";
}

std::vector<Screenshot> list_screenshots(std::filesystem::path const& game_folder) {
    std::vector<Screenshot> shots;
    std::error_code error;
    // The error_code overloads report failure without throwing: a missing folder sets the error
    // and the body never runs, and a failure midway ends the loop with the pictures gathered so
    // far.
    for (std::filesystem::directory_iterator it(screenshots_dir(game_folder), error), end; !error && it != end;
         it.increment(error)) {
        if (auto shot = screenshot_entry(*it)) {
            shots.push_back(std::move(*shot));
        }
    }
    std::sort(shots.begin(), shots.end(), [](Screenshot const& a, Screenshot const& b) {
        // Greater-than on the tuples puts larger values first: at equal times a.png comes before
        // a.jpg, since p is above j.
        return std::tie(a.modified_seconds, a.modified_nanoseconds, a.name) >
               std::tie(b.modified_seconds, b.modified_nanoseconds, b.name);
    });
    return shots;
}

Result<Screenshot> find_screenshot(std::filesystem::path const& game_folder, std::string_view text) {
    for (auto& shot : list_screenshots(game_folder)) {
        if (shot.name == text || shot.path.stem().string() == text) {
            // The list is a temporary that lives until the loop ends, so its entry can be moved
            // out rather than copied.
            return std::move(shot);
        }
    }
    return fail("No screenshot {} in {}", text, screenshots_dir(game_folder).string());
}

Result<void> trash_path_with_message(Screenshot const& shot) {
    if (auto moved = desktop::move_to_trash(shot.path); !moved) {
        return fail("Could not move {} to the trash: {}", shot.name, moved.error());
    }
    return {};
}

}  // namespace varneth::instances
