/*
 * Downloads release files and unpacks them into a folder. Both downloads stream the body through a
 * PartFile, which hashes the bytes as it writes them to a temporary sibling and takes the final
 * name only after the digest matches. The pinned variant also enforces an exact upper size and can
 * be cancelled between pieces. Unpacking is a separate step: it walks the archive entry by entry,
 * checks or remaps each path and link, reduces the permissions, and only then lets the disk writer
 * create anything for that entry.
 */
#include "game/releases/release_archives.hpp"

// Constants only: the functions come through the loaded table.
#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <fmt/core.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

#include "game/releases/code_host.hpp"
#include "game/releases/release_trust.hpp"
#include "base/digest.hpp"
#include "base/files.hpp"
#include "base/relative_path.hpp"
#include "base/text.hpp"
#include "services/i18n/i18n.hpp"
#include "archives/archive_library.hpp"
#include "archives/zip_archive.hpp"

namespace varneth::releases {

namespace {

namespace fs = std::filesystem;

// The largest piece written at once, and so the widest gap between two progress reports or cancel
// checks.
constexpr std::size_t k_chunk_size = 65'536;

// The temporary sibling of one download: removed on every path but a finished one.
class PartFile {
public:
    static Result<PartFile> create(fs::path const& destination) {
        fs::path temp = destination;
        // For "a.zip" in process 41 this gives "a.zip.part-41". Staying in the destination's
        // folder keeps the later rename within one file system.
        temp += fmt::format(".part-{}", ::getpid());
        // O_TRUNC clears a leftover of the same name, and O_NOFOLLOW makes the open fail if that
        // name is a symbolic link.
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            return fail(base::system_error_text(errno));
        }
        return PartFile(std::move(temp), base::UniqueFd(fd));
    }

    PartFile(PartFile&& other) noexcept
        : m_path(std::move(other.m_path)), m_fd(std::move(other.m_fd)), m_hasher(std::move(other.m_hasher)),
          m_done(other.m_done) {
        // The moved-from object must not unlink the file that the new one now owns.
        other.m_done = true;
    }
    PartFile& operator=(PartFile&&) = delete;
    // A failed write, a wrong digest or a failed rename all end here with m_done still false, so
    // the temporary file goes away without any cleanup at the callers.
    ~PartFile() {
        if (!m_done) {
            m_fd.reset();
            ::unlink(m_path.c_str());
        }
    }

    Result<void> write(std::string_view bytes) {
        // The digest covers the bytes in the order they arrive, so the file need not be read again
        // before it is published.
        m_hasher.update(bytes);
        return base::write_all(m_fd.get(), bytes);
    }

    // Compares the digest, then moves the file to its final name.
    Result<void> publish(std::string_view name, std::string_view expected_sha256, fs::path const& destination) {
        // finish_hex ends the hash, so no write may follow. A mismatch returns before the
        // destination is touched.
        TRY(check_signed_digest(name, m_hasher.finish_hex(), expected_sha256));
        // On disk before it takes the name, so a crash never leaves a short file there.
        if (::fsync(m_fd.get()) != 0) {
            return fail(base::system_error_text(errno));
        }
        // Closed by hand because close can still report a write error, which the destructor of the
        // descriptor could not pass on. release gives up ownership first, so it is not closed
        // twice.
        if (::close(m_fd.release()) != 0) {
            return fail(base::system_error_text(errno));
        }
        // An existing file at the destination is replaced in one step; readers see the old file or
        // the complete new one.
        if (::rename(m_path.c_str(), destination.c_str()) != 0) {
            return fail(base::system_error_text(errno));
        }
        m_done = true;
        return {};
    }

private:
    PartFile(fs::path path, base::UniqueFd fd)
        : m_path(std::move(path)), m_fd(std::move(fd)), m_hasher(base::DigestKind::Sha256) {}

