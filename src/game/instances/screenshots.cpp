#include "game/instances/screenshots.hpp"

#include <sys/stat.h>

#include "base/text.hpp"

namespace varneth::instances {

std::optional<Screenshot> screenshot_entry(std::filesystem::directory_entry const& entry) {
    auto extension = base::ascii_lower(entry.path().extension().string());
    if (extension != ".png" && extension != ".jpg" && extension != ".jpeg") {
        return std::nullopt;
    }
    struct stat info {};
    if (::stat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    Screenshot shot;
    shot.path = entry.path();
    shot.name = entry.path().filename().string();
    if (info.st_mtim.tv_sec >= 0) {
        shot.modified_seconds = info.st_mtim.tv_sec;
        shot.modified_nanoseconds = static_cast<std::uint32_t>(info.st_mtim.tv_nsec);
    }
    shot.size = static_cast<std::uint64_t>(info.st_size);
    return shot;
}

}  // namespace varneth::instances
