/*
 * Reads a modpack archive, decides whether its entries are allowed and copies its overrides into a
 * home folder. The manifest is parsed first, because the mod ids it lists decide which override
 * paths pass. Applying repeats that check, asks for room, writes each override to a temporary
 * beside its destination and swaps them in once all are written. A list of Pending items carries
 * the open folders and file names between these steps, and the undo and cleanup helpers work from
 * it when one fails.
 */
#include "mod_package/modpack/modpack.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

#include <algorithm>
#include <cerrno>

#include "archives/zip_archive.hpp"
#include "archives/zip_intake.hpp"
#include "base/files.hpp"
#include "base/random.hpp"
#include "base/text.hpp"
#include "mod_package/index/index_checks.hpp"

namespace varneth::mod_package::modpack {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view k_manifest_name = "varneth-modpack.toml";
// The closing slash matters: cutting this prefix off leaves a relative path with no leading slash,
// and a name such as `overridesx/a` doesn't match.
constexpr std::string_view k_overrides = "overrides/";
// The limits are inclusive: four overrides of exactly 64 MiB add up to 256 MiB and pass. Both are
// applied to the declared sizes in check_modpack and again to the unpacked bytes in
// write_temporary.
constexpr std::uint64_t k_override_limit = 64ull * 1024 * 1024;
constexpr std::uint64_t k_total_limit = 256ull * 1024 * 1024;
// The manifest is small text; a cap keeps a hostile archive from filling memory.
constexpr std::size_t k_manifest_limit = 32 * 1024 * 1024;

// Refusing a leading dot rules out `.`, `..` and hidden names at once. The character list leaves
// out the backslash, the colon, control characters and anything beyond ASCII.
bool is_plain_part(std::string_view part) {
    if (part.empty() || part.front() == '.') {
        return false;
    }
    return std::all_of(part.begin(), part.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '+' ||
               c == '-' || c == '.' || c == '_';
    });
}

