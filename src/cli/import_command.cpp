#include "cli/import_command.hpp"

#include "game/instances/lookup.hpp"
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

}  // namespace

RunResult run_import(Command const& command, bool) {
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
    // FIXME: packs, shared instances, Java modpacks and game builds wait for the services
    // that add packs, import shared instances, port modpacks and install builds.
    return fail("{} is a {}: importing it from the terminal isn't built yet.", file, kind_words(kind));
}

}  // namespace varneth::cli
