/*
 * Finds mod packages below a game folder, opens single ones and reads which mods the user has
 * switched on. A package is either a .vmod archive or a folder with a manifest, and the functions
 * here accept both forms except legacy_inject_mod_id, which opens archives. Listing goes by name
 * and file type alone; open_code_mod is where a package is checked in full. Most lookups answer a
 * missing or unreadable file with an empty result, and open_code_mod reports a reason instead.
 */
#include "mod_package/files/package_roots.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <memory>

#include "archives/zip_archive.hpp"
#include "base/files.hpp"
#include "base/text.hpp"
#include "base/toml.hpp"
#include "mod_package/manifest/entry_name.hpp"
#include "mod_package/files/package_layout.hpp"
#include "mod_package/files/package_reader.hpp"

namespace varneth::mod_package::files {

namespace fs = std::filesystem;

// The ending is decided by the name alone, without touching the disk: "a.b.vmod" counts, while
// ".vmod" has nothing before its dot and "a.VMOD" differs in case. Other paths count when they
// hold a regular varneth-mod.toml.
bool is_mod_package_path(fs::path const& path) {
    std::string name = path.filename().string();
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot != 0 && name.substr(dot + 1) == "vmod") {
        return true;
    }
    struct stat status {};
    return ::stat((path / "varneth-mod.toml").c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::vector<fs::path> list_package_folder(fs::path const& folder) {
    std::vector<fs::path> paths;
    // The pointer closes the folder on every way out of the function.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) {
        return paths;
    }
    // An entry that fails to be read is passed over and the listing goes on; only a
    // folder that keeps failing ends it, with what was read so far.
    constexpr int k_failures_in_a_row = 8;
    int failures = 0;
    while (failures < k_failures_in_a_row) {
        // readdir returns null both at the end and on an error, and leaves errno alone at the end.
        // Without this reset, an old error would make the end look like a failure.
        errno = 0;
        dirent const* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno == 0) {
                break;
            }
            ++failures;
            continue;
        }
        // Counts failures in a row: seven failures and then one good entry start again from zero.
        failures = 0;
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        if (auto path = folder / name; is_mod_package_path(path)) {
            paths.push_back(std::move(path));
        }
    }
    // readdir promises no order, so sorting keeps the result the same from run to run.
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<fs::path> package_root_paths(fs::path const& home, std::vector<fs::path> const& extra) {
    auto paths = list_package_folder(home / "varneth-mods");
    auto native = list_package_folder(home / "varneth-native-mods");
    paths.insert(paths.end(), native.begin(), native.end());
    // A path also given in extra is dropped here and so appears at its place among the extras, not
    // twice. This has to happen before the extras are appended, or they would be erased too. Paths
    // are compared as written, so another spelling of the same folder is not matched.
    std::erase_if(paths, [&](fs::path const& path) { return std::find(extra.begin(), extra.end(), path) != extra.end(); });
    paths.insert(paths.end(), extra.begin(), extra.end());
    return paths;
}

Result<CodeMod, CodeModError> open_code_mod(fs::path const& path) {
    auto package = check_package_layout(path);
    if (!package) {
        // A failed check carries its message and no id.
        return tl::unexpected(CodeModError{path, package.error(), std::nullopt});
    }
    if (!package->manifest.native) {
        // A valid package without native code, WebAssembly mods included, has an empty message and
        // its id. That is how a caller tells it from a broken package.
        return tl::unexpected(CodeModError{path, {}, package->manifest.id});
    }
    // Read before the package is moved from in the next statement, whose initializers run from
    // left to right.
    bool has_icon = package->icon.has_value();
    return CodeMod{path, std::move(*package), has_icon};
}

