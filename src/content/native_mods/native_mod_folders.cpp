#include "content/native_mods/native_mod_folders.hpp"

#include <sys/stat.h>

#include <algorithm>

#include <fmt/format.h>

#include "base/files.hpp"
#include "base/toml.hpp"
#include "mod_package/files/package_files.hpp"
#include "mod_package/files/package_layout.hpp"
#include "mod_package/files/package_picks.hpp"
#include "mod_package/files/package_roots.hpp"
#include "mod_package/manifest/entry_name.hpp"
#include "mod_package/native/native_crates.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::native_mods {

namespace fs = std::filesystem;

namespace {

bool is_regular(fs::path const& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool is_folder(fs::path const& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The first type of the native mod's layout record for the library that the library's
// own record lacks or gives another layout.
std::optional<std::string> layout_mismatch(mod_package::manifest::Layouts const& native,
                                           mod_package::manifest::Layouts const& library, std::string const& id) {
    auto wanted = native.find(id);
    if (wanted == native.end()) return std::nullopt;
    auto own = library.find(id);
    for (auto const& [type, layout] : wanted->second) {
        if (own == library.end()) return type;
        auto found = own->second.find(type);
        if (found == own->second.end() || found->second != layout) return type;
    }
    return std::nullopt;
}

// A package's files: an archive's entries, or what a package folder holds for its
// layout.
Result<mod_package::files::PackageFileMap> read_package_files(mod_package::manifest::CheckedPackage const& package,
                                                              fs::path const& path) {
    if (is_folder(path)) return mod_package::files::read_package_folder(package, path);
    return TRY(mod_package::files::open_package_file(path)).files;
}

// An entry name that stays below the folder it is written into.
bool entry_stays_below(std::string_view name) {
    fs::path relative(name);
    if (name.empty() || relative.is_absolute() || relative.has_root_name()) return false;
    return std::ranges::none_of(relative, [](fs::path const& part) { return part == ".." || part == "."; });
}

}  // namespace

std::optional<std::string> native_state_refusal(mod_package::manifest::Manifest const& manifest) {
    if (!manifest.native || manifest.native->state.empty()) return std::nullopt;
    return i18n::tr_with("E_MIXIN_STATE_LAYOUT: {mod}:{state}: native state changes the prebuilt game's layout; use an "
                         "attachment instead",
                         {{"mod", manifest.id}, {"state", manifest.native->state.front().id}});
}

Result<std::optional<NativeMod>> read_native_mod(fs::path const& folder) {
    bool is_dir = is_folder(folder);
    if (is_dir) {
        // The old native layout is not read any more.
        for (std::string_view name : {"varneth-native.json", "varneth-mixin.toml", "native", "rust"}) {
            std::error_code error;
            if (fs::exists(folder / name, error)) {
                return fail("{}: unsupported package path {}", folder.string(), name);
            }
        }
        if (!is_regular(folder / "varneth-mod.toml")) return std::optional<NativeMod>();
    }
    auto package = TRY(mod_package::files::check_package_layout(folder));
    if (!package.manifest.native) return std::optional<NativeMod>();
    if (auto refused = native_state_refusal(package.manifest)) return fail(std::move(*refused));
    // Read only to prove the files can be read.
    TRY(read_package_files(package, folder));
    return std::optional<NativeMod>(NativeMod{std::move(package), folder});
}

std::optional<std::pair<std::string, std::string>> broken_package_entry(fs::path const& path) {
    auto checked = mod_package::files::check_package_layout(path);
    if (checked) return std::nullopt;
    auto text = mod_package::files::package_manifest_text(path);
    if (!text) return std::nullopt;
    auto document = base::toml::parse(*text);
    if (!document) return std::nullopt;
    auto const* id = document->find("id");
    auto const* value = id ? id->value.as_string() : nullptr;
    if (!value || !mod_package::manifest::is_valid_mod_id(*value)) return std::nullopt;
    return std::pair<std::string, std::string>{*value, checked.error()};
}

Result<std::vector<NativeMod>> list_native_mods(fs::path const& folder) {
    std::vector<NativeMod> natives;
    for (auto const& entry : mod_package::files::list_package_folder(folder)) {
        if (!is_folder(entry) && mod_package::native::package_has_native_code(entry)) continue;
        if (auto mod = TRY(read_native_mod(entry))) natives.push_back(std::move(*mod));
    }
    return natives;
}

Result<std::vector<NativeMod>> check_native_mod_folders(fs::path const& folder) {
    auto plain = folder.has_parent_path() ? folder.parent_path() / "varneth-mods" : folder / "varneth-mods";
    auto entries = mod_package::files::list_package_folder(folder);
    auto plain_entries = mod_package::files::list_package_folder(plain);
    entries.insert(entries.end(), plain_entries.begin(), plain_entries.end());
    for (auto const& entry : entries) {
        // A package in the old native format is left out of the build with its own
        // warning rather than stopping it.
        if (!is_folder(entry) && mod_package::native::package_has_native_code(entry)) continue;
        if (auto broken = broken_package_entry(entry)) return fail("{}: {}", broken->first, broken->second);
    }
    auto natives = TRY(list_native_mods(folder));
    std::vector<mod_package::manifest::CheckedPackage> wasm_mods;
    for (auto const& entry : entries) {
        if (auto package = mod_package::files::keep_wasm_package(entry)) wasm_mods.push_back(std::move(*package));
    }
    for (auto const& native : natives) {
        auto package = TRY(mod_package::files::check_package_layout(native.folder));
        auto const& id = package.manifest.id;
        auto wasm = std::ranges::find_if(wasm_mods, [&](auto const& one) {
            return package.manifest.dependencies.contains(one.manifest.id);
        });
        if (wasm == wasm_mods.end()) continue;
        auto const& library = wasm->manifest.id;
        if (auto type = layout_mismatch(package.layouts, wasm->layouts, library)) {
            return fail(i18n::tr_with("{mod}: layout mismatch in library {library} for type {type}",
                                      {{"mod", id}, {"library", library}, {"type", *type}}));
        }
        return fail(i18n::tr_with("{library} is a wasm mod; native mod {mod} depends on it: mixed native and wasm "
                                  "dependencies aren't supported yet",
                                  {{"library", library}, {"mod", id}}));
    }
    return natives;
}

Result<mod_package::files::PackageFileMap> read_uses_file(fs::path const& folder) {
    auto package = TRY(mod_package::files::check_package_layout(folder));
    auto files = TRY(read_package_files(package, folder));
    // A missing or unreadable uses.json leaves the package without one: the mod then
    // says nothing of what it uses, which its verdict handles.
    if (auto uses = base::read_whole_file(folder / "uses.json")) files["uses.json"] = std::move(*uses);
    return files;
}

Result<void> mod_uses_entries(fs::path const& folder, fs::path const& destination) {
    auto files = TRY(read_uses_file(folder));
    for (auto const& [name, bytes] : files) {
        auto target = destination / name;
        if (!entry_stays_below(name) || !target.has_parent_path()) return fail("invalid destination");
        TRY(base::create_folders(target.parent_path(), FailureText::ReasonOnly));
        TRY(base::write_file_atomic(target, bytes));
    }
    return {};
}

}  // namespace varneth::native_mods
