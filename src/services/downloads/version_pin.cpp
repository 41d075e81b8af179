/*
 * Brings a Minecraft version file to disk by digest and checks values taken out of such a file.
 * The fetch first hashes what is on disk and returns early on a match; otherwise it downloads,
 * checks the bytes, creates the folders and writes, so a failure before the write leaves the old
 * file as it was. The two readers are separate from the fetch and keep no state; each hands back
 * either the text or a sentence to show.
 */
#include "services/downloads/version_pin.hpp"

#include "base/text.hpp"

#include <fmt/core.h>

#include <nlohmann/json.hpp>

#include "base/digest.hpp"
#include "base/files.hpp"

namespace varneth::downloads {

MinecraftPin minecraft_version_request(std::string version, std::string version_file_sha1) {
    return MinecraftPin{std::move(version), "", {std::move(version_file_sha1)}};
}

Result<void> fetch_mojang_version_file(std::string const& metadata_host, MinecraftPin const& pin,
                                      fs::path const& path, FetchFn const& fetch, LineFn const& report) {
    if (pin.manifest_sha1s.empty()) {
        return fail("Mojang's {} version file has no pinned digest", pin.version);
    }
    auto existing = base::read_file_if_exists(path);
    // A file that can't be read and one that isn't there take the same path: both fall through to
    // the download.
    if (existing && *existing) {
        std::string digest = base::digest_hex(base::DigestKind::Sha1, **existing);
        for (std::string const& accepted : pin.manifest_sha1s) {
            if (digest == accepted) {
                return {};
            }
        }
    }
    // Any listed digest will do for a file already on disk, but a download is asked for by the
    // first one and has to match it. The check for an empty list above is what makes front()
    // valid.
    std::string const& wanted = pin.manifest_sha1s.front();
    if (report) {
        report(fmt::format("Downloading the {} version file from Mojang", pin.version));
    }
    auto bytes = fetch(fmt::format("{}/v1/packages/{}/{}.json", metadata_host, wanted, pin.version));
    if (!bytes) {
        // The fetch's failure is a sentence of its own ("Failed to connect ...",
        // "{url} answered 404"): it follows the file's name after a colon.
        return fail("Mojang's {} version file: {}", pin.version, bytes.error());
    }
    // The sentence names the digest received: the pinned one is known already, the
    // received one tells what the host actually served.
    if (auto received = base::digest_hex(base::DigestKind::Sha1, *bytes); received != wanted) {
        return fail("Mojang's {} version file is not the one Varneth pins (sha1 {})", pin.version, received);
    }
    if (auto made = base::create_folders(path.parent_path()); !made) {
        return fail("{}: {}", path.string(), made.error());
    }
    // A temporary name of this process's own: two launches writing the same file
    // never rename each other's half-written temporary into place.
    base::AtomicWrite options;
    options.failure_text = FailureText::ReasonOnly;
    if (auto written = base::write_file_atomic(path, *bytes, options); !written) {
        return fail("{}: {}", path.string(), written.error());
    }
    return {};
}

Result<std::string> version_string_field(nlohmann::ordered_json const* object, std::string_view key) {
    if (object && object->is_object()) {
        auto found = object->find(std::string(key));
        if (found != object->end() && found->is_string()) {
            return found->get<std::string>();
        }
    }
    // Invalid UTF-8 in the object is replaced while dumping; the default handler would throw here,
    // in the middle of making an error message.
    std::string shown = object ? object->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) : "null";
    return fail("The version file has no {} in {}", key, shown);
}

Result<std::string> safe_version_path(std::string_view path) {
    auto unsafe = [&] { return fail("Unsafe path {} in the version file", base::quoted_text(path)); };
    if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos) {
        return unsafe();
    }
    if (path.starts_with('/')) {
        return unsafe();
    }
    std::string_view rest = path;
    bool first = true;
    // `first` gives an empty path one pass, which it survives. For "a//b" the parts are "a", ""
    // and "b"; an empty part is let through, and so is "." anywhere but at the front.
    while (!rest.empty() || first) {
        auto slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        if (part == ".." || (first && part == "." )) {
            return unsafe();
        }
        first = false;
        if (slash == std::string_view::npos) {
            break;
        }
        rest = rest.substr(slash + 1);
    }
    return std::string(path);
}

}  // namespace varneth::downloads
