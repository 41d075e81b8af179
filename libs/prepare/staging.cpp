/*
 * Puts a pinned file at its destination in two phases, so a reader of the destination sees the old
 * file or the complete new one. stage_file makes a temporary copy in the destination's folder, by
 * a clone where the file system allows it and otherwise by reading and writing, and compares its
 * digest with the pin. The StagedFile it returns owns that copy: commit renames it into place, and
 * destruction without a commit deletes it. When no copy is needed the record holds no temporary
 * name, and commit just returns the destination.
 */
#include "prepare/staging.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>

#include <fmt/format.h>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "base/text.hpp"
#include "prepare/files.hpp"

namespace varneth::prepare {

namespace {

std::atomic<std::uint64_t> s_staging_counter{0};

// The name lies in the destination's own folder because a rename cannot cross file systems. The
// process id separates processes and the counter separates calls within one: process 4242 staging
// client.jar twice gets .client.jar.partial-4242-0 and then .client.jar.partial-4242-1.
fs::path temporary_name(fs::path const& destination) {
    return destination.parent_path() /
           fmt::format(".{}.partial-{}-{}", base::utf8_lossy(destination.filename().string()), ::getpid(),
                       s_staging_counter.fetch_add(1));
}

base::DigestKind digest_kind(std::string_view algorithm) {
    return algorithm == "sha1" ? base::DigestKind::Sha1 : base::DigestKind::Sha256;
}

// Call this directly after the failed system call, before anything else can change errno. In a
// return statement it runs before the local descriptors are closed, so closing them cannot replace
// the error.
std::error_code last_error() {
    return {errno, std::generic_category()};
}

// A write may take fewer bytes than asked: if 4096 of 65536 are taken, the loop goes on with the
// remaining 61440. On false, errno still describes the failed write, and copy_hashing reads it
// from there.
bool write_whole(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

// A moved-from optional still holds a value, so the exchange is needed to empty it. Otherwise both
// records would count as owners and the old one's destructor could act on the file.
StagedFile::StagedFile(StagedFile&& other) noexcept
    : m_destination(std::move(other.m_destination)), m_temporary(std::exchange(other.m_temporary, std::nullopt)) {}

StagedFile::~StagedFile() {
    discard();
}

void StagedFile::discard() {
    if (m_temporary) {
        // Removal is best effort: this runs in the destructor, which has no way to report an
        // error.
        std::error_code ignored;
        fs::remove(*m_temporary, ignored);
        m_temporary.reset();
    }
}

Result<fs::path> StagedFile::commit() && {
    if (!m_temporary) {
        return m_destination;
    }
    std::error_code error;
    // Replaces an existing destination in one step. If it fails, the temporary name is kept, so
    // the destructor still removes the copy.
    fs::rename(*m_temporary, m_destination, error);
    if (error) {
        return fail(path_error_text(m_destination, error));
    }
    m_temporary.reset();
    return m_destination;
}

std::error_code clone_file(fs::path const& source, fs::path const& target) {
    base::UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in) {
        return last_error();
    }
    base::UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!out) {
        return last_error();
    }
    // Works only where the file system supports sharing blocks between the two files. On failure
    // the target already exists as an empty file, which the caller must overwrite or remove.
    if (::ioctl(out.get(), FICLONE, in.get()) != 0) {
        return last_error();
    }
    return {};
}

// The digest covers the bytes as they are written, which saves a second read of the copy. A
// failure midway leaves a partial target behind; in stage_file the StagedFile removes it.
tl::expected<std::string, std::error_code> copy_hashing(fs::path const& source, fs::path const& target,
                                                        std::string_view algorithm) {
    base::UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in) {
        return tl::unexpected(last_error());
    }
    base::UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!out) {
        return tl::unexpected(last_error());
    }
    base::Hasher hasher(digest_kind(algorithm));
    std::string buffer(65536, '\0');
    while (true) {
        ssize_t count = ::read(in.get(), buffer.data(), buffer.size());
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return tl::unexpected(last_error());
        }
        if (count == 0) {
            break;
        }
        std::string_view piece(buffer.data(), static_cast<std::size_t>(count));
        if (!write_whole(out.get(), piece)) {
            return tl::unexpected(last_error());
        }
        hasher.update(piece);
    }
    return hasher.finish_hex();
}

Result<StagedFile> stage_file(fs::path const& source, fs::path const& destination, std::string_view expected,
                              std::string_view algorithm, AlreadyRight already_right) {
    // Neither the source nor the destination is touched here; the caller answers for the content.
    if (already_right == AlreadyRight::Yes) {
        return StagedFile(destination, std::nullopt);
    }
    std::error_code error;
    // A matching destination ends the work before the source is opened, so the source may then be
    // missing or different. A destination that exists but cannot be hashed is an error, not a
    // reason to replace it.
    if (fs::is_regular_file(destination, error)) {
        if (TRY(hash_file(destination, algorithm)) == expected) {
            return StagedFile(destination, std::nullopt);
        }
    }
    fs::create_directories(destination.parent_path(), error);
    if (error) {
        return fail(error.message());
    }
    // The record is made before the first byte is written, so each early return below also deletes
    // the temporary file.
    StagedFile staged(destination, temporary_name(destination));
    fs::path const& temporary = *staged.temporary();
    std::string copied;
    // An empty error code means success, so this branch is the cloned case. Cloning yields no
    // digest, hence the separate read. The fallback reopens the same name and truncates whatever
    // the failed clone left.
    if (!clone_file(source, temporary)) {
        copied = TRY(hash_file(temporary, algorithm));
    } else {
        auto hashed = copy_hashing(source, temporary, algorithm);
        if (!hashed) {
            return fail(path_error_text(source, hashed.error()));
        }
        copied = std::move(*hashed);
    }
    // The digests are compared as text, so the pin must match the computed hex in letter case too.
    if (copied != expected) {
        return fail("{} is not the pinned file: expected {} {}, got {}", source.string(), algorithm, expected, copied);
    }
    return staged;
}

}  // namespace varneth::prepare
