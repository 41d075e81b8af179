/*
 * Bytes go into a temporary file next to the destination and get their final name as the last
 * step. `begin` creates that file, `append` hashes and writes the pieces under the cap, and
 * `finish` or `finish_by_digest` closes the hash and hands over to `place`, which flushes, closes
 * and names the file. Closing the hash and the descriptor ends the object's use, so a single
 * finish call comes last. A failure on the way leaves the temporary file to the destructor.
 */
#include "port_pack/checked_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

#include "base/text.hpp"

namespace varneth::port_pack {

namespace fs = std::filesystem;

namespace {

std::atomic<std::uint64_t> s_sequence{0};

constexpr std::size_t k_piece = 65'536;

std::string_view digest_name(base::DigestKind kind) {
    return kind == base::DigestKind::Sha512 ? "SHA-512" : "SHA-1";
}

tl::unexpected<std::string> system_failure() {
    return fail(base::system_error_text(errno));
}

Result<void> place_kept(fs::path const& temporary, fs::path const& destination) {
    // link refuses a name already taken in one step, where rename would replace the file there.
    if (::link(temporary.c_str(), destination.c_str()) == 0) {
        if (::unlink(temporary.c_str()) != 0) {
            return system_failure();
        }
        return {};
    }
    if (errno == EEXIST) {
        return system_failure();
    }
    // No hard links on this file system: copy, and never leave half a destination.
    std::error_code error;
    if (!fs::copy_file(temporary, destination, fs::copy_options::none, error)) {
        // file_exists means somebody else's file, which must stay; another error can leave a
        // partial copy under the final name.
        if (error != std::errc::file_exists) {
            fs::remove(destination, error);
        }
        return fail(error.message());
    }
    return {};
}

}  // namespace

CheckedFile::CheckedFile(fs::path destination, fs::path temporary, base::UniqueFd fd, base::DigestKind digest,
                         std::uint64_t cap)
    : m_destination(std::move(destination)),
      m_temporary(std::move(temporary)),
      m_fd(std::move(fd)),
      m_digest(digest),
      m_hasher(std::make_unique<base::Hasher>(digest)),
      m_cap(cap) {}

// The source's path is emptied with exchange because a moved-from path need not be empty, and the
// source's destructor would then unlink the file still being written.
CheckedFile::CheckedFile(CheckedFile&& other) noexcept
    : m_destination(std::move(other.m_destination)),
      m_temporary(std::exchange(other.m_temporary, {})),
      m_fd(std::move(other.m_fd)),
      m_digest(other.m_digest),
      m_hasher(std::move(other.m_hasher)),
      m_cap(other.m_cap),
      m_written(other.m_written) {}

// After a rename the name is gone and this unlink just fails; after the copy in place_kept it is
// what removes the temporary.
CheckedFile::~CheckedFile() {
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
    }
}

Result<CheckedFile> CheckedFile::begin(fs::path destination, base::DigestKind digest, std::uint64_t cap) {
    // The same folder means the same file system, which rename and link need. The pid and the
    // sequence keep processes and threads apart, and O_EXCL refuses a leftover of the same name.
    auto temporary = destination.parent_path() /
                     fmt::format(".varneth-download-{}-{}.part", ::getpid(), s_sequence.fetch_add(1));
    base::UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd) {
        return system_failure();
    }
    return CheckedFile(std::move(destination), std::move(temporary), std::move(fd), digest, cap);
}

Result<void> CheckedFile::append(std::string_view piece) {
    while (!piece.empty()) {
        auto part = piece.substr(0, k_piece);
        // m_written stays at or below m_cap, so the subtraction can't wrap. With a 1 MiB cap
        // already full, one more byte gives 1 > 0 and fails before it is hashed or written.
        if (part.size() > m_cap - m_written) {
            return fail("jar exceeds {} MiB", m_cap >> 20);
        }
        m_hasher->update(part);
        std::size_t done = 0;
        // write may take fewer bytes than asked, so the rest is offered again; the hash has
        // already taken the whole part once.
        while (done < part.size()) {
            auto wrote = ::write(m_fd.get(), part.data() + done, part.size() - done);
            if (wrote < 0 && errno == EINTR) {
                continue;
            }
            if (wrote < 0) {
                return system_failure();
            }
            done += static_cast<std::size_t>(wrote);
        }
        m_written += part.size();
        piece.remove_prefix(part.size());
    }
    return {};
}

Result<void> CheckedFile::finish(std::optional<std::string_view> expected, Placement placement) {
    auto computed = m_hasher->finish_hex();
    if (expected && !(expected->size() == computed.size() && base::equal_ignoring_ascii_case(*expected, computed))) {
        return fail("{} {}, the pack says {}", digest_name(m_digest), computed, *expected);
    }
    return place(placement);
}

Result<fs::path> CheckedFile::finish_by_digest(std::function<Result<fs::path>(std::string const& digest)> const& place_of,
                                               Placement placement) {
    // Set first, because `place` takes both the final name and the folder to sync from
    // m_destination.
    m_destination = TRY(place_of(m_hasher->finish_hex()));
    TRY(place(placement));
    return m_destination;
}

Result<void> CheckedFile::place(Placement placement) {
    // Without a flush before the naming, a crash could leave the final name on a file whose bytes
    // had not reached the disk.
    if (::fsync(m_fd.get()) != 0) {
        return system_failure();
    }
    m_fd.reset();
    if (placement == Placement::Replace) {
        if (::rename(m_temporary.c_str(), m_destination.c_str()) != 0) {
            return system_failure();
        }
    } else {
        TRY(place_kept(m_temporary, m_destination));
    }
    best_effort(base::sync_folder(m_destination.parent_path()));  // the file is whole already
    return {};
}

Result<std::string> digest_file_capped(base::DigestKind kind, fs::path const& path) {
    base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        return system_failure();
    }
    base::Hasher hasher(kind);
    std::string piece(k_piece, '\0');
    std::uint64_t total = 0;
    while (true) {
        auto got = ::read(fd.get(), piece.data(), piece.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return system_failure();
        }
        if (got == 0) {
            return hasher.finish_hex();
        }
        total += static_cast<std::uint64_t>(got);
        if (total > k_checked_file_cap) {
            return fail("jar exceeds 512 MiB");
        }
        hasher.update(std::string_view(piece.data(), static_cast<std::size_t>(got)));
    }
}

}  // namespace varneth::port_pack
