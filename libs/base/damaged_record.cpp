/*
 * Deals with record files that exist but can't be used: one function moves such a file aside, one
 * only warns about it, and one explains why a record is blank. The reason text is passed in by the
 * caller and ends up in the message, so a result of blank_record_reason can serve as the reason
 * for either of the others.
 */
#include "base/damaged_record.hpp"

#include <fcntl.h>
#include <fmt/core.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <mutex>
#include <set>
#include <string>

#include "base/files.hpp"
#include "base/text.hpp"

namespace varneth::base {

Result<void> set_aside_damaged_record(std::filesystem::path const& path, std::string_view why) {
    auto name = path.filename().string();
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    // Two damaged files in one second get numbers after the time rather than one
    // replacing the other.
    for (int attempt = 1; attempt <= 100; ++attempt) {
        // The first try has no number, so a second file in the same second becomes
        // "name.damaged-<time>-2".
        auto kept = fmt::format("{}.damaged-{}{}", name, stamp, attempt == 1 ? "" : fmt::format("-{}", attempt));
        auto target = path.parent_path() / kept;
        // RENAME_NOREPLACE makes the check and the move one step in the kernel; a separate
        // existence test would leave a gap in which another process could take the name.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            fmt::print(stderr, "warning: {} could not be read ({}); it is kept as {} and a new one is started.\n",
                       name, why, kept);
            return {};
        }
        // Only a taken name is worth another try; another number would not cure any other error.
        if (errno != EEXIST) {
            return fail("{} could not be read ({}) and could not be set aside: {}", name, why,
                        system_error_text(errno));
        }
    }
    return fail("{} could not be read ({}) and could not be set aside: {}", name, why, system_error_text(EEXIST));
}

void tell_damaged_record(std::filesystem::path const& path, std::string_view why) {
    // Readers run again and again within one command; the user is told once.
    static std::mutex s_told_mutex;
    static std::set<std::string> s_told;
    std::lock_guard told(s_told_mutex);
    if (!s_told.insert(path.string()).second) return;
    // The message already starts with the path, so a reason that repeats it is shortened: "/a/b:
    // bad" becomes "bad".
    if (auto named = path.string() + ": "; why.starts_with(named)) why.remove_prefix(named.size());
    fmt::print(stderr,
               "warning: {} could not be read ({}); it stays where it is, and is kept beside itself as "
               "{}.damaged-<time> before anything is saved over it.\n",
               path.string(), why, path.filename().string());
}

std::optional<std::string> blank_record_reason(std::filesystem::path const& path,
                                               std::optional<std::string> const& text) {
    if (text) {
        return trim_white_space(*text).empty() ? std::optional<std::string>("empty") : std::nullopt;
    }
    struct stat info {};
    // lstat looks at the link itself; stat would follow it and fail just as it does when nothing
    // is there.
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        return "a link to a missing file";
    }
    return std::nullopt;
}

}  // namespace varneth::base