    fs::path m_path;
    base::UniqueFd m_fd;
    base::Hasher m_hasher;
    // True once the temporary name is no longer this object's to remove, either after the rename
    // or after a move.
    bool m_done = false;
};

// Maps the bytes so far to 0 through 0.9: 50 of 200 bytes give 0.225. A total above the size is
// held at 0.9, and an unknown size of 0 is taken as 1, so the first byte already reports 0.9.
double scaled(std::uint64_t total, std::uint64_t size) {
    double whole = size == 0 ? 1.0 : static_cast<double>(size);
    return std::min(static_cast<double>(total) / whole, 1.0) * 0.9;
}

// Content-Length as an unsigned decimal with an optional "+"; 0 for anything else.
std::uint64_t content_length_of(std::optional<std::string> const& header) {
    if (!header) {
        return 0;
    }
    std::string_view text = *header;
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return 0;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return 0;
        }
        std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, since unsigned arithmetic would wrap silently. With
        // 1844674407370955161 read so far, a next digit 5 just fits the 64-bit maximum and a 6
        // gives 0.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            return 0;
        }
        value = value * 10 + digit;
    }
    return value;
}

// The transfer through `release_by_url`; the receiver's own failure comes first, as it
// is the reason the transfer stopped.
Result<void> fetch_into(CodeHost const& host, std::string_view url, http::BodyReceiver const& receiver,
                        std::optional<std::string> const& local_failure, std::optional<PartFile> const& part,
                        std::optional<HostFailure>* failed = nullptr) {
    // local_failure and part are references to the caller's variables, which the receiver fills
    // during this call; they are meaningful only after it returns.
    auto answered = release_by_url(host, url, receiver, failed);
    if (local_failure) {
        return fail(*local_failure);
    }
    if (!answered) {
        return fail(answered.error());
    }
    // Still empty when on_head never ran; without this test the callers would publish through an
    // empty optional.
    if (!part) {
        return fail("{} answered without a body", url);
    }
    return {};
}

// "a/b.zip" gives "b.zip", and text without a slash is returned whole.
std::string url_file_name(std::string_view url) {
    auto slash = url.rfind('/');
    return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

// The deleter carries the library because the free function is reached through its table and not
// linked by name.
struct ArchiveReadFree {
    archives::ArchiveLibrary const* library;
    void operator()(archive* a) const { library->read_free(a); }
};
struct ArchiveWriteFree {
    archives::ArchiveLibrary const* library;
    void operator()(archive* a) const { library->write_free(a); }
};

// The library may have no text for an error, and building a string from null is undefined.
std::string archive_error(archives::ArchiveLibrary const& library, archive* a) {
    char const* text = library.error_string(a);
    return text ? std::string(text) : std::string("the archive can't be read");
}

// The reason follows the quoted entry name directly, so it must be worded as the rest of that
// sentence, such as "links outside the archive's folder".
std::string refusal(std::string_view entry, std::string_view why) {
    return fmt::format("{} {}, so the archive was not unpacked.", base::quoted_text(entry), why);
}

// Whether a link's target stays inside the folder. ".." may only lead the target: a
// ".." after a named part could climb out of a folder that another link of the same
// archive made ("s" -> "." and then "t" -> "s/.."), which no text check would see.
bool link_stays_inside(std::string const& entry_path, std::string_view target) {
    // An absolute target ignores the link's folder, and a backslash is refused outright rather
    // than taken as a separator or as part of a name.
    if (target.empty() || target.starts_with('/') || target.find('\\') != std::string_view::npos) {
        return false;
    }
    // Depth of the folder that holds the link, then walk the target's parts.
    std::vector<std::string> parts;
    {
        std::string_view rest = entry_path;
        while (!rest.empty()) {
            auto slash = rest.find('/');
            parts.emplace_back(rest.substr(0, slash));
            rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        }
        // Drops the link's own name, leaving its folder. The path must not be empty, which the
        // caller ensures by skipping such entries first.
        parts.pop_back();
    }
    std::string_view rest = target;
    bool named_part_seen = false;
    while (!rest.empty()) {
        auto slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        // Doubled slashes and "." do not move, so they neither change the depth nor count as a
        // named part.
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            // For the link "a/b/l", the target "../../c" climbs two levels and passes, while
            // "../../../c" finds no folder left and fails. "x/../y" fails as well, although it
            // would end inside.
            if (parts.empty() || named_part_seen) {
                return false;
            }
            parts.pop_back();
        } else {
            named_part_seen = true;
            parts.emplace_back(part);
        }
    }
    return true;
}

}  // namespace

