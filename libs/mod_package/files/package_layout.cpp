/*
 * Turns a path into a checked mod package, or into the first error found. A regular file is opened
 * as an archive and passed to the package reader, a directory goes through check_folder, and other
 * file types are refused. check_folder stops at its first failure, so reordering its steps changes
 * which message a faulty folder gets. A separate recursive walk gathers a code mod's source files,
 * with one set of running totals for the whole tree.
 */
#include "mod_package/files/package_layout.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "base/files.hpp"
#include "base/text.hpp"
#include "mod_package/manifest/entry_name.hpp"
#include "mod_package/files/package_content.hpp"
#include "mod_package/files/package_icon.hpp"
#include "mod_package/files/package_reader.hpp"
#include "mod_package/files/wasm_check.hpp"

namespace varneth::mod_package::files {

namespace fs = std::filesystem;

namespace {

// Looks at the entry itself, so a dangling link counts as existing. False covers every lstat
// failure; a caller that must tell an absent entry from another failure reads errno right after
// the call.
bool exists_no_follow(fs::path const& path, struct stat* status = nullptr) {
    struct stat local {};
    return ::lstat(path.c_str(), status ? status : &local) == 0;
}

// Turns the optional refusal message of check_content_file into a Result, so callers can leave
// early through TRY.
Result<void> plain_file(fs::path const& root, std::string_view name) {
    if (auto message = manifest::check_content_file(root, name)) {
        return fail(std::move(*message));
    }
    return {};
}

Result<manifest::CheckedPackage> check_folder(fs::path const& root) {
    for (std::string_view refused : {"varneth-native.json", "varneth-mixin.toml", "native", "rust"}) {
        if (exists_no_follow(root / refused)) {
            return fail("{}: unsupported package path", refused);
        }
    }
    bool has_cargo_toml = exists_no_follow(root / "Cargo.toml");
    if (has_cargo_toml) {
        TRY(plain_file(root, "Cargo.toml"));
    }
    struct stat status {};
    bool has_src = exists_no_follow(root / "src", &status);
    if (has_src && !S_ISDIR(status.st_mode)) {
        return fail("src: unsupported package path");
    }
    std::optional<std::string> icon;
    if (::lstat((root / "icon.png").c_str(), &status) != 0) {
        if (errno != ENOENT) {
            return fail("icon.png: {}", base::system_error_text(errno));
        }
    } else {
        // Goes before the size test, because a link's st_size is not the size of its target.
        TRY(plain_file(root, "icon.png"));
        if (static_cast<std::uint64_t>(status.st_size) > k_icon_limit) {
            return fail("icon.png exceeds 256 KiB");
        }
        auto bytes = base::read_whole_file(root / "icon.png", k_icon_limit + 1);
        if (!bytes) {
            return fail("icon.png: {}", bytes.error());
        }
        icon = TRY(check_package_icon(std::move(*bytes)));
    }
    if (auto message = manifest::check_content_file(root, "varneth-mod.toml")) {
        // Adds the file name only when the message doesn't already start with it.
        return fail(message->starts_with("varneth-mod.toml: ") ? std::move(*message) : "varneth-mod.toml: " + *message);
    }
    bool has_mod_wasm = exists_no_follow(root / "mod.wasm");
    for (auto const& entry : TRY(collect_folder_content(root))) {
        TRY(plain_file(root, entry.name));
    }
    auto text = base::read_whole_file(root / "varneth-mod.toml", k_manifest_limit + 1);
    if (!text) {
        // An error ending in "bytes" is taken to mean the read cap was passed. If that wording
        // changed in read_whole_file, this case would lose its 32 MiB message.
        if (text.error().ends_with("bytes")) {
            return fail("varneth-mod.toml: over 32 MiB");
        }
        return fail("varneth-mod.toml: {}", text.error());
    }
    if (text->size() > k_manifest_limit) {
        return fail("varneth-mod.toml: over 32 MiB");
    }
    if (!base::is_valid_utf8(*text)) {
        return fail("varneth-mod.toml: stream did not contain valid UTF-8");
    }
    // The manifest text alone can't show whether Cargo.toml, src or mod.wasm is present, so the
    // three flags carry that along.
    auto package = TRY(manifest::read_package_manifest(*text, std::move(icon), {has_cargo_toml, has_src, has_mod_wasm}));
    // Only ENOENT means the optional file is absent; another lstat failure goes on into the check
    // instead of passing as a missing file.
    if (exists_no_follow(root / "layouts.json") || errno != ENOENT) {
        TRY(plain_file(root, "layouts.json"));
        package.layouts = TRY(manifest::read_layouts_file(root / "layouts.json"));
    }
    if (package.manifest.wasm) {
        TRY(check_package_wasm(*package.manifest.wasm, TRY(read_mod_wasm(root))));
    }
    return package;
}

// One instance goes by reference through the recursion, so the limits apply to the whole tree and
// not to each folder.
struct SourceWalk {
    fs::path root;
    SourceFiles files;
    std::uint64_t total = 0;
    std::uint64_t count = 0;
};

Result<void> walk_sources(SourceWalk& walk, fs::path const& dir) {
    std::error_code error;
    fs::directory_iterator items(dir, error);
    if (error) {
        return fail(error.message());
    }
    for (; items != fs::directory_iterator(); items.increment(error)) {
        if (error) {
            return fail(error.message());
        }
        fs::path const& item = items->path();
        std::string name = fs::relative(item, walk.root).string();
        if (!base::is_valid_utf8(name)) {
            return fail("non-UTF-8 package path");
        }
        std::replace(name.begin(), name.end(), '\\', '/');
        struct stat status {};
        if (::lstat(item.c_str(), &status) != 0) {
            return fail(base::system_error_text(errno));
        }
        if (S_ISDIR(status.st_mode)) {
            std::string own = item.filename().string();
            // The first three names are skipped at any depth, `data` and `assets` only directly
            // under the root: src/target is left out, src/data is walked.
            if (own == ".varneth" || own == "target" || own == ".git" || name == "data" || name == "assets") {
                continue;
            }
            TRY(walk_sources(walk, item));
            continue;
        }
        if (manifest::is_source_file(name)) {
            TRY(plain_file(walk.root, name));
            // Adds the size from lstat before the bytes are read, so the file that crosses a limit
            // is not loaded.
            if (__builtin_add_overflow(walk.total, static_cast<std::uint64_t>(status.st_size), &walk.total)) {
                return fail("native package too large");
            }
            ++walk.count;
            if (walk.total > (64ull << 20) || walk.count > 65536) {
                return fail("native package exceeds its entry or size limit");
            }
            walk.files[name] = TRY(base::read_whole_file(item, 64ull << 20));
        } else if (name.ends_with(".rs") || (name.ends_with(".toml") && name != "varneth-mod.toml")) {
            // Rust and TOML files outside the accepted source names are an error rather than
            // silently left out; other files, such as icon.png, are ignored.
            return fail("unexpected package path: {}", name);
        }
    }
    return {};
}

}  // namespace

Result<manifest::CheckedPackage> check_package_layout(fs::path const& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return fail(base::system_error_text(errno));
    }
    if (S_ISREG(status.st_mode)) {
        auto archive = TRY(archives::ZipArchive::open(path));
        return read_package_archive(*archive);
    }
    // Because of lstat, a link to a valid folder is neither a file nor a directory here and is
    // refused.
    if (!S_ISDIR(status.st_mode)) {
        return fail("{}: unsupported file type in a content mod", path.string());
    }
    return check_folder(path);
}

Result<std::string> read_mod_wasm(fs::path const& root) {
    // An absent module gets its own text; a different lstat failure falls through to plain_file.
    if (!exists_no_follow(root / "mod.wasm") && errno == ENOENT) {
        return fail(std::string(manifest::wasm_failure_text(static_cast<int>(WasmCheck::DeclaredButMissing))));
    }
    TRY(plain_file(root, "mod.wasm"));
    auto bytes = base::read_whole_file(root / "mod.wasm", k_mod_wasm_limit + 1);
    if (!bytes && bytes.error().ends_with("bytes")) {
        return fail(std::string(manifest::wasm_failure_text(static_cast<int>(WasmCheck::TooLarge))));
    }
    if (!bytes) {
        return fail("mod.wasm: {}", bytes.error());
    }
    return bytes;
}

Result<SourceFiles> collect_native_sources(fs::path const& root) {
    SourceWalk walk{root, {}, 0, 0};
    TRY(walk_sources(walk, root));
    return std::move(walk.files);
}

}  // namespace varneth::mod_package::files
