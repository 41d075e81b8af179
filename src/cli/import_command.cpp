#include "cli/import_command.hpp"

#include <fmt/core.h>

#include <nlohmann/json.hpp>

#include "archives/zip_archive.hpp"
#include "base/text.hpp"
#include "cli/modpack_command.hpp"
#include "content/mod_browser/installs/pack_import.hpp"
#include "content/mod_browser/mrpack_index.hpp"
#include "game/instances/create.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/removal.hpp"
#include "game/minecraft/import_kinds.hpp"

namespace varneth::cli {

namespace {

using minecraft::ImportKind;

// The words the not-yet-built roads name their file's kind with.
std::string_view kind_words(ImportKind kind) {
    switch (kind) {
        case ImportKind::ResourcePack: return "resource pack";
        case ImportKind::ShaderPack: return "shader pack";
        case ImportKind::SharedInstance: return "shared instance";
        case ImportKind::JavaModpack: return "Java modpack";
        case ImportKind::DataPack: return "data pack";
        case ImportKind::GameBuild: return "game build";
    }
    return "file";
}

// A shared .mrpack becomes a new instance named after the pack, its listed files checked
// and its overrides copied; an import that fails leaves no instance behind.
RunResult import_shared_mrpack(std::filesystem::path const& path, bool json) {
    auto archive = TRY(archives::ZipArchive::open(path));
    auto index = TRY(mod_browser::read_mrpack_index(*archive));
    auto name = path.stem().string();
    if (auto found = index.find("name"); found != index.end() && found->is_string() &&
                                         !base::trim_white_space(found->get<std::string>()).empty()) {
        name = found->get<std::string>();
    }
    auto made = TRY(instances::instance_new_dir(name, std::nullopt));
    auto imported = mod_browser::installs::import_pack_archive(path, made.home, {});
    if (!imported) {
        (void)instances::remove_instance(made.id);
        return fail("{}", imported.error());
    }
    if (json) {
        TRY(print_json(nlohmann::ordered_json{
            {"id", made.id}, {"name", made.name}, {"home", made.home.string()}, {"files", *imported}}));
        return 0u;
    }
    print_text(fmt::format("Imported {} ({}) with {} files:\n    {}\n", made.name, made.id, *imported, made.home.string()));
    return 0u;
}

}  // namespace

RunResult run_import(Command const& command, bool json) {
    auto path = *command.path("file");
    // Named as typed: the sentences below tell the user which of their files it was.
    auto file = path.string();
    if (command.flag("java")) {
        // FIXME: the Java road waits for the .mrpack import of Java instances.
        return fail("Making a Java instance from a file isn't built yet.");
    }
    auto kind = TRY(minecraft::classify_import_file(path));
    if (kind == ImportKind::DataPack) {
        return fail("{} is a data pack: put it into a world with varneth-launcher worlds datapack-add <world> <file>",
                    file);
    }
    if (kind == ImportKind::ResourcePack || kind == ImportKind::ShaderPack) {
        // The instance is found first, so a wrong name is the answer even before the
        // pack road exists.
        if (auto reference = command.text("instance")) {
            TRY(instances::find_instance(*reference));
        }
    }
    if (kind == ImportKind::SharedInstance && base::ascii_lower(path.extension().string()) == ".mrpack") {
        return import_shared_mrpack(path, json);
    }
    if (kind == ImportKind::JavaModpack) {
        TRY(print_port_summary(json, TRY(port_runs::import_ported_packs(path, stderr_line_sink))));
        return 0u;
    }
    // FIXME: packs, shared instances as zips and game builds wait for the services that
    // add packs, import shared instances and install builds.
    return fail("{} is a {}: importing it from the terminal isn't built yet.", file, kind_words(kind));
}

}  // namespace varneth::cli
