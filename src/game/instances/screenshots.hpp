// The screenshots of an instance (`<game folder>/screenshots`), as its screenshots list
// shows them: one folder entry read as a `Screenshot`, or left out without a word; the
// list newest first; one found by the name a user typed; one moved to the trash.
// Guarantees: only an entry the listing holds is ever found, so a typed name never
// reaches beyond the folder.
// Thread rule: any thread; reads the file system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace varneth::instances {

struct Screenshot {
    std::filesystem::path path;
    std::string name;
    // Since the Unix epoch; both zero when the system gives no time.
    std::int64_t modified_seconds = 0;
    std::uint32_t modified_nanoseconds = 0;
    std::uint64_t size = 0;

    bool operator==(Screenshot const&) const = default;
};

// A regular file ending in .png, .jpg or .jpeg (any letter case), itself and not a link.
std::optional<Screenshot> screenshot_entry(std::filesystem::directory_entry const& entry);

// `<game folder>/screenshots`.
std::filesystem::path screenshots_dir(std::filesystem::path const& game_folder);

// The pictures of the screenshots folder, the newest first (equal times by file name,
// descending); none when the folder is missing or unreadable.
std::vector<Screenshot> list_screenshots(std::filesystem::path const& game_folder);

// The first screenshot, in list order, whose file name is `text` or whose name less its
// extension is: "No screenshot {text} in {folder}" otherwise.
Result<Screenshot> find_screenshot(std::filesystem::path const& game_folder, std::string_view text);

// Moves the file to the trash: "Could not move {name} to the trash: {error}".
Result<void> trash_path_with_message(Screenshot const& shot);

}  // namespace varneth::instances
