/*
 * Judges a mod package archive and returns the parsed package or the first refusal. One loop over
 * the entries checks names, modes and file heads, and notes which special files exist. The
 * manifest is read after it, because its rules compare the declared code with those notes. What
 * the manifest declares then decides whether mod.wasm is verified and whether code_package_pass
 * goes over the collected summaries. Keep that order: lookups by name rely on the loop having
 * refused duplicates, and the last check relies on the others having spoken first.
 */
#include "mod_package/files/package_reader.hpp"

#include <fmt/core.h>

#include <set>

#include "base/text.hpp"
#include "mod_package/manifest/entry_name.hpp"
#include "mod_package/files/package_icon.hpp"
#include "mod_package/files/wasm_check.hpp"

namespace varneth::mod_package::files {

namespace {

// The file type part of a Unix mode. A symbolic link with mode 0120777 gives 0120000 under this
// mask, which is not s_regular; an entry without a recorded type gives 0.
constexpr std::uint32_t s_type_bits = 0170000;
constexpr std::uint32_t s_regular = 0100000;

// What the second pass needs of an entry. It is kept because the manifest may be stored anywhere
// in the archive, so whether the package declares code is not known while the loop runs.
struct Summary {
    std::string name;
    std::uint64_t size = 0;
    bool is_dir = false;
};

bool ends_with_slash(std::string_view name) { return name.ends_with('/') || name.ends_with('\\'); }

// Holds a code package to a closed list of paths, where a content mod may carry other files. Each
// file counts as source or content, with a limit on number and total size for both; sizes are
// those the archive records, so nothing is unpacked here.
Result<void> code_package_pass(std::vector<Summary> const& summaries, manifest::Manifest const& manifest) {
    std::uint64_t source_total = 0;
    std::uint64_t source_count = 0;
    std::uint64_t content_total = 0;
    std::uint64_t content_count = 0;
    for (auto const& entry : summaries) {
        // Folder entries hold no bytes, so they count toward neither limit and are not matched
        // against the known paths.
        if (entry.is_dir) {
            continue;
        }
        auto const& name = entry.name;
        bool content = name.starts_with("assets/") || name.starts_with("data/");
        // mod.wasm is a known path only when the manifest has a [wasm] table.
        bool known = name == "icon.png" || (name == "mod.wasm" && manifest.wasm) || name == "uses.json" ||
                     name == "layouts.json" || name == "varneth-mod.toml" || content || manifest::is_source_file(name);
        if (!known) {
            return fail("unexpected package path: {}", name);
        }
        if (manifest::is_source_file(name)) {
            // Source files have no limit of their own, so recorded sizes near the 64-bit maximum
            // could wrap the sum round to a small number and slip under the total limit below.
            if (__builtin_add_overflow(source_total, entry.size, &source_total)) {
                return fail("native package too large");
            }
            ++source_count;
        } else if (content) {
            if (auto message = manifest::check_asset_path(name)) {
                return fail(std::move(*message));
            }
            if (auto message = manifest::check_entry_namespace(name, manifest)) {
                return fail(std::move(*message));
            }
            if (entry.size > k_content_file_limit) {
                return fail("{} exceeds the content file size limit", name);
            }
            // A plain sum is enough here: each size has just been held to 16 MiB, so it would take
            // 2^40 files to overflow.
            content_total += entry.size;
            ++content_count;
        }
    }
    // Exactly 65536 files or exactly 64 MiB still pass.
    if (source_count > 65536 || source_total > (64ull << 20)) {
        return fail("native package exceeds its entry or size limit");
    }
    // At 16 MiB a file, 32 files of full size make exactly 512 MiB and pass; one more byte is
    // refused.
    if (content_count > 65536 || content_total > (512ull << 20)) {
        return fail("content exceeds its entry or size limit");
    }
    return {};
}

}  // namespace

Result<void> check_package_wasm(manifest::Wasm const& wasm, std::string_view module) {
    auto check = check_mod_wasm_cached(wasm.sha512, module);
    if (check != WasmCheck::Passed) {
        return fail(std::string(manifest::wasm_failure_text(static_cast<int>(check))));
    }
    return {};
}

Result<manifest::CheckedPackage> read_package_archive(archives::ZipArchive const& archive) {
    std::vector<Summary> summaries;
    summaries.reserve(archive.size());
    std::set<std::string> folded_names;
    bool has_src = false;
    bool has_cargo_toml = false;
    bool has_mod_wasm = false;
    bool has_uses_json = false;
    std::optional<std::string> icon;
    manifest::Layouts layouts;
    for (std::size_t index = 0; index < archive.size(); ++index) {
        // Opening an entry reads its local header, which must tell what the central
        // directory tells: the checks below judge the central directory's story.
        TRY(archive.check_local_header(index));
        std::string const& name = archive.name(index);
        std::uint32_t mode = archive.unix_mode(index);
        std::uint64_t size = archive.declared_size(index);
        summaries.push_back({name, size, ends_with_slash(name)});

        std::string_view bare = name;
        // Removes one slash, so the folder "src/" is judged as "src". A name such as "a//" keeps
        // an empty last part and is refused by the name check.
        if (bare.ends_with('/')) {
            bare.remove_suffix(1);
        }
        if (auto reason = manifest::check_entry_name(bare)) {
            return fail("invalid package path: {}: {}; rename it", base::quoted_text(name), *reason);
        }
        // The slash is gone by now, so a file "a" and a folder "a/" collide as well. On a file
        // system that ignores case, two such names would land on the same file.
        if (!folded_names.insert(base::ascii_lower(bare)).second) {
            return fail("duplicate package path, ignoring case: {}", name);
        }
        std::string_view first = bare.substr(0, bare.find('/'));
        if (manifest::is_native_code_entry(bare)) {
            return fail("{}: unsupported package path", name);
        }
        // Looks at the first part only, so an empty "src/" folder counts as source just like
        // "src/lib.rs".
        if (first == "src") {
            has_src = true;
        }
        // The mask leaves out the folder bit 0040000, so a name ending in a slash is done with
        // when its type is a folder or not recorded. One marked as a link or a regular file goes
        // on to the checks below.
        if (ends_with_slash(name) && (mode & 0130000) == 0) {
            continue;
        }
        // True for a regular file or no recorded type. A link named mod.wasm has 0020000 set,
        // skips this block and is refused by the type check further down.
        if ((mode & 0070000) == 0) {
            if (name == "mod.wasm") {
                // Only its presence is noted, since the digest to compare it with comes from the
                // manifest.
                has_mod_wasm = true;
                continue;
            }
            if (name == "uses.json") {
                has_uses_json = true;
                if (size > k_uses_json_limit) {
                    return fail("uses.json exceeds 4 MiB");
                }
                continue;
            }
            if (name == "layouts.json") {
                auto bytes = archive.read(index, manifest::k_layouts_limit + 1);
                if (!bytes) {
                    return fail("layouts.json: {}", bytes.error());
                }
                layouts = TRY(manifest::read_layouts(*bytes));
                continue;
            }
        }
        if (name == "Cargo.toml") {
            has_cargo_toml = true;
        }
        // Refuses links and devices, and also a folder type on a name without a slash, which the
        // skip above didn't take.
        if ((mode & s_type_bits) != 0 && (mode & s_type_bits) != s_regular) {
            return fail("{}: unsupported file type in a content mod", name);
        }
        // The executable check takes the name, the mode and the first four bytes, so a large file
        // need not be unpacked for it. The entries that continued above don't come this far.
        auto head = archive.read(index, 4);
        if (!head) {
            return fail("{}: {}", name, head.error());
        }
        if (auto message = manifest::check_executable(name, mode, *head)) {
            return fail(std::move(*message));
        }
        if (name == "icon.png") {
            if (size > k_icon_limit) {
                return fail("icon.png exceeds 256 KiB");
            }
            auto bytes = archive.read(index, k_icon_limit + 1);
            if (!bytes) {
                return fail("icon.png: {}", bytes.error());
            }
            icon = TRY(check_package_icon(std::move(*bytes)));
        }
    }

    auto manifest_index = archive.find("varneth-mod.toml");
    if (!manifest_index) {
        return fail("varneth-mod.toml: file not found");
    }
    // The extra byte makes an oversized manifest visible: a 40 MiB one comes back as 32 MiB plus
    // one byte and fails the size test, instead of being parsed as a cut-off text.
    auto text = archive.read(*manifest_index, k_manifest_limit + 1);
    if (!text) {
        return fail("varneth-mod.toml: {}", text.error());
    }
    if (!base::is_valid_utf8(*text)) {
        return fail("varneth-mod.toml: stream did not contain valid UTF-8");
    }
    if (text->size() > k_manifest_limit) {
        return fail("varneth-mod.toml: over 32 MiB");
    }
    // The three flags let the manifest rules refuse a package whose declared code and actual files
    // disagree, such as a src folder without a code table.
    auto package = TRY(manifest::read_package_manifest(*text, std::move(icon), {has_cargo_toml, has_src, has_mod_wasm}));
    manifest::Manifest const& manifest = package.manifest;
    if (has_uses_json && !manifest.native && !manifest.wasm) {
        return fail("a content mod has no code, so no uses.json");
    }
    if (manifest.wasm) {
        auto index = archive.find("mod.wasm");
        if (!index) {
            // Not reached past the manifest's rule, which refuses a [wasm] mod without a mod.wasm entry in these words.
            return fail(std::string(manifest::wasm_failure_text(static_cast<int>(WasmCheck::DeclaredButMissing))));
        }
        auto module = archive.read(*index, k_mod_wasm_limit + 1);
        if (!module) {
            return fail("mod.wasm: {}", module.error());
        }
        TRY(check_package_wasm(*manifest.wasm, *module));
    }
    package.layouts = std::move(layouts);
    // Content mods get their content checks from the content listing their callers run;
    // a code mod, native or WebAssembly, has every path of it judged here.
    if (manifest.native || manifest.wasm) {
        TRY(code_package_pass(summaries, manifest));
    }
    // Judged last, so that each check above words its own refusal first; the reads so
    // far were capped, and the package's files are read only after this.
    TRY(archives::check_unpack(archive, archives::every_entry(archive),
                               {.kind = archives::UnpackKind::ModPackage, .shown = "the package"}));
    return package;
}

}  // namespace varneth::mod_package::files