// Empty parts are kept, so `a//b` gives `a`, an empty part and `b`, and is_plain_part can refuse
// it. The views point into `path`, which has to outlive them.
std::vector<std::string_view> split_parts(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        auto end = path.find('/', start);
        parts.push_back(path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// The number of parts picks the rule, and a path of three parts is always refused: mod data needs
// at least a file below the mod's folder, as in `varneth-mods/.varneth-mod-data/<id>/a.txt`.
bool is_allowed_override(std::string_view path, Manifest const& manifest) {
    auto parts = split_parts(path);
    if (parts.size() == 1) {
        return parts[0] == "options.txt" || parts[0] == "varneth-graphics.txt" || parts[0] == "varneth-extras.txt";
    }
    if (parts.size() == 2) {
        return parts[0] == "resourcepacks" && is_plain_part(parts[1]) && parts[1].size() >= 4 &&
               parts[1].ends_with(".zip");
    }
    // The two fixed folders are compared literally, since `.varneth-mod-data` would fail
    // is_plain_part on its dot. The third part needs no such check either, because it has to equal
    // a listed id and read_modpack_manifest has already checked those.
    if (parts.size() < 4 || parts[0] != "varneth-mods" || parts[1] != ".varneth-mod-data") {
        return false;
    }
    bool listed = std::any_of(manifest.mods.begin(), manifest.mods.end(),
                              [&](PackMod const& mod) { return mod.id == parts[2]; });
    return listed && std::all_of(parts.begin() + 3, parts.end(), is_plain_part);
}

// One override written to a temporary beside its destination, waiting to replace it;
// `replaced` names what stood at the destination once it is set aside for the swap.
struct Pending {
    // Kept open until the run ends, so the write, the swap and the undo all act in the same folder
    // even if its path comes to lead elsewhere meanwhile.
    base::UniqueFd folder;
    // Cleared once the file has taken its final name, which tells remove_temporaries that nothing
    // is left to drop.
    std::string temporary;
    std::string name;
    fs::path destination;
    std::string replaced{};
};

// Opens (making when missing) each folder of `parts` below `target`, never following a
// link: a planted link fails instead of leading the copy elsewhere.
Result<base::UniqueFd> open_parent_folders(int target, fs::path const& target_path,
                                           std::vector<std::string_view> const& parts) {
    // The duplicate gives `folder` a handle of its own, so replacing it in the loop leaves the
    // caller's `target` open. A path of one part, such as `options.txt`, skips the loop and
    // returns this duplicate.
    base::UniqueFd folder(::fcntl(target, F_DUPFD_CLOEXEC, 3));
    if (!folder) {
        return fail("{}: {}", target_path.string(), base::system_error_text(errno));
    }
    fs::path walked = target_path;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        std::string part(parts[i]);
        walked /= part;
        // EEXIST is accepted whatever stands there; the open below then fails unless it is a real
        // folder.
        if (::mkdirat(folder.get(), part.c_str(), 0777) != 0 && errno != EEXIST) {
            return fail("{}: {}", walked.string(), base::system_error_text(errno));
        }
        base::UniqueFd next(::openat(folder.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            return fail("{}: {}", walked.string(), base::system_error_text(errno));
        }
        folder = std::move(next);
    }
    return folder;
}

Result<Pending> write_temporary(archives::ZipArchive const& archive, std::string const& path, int target,
                                fs::path const& target_path, std::uint64_t& total) {
    auto entry = archive.find(std::string(k_overrides) + path);
    if (!entry) {
        return fail("{}: file not found in the archive", path);
    }
    auto parts = split_parts(path);
    Pending pending;
    pending.destination = target_path / path;
    pending.name = std::string(parts.back());
    pending.folder = TRY(open_parent_folders(target, target_path, parts));

    // Six random bytes become twelve hex digits, giving a name like `.options.txt.<12
    // digits>.partial`. O_EXCL makes the open fail if that name is taken, so an existing file is
    // never written into.
    auto suffix = TRY(base::random_bytes(6));
    std::string tag;
    for (unsigned char c : suffix) {
        tag += fmt::format("{:02x}", c);
    }
    pending.temporary = fmt::format(".{}.{}.partial", pending.name, tag);
    base::UniqueFd file(::openat(pending.folder.get(), pending.temporary.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file) {
        return fail("{}: {}", pending.destination.string(), base::system_error_text(errno));
    }
    // Unpacked in pieces straight into the temporary file, the total counted on the
    // bytes as they come, so an override that lies about its size is stopped where it
    // passes what it declared and no override is ever held whole.
    auto copied = archive.stream(*entry, k_override_limit, [&](std::string_view piece) -> Result<void> {
        // `total` belongs to the caller and runs across all overrides. It is raised before the
        // write, so the piece that passes the limit never reaches the disk.
        total += piece.size();
        if (total > k_total_limit) {
            return fail("overrides are over 256 MiB");
        }
        return base::write_all(file.get(), piece);
    });
    // Until this function returns, the caller has no Pending for this file and remove_temporaries
    // can't reach it, so failures after the file is created have to remove it here.
    auto failed = [&](std::string message) {
        ::unlinkat(pending.folder.get(), pending.temporary.c_str(), 0);
        return fail(std::move(message));
    };
    if (!copied) {
        switch (copied.error().kind) {
        case archives::EntryFailure::OverLimit:
            return failed(fmt::format("{} is over 64 MiB", path));
        case archives::EntryFailure::OverDeclared:
            return failed(copied.error().message);
        case archives::EntryFailure::Sink:
            // The sink fails either on the total limit or on a write. `total` tells them apart:
            // the limit message concerns the whole pack and goes out as it is, while a write error
            // gets the destination's path.
            if (total > k_total_limit) return failed(copied.error().message);
            return failed(fmt::format("{}: {}", pending.destination.string(), copied.error().message));
        case archives::EntryFailure::Read:
            return failed(fmt::format("{}: {}", path, copied.error().message));
        }
    }
    // The content is forced to disk before any rename, so a crash after the swap can't leave the
    // final name on a file whose data was never stored.
    if (::fsync(file.get()) != 0) {
        return failed(base::path_error(pending.destination, errno));
    }
    return pending;
}

// The archive through the checked intake: its end records and central directory pass
// their limits before the archive reader reads anything of it.
Result<std::shared_ptr<archives::ZipArchive>> open_modpack(fs::path const& path) {
    // Opened only to report a missing or unreadable file with the system's own error; the handle
    // closes again before the intake opens the path.
    if (base::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC)); !file) {
        return fail(base::path_error(path, errno));
    }
    return archives::open_zip_checked(path);
}

// Puts back what the overrides before `failed` replaced (or removes them where nothing
// stood), then drops every temporary: the home holds what it held before the run.
void undo_replacements(std::vector<Pending>& pending, std::size_t failed) {
    // Runs backwards from `failed` down to 0, and the `i-- > 0` form stops correctly with an
    // unsigned index. The failed item is included because its old file may already be set aside,
    // but its new file never took the final name, so nothing is unlinked for it.
    for (std::size_t i = failed + 1; i-- > 0;) {
        auto& item = pending[i];
        if (!item.replaced.empty()) {
            ::renameat(item.folder.get(), item.replaced.c_str(), item.folder.get(), item.name.c_str());
        } else if (i < failed) {
            ::unlinkat(item.folder.get(), item.name.c_str(), 0);
        }
    }
}

void remove_temporaries(std::vector<Pending> const& pending) {
    for (auto const& item : pending) {
        if (!item.temporary.empty()) {
            ::unlinkat(item.folder.get(), item.temporary.c_str(), 0);
        }
    }
}

}  // namespace

