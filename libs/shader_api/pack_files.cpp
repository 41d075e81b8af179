/*
 * Gathers a shader pack's files from a folder or a ZIP archive into one in-memory map, then holds
 * that map to the manifest inside it. load_shader_pack picks the reader by what is on disk, and
 * open_pack_files moves the gathered map into the finished pack once its checks have passed. Count
 * and byte limits are applied while gathering and again on opening, because open_pack_files also
 * takes a map built by another caller. The two manifest readers return less: one the identity
 * alone, the other the checked manifest without the pack's files.
 */
#include "shader_api/pack_files.hpp"

#include <fmt/core.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <set>
#include <system_error>
#include <utility>

#include "archives/zip_archive.hpp"
#include "archives/zip_intake.hpp"
#include "base/files.hpp"
#include "base/text.hpp"
#include "shader_api/names.hpp"

namespace varneth::shader_api {

namespace fs = std::filesystem;

namespace {

// Shared by the folder walk, the archive reader and open_pack_files, so that all three give the
// same sentence. The figures are written into the texts and must change together with
// k_pack_file_limit and k_pack_byte_limit.
std::string const k_too_many_files = "over 512 files in the package";
std::string const k_pack_too_large = "the pack is over 8 MiB";

// A file name as UTF-8, every invalid sequence replaced by U+FFFD.
std::string utf8_name(std::string const& raw) {
    if (base::is_valid_utf8(raw)) {
        return raw;
    }
    std::string text;
    for (std::size_t at = 0; at < raw.size();) {
        // The longest valid sequence starting here, else one replaced byte.
        std::size_t length = 1;
        auto lead = static_cast<unsigned char>(raw[at]);
        // The lead byte announces the length: 0xc3 gives 2, 0xe2 gives 3, 0xf0 gives 4. A stray
        // continuation byte keeps length 1 and fails the validity test. A failure moves on by one
        // byte, so a good character after a broken sequence survives: the bytes e2 82 78 become
        // two U+FFFD and an x.
        if (lead >= 0xc0) length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
        if (lead < 0x80) {
            text.push_back(raw[at]);
            ++at;
        } else if (at + length <= raw.size() && base::is_valid_utf8(std::string_view(raw).substr(at, length))) {
            text.append(raw, at, length);
            at += length;
        } else {
            text += "\xef\xbf\xbd";
            ++at;
        }
    }
    return text;
}

// One walk's running state, passed by reference through the recursion so that the limits hold for
// the whole pack and not for each folder.
struct FolderWalk {
    fs::path root;  // canonical
    PackFiles files;
    std::uint64_t total = 0;
    // Device and inode together, as inode numbers are unique within one file system only.
    std::set<std::pair<dev_t, ino_t>> visited;
};

// Compares whole path elements, so /a/pack2 is not inside /a/pack, while the root itself counts as
// inside. Both paths must be canonical, or a link or a .. in one of them would falsify the result.
bool is_inside(fs::path const& path, fs::path const& root) {
    auto [root_end, path_at] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return root_end == root.end();
}

Result<void> walk_folder(FolderWalk& walk, fs::path const& folder, std::string const& prefix) {
    struct stat folder_stat {};
    if (::stat(folder.c_str(), &folder_stat) != 0) {
        return fail(base::path_error(folder, errno));
    }
    // stat followed any link, so a linked folder has the identity of its target. It is recorded
    // before the listing starts, which ends a link back to a folder still being walked instead of
    // recursing without end. A folder with two names is gathered under the one met first.
    if (!walk.visited.emplace(folder_stat.st_dev, folder_stat.st_ino).second) {
        return {};  // reached again through a link: its files are already gathered
    }
    std::error_code error;
    fs::directory_iterator listing(folder, error);
    if (error) {
        return fail("{}: {}", folder.string(), error.message());
    }
    for (fs::directory_iterator end; listing != end; listing.increment(error)) {
        if (error) {
            return fail("{}: {}", folder.string(), error.message());
        }
        auto const& entry = *listing;
        std::string file_name = utf8_name(entry.path().filename().string());
        // Comes before the link check, so a hidden link is ignored wherever it leads, and a hidden
        // folder is skipped with all it holds.
        if (file_name.starts_with('.')) {
            continue;
        }
        std::string name = prefix + file_name;
        // A link may lead anywhere on the disk: only what lies inside the pack is gathered.
        if (entry.is_symlink(error)) {
            auto target = base::canonical_path(entry.path());
            if (!target) {
                return fail("{}: {}", name, base::system_error_text(target.error()));
            }
            if (!is_inside(*target, walk.root)) {
                return fail("{} links outside the pack", name);
            }
        }
        if (entry.is_directory(error)) {
            TRY(walk_folder(walk, entry.path(), name + "/"));
            continue;
        }
        auto size = entry.file_size(error);
        if (error) {
            return fail("{}: {}", name, error.message());
        }
        // Tested ahead of the sum so that one huge file is named in the message. It also keeps the
        // sum at 16 MiB or less, far from overflow.
        if (size > k_pack_byte_limit) {
            return fail("{} is over 8 MiB", name);
        }
        walk.total += size;
        if (walk.total > k_pack_byte_limit) {
            return fail(k_pack_too_large);
        }
        if (walk.files.size() >= k_pack_file_limit) {
            return fail(k_too_many_files);
        }
        // Read through the byte limit: a file that grew since it was listed is refused,
        // not read whole.
        auto bytes = base::read_file_if_exists(entry.path(), k_pack_byte_limit, FailureText::ReasonOnly);
        if (!bytes) {
            return fail("{}: {}", name, bytes.error());
        }
        if (!*bytes) {
            return fail("{}: {}", name, base::system_error_text(ENOENT));
        }
        walk.files[name] = std::move(**bytes);
    }
    return {};
}

}  // namespace

bool is_shader_pack(fs::path const& path) {
    std::error_code error;
    if (fs::is_regular_file(path / "varneth-shaders.toml", error)) {
        return true;
    }
    if (!fs::is_regular_file(path, error)) {
        return false;
    }
    std::string name = path.filename().string();
    auto dot = name.rfind('.');
    // The part after the last dot must match in exact case: a.b.vshader passes, Pack.VSHADER does
    // not. A dot at position 0 starts a hidden name and no extension, so a file called just
    // .vshader is not a pack.
    return dot != std::string::npos && dot != 0 && name.substr(dot + 1) == "vshader";
}

namespace {

// A pack archive opened through the checked intake: a downloaded pack's end records and
// central directory are held to their limits before the archive reader parses them.
// An I/O failure is the bare system text; a refused archive its refusal.
Result<std::shared_ptr<archives::ZipArchive>, std::pair<bool, std::string>> open_pack_zip(fs::path const& path) {
    auto opened = archives::open_zip_checked(path);
    if (!opened) {
        // The intake reports every failure as text, so this prefix is what sets the pair's flag
        // for an I/O failure. If the wording differed, a missing file would be reported as not
        // being a zip.
        constexpr std::string_view io_prefix = "i/o error: ";
        auto const& message = opened.error();
        if (message.starts_with(io_prefix)) {
            return tl::unexpected(std::pair{true, message.substr(io_prefix.size())});
        }
        return tl::unexpected(std::pair{false, message});
    }
    return std::move(*opened);
}

}  // namespace

Result<PackFiles> read_pack_archive(fs::path const& path) {
    auto opened = open_pack_zip(path);
    if (!opened) {
        auto const& [io, message] = opened.error();
        return io ? fail("{}: {}", path.string(), message)
                  : fail("{}: not a .vshader (zip): {}", path.string(), message);
    }
    if ((*opened)->size() > k_pack_file_limit) {
        return fail(k_too_many_files);
    }
    auto const& archive = **opened;
    // Held to the rule of every archive from a user, by what it declares, before an entry is read.
    TRY(archives::check_unpack(archive, archives::every_entry(archive),
                               {.kind = archives::UnpackKind::ShaderPack, .shown = path.filename().string()}));
    PackFiles files;
    std::uint64_t total = 0;
    for (std::size_t index = 0; index < archive.size(); ++index) {
        std::string const& name = archive.name(index);
        if (name.ends_with('/') || name.ends_with('\\')) {
            continue;
        }
        // Cannot wrap below zero: an accepted entry is no larger than the room there was before
        // it.
        std::uint64_t room = k_pack_byte_limit - total;
        std::uint64_t cap = std::min(room, k_archive_entry_limit);
        // Asks for one byte more than the cap, so that an entry of exactly 1048576 bytes can be
        // told from a larger one, which comes back with 1048577.
        auto bytes = archive.read(index, static_cast<std::size_t>(cap + 1));
        if (!bytes) {
            return fail("{}: {}", name, bytes.error());
        }
        if (bytes->size() > cap) {
            // The cap is the smaller of two limits, and the message names the one that was hit:
            // with at least 1 MiB of room the entry is too big by itself, with less the pack is
            // full.
            return room >= k_archive_entry_limit ? fail("{} is over 1024 KiB", name) : fail(k_pack_too_large);
        }
        total += bytes->size();
        // ZIP lets two entries share a name. The map would quietly keep the first, so a failed
        // insertion is made a refusal.
        if (!files.emplace(name, std::move(*bytes)).second) {
            return fail("{} is in the package twice", name);
        }
    }
    return files;
}

Result<PackFiles> read_pack_folder(fs::path const& folder) {
    auto root = base::canonical_path(folder);
    if (!root) {
        return fail(base::path_error(folder, root.error()));
    }
    FolderWalk walk;
    // Link targets are compared with this canonical form. Against the path as given, a pack opened
    // through a link would find its own inner links leading outside.
    walk.root = *root;
    TRY(walk_folder(walk, folder, ""));
    return std::move(walk.files);
}

namespace {

// In bytes: 256 KiB for WGSL, 1 MiB for the rest. A folder's file can be gathered at up to 8 MiB,
// so it first meets these limits in open_pack_files.
constexpr std::uint64_t k_wgsl_limit = 256u << 10;
constexpr std::uint64_t k_other_limit = 1024u << 10;
std::string const k_manifest_name = "varneth-shaders.toml";

bool ends_in_wgsl(std::string const& name) {
    return name.size() >= 5 && name.ends_with(".wgsl");
}

// The returned pointer reaches into the map, so it is valid only while the map keeps that entry.
Result<std::string const*> manifest_text(PackFiles const& files) {
    auto manifest = files.find(k_manifest_name);
    if (manifest == files.end()) {
        return fail("varneth-shaders.toml: missing at the pack's root");
    }
    if (!base::is_valid_utf8(manifest->second)) {
        return fail("varneth-shaders.toml: not UTF-8");
    }
    return &manifest->second;
}

}  // namespace

Result<ShaderPack> open_pack_files(PackFiles files) {
    if (files.size() > k_pack_file_limit) {
        return fail(k_too_many_files);
    }
    auto const* text = TRY(manifest_text(files));
    auto manifest = TRY(read_shader_manifest(*text));
    auto wgsl = wgsl_files(manifest);
    std::uint64_t total = 0;
    for (auto const& entry : files) {
        // Named, not bound: a lambda below captures the name.
        std::string const& name = entry.first;
        std::string const& bytes = entry.second;
        // Goes first so that later messages can print the name as it stands. A refused name is
        // quoted with its invisible characters spelled out.
        if (!is_plain_path(name)) {
            return fail("{} is not a plain path", base::quoted_text_all_visible(name));
        }
        std::uint64_t limit = k_other_limit;
        if (ends_in_wgsl(name)) {
            // Refuses WGSL the manifest does not list, and the last loop refuses listed WGSL that
            // is absent, so the two sets end up equal.
            if (std::find(wgsl.begin(), wgsl.end(), name) == wgsl.end()) {
                return fail("{} is not used by any stage or in shared", name);
            }
            if (!base::is_valid_utf8(bytes)) {
                return fail("{}: not UTF-8", name);
            }
            limit = k_wgsl_limit;
        } else {
            static constexpr std::string_view root_files[] = {"varneth-shaders.toml", "README.md", "LICENSE",
                                                              "LICENSE.md", "LICENSE.txt", "icon.png"};
            bool root_file = std::find(std::begin(root_files), std::end(root_files), name) != std::end(root_files);
            bool texture = std::any_of(manifest.textures.begin(), manifest.textures.end(),
                                       [&](auto const& t) { return t.file == name; });
            if (!root_file && !texture) {
                return fail("{}: a pack holds only varneth-shaders.toml, .wgsl files, its [[textures]] and README.md, "
                            "LICENSE, LICENSE.md, LICENSE.txt, icon.png",
                            name);
            }
        }
        if (bytes.size() > limit) {
            return fail("{} is over {} KiB", name, limit >> 10);
        }
        total += bytes.size();
    }
    if (total > k_pack_byte_limit) {
        return fail(k_pack_too_large);
    }
    for (auto const& texture : manifest.textures) {
        if (!files.count(texture.file)) return fail("{}: named in varneth-shaders.toml but missing", texture.file);
    }
    for (auto const& path : wgsl) {
        if (!files.count(path)) return fail("{}: named in varneth-shaders.toml but missing", path);
    }
    return ShaderPack{std::move(manifest), std::move(files)};
}

Result<ShaderPack> load_shader_pack(fs::path const& path) {
    std::error_code error;
    PackFiles files = fs::is_directory(path, error) ? TRY(read_pack_folder(path)) : TRY(read_pack_archive(path));
    return open_pack_files(std::move(files));
}

Result<Declared> find_pack_manifest(fs::path const& path) {
    auto files = TRY(read_pack_archive(path));
    for (auto const& [name, bytes] : files) {
        if (!is_plain_path(name)) {
            return fail("{} is not a plain path", base::quoted_text_all_visible(name));
        }
        std::uint64_t limit = ends_in_wgsl(name) ? k_wgsl_limit : k_other_limit;
        if (bytes.size() > limit) {
            return fail("{} is over {} KiB", name, limit >> 10);
        }
    }
    auto const* text = TRY(manifest_text(files));
    // Reads the identity without the full check of read_shader_manifest, so a pack with a schema
    // that check would refuse can still be identified.
    auto declared = read_declared(*text);
    if (!declared) {
        return fail(manifest_read_failure(declared.error()));
    }
    return std::move(*declared);
}

Result<PackManifest> read_pack_manifest(fs::path const& path) {
    std::string text;
    std::error_code error;
    if (fs::is_directory(path, error)) {
        auto manifest = path / k_manifest_name;
        auto read = base::read_file_if_exists(manifest, k_archive_entry_limit + 1, FailureText::ReasonOnly);
        if (!read) {
            // A manifest past the cap is refused for its size, as one read through it would be.
            std::error_code size_error;
            // On failure file_size returns the largest possible value, which passes the
            // comparison, so the error must be tested after it.
            if (fs::is_regular_file(manifest, size_error) && fs::file_size(manifest, size_error) > k_archive_entry_limit &&
                !size_error) {
                return fail("shader manifest is too large");
            }
            return fail(read.error());
        }
        if (!*read) return fail(base::system_error_text(ENOENT));
        text = std::move(**read);
    } else {
        auto opened = open_pack_zip(path);
        if (!opened) {
            // The bare reason: this caller's own sentence names no path.
            return fail(opened.error().second);
        }
        auto const& archive = **opened;
        auto index = archive.find(k_manifest_name);
        if (!index) return fail("No such file");  // libzip's own text for a missing entry
        auto read = archive.read(*index, static_cast<std::size_t>(k_archive_entry_limit + 1));
        if (!read) return fail(read.error());
        text = std::move(*read);
    }
    if (!base::is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
    if (text.size() > k_archive_entry_limit) return fail("shader manifest is too large");
    return read_shader_manifest(text);
}

}  // namespace varneth::shader_api
