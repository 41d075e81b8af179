/*
 * Holds the constant tables that tie each enumerator to its command-line word and help text, and
 * hands them out as spans through the `enum_words` overloads. The header's templates call
 * `enum_words(E{})`, so the enumeration's type picks the table, and they scan it row by row to
 * parse a word, name a value or list the choices. The storage parser adds one word of its own on
 * top of its table.
 */
#include "cli/values.hpp"

namespace varneth::cli {

namespace {

// The count must match the rows: a larger one would compile and add a row holding the first
// enumerator with an empty word.
constexpr std::array<EnumWord<Shell>, 5> k_shells{{
    {Shell::Bash, "bash", ""},
    {Shell::Elvish, "elvish", ""},
    {Shell::Fish, "fish", ""},
    {Shell::Powershell, "powershell", ""},
    {Shell::Zsh, "zsh", ""},
}};

constexpr std::array<EnumWord<PackKind>, 2> k_pack_kinds{{
    {PackKind::Resource, "resource", ""},
    {PackKind::Shader, "shader", ""},
}};

// "resource" and "shader" also stand in the pack table; the enumeration asked for decides which
// value such a word becomes.
constexpr std::array<EnumWord<ContentKind>, 5> k_content_kinds{{
    {ContentKind::Mod, "mod", ""},
    {ContentKind::Resource, "resource", ""},
    {ContentKind::Modpack, "modpack", ""},
    {ContentKind::Shader, "shader", "Varneth's own shader packs (Varneth's registry only)"},
    {ContentKind::Datapack, "datapack",
     "Data packs (Modrinth): install one into a world with `mods install <pack> --world <name>`"},
}};

constexpr std::array<EnumWord<ModSource>, 3> k_mod_sources{{
    {ModSource::Modrinth, "modrinth", ""},
    {ModSource::Curseforge, "curseforge", "CurseForge support is coming soon"},
    {ModSource::Varneth, "varneth",
     "Varneth's own registry: mods, modpacks and resource packs made for Varneth, reviewed"},
}};

constexpr std::array<EnumWord<ExportFormat>, 2> k_export_formats{{
    {ExportFormat::Mrpack, "mrpack", "Modrinth's modpack format"},
    {ExportFormat::Zip, "zip", "The game folder's layout, zipped"},
}};

constexpr std::array<EnumWord<NativeBuildProfile>, 1> k_native_build_profiles{{
    {NativeBuildProfile::Optimized, "optimized", ""},
}};

// "all" must not become a row here, since `parse_storage_category` takes that word before it looks
// at this table.
constexpr std::array<EnumWord<StorageCategory>, 5> k_storage_categories{{
    {StorageCategory::BuildFiles, "build-files", ""},
    {StorageCategory::PrebuiltGames, "prebuilt-games", ""},
    {StorageCategory::SpareGameBuilds, "spare-game-builds", ""},
    {StorageCategory::RustCompiler, "rust-compiler", ""},
    {StorageCategory::OtherCaches, "other-caches", ""},
}};

}  // namespace

// The argument's value is never read; only its type selects the overload. The spans point at
// constants, so they stay valid for the whole run.
std::span<EnumWord<Shell> const> enum_words(Shell) { return k_shells; }
std::span<EnumWord<PackKind> const> enum_words(PackKind) { return k_pack_kinds; }
std::span<EnumWord<ContentKind> const> enum_words(ContentKind) { return k_content_kinds; }
std::span<EnumWord<ModSource> const> enum_words(ModSource) { return k_mod_sources; }
std::span<EnumWord<ExportFormat> const> enum_words(ExportFormat) { return k_export_formats; }
std::span<EnumWord<NativeBuildProfile> const> enum_words(NativeBuildProfile) { return k_native_build_profiles; }
std::span<EnumWord<StorageCategory> const> enum_words(StorageCategory) { return k_storage_categories; }

// Two kinds of absence differ here: "all" gives a `StorageClear` with no category, while an
// unknown word gives no `StorageClear`. So "rust-compiler" yields `RustCompiler`, and
// "Rust-Compiler" yields `nullopt`.
std::optional<StorageClear> parse_storage_category(std::string_view word) {
    if (word == "all") {
        return StorageClear{};
    }
    if (auto category = parse_enum_word<StorageCategory>(word)) {
        return StorageClear{category};
    }
    return std::nullopt;
}

}  // namespace varneth::cli
