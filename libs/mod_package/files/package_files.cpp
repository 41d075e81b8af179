/*
 * Loads a native package into memory, computes a digest over such a set of files, and builds the
 * bundle record from a checked manifest. open_package_file has the package reader check the
 * archive before it expands the entries one by one. The file map it fills has the form
 * package_content_digest takes, and its package is what native_bundle_for expects.
 */
#include "mod_package/files/package_files.hpp"

#include <fmt/core.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "archives/zip_archive.hpp"
#include "base/digest.hpp"
#include "mod_package/files/package_reader.hpp"

namespace varneth::mod_package::files {

std::string package_content_digest(std::map<std::string, std::string> const& files) {
    base::Hasher hasher(base::DigestKind::Sha256);
    // The map iterates in name order, so the digest does not depend on the order of entries in the
    // archive.
    for (auto const& [name, bytes] : files) {
        if (name == "uses.json") {
            continue;
        }
        hasher.update(name);
        std::array<char, 8> length{};
        for (std::size_t i = 0; i < length.size(); ++i) {
            // Byte i takes bits 8*i and up, lowest byte first on any platform: a length of 258
            // gives 2, 1 and six zeros.
            length[i] = static_cast<char>((static_cast<std::uint64_t>(bytes.size()) >> (8 * i)) & 0xFF);
        }
        hasher.update(std::string_view(length.data(), length.size()));
        hasher.update(bytes);
    }
    return hasher.finish_hex();
}

Result<PackageFiles> open_package_file(std::filesystem::path const& path) {
    auto archive = TRY(archives::ZipArchive::open(path));
    PackageFiles opened{TRY(read_package_archive(*archive)), {}};
    if (!opened.package.manifest.native) {
        return fail("not a native package");
    }
    for (std::size_t index = 0; index < archive->size(); ++index) {
        std::string const& name = archive->name(index);
        if (name.ends_with('/') || name.ends_with('\\')) {
            continue;
        }
        std::uint64_t declared = archive->declared_size(index);
        // Never more than one byte past what the entry declares.
        auto bytes = archive->read(index, declared + 1);
        if (!bytes) {
            return fail("{}: {}", name, bytes.error());
        }
        // The extra byte allowed above exposes an entry that is too long: one declaring 10 bytes
        // but holding more yields 11 here.
        if (bytes->size() != declared) {
            return fail("{}: invalid expanded size", name);
        }
        opened.files[name] = std::move(*bytes);
    }
    return opened;
}

NativeBundle native_bundle_for(manifest::CheckedPackage const& package) {
    auto const& manifest = package.manifest;
    if (!manifest.native) {
        std::fprintf(stderr, "native bundle\n");
        std::abort();
    }
    auto const& native = *manifest.native;
    return NativeBundle{fmt::format("native-1/{}/{}", native.varneth, native.mixins), {}, {}, manifest.id,
                        manifest.version, native.game, 255};
}

}  // namespace varneth::mod_package::files