Result<Manifest> read_modpack_manifest(std::string_view text) {
    auto parsed = parse_modpack_manifest(text);
    if (!parsed) {
        auto printed = parsed.error().printed();
        if (!printed.empty() && printed.back() == '\n') {
            printed.pop_back();
        }
        return fail("varneth-modpack.toml: {}", printed);
    }
    auto const& manifest = *parsed;
    if (manifest.format != 1) {
        return fail("varneth-modpack.toml: format {}; this Varneth reads 1", manifest.format);
    }
    if (!index::is_valid_project_id(manifest.id)) {
        return fail("varneth-modpack.toml: id {} is not [a-z0-9_]{{1,64}}", base::quoted_text(manifest.id));
    }
    // Each mod is compared only with those before it, so it never meets itself: for ids a, b, a
    // the third finds the first and fails.
    for (std::size_t i = 0; i < manifest.mods.size(); ++i) {
        auto const& mod = manifest.mods[i];
        if (!index::is_valid_project_id(mod.id) || mod.version.empty() || !index::check_sha256_text(mod.sha256)) {
            return fail("varneth-modpack.toml: mod {} needs an id, a version and a lowercase hex sha256",
                        base::quoted_text(mod.id));
        }
        auto earlier = manifest.mods.begin() + static_cast<std::ptrdiff_t>(i);
        if (std::any_of(manifest.mods.begin(), earlier, [&](PackMod const& other) { return other.id == mod.id; })) {
            return fail("varneth-modpack.toml: mod {} is listed twice", mod.id);
        }
    }
    return std::move(*parsed);
}

Result<ModpackArchive> check_modpack(fs::path const& path) {
    auto archive = TRY(open_modpack(path));
    auto manifest_entry = archive->find(k_manifest_name);
    if (!manifest_entry) {
        return fail("varneth-modpack.toml: missing");
    }
    // One byte more than the cap is asked for, so that a text just over it can be told from one
    // that fills it exactly.
    auto text = archive->read(*manifest_entry, k_manifest_limit + 1);
    if (!text) {
        return fail("varneth-modpack.toml: {}", text.error());
    }
    if (text->size() > k_manifest_limit) {
        return fail("varneth-modpack.toml: over 32 MiB");
    }
    if (!base::is_valid_utf8(*text)) {
        return fail("varneth-modpack.toml: stream did not contain valid UTF-8");
    }
    ModpackArchive checked;
    checked.manifest = TRY(read_modpack_manifest(*text));

    std::uint64_t total = 0;
    for (std::size_t index = 0; index < archive->size(); ++index) {
        auto const& name = archive->name(index);
        // Folder entries carry no content and are skipped, with either kind of slash at the end;
        // the folders needed are made while writing.
        if (name == k_manifest_name || name.ends_with('/') || name.ends_with('\\')) {
            continue;
        }
        if (!name.starts_with(k_overrides)) {
            return fail("{}: a modpack holds only varneth-modpack.toml and overrides/", name);
        }
        auto rest = std::string_view(name).substr(k_overrides.size());
        if (!is_allowed_override(rest, checked.manifest)) {
            return fail("overrides/{}: only options.txt, varneth-graphics.txt, varneth-extras.txt, "
                        "resourcepacks/<name>.zip and varneth-mods/.varneth-mod-data/<a listed mod>/ may be overridden",
                        rest);
        }
        auto size = archive->declared_size(index);
        // Checking each size before adding it also keeps the sum from wrapping on a huge declared
        // value.
        if (size > k_override_limit) {
            return fail("{} is over 64 MiB", name);
        }
        total += size;
        checked.overrides.emplace_back(rest);
    }
    if (total > k_total_limit) {
        return fail("overrides are over 256 MiB");
    }
    // Sorting makes the order of writing, and of the returned list, independent of the order in
    // the archive.
    std::sort(checked.overrides.begin(), checked.overrides.end());
    return checked;
}

