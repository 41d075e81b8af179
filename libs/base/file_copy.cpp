// The folder walk of the copy; the file copy itself lives beside the other writes in
// files.cpp, where the test seam over them is.
#include "base/file_copy.hpp"

#include <dirent.h>
#include <errno.h>
#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "base/relative_path.hpp"
#include "base/write_steps.hpp"

namespace varneth::base {

namespace {

// Only a lowercase vowel at position 0 gives "an": "instance" becomes "an instance", "world"
// becomes "a world". An empty name finds nothing and gets "a".
std::string article(std::string_view what) {
    return what.find_first_of("aeiou") == 0 ? "an" : "a";
}

tl::unexpected<CopyFailure> source_failed(std::string text, std::string reason) {
    return tl::unexpected(CopyFailure{CopySide::Source, std::move(text), std::move(reason)});
}

tl::unexpected<CopyFailure> source_error(fs::path const& path, int error_number) {
    return source_failed(path_error(path, error_number), system_error_text(error_number));
}

tl::unexpected<CopyFailure> not_copied(fs::path const& path) {
    return source_failed(path.string() + ": not a file or a folder", "not a file or a folder");
}

// A link the rules copy as the file it leads to: that file's permission bits, or the
// sentence that ends the copy.
Result<mode_t, CopyFailure> followed_link(fs::path const& root, fs::path const& link, FolderCopy const& rules) {
    // `stat` goes through the link, so a dangling one fails here. `errno` is saved at once, since
    // the formatting below may change it.
    struct stat target {};
    if (::stat(link.c_str(), &target) != 0) {
        int error_number = errno;
        return source_failed(fmt::format("The link {} can't be followed: {}", link.string(), system_error_text(error_number)),
                             system_error_text(error_number));
    }
    // Asked before the type checks, so under `InsideOnly` a link to a folder outside is told as
    // leading out, not as leading to a folder.
    if (rules.links == CopiedLinks::InsideOnly && !resolves_inside(link, root)) {
        return source_failed(fmt::format("The link {} leads out of the {}, which {} {} copy doesn't follow.", link.string(),
                                         rules.what, article(rules.what), rules.what),
                             "a link that leads out");
    }
    if (S_ISDIR(target.st_mode)) {
        return source_failed(fmt::format("The link {} leads to a folder, which {} {} copy doesn't follow.", link.string(),
                                         article(rules.what), rules.what),
                             "a link to a folder");
    }
    if (!S_ISREG(target.st_mode)) {
        return not_copied(link);
    }
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits:
    // 0100644 becomes 0644.
    return static_cast<mode_t>(target.st_mode & 07777);
}

// `root` stays the folder first asked for while `from` and `to` go down a level with each call:
// `left_out` paths and the inside check for links are both measured from it.
Result<void, CopyFailure> copy_folder_under(fs::path const& root, fs::path const& from, fs::path const& to,
                                            FolderCopy const& rules) {
    // A folder already at `to` is no error, so its other entries stay.
    std::error_code error;
    fs::create_directories(to, error);
    if (error) {
        return tl::unexpected(CopyFailure{CopySide::Target, path_error(to, error.value()), system_error_text(error.value())});
    }
    // Closes the folder on every way out, the early returns of `TRY` included. Each level of the
    // walk keeps one folder open.
    std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(from.c_str()), ::closedir);
    if (!folder) {
        return source_error(from, errno);
    }
    for (;;) {
        // `readdir` returns null both at the end and on an error; only `errno` tells them apart,
        // and the copies made in the last round may have left a value in it.
        errno = 0;
        auto const* entry = ::readdir(folder.get());
        if (!entry) {
            if (errno != 0) return source_error(from, errno);
            return {};
        }
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        auto source = from / name;
        // Asked before the entry is looked at, so a folder left out is never walked. With root
        // "/a/world", the entry "/a/world/session.lock" is asked about as "session.lock".
        if (rules.left_out && rules.left_out(source.lexically_relative(root))) continue;
        struct stat own {};
        // `lstat` describes the link itself; with `stat` the link branches below would never be
        // taken.
        if (::lstat(source.c_str(), &own) != 0) {
            return source_error(source, errno);
        }
        if (S_ISDIR(own.st_mode)) {
            TRY(copy_folder_under(root, source, to / name, rules));
        } else if (S_ISLNK(own.st_mode) && rules.links == CopiedLinks::Skipped) {
            if (rules.skipped_link) rules.skipped_link(source);
        } else if (S_ISLNK(own.st_mode)) {
            auto mode = TRY(followed_link(root, source, rules));
            TRY(copy_file_contents(source, to / name, {.mode = mode, .follow = FollowLinks::Yes}));
        } else if (S_ISREG(own.st_mode)) {
            // The default options don't follow links, so a link put here since the `lstat` fails
            // the copy.
            TRY(copy_file_contents(source, to / name));
        } else if (rules.skipped_special) {
            // A FIFO, a socket or a device has no contents to copy, and opening a FIFO
            // would wait for a writer for ever.
            rules.skipped_special(source);
        } else {
            return not_copied(source);
        }
    }
}

}  // namespace

Result<void, CopyFailure> copy_file_replacing(fs::path const& source, fs::path const& destination,
                                              FileCopy const& options) {
    // The temporary stands in the destination's own folder, because a rename can't cross file
    // systems.
    auto temporary = destination.parent_path() / atomic_write_temporary_name(destination.filename().string());
    if (auto copied = copy_file_contents(source, temporary, options); !copied) {
        auto failure = std::move(copied).error();
        // The temporary's name means nothing to the user: the file it was to replace does.
        if (failure.side == CopySide::Target) failure.text = destination.string() + ": " + failure.reason;
        return tl::unexpected(std::move(failure));
    }
    // Only the reason is asked for, so the sentence below can name the destination instead of the
    // temporary.
    if (auto placed = rename_file(temporary, destination, FailureText::ReasonOnly); !placed) {
        ::unlink(temporary.c_str());
        return tl::unexpected(CopyFailure{CopySide::Target, destination.string() + ": " + placed.error(), placed.error()});
    }
    return {};
}

std::string copy_error(CopyFailure const& failure, fs::path const& target) {
    // The failure's own text may name a path under the staging name, so it is dropped for
    // `target`.
    if (failure.side == CopySide::Target) {
        return fmt::format("{}: {}", target.string(), failure.reason);
    }
    return failure.text;
}

Result<void, CopyFailure> copy_folder(fs::path const& from, fs::path const& to, FolderCopy const& rules) {
    return copy_folder_under(from, from, to, rules);
}

}  // namespace varneth::base
