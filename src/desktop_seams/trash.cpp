#include "desktop_seams/trash.hpp"

#include <errno.h>
#include <fmt/chrono.h>
#include <fmt/core.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include "data_location/paths.hpp"
#include "base/env.hpp"
#include "base/files.hpp"

namespace varneth::desktop_seams {

namespace fs = std::filesystem;

namespace {

bool exists_following_links(fs::path const& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

bool exists_no_follow(fs::path const& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

fs::path without_trailing_separator(fs::path const& path) {
    auto text = path.string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return fs::path(text);
}

// The Trash specification writes the original path percent-encoded, keeping "/" and
// the unreserved characters of a URL.
std::string percent_encoded(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                    c == '-' || c == '_' || c == '.' || c == '~';
        if (keep) {
            out.push_back(static_cast<char>(c));
        } else {
            out += fmt::format("%{:02X}", c);
        }
    }
    return out;
}

Result<void> move_to_home_trash(fs::path const& path) {
    auto source = without_trailing_separator(path);
    if (!source.has_filename() || source.filename() == "." || source.filename() == "..") {
        return fail("Nothing to move");
    }
    if (!exists_no_follow(source)) {
        return fail(base::path_error(source, ENOENT));
    }
    auto absolute = source.is_absolute() ? source : fs::absolute(source);
    auto trash = data_location::user_data_folder() / "Trash";
    TRY(base::create_folders(trash / "files"));
    TRY(base::create_folders(trash / "info"));
    auto name = source.filename().string();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    auto info_text = fmt::format("[Trash Info]\nPath={}\nDeletionDate={:%Y-%m-%dT%H:%M:%S}\n",
                                 percent_encoded(absolute.string()), local);
    for (int n = 1;; ++n) {
        auto candidate = n == 1 ? name : fmt::format("{} {}", name, n);
        auto info_path = trash / "info" / (candidate + ".trashinfo");
        // The information file is made first and exclusively: it reserves the name
        // against another process trashing something of the same name at once.
        auto info = base::create_new_file(info_path, 0600);
        if (!info) {
            if (exists_no_follow(info_path)) {
                continue;
            }
            return tl::unexpected(info.error());
        }
        if (auto written = base::write_all_and_sync(info->get(), info_text, info_path); !written) {
            ::unlink(info_path.c_str());
            return written;
        }
        auto destination = trash / "files" / candidate;
        if (exists_no_follow(destination)) {
            ::unlink(info_path.c_str());
            continue;
        }
        if (::rename(source.c_str(), destination.c_str()) != 0) {
            int error_number = errno;
            ::unlink(info_path.c_str());
            return fail(base::system_error_text(error_number));
        }
        return {};
    }
}

}  // namespace

Result<fs::path> move_into_folder(fs::path const& path, fs::path const& folder) {
    TRY(base::create_folders(folder));
    auto source = without_trailing_separator(path);
    if (!source.has_filename() || source.filename() == "." || source.filename() == "..") {
        return fail("Nothing to move");
    }
    auto name = source.filename().string();
    auto destination = folder / name;
    for (int n = 2; exists_following_links(destination) || exists_no_follow(destination); ++n) {
        destination = folder / fmt::format("{} {}", name, n);
    }
    if (::rename(source.c_str(), destination.c_str()) != 0) {
        return fail(base::system_error_text(errno));
    }
    return destination;
}

Result<void> move_to_trash(fs::path const& path) {
    if (auto folder = base::env_value("VARNETH_LAUNCHER_TRASH")) {
        TRY(move_into_folder(path, fs::path(*folder)));
        return {};
    }
    return move_to_home_trash(path);
}

}  // namespace varneth::desktop_seams
