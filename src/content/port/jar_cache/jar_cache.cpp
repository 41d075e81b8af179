/*
 * Brings the wanted jars into the cache in phases, each of which ends the call at its first
 * failure. The digests are checked, then the files already present are hashed, then consent is
 * obtained, then the addresses of all missing jars are looked up, and only after that are the
 * folder made and the jars downloaded one by one. Because of this order a bad digest, a damaged
 * file or a jar without an address is reported before any download starts.
 */
#include "content/port/jar_cache/jar_cache.hpp"

#include <cerrno>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "base/text.hpp"
#include "port_pack/checked_write.hpp"
#include "content/port/downloads/jar_download.hpp"

namespace varneth::port::jar_cache {

namespace fs = std::filesystem;

namespace {

// A SHA-512 is 64 bytes, two digits each. Both letter cases pass, so the caller still has to
// lower-case the text.
bool is_sha512_text(std::string_view text) {
    return text.size() == 128 && std::ranges::all_of(text, [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// Lets the callers write an error as a braced list that names only the fields its kind uses.
tl::unexpected<JarCacheError> failure(JarCacheError error) {
    return tl::unexpected(std::move(error));
}

}  // namespace

// The digest is used as it stands, so it must already be 128 lower-case digits to give the name
// `fetch_pack_jars` looks for.
fs::path jar_cache_path(fs::path const& data_folder, JarRef const& jar) {
    return data_folder / "jars" / (jar.sha512 + ".jar");
}

Result<void, JarCacheError> fetch_pack_jars(fs::path const& data_folder, std::vector<WantedJar> wanted,
                                            JarDownloadPolicy const& policy, JarSources const& sources) {
    // A digest names a file in the cache: anything but 128 hexadecimal digits could
    // name another path, and an upper-case one would never match the computed digest.
    for (auto& entry : wanted) {
        if (!is_sha512_text(entry.jar.sha512)) {
            return failure({.kind = JarCacheError::Kind::JarFailed,
                            .jar = entry.jar,
                            .path = data_folder / "jars",
                            .reason = "not a SHA-512"});
        }
        entry.jar.sha512 = base::ascii_lower(entry.jar.sha512);
    }
    std::vector<std::pair<WantedJar, fs::path>> missing;
    for (auto const& entry : wanted) {
        auto path = jar_cache_path(data_folder, entry.jar);
        std::error_code error;
        auto status = fs::status(path, error);
        // Only a definite "not found" makes a jar missing. Any other trouble, such as a folder
        // that may not be read, goes on to the hashing and is reported there instead of leading to
        // a download.
        if (status.type() == fs::file_type::not_found) {
            missing.emplace_back(entry, path);
            continue;
        }
        auto digest = port_pack::digest_file_capped(base::DigestKind::Sha512, path);
        if (!digest) {
            return failure({.kind = JarCacheError::Kind::CacheUnreadable, .path = path, .reason = digest.error()});
        }
        if (*digest != entry.jar.sha512) {
            return failure({.kind = JarCacheError::Kind::Sha512Mismatch,
                            .path = path,
                            .expected = entry.jar.sha512,
                            .actual = *digest});
        }
    }
    if (missing.empty()) {
        return {};
    }
    std::vector<JarRef> references;
    for (auto const& [entry, path] : missing) {
        references.push_back(entry.jar);
    }
    // An empty `std::function` throws when called, so it is tested first; Asked without a callback
    // counts as a refusal.
    bool allowed = policy.kind == JarDownloadPolicy::Kind::Allowed ||
                   (policy.kind == JarDownloadPolicy::Kind::Asked && policy.ask && policy.ask(references));
    if (!allowed) {
        return failure({.kind = JarCacheError::Kind::NotAllowed, .missing = std::move(missing)});
    }
    auto urls = sources.version_files(references);
    if (!urls) {
        return failure(
            {.kind = JarCacheError::Kind::LookupFailed, .missing = std::move(missing), .reason = urls.error()});
    }
    // Kept in step with `missing`: `addresses[i]` belongs to `missing[i]`. The list is completed
    // before the first download, so one unknown jar stops the call with nothing fetched.
    std::vector<std::string> addresses;
    for (auto const& [entry, path] : missing) {
        auto found = urls->find(entry.jar.sha512);
        if (found == urls->end()) {
            return failure({.kind = JarCacheError::Kind::JarFailed,
                            .jar = entry.jar,
                            .path = path,
                            .reason = "no exact file on Modrinth"});
        }
        addresses.push_back(found->second);
    }
    // Made only now, so a call that needs no download or is refused leaves no new folder behind.
    if (auto made = base::create_folders(data_folder / "jars", FailureText::ReasonOnly); !made) {
        return failure(
            {.kind = JarCacheError::Kind::CacheUnreadable, .path = data_folder / "jars", .reason = made.error()});
    }
    // Jars stored before a failure stay: if the second of three fails, the first is kept, the
    // third is not requested, and the next call finds the first in the cache.
    for (std::size_t i = 0; i < missing.size(); ++i) {
        auto const& [entry, path] = missing[i];
        auto downloaded = downloads::download_modrinth_jar(addresses[i], entry.jar.sha512, path, sources.modrinth_files_host,
                                                sources.fetch);
        if (!downloaded) {
            return failure(
                {.kind = JarCacheError::Kind::JarFailed, .jar = entry.jar, .path = path, .reason = downloaded.error()});
        }
    }
    return {};
}

}  // namespace varneth::port::jar_cache
