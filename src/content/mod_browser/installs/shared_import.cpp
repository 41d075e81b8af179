/*
 * Makes a new instance out of a classified shared file by giving `create_filled_instance` a
 * callback that fills the home it is handed. The callback takes one of two roads: with no opened
 * pack the file goes to `import_instance_archive`, otherwise the pack is planned and then written
 * from that plan. The file count and the notes leave the callback through a local it captures by
 * reference.
 */
#include "content/mod_browser/installs/shared_import.hpp"

#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "content/mod_browser/installs/pack_import.hpp"
#include "game/instances/create.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::mod_browser::installs {

std::string mrpack_pack_name(nlohmann::ordered_json const& index, std::filesystem::path const& path) {
    // A name that is missing, not a string or only white space falls through to the stem, so
    // `Cave.mrpack` gives "Cave". A usable name is returned untrimmed.
    if (auto found = index.find("name"); found != index.end() && found->is_string() &&
                                         !base::trim_white_space(found->get<std::string>()).empty()) {
        return found->get<std::string>();
    }
    return path.stem().string();
}

std::string shared_instance_name(ImportFile const& file) {
    return file.mrpack ? mrpack_pack_name(*file.mrpack->index, file.path) : file.path.stem().string();
}

Result<SharedImport> import_shared_file(ImportFile const& file, Progress const& progress,
                                        std::optional<std::string> const& name) {
    if (file.kind != ImportKind::SharedInstance) {
        return fail(i18n::tr_with("{name} is not a shared instance.", {{"name", file.path.filename().string()}}));
    }
    // A zipped game folder is named after its file, as its sharer named it. The whole
    // instance is filled before it is listed, so a kill part-way leaves none half-made.
    ArchiveImport imported;
    auto made = TRY(instances::create_filled_instance(
        name ? *name : shared_instance_name(file), std::nullopt, std::nullopt,
        [&](std::filesystem::path const& home) -> Result<void> {
            if (!file.mrpack) {
                imported = TRY(import_instance_archive(file.path, home));
                return {};
            }
            // `AnyPath::No` holds the pack to the listed game files and folders. A refused plan
            // fails the callback before the pack writes anything into `home`.
            auto plan = TRY(check_pack_archive(*file.mrpack, AnyPath::No));
            imported = TRY(import_pack_archive(*file.mrpack, plan, home, progress));
            return {};
        }));
    return SharedImport{std::move(made), imported.files, std::move(imported.notes)};
}

}  // namespace varneth::mod_browser::installs