Result<std::vector<fs::path>> apply_modpack_overrides(fs::path const& path, fs::path const& target) {
    auto checked = TRY(check_modpack(path));
    auto archive = TRY(open_modpack(path));
    // The target has to exist already. It may itself be a link, since O_NOFOLLOW is used only for
    // the folders beneath it.
    base::UniqueFd target_folder(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!target_folder) {
        return fail("{}: {}", target.string(), base::system_error_text(errno));
    }

    // Room for what the overrides declare, before the first byte is written.
    std::vector<std::size_t> entries;
    for (auto const& override_path : checked.overrides) {
        if (auto entry = archive->find(std::string(k_overrides) + override_path)) entries.push_back(*entry);
    }
    TRY(archives::check_unpack(
        *archive, entries,
        {.kind = archives::UnpackKind::Modpack, .shown = path.filename().string(), .folder = target}));

    std::vector<Pending> pending;
    std::uint64_t total = 0;
    for (auto const& override_path : checked.overrides) {
        auto written = write_temporary(*archive, override_path, target_folder.get(), target, total);
        if (!written) {
            remove_temporaries(pending);
            return fail(written.error());
        }
        pending.push_back(std::move(*written));
    }

    // A folder in an override's place can't be replaced by a file; find that before
    // anything is replaced, so the home stays whole.
    for (auto const& item : pending) {
        // Needed because renameat would move a folder aside as readily as a file. It has to run
        // after all temporaries are written: with overrides `a` and `a/b` in one mod's folder,
        // writing the second makes `a` a folder, which is found here. A link to a folder isn't
        // followed and counts as a replaceable link.
        struct stat info {};
        if (::fstatat(item.folder.get(), item.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode)) {
            remove_temporaries(pending);
            return fail("{}: {}", item.destination.string(), base::system_error_text(EISDIR));
        }
    }

    // Every override is written; only now do they replace what the home held, each file
    // that stood set aside first, so that a swap failing midway puts the home back as it was.
    std::vector<fs::path> written;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        auto& item = pending[i];
        // Reuses the temporary's random tag: `.options.txt.<tag>.partial` gives
        // `.options.txt.<tag>.replaced`.
        auto replaced = item.temporary.substr(0, item.temporary.size() - std::string_view(".partial").size()) + ".replaced";
        bool swapped = ::renameat(item.folder.get(), item.name.c_str(), item.folder.get(), replaced.c_str()) == 0;
        if (swapped) item.replaced = replaced;
        // ENOENT means that nothing stood at the destination, so `replaced` stays empty and an
        // undo will remove the new file instead of restoring an old one.
        if ((!swapped && errno != ENOENT) ||
            ::renameat(item.folder.get(), item.temporary.c_str(), item.folder.get(), item.name.c_str()) != 0) {
            auto error = fmt::format("{}: {}", item.destination.string(), base::system_error_text(errno));
            undo_replacements(pending, i);
            // The failed item and those after it still have their temporaries, which the undo
            // leaves alone; they go here.
            remove_temporaries(pending);
            return fail(error);
        }
        item.temporary.clear();
        written.push_back(item.destination);
    }
    // The old files are dropped only after the last swap has succeeded, because until then an undo
    // may need them.
    for (auto const& item : pending) {
        if (!item.replaced.empty()) ::unlinkat(item.folder.get(), item.replaced.c_str(), 0);
    }
    return written;
}

}  // namespace varneth::mod_package::modpack