// Fetches the manifest's text from a folder or an archive without parsing it. Whatever goes wrong,
// be it no manifest, more than 32 MiB or invalid UTF-8, the answer is nullopt without a reason.
std::optional<std::string> package_manifest_text(fs::path const& path) {
    constexpr std::size_t k_limit = std::size_t{32} << 20;
    std::optional<std::string> text;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        if (auto read = base::read_whole_file(path / "varneth-mod.toml", k_limit + 1)) text = std::move(*read);
    } else if (auto archive = archives::ZipArchive::open(path)) {
        auto entry = (*archive)->find("varneth-mod.toml");
        // Skips unpacking when the recorded size is already too large. The capped read and the
        // size test at the end hold the limit on the bytes really read.
        if (entry && (*archive)->declared_size(*entry) <= k_limit) {
            if (auto read = (*archive)->read(*entry, k_limit + 1)) text = std::move(*read);
        }
    }
    if (!text || text->size() > k_limit || !base::is_valid_utf8(*text)) return std::nullopt;
    return text;
}

// Parses varneth-mods.txt line by line. Lines it can't use are passed over, so one bad line
// doesn't cost the rest, and a missing or non-UTF-8 file gives the defaults.
ModsFile selected_mod_keys(fs::path const& home) {
    ModsFile file;
    auto text = base::read_whole_file(home / "varneth-mods.txt", base::k_record_file_limit);
    if (!text || !base::is_valid_utf8(*text)) {
        return file;
    }
    std::string_view rest = *text;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // The last line may lack its newline; rest then becomes empty, which ends the loop after
        // this line.
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        // Splits at the first colon, so a value may contain more of them.
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        std::string_view key = base::trim_white_space(line.substr(0, colon));
        std::string_view value = base::trim_white_space(line.substr(colon + 1));
        // Only the exact words true and false count; "mod.demo:yes" lands in neither set.
        if (key.starts_with("mod.") && (value == "true" || value == "false")) {
            (value == "true" ? file.enabled : file.disabled).emplace(key.substr(4));
        } else if (key.starts_with("key.")) {
            std::string_view binding = key.substr(4);
            // The first dot ends the mod's part: "key.demo.open.menu:K" stores K under "demo" and
            // "open.menu". A later line for the same binding replaces the earlier one.
            std::size_t dot = binding.find('.');
            if (dot != std::string_view::npos) {
                file.key_bindings[std::string(binding.substr(0, dot))][std::string(binding.substr(dot + 1))] = value;
            }
        } else if (key == "wasm.memory_cap_mib" && !file.wasm_memory_cap_mib) {
            // from_chars takes no plus sign, so one is removed first.
            std::string_view digits = value.starts_with('+') ? value.substr(1) : value;
            std::uint32_t number = 0;
            auto [at, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
            // The whole value has to be a number from 1 to 4096: "512 MiB" stops early, and a
            // value too big for 32 bits reports an error. A refused value leaves the cap unset, so
            // a later line can still set it; after a good one, further lines are ignored.
            if (!digits.empty() && error == std::errc{} && at == digits.data() + digits.size() && digits[0] != '-' &&
                number >= 1 && number <= 4096) {
                file.wasm_memory_cap_mib = number;
            }
        }
    }
    return file;
}

// Reads the whole file again on each call. A key that is not listed counts as not enabled, the
// same as one set to false.
bool read_mods_list(fs::path const& home, std::string_view key) {
    return selected_mod_keys(home).enabled.contains(std::string(key));
}

std::optional<std::string> legacy_inject_mod_id(fs::path const& archive_path) {
    auto archive = archives::ZipArchive::open(archive_path);
    if (!archive) {
        return std::nullopt;
    }
    auto index = (*archive)->find("varneth-mod.toml");
    if (!index) {
        return std::nullopt;
    }
    auto text = (*archive)->read(*index, k_manifest_limit + 1);
    if (!text || !base::is_valid_utf8(*text)) {
        return std::nullopt;
    }
    auto table = base::toml::parse(*text);
    // The top-level inject key is what marks such a mod; without it the answer is nullopt even if
    // the id is fine.
    if (!table || !table->find("inject")) {
        return std::nullopt;
    }
    auto const* id = table->find("id");
    auto const* id_text = id ? id->value.as_string() : nullptr;
    // An id that is missing, not a string or not a valid mod id gives no answer, so a returned id
    // has passed the same id rule.
    if (id_text == nullptr || !manifest::is_valid_mod_id(*id_text)) {
        return std::nullopt;
    }
    return *id_text;
}

}  // namespace varneth::mod_package::files
