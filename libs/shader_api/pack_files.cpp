#include "shader_api/pack_files.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <set>
#include <system_error>
#include <utility>

#include "archives/zip_archive.hpp"
#include "base/files.hpp"
#include "base/text.hpp"

namespace varneth::shader_api {

namespace fs = std::filesystem;

namespace {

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

struct FolderWalk {
    fs::path root;  // canonical
    PackFiles files;
    std::uint64_t total = 0;
    std::set<std::pair<dev_t, ino_t>> visited;
};

bool is_inside(fs::path const& path, fs::path const& root) {
    auto [root_end, path_at] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return root_end == root.end();
}

Result<void> walk_folder(FolderWalk& walk, fs::path const& folder, std::string const& prefix) {
    struct stat folder_stat {};
    if (::stat(folder.c_str(), &folder_stat) != 0) {
        return fail(base::path_error(folder, errno));
    }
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
        if (file_name.starts_with('.')) {
            continue;
        }
        std::string name = prefix + file_name;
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
    return dot != std::string::npos && dot != 0 && name.substr(dot + 1) == "vshader";
}

Result<PackFiles> read_pack_archive(fs::path const& path) {
    using archives::ZipArchive;
    auto opened = ZipArchive::open_limited(path, k_pack_file_limit);
    if (!opened) {
        switch (opened.error().kind) {
            case ZipArchive::OpenFailure::File: return fail(opened.error().message);
            case ZipArchive::OpenFailure::NotZip:
                return fail("{}: not a .vshader (zip): {}", path.string(), opened.error().message);
            case ZipArchive::OpenFailure::TooManyEntries: return fail(k_too_many_files);
        }
    }
    auto const& archive = **opened;
    PackFiles files;
    std::uint64_t total = 0;
    for (std::size_t index = 0; index < archive.size(); ++index) {
        std::string const& name = archive.name(index);
        if (name.ends_with('/') || name.ends_with('\\')) {
            continue;
        }
        std::uint64_t room = k_pack_byte_limit - total;
        std::uint64_t cap = std::min(room, k_archive_entry_limit);
        auto bytes = archive.read(index, static_cast<std::size_t>(cap + 1));
        if (!bytes) {
            return fail("{}: {}", name, bytes.error());
        }
        if (bytes->size() > cap) {
            return room >= k_archive_entry_limit ? fail("{} is over 1024 KiB", name) : fail(k_pack_too_large);
        }
        total += bytes->size();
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
    walk.root = *root;
    TRY(walk_folder(walk, folder, ""));
    return std::move(walk.files);
}

}  // namespace varneth::shader_api
