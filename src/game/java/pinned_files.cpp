/*
 * Hashes bytes and files with SHA-1, replaces files whole and fetches bytes against a pinned
 * digest. The base helpers do the hashing and writing; the functions here shape failures for their
 * callers, and fetch_pinned hands on no bytes before sha1_hex has matched them.
 */
#include "game/java/pinned_files.hpp"

#include "base/digest.hpp"
#include "base/files.hpp"

namespace varneth::java {

std::string sha1_hex(std::string_view bytes) {
    return base::digest_hex(base::DigestKind::Sha1, bytes);
}

std::optional<std::string> file_sha1(fs::path const& path) {
    auto digest = base::file_digest_hex(base::DigestKind::Sha1, path);
    if (!digest) {
        return std::nullopt;
    }
    return std::move(*digest);
}

Result<void> write_file_atomically(fs::path const& path, std::string_view bytes) {
    if (path.has_parent_path()) {
        // Only the reason is asked for, because the destination is put in front of it here.
        if (auto made = base::create_folders(path.parent_path(), FailureText::ReasonOnly); !made) {
            return fail("{}: {}", path.string(), made.error());
        }
    }
    base::AtomicWrite options;
    options.failure_text = FailureText::ReasonOnly;
    // Downloads are cheap to fetch again; flushing the folder after every library
    // would only slow an install down.
    options.sync_folder = base::SyncFolder::No;
    if (auto written = base::write_file_atomic(path, bytes, options); !written) {
        return fail("{}: {}", path.string(), written.error());
    }
    return {};
}

Result<std::string> fetch_pinned(Fetcher const& fetcher, std::string const& url, std::string_view sha1) {
    auto bytes = TRY(fetcher(url));
    // The comparison is exact text, so a pin in upper-case digits never matches.
    if (auto actual = sha1_hex(bytes); actual != sha1) {
        return fail("is not the one Varneth pins (sha1 {})", actual);
    }
    return bytes;
}

}  // namespace varneth::java
