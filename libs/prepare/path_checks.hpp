// The yes-or-no questions the preparation asks of a path. A path that cannot be looked
// at answers no: the reason surfaces where the file is then read or written.
// Thread rule: any thread.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace varneth::prepare {

inline bool is_regular(std::filesystem::path const& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

inline bool is_folder(std::filesystem::path const& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

inline bool path_exists(std::filesystem::path const& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// Whether stat(2) answers for the path, following a symbolic link.
inline bool can_stat(std::filesystem::path const& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace varneth::prepare