// The expected size only scales the progress here; whether the file is kept depends on the digest
// in publish.
Result<void> download_release_asset(CodeHost const& host, std::string_view url, std::uint64_t expected_size,
                                    std::string_view expected_sha256, fs::path const& destination,
                                    DownloadProgress const& progress) {
    std::optional<PartFile> part;
    std::optional<std::string> local_failure;
    std::uint64_t size = expected_size;
    std::uint64_t total = 0;
    http::BodyReceiver receiver;
    receiver.on_head = [&](http::Response const& head) {
        // A caller that knows no size passes 0, and the server's header then stands in. If that is
        // unusable too, the size stays 0, which scaled handles.
        if (size == 0) {
            size = content_length_of(head.header("Content-Length"));
        }
        // Creating the file only when the response head arrives means a request that fails earlier
        // leaves nothing on disk.
        auto created = PartFile::create(destination);
        if (!created) {
            local_failure = created.error();
            return false;
        }
        part.emplace(std::move(*created));
        return true;
    };
    receiver.on_chunk = [&](std::string_view chunk) {
        // curl hands over what arrived; keep the reports at most one buffer apart.
        while (!chunk.empty()) {
            std::string_view piece = chunk.substr(0, k_chunk_size);
            chunk.remove_prefix(piece.size());
            if (auto written = part->write(piece); !written) {
                // Kept aside because the receiver can only answer false; fetch_into turns the text
                // into the returned error.
                local_failure = written.error();
                return false;
            }
            total += piece.size();
            if (progress) {
                progress(scaled(total, size));
            }
        }
        return true;
    };
    // A failure returns from here, and the destruction of part removes the temporary file.
    TRY(fetch_into(host, url, receiver, local_failure, part));
    return part->publish(url_file_name(url), expected_sha256, destination);
}

Result<void> download_pinned_archive(CodeHost const& host, std::string_view url, std::string_view name, std::uint64_t size,
                                     std::string_view expected_sha256, fs::path const& destination,
                                     PinnedProgress const& progress, std::function<Result<void>()> const& cancelled,
                                     std::optional<std::string> const& too_long, std::optional<HostFailure>* failed) {
    std::optional<PartFile> part;
    std::optional<std::string> local_failure;
    std::uint64_t total = 0;
    // Records the reason and returns false, so a callback can stop the transfer and explain it in
    // one statement.
    auto stop_with = [&](std::string text) {
        local_failure = std::move(text);
        return false;
    };
    http::BodyReceiver receiver;
    receiver.on_head = [&](http::Response const&) {
        // Asked before the file is created, so a download cancelled by then touches no disk.
        if (cancelled) {
            if (auto going = cancelled(); !going) {
                return stop_with(going.error());
            }
        }
        auto created = PartFile::create(destination);
        if (!created) {
            return stop_with(created.error());
        }
        part.emplace(std::move(*created));
        return true;
    };
    receiver.on_chunk = [&](std::string_view chunk) {
        while (!chunk.empty()) {
            // Asked again for each piece, not just for each chunk, so one large chunk can't delay
            // a cancel.
            if (cancelled) {
                if (auto going = cancelled(); !going) {
                    return stop_with(going.error());
                }
            }
            std::string_view piece = chunk.substr(0, k_chunk_size);
            chunk.remove_prefix(piece.size());
            // The pin is the most that is ever written: a longer body is refused at the
            // first byte past it.
            if (piece.size() > size - total) {
                // A text in too_long replaces the whole default message, its lead included.
                return stop_with(too_long.value_or("Download interrupted: " +
                                                   std::string(i18n::tr("Rust toolchain archive exceeds its pinned size."))));
            }
            if (auto written = part->write(piece); !written) {
                return stop_with(written.error());
            }
            // The total never passes the size, so the subtraction above can't wrap. With a size of
            // 100000 and 65536 written, 34464 bytes remain and a piece of 40000 is refused whole.
            total += piece.size();
            if (progress.report) {
                // Lets a caller fit several downloads into one bar: with base 1 and divisor 2, a
                // half-finished file reports (0.45 + 1) / 2 = 0.725. A divisor of 0 counts as 1.
                double divisor = progress.divisor == 0.0 ? 1.0 : progress.divisor;
                progress.report((scaled(total, size) + progress.base) / divisor);
            }
        }
        return true;
    };
    TRY(fetch_into(host, url, receiver, local_failure, part, failed));
    return part->publish(name, expected_sha256, destination);
}

