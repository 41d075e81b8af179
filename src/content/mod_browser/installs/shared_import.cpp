#include "content/mod_browser/installs/shared_import.hpp"

#include <nlohmann/json.hpp>

#include "archives/zip_archive.hpp"
#include "base/text.hpp"
#include "content/mod_browser/installs/pack_import.hpp"
#include "content/mod_browser/mrpack_index.hpp"
#include "game/instances/create.hpp"
#include "content/mod_browser/installs/import_kinds.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::mod_browser::installs {

std::string mrpack_pack_name(nlohmann::ordered_json const& index, std::filesystem::path const& path) {
    if (auto found = index.find("name"); found != index.end() && found->is_string() &&
                                         !base::trim_white_space(found->get<std::string>()).empty()) {
        return found->get<std::string>();
    }
    return path.stem().string();
}

std::string shared_instance_name(std::filesystem::path const& path) {
    if (base::ascii_lower(path.extension().string()) == ".mrpack") {
        if (auto archive = open_pack_archive(path)) {
            if (auto index = read_mrpack_index(**archive)) return mrpack_pack_name(*index, path);
        }
    }
    return path.stem().string();
}

Result<SharedImport> import_shared_file(std::filesystem::path const& path, Progress const& progress,
                                        std::optional<std::string> const& name) {
    auto kind = TRY(mod_browser::installs::classify_import_file(path));
    auto is_mrpack = base::ascii_lower(path.extension().string()) == ".mrpack";
    if (kind != mod_browser::installs::ImportKind::SharedInstance) {
        return fail(i18n::tr_with("{name} is not a shared instance.", {{"name", path.filename().string()}}));
    }
    std::optional<nlohmann::ordered_json> index;
    if (is_mrpack) {
        auto archive = TRY(mod_browser::installs::open_pack_archive(path));
        index = TRY(read_mrpack_index(*archive));
    }
    // A zipped game folder is named after its file, as its sharer named it. The whole
    // instance is filled before it is listed, so a kill part-way leaves none half-made.
    ArchiveImport imported;
    auto made = TRY(instances::create_filled_instance(
        name ? *name : index ? mrpack_pack_name(*index, path) : path.stem().string(), std::nullopt, std::nullopt,
        [&](std::filesystem::path const& home) -> Result<void> {
            imported = TRY(index ? import_pack_archive(path, home, progress) : import_instance_archive(path, home));
            return {};
        }));
    return SharedImport{std::move(made), imported.files, std::move(imported.notes)};
}

}  // namespace varneth::mod_browser::installs
