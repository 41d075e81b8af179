/*
 * Checks a downloaded package file against its kind and against its entry in the index.
 * `check_downloaded_file` opens the file in the way its kind calls for and gathers what it learns
 * into a `PackageFacts`, or returns a refusal. `compare_with_index` takes those facts with the
 * listed project and version and refuses when they disagree. The two are separate calls, so a file
 * that passes the first has not yet been compared with the index.
 */
#include "mod_package/download_checks/downloaded_file_check.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "base/json_record.hpp"
#include "base/text.hpp"
#include "archives/zip_archive.hpp"
#include "mod_package/modpack/modpack.hpp"
#include "mod_package/files/package_content.hpp"
#include "mod_package/files/package_files.hpp"
#include "mod_package/files/package_layout.hpp"
#include "shader_api/stage_check.hpp"

namespace varneth::mod_package::download_checks {

namespace {

constexpr std::size_t k_pack_mcmeta_limit = 1024 * 1024;

// Names are matched from their first character and with case, so `data/x.json` counts for `data/`,
// but `pack/data/x.json`, inside a wrapping folder, doesn't.
bool any_name_begins_with(std::vector<std::string> const& names, std::string_view prefix) {
    return std::any_of(names.begin(), names.end(), [&](std::string const& name) { return name.starts_with(prefix); });
}

// Fills in `api` alone. The id, version and game stay unset, and `compare_with_index` passes over
// those three when unset.
Result<PackageFacts> pack_facts(archives::ZipArchive const& archive) {
    PackageFacts facts;
    facts.api = TRY(read_pack_format(archive));
    return facts;
}

std::string side_text(std::optional<index::Side> side) {
    if (!side) return "None";
    switch (*side) {
        case index::Side::Client: return "Some(Client)";
        case index::Side::Both: return "Some(Both)";
        case index::Side::Server: return "Some(Server)";
    }
    return "None";
}

}  // namespace

// Returns the pack's format as text, to be compared with the listed API: the number 15 gives `15`,
// and the array `[88, 0]` gives `88.0`. Each refusal starts with the entry's name.
Result<std::string> read_pack_format(archives::ZipArchive const& archive) {
    auto index = archive.find("pack.mcmeta");
    if (!index) {
        return fail("pack.mcmeta: missing");
    }
    auto bytes = archive.read(*index, k_pack_mcmeta_limit);
    if (!bytes) {
        return fail("pack.mcmeta: {}", bytes.error());
    }
    if (!base::is_valid_utf8(*bytes)) {
        return fail("pack.mcmeta: stream did not contain valid UTF-8");
    }
    // Game packs are read by the game with a lenient reader that keeps the later of a
    // key given twice; the launcher reads them the same way.
    auto document = base::parse_json(*bytes, {.duplicate_keys = base::DuplicateKeys::LastWins});
    if (!document) {
        return fail("pack.mcmeta: {}", document.error());
    }
    // A root that isn't an object gets the end iterator, so the next test treats it like an object
    // without `pack`.
    auto pack = document->is_object() ? document->find("pack") : document->end();
    if (pack == document->end() || !pack->is_object()) {
        return fail("pack.mcmeta: no \"pack\" object");
    }
    nlohmann::ordered_json const* format = nullptr;
    // `min_format` is used only when `pack_format` is absent or null: `{"pack_format": null,
    // "min_format": 88}` gives 88.
    for (auto key : {"pack_format", "min_format"}) {
        auto found = pack->find(key);
        if (found != pack->end() && !found->is_null()) {
            format = &*found;
            break;
        }
    }
    // Naming neither key is no refusal here; whether the empty text fits is left to the comparison
    // with the index.
    if (format == nullptr) {
        return std::string();
    }
    // `dump` writes JSON, so a string would keep its quotes.
    if (!format->is_array()) {
        return format->dump();
    }
    std::string text;
    bool first = true;
    for (auto const& element : *format) {
        if (!first) text += '.';
        first = false;
        text += element.dump();
    }
    return text;
}

// The kind comes from the caller and isn't worked out from the file. Each `TRY` returns the first
// error at once, so the order of the steps in a case decides which refusal is seen.
Result<PackageFacts> check_downloaded_file(index::PackageKind const& kind, std::filesystem::path const& path) {
    switch (kind.value) {
        case index::PackageKind::Resourcepack: {
            auto entries = TRY(archives::list_archive_entries(path));
            return pack_facts(*entries.archive);
        }
        case index::PackageKind::Datapack: {
            auto entries = TRY(archives::list_archive_entries(path));
            if (!any_name_begins_with(entries.names, "data/")) {
                return fail("no data/ folder at the zip's root: not a data pack");
            }
            return pack_facts(*entries.archive);
        }
        case index::PackageKind::Shaderpack: {
            auto entries = TRY(archives::list_archive_entries(path));
            if (!any_name_begins_with(entries.names, "shaders/")) {
                return fail("no shaders/ folder at the zip's root: not a shader pack");
            }
            // Only the entry names were looked at, so the facts keep their defaults, `api`
            // included.
            return PackageFacts{};
        }
        case index::PackageKind::Shader: {
            auto pack = TRY(shader_api::load_shader_pack(path));
            auto checked = shader_api::check_shader_pack(pack);
            if (!checked) {
                return fail(shader_api::check_failure_text(checked.error()));
            }
            PackageFacts facts;
            // A fixed text, not a manifest field: a listed shader version agrees only when its API
            // is exactly this.
            facts.api = "0.2";
            facts.id = pack.manifest.id;
            facts.version = pack.manifest.version;
            return facts;
        }
        case index::PackageKind::Mod: {
            auto package = TRY(files::check_package_layout(path));
            // Tested before the content, so a package with native code is refused for its kind and
            // not for some detail inside it.
            if (package.manifest.native) {
                return fail("it has native code: it is a native-mod");
            }
            TRY(files::check_package_content(path, package));
            auto const& manifest = package.manifest;
            PackageFacts facts;
            facts.api = manifest.api;
            facts.capabilities = manifest.capabilities;
            facts.id = manifest.id;
            facts.version = manifest.version;
            facts.side = manifest.written_side;
            return facts;
        }
        case index::PackageKind::NativeMod: {
            auto opened = TRY(files::open_package_file(path));
            TRY(files::check_package_content(path, opened.package));
            // The facts come from the bundle derived from the package; side and capabilities are
            // left at their defaults.
            files::NativeBundle bundle = files::native_bundle_for(opened.package);
            PackageFacts facts;
            facts.api = bundle.prefix;
            facts.id = bundle.id;
            facts.version = bundle.version;
            facts.game = bundle.game;
            return facts;
        }
        case index::PackageKind::Modpack: {
            auto pack = TRY(modpack::check_modpack(path));
            PackageFacts facts;
            facts.api = std::to_string(pack.manifest.format);
            facts.id = pack.manifest.id;
            facts.version = pack.manifest.version;
            facts.game = pack.manifest.game;
            for (auto const& mod : pack.manifest.mods) {
                facts.requirements.push_back(index::Requirement{mod.id, mod.version, mod.sha256});
            }
            return facts;
        }
        case index::PackageKind::Other:
            break;
    }
    // Reached by `Other` and by a kind value that has no case above.
    return fail("this Varneth can't read a {} yet", index::kind_name(kind));
}

Result<void> compare_with_index(PackageFacts const& facts, index::Project const& project, index::Version const& version) {
    // Id, version and game count only when the facts hold them. API, side and requirements must
    // always be equal, so an unset side agrees only with an unset one. Capabilities are compared
    // by number, and an unknown one in the index is a mismatch by itself.
    bool agree = (!facts.id || *facts.id == project.id) && (!facts.version || *facts.version == version.version) &&
                 facts.api == version.api && facts.side == version.side &&
                 facts.capabilities.size() == version.capabilities.known.size() &&
                 version.capabilities.unknown.empty() && (!facts.game || *facts.game == version.game) &&
                 facts.requirements == version.requirements;
    if (agree) {
        return {};
    }
    auto id = facts.id.value_or("?");
    auto name = facts.version.value_or("?");
    // The message follows the project's kind. It gives at most the file's own values, not the
    // listed ones, and doesn't say which of them differs.
    switch (project.kind.value) {
        case index::PackageKind::Mod: {
            std::string capabilities;
            // The same word is written for each entry, so two capabilities read `registries,
            // registries`.
            for (std::size_t i = 0; i < facts.capabilities.size(); ++i) {
                capabilities += i == 0 ? "registries" : ", registries";
            }
            return fail("its varneth-mod.toml ({} {}, API {}, {}, [{}]) isn't what the index lists", id, name,
                        facts.api, side_text(facts.side), capabilities);
        }
        case index::PackageKind::Modpack:
            return fail("its varneth-modpack.toml isn't what the index lists");
        case index::PackageKind::Shader:
            return fail("its varneth-shaders.toml ({} {}, shader API {}) isn't what the index lists", id, name,
                        facts.api);
        default:
            return fail("its pack format {} isn't what the index lists", facts.api);
    }
}

}  // namespace varneth::mod_package::download_checks