// The name selects the format and archive_path is only opened, so the file on disk may be called
// anything. A failure midway leaves the entries already unpacked in the destination.
Result<void> unpack_release_archive(fs::path const& archive_path, std::string_view name, fs::path const& destination,
                                    UnpackPlan const& plan) {
    int fd = ::open(archive_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return fail(base::system_error_text(errno));
    }
    // Declared before the reader and so destroyed after it: the descriptor stays open as long as
    // the reader may use it.
    base::UniqueFd owned(fd);
    // Links in the folder's own path would trip the reader's refusal to write through
    // links, so the folder is made canonical first.
    TRY(base::create_folders(destination));
    auto root = base::canonical_path(destination);
    if (!root) {
        return fail(base::path_error(destination, root.error()));
    }

    auto const& library = *TRY(archives::archive_library());
    std::unique_ptr<archive, ArchiveReadFree> reader(library.read_new(), {&library});
    std::unique_ptr<archive, ArchiveWriteFree> writer(library.write_disk_new(), {&library});
    if (!reader || !writer) {
        return fail("the archive reader can't be set up");
    }
    // Only the expected format is enabled, so content of another kind fails to open or read
    // instead of being detected and unpacked.
    if (name.ends_with(".tar.gz")) {
        library.read_support_filter_gzip(reader.get());
        library.read_support_format_tar(reader.get());
        library.read_support_format_gnutar(reader.get());
    } else {
        library.read_support_format_zip_seekable(reader.get());
    }
    // The modes are masked below and then applied as they are, whatever the umask;
    // without ARCHIVE_EXTRACT_OWNER files belong to the user.
    library.write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                     ARCHIVE_EXTRACT_PERM);
    if (library.read_open_fd(reader.get(), owned.get(), 32 * 1024) != ARCHIVE_OK) {
        return fail(archive_error(library, reader.get()));
    }

    while (true) {
        archive_entry* entry = nullptr;
        int status = library.read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) {
            break;
        }
        // Warnings are let through here and below; ARCHIVE_FAILED and ARCHIVE_FATAL lie under
        // ARCHIVE_WARN and end the unpacking.
        if (status < ARCHIVE_WARN) {
            return fail(archive_error(library, reader.get()));
        }
        // Asked once for each entry and not inside its data, so a cancel during a large file takes
        // effect at the next header.
        if (plan.cancelled) {
            TRY(plan.cancelled());
        }
        char const* raw_name = library.entry_pathname(entry);
        std::string entry_name = raw_name ? raw_name : "";
        auto relative = base::RelativePath::parse(entry_name);
        if (!relative || entry_name.starts_with('/')) {
            return fail(refusal(entry_name, "is not a plain path inside the archive"));
        }
        if (plan.place) {
            // No place means the entry is left out; the next header read skips its unread data.
            auto placed = plan.place(relative->text());
            if (!placed) {
                continue;
            }
            // The plan's answer goes through the same parsing as the archive's own name, so a
            // remapped path has to keep the same rules.
            relative = base::RelativePath::parse(*placed);
            if (!relative) {
                return fail(refusal(entry_name, "is not a plain path inside the archive"));
            }
        }
        // An empty path stands for the destination itself, which already exists and keeps its own
        // permissions.
        if (relative->text().empty()) {
            continue;
        }
        fs::path target = relative->under(*root);
        mode_t type = library.entry_filetype(entry);
        char const* hardlink = library.entry_hardlink(entry);
        // Tested before the type, because a hard link names another entry of the archive and may
        // carry the type of a regular file.
        if (hardlink != nullptr) {
            auto link = base::RelativePath::parse(hardlink);
            if (link && plan.place && !std::string_view(hardlink).starts_with('/')) {
                // A hard link's target is an archive path like an entry name, so it must be
                // remapped the same way. If the plan leaves the target out, there would be nothing
                // to link to.
                auto placed = plan.place(link->text());
                if (!placed) {
                    return fail(refusal(entry_name, "links to a file outside the archive's folder"));
                }
                link = base::RelativePath::parse(*placed);
            }
            if (!link || std::string_view(hardlink).starts_with('/') || link->text().empty()) {
                return fail(refusal(entry_name, "links to a file outside the archive's folder"));
            }
            // Made absolute like the entry's own path, so the link does not depend on the working
            // directory.
            library.entry_set_hardlink(entry, link->under(*root).c_str());
        } else if (type == AE_IFLNK) {
            // A symbolic link's text is stored unchanged and read relative to the link's folder.
            // The check therefore uses the remapped path, where the link will really lie.
            char const* link_target = library.entry_symlink(entry);
            if (link_target == nullptr || !link_stays_inside(relative->text(), link_target)) {
                return fail(refusal(entry_name, "links outside the archive's folder"));
            }
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            return fail(refusal(entry_name, "is not a file, a folder or a link"));
        }
        library.entry_set_pathname(entry, target.c_str());
        // Plain permission bits only, and none that lets another user change what the
        // launcher later runs: folders and executables at most 0755, other files 0644.
        mode_t perm = library.entry_perm(entry);
        // The masks only take bits away: 0777 becomes 0755, 0666 becomes 0644, 04755 loses its
        // set-user bit, and 0600 stays as it is.
        bool executable = type == AE_IFDIR || (perm & 0111) != 0;
        library.entry_set_perm(entry, perm & (executable ? 0755 : 0644));

        if (library.write_header(writer.get(), entry) < ARCHIVE_WARN) {
            return fail(archive_error(library, writer.get()));
        }
        // Folders and links have no content to copy; a hard link shares that of its target.
        if (type == AE_IFREG && hardlink == nullptr) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            while (true) {
                int read = library.read_data_block(reader.get(), &block, &size, &offset);
                if (read == ARCHIVE_EOF) {
                    break;
                }
                if (read < ARCHIVE_WARN) {
                    return fail(archive_error(library, reader.get()));
                }
                // Each block goes to the offset it was read with, so gaps in a sparse file keep
                // their place.
                if (library.write_data_block(writer.get(), block, size, offset) < ARCHIVE_WARN) {
                    return fail(archive_error(library, writer.get()));
                }
            }
        }
        if (library.write_finish_entry(writer.get()) < ARCHIVE_WARN) {
            return fail(archive_error(library, writer.get()));
        }
    }
    // The writer sets some folder attributes only on closing, so errors can still appear here. The
    // deleter would close it too, but would drop the result.
    if (library.write_close(writer.get()) < ARCHIVE_WARN) {
        return fail(archive_error(library, writer.get()));
    }
    return {};
}

}  // namespace varneth::releases
