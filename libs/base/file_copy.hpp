// The launcher's one copy of files and folders: a world copied or handed to a server,
// an instance copied or made from another launcher's folder, a pack or a data pack
// staged into its folder. A file's bytes go into a new file created exclusively (never
// through a link planted at its name); the source is opened without waiting and read
// only once it is seen to be a regular file, so a FIFO put in a file's place never
// holds a copy up. A failure says which side failed and the system's own reason: a
// full disk on the target is told as a full disk there, never as a damaged source.
// The file copy's creates and writes pass the test seam of `write_steps.hpp` ("create",
// "write", "sync", "close"), so a test can fill the disk at any of them.
// Thread rule: any thread; no shared state.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/files.hpp"
#include "base/result.hpp"

namespace varneth::base {

// The side of a copy that failed: what was read, or what was being written.
enum class CopySide : std::uint8_t { Source, Target };

struct CopyFailure {
    CopySide side = CopySide::Source;
    // The whole sentence, naming the entry that failed: "{path}: {reason}", or one that
    // says which link the copy doesn't follow.
    std::string text;
    // The reason alone ("No space left on device"), for a caller that names a target
    // being built under a staging name by the name it will take.
    std::string reason;
};

// A failure as the {error} of a sentence that names what was copied ("Could not copy
// {name}: {error}"): the entry that failed on the source's side; on the target's, the
// place the copy was going to, `target` (the name a copy built under a staging name
// will take), with the system's reason: "{target}: No space left on device".
std::string copy_error(CopyFailure const& failure, fs::path const& target);

enum class FollowLinks : std::uint8_t { No, Yes };

struct FileCopy {
    // The copy's permission bits, applied exactly; none: the source's own.
    std::optional<mode_t> mode{};
    // Whether a link at the source is opened as the file it names (a link the caller
    // has checked, or a file a user named); otherwise a link fails the copy.
    FollowLinks follow = FollowLinks::No;
    // Flush the copy's bytes to disk before it counts as made.
    SyncFile sync = SyncFile::No;
};

// Copies the regular file `source` into the new file `destination`; nothing may stand
// there. A failed copy removes what it wrote. Source failures: "{source}: {error}",
// "{source}: not a regular file"; target failures: "{destination}: {error}".
Result<void, CopyFailure> copy_file_contents(fs::path const& source, fs::path const& destination,
                                             FileCopy const& options = {});

// Copies the regular file `source` over whatever file stands at `destination`: the copy
// is made whole under a temporary name beside it (`atomic_write_temporary_name`) and
// renamed over it, so the old file stays whole until the new one takes its place, and a
// link standing there is replaced rather than written through. Failures as
// `copy_file_contents`, a target's naming `destination`.
Result<void, CopyFailure> copy_file_replacing(fs::path const& source, fs::path const& destination,
                                              FileCopy const& options = {});

// What a folder copy does with a link.
enum class CopiedLinks : std::uint8_t {
    // A link to a file inside the folder is copied as that file; one that leads out of
    // it (to a key in ~/.ssh), to a folder or nowhere ends the copy with a sentence.
    InsideOnly,
    // A link to a file anywhere is copied as that file (a folder the user chose by
    // path for a place of its own); one to a folder or nowhere ends the copy.
    AnyFile,
    // Every link is left out and handed to `FolderCopy::skipped_link`.
    Skipped,
};

struct FolderCopy {
    // What the sentences call the folder: "world", "instance", "data pack".
    std::string_view what;
    CopiedLinks links = CopiedLinks::InsideOnly;
    // Entries left out without a word, by their path relative to the folder copied (the
    // game root's own folders, a world's `session.lock`); none when empty.
    std::function<bool(fs::path const& relative)> left_out{};
    // Each link left out under `CopiedLinks::Skipped`.
    std::function<void(fs::path const& link)> skipped_link{};
    // A FIFO, a socket or a device (never opened) is left out and handed here, to be
    // told; without it, one ends the copy: "{path}: not a file or a folder".
    std::function<void(fs::path const& special)> skipped_special{};
};

// Copies the folder `from` into `to` (made, with any missing parents): folders walked,
// files copied as `copy_file_contents` copies them, links as `rules` say. Failures name
// the entry: "{path}: {error}"; "The link {path} can't be followed: {error}"; "The link
// {path} leads out of the {what}, which a {what} copy doesn't follow."; "The link {path}
// leads to a folder, which a {what} copy doesn't follow."; "{path}: not a file or a
// folder". What was copied before a failure stays for the caller, who built `to` under
// a staging name, to remove.
Result<void, CopyFailure> copy_folder(fs::path const& from, fs::path const& to, FolderCopy const& rules);

}  // namespace varneth::base
