/*
 * Turns one mod's jar into a package by running a fixed series of stages over it. carry_mod
 * refuses a bad id or an unreadable jar before it touches the disk, clears the old output, then
 * scans the whole archive for what single entries depend on. The entries then stream through
 * sort_jar_entries, whose upgrade callback fills the shared worldgen and index records. Later
 * stages read those records to add definitions, tags and tables through the same package writer.
 * The manifest and then the report are written last, and the first stage to fail ends the carry.
 */
#include "port_pack/carry/one_mod/one_mod.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "base/text.hpp"
#include "base/toml.hpp"
#include "port_pack/carry/carried_files.hpp"
#include "port_pack/carry/jar_entries.hpp"
#include "port_pack/carry/namespaces.hpp"
#include "port_pack/carry/one_mod/blocks_items.hpp"
#include "port_pack/carry/one_mod/folder_upgrades.hpp"
#include "port_pack/carry/processors/side_files.hpp"
#include "port_pack/carry/recipes.hpp"
#include "port_pack/carry/worldgen_files.hpp"
#include "archives/zip_intake.hpp"

namespace varneth::port_pack::carry {

namespace {

namespace fs = std::filesystem;

// A comment line's text stays on its line: control characters become spaces.
std::string comment_text(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        // A line break left in the text would end the TOML comment and turn the rest into manifest
        // lines: a licence "MIT\nextra" has to come out as "MIT extra".
        if (c < 32 || c == 127) {
            out.push_back(' ');
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            out.push_back(' ');
            ++i;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

// A file that isn't there counts as removed. ENOENT also covers a missing parent folder, so a
// first carry passes here before `harness/` exists.
Result<void> remove_file_if_present(fs::path const& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return fail(base::path_error(path, errno));
    }
    return {};
}

}  // namespace

std::string carried_manifest(std::string_view jar_name, JarInfo const& info, std::string_view package_id,
                             CarryReport const& report) {
    std::string text = fmt::format("# Carried over from {} by varneth-port-pack, for local use only.\n", comment_text(jar_name));
    text += fmt::format("# Licence: {}\n", comment_text(info.license.empty() ? "not stated" : info.license));
    text += fmt::format("id = {}\n", base::toml::basic_string(package_id));
    // A mod without a name shows its id as the jar spells it, so `my-mod` keeps its hyphen here
    // while the package id is `my_mod`.
    text += fmt::format("name = {}\n", base::toml::basic_string(info.name.empty() ? info.mod_id : info.name));
    text += fmt::format("version = {}\n", base::toml::basic_string(info.version));
    text += "api = \"0.2\"\nside = \"both\"\ncapabilities = [\"registries\"]\n";
    if (!report.namespaces.empty()) {
        text += fmt::format("namespaces = [{}]\n", fmt::join(toml_string_literals(report.namespaces), ", "));
    }
    return text;
}

std::string carry_summary(std::string_view key, CarryReport const& report) {
    // The arguments follow the order of the placeholders. All but the key are numbers, so two
    // swapped counts would still compile and print under the wrong words.
    return fmt::format("{}: {} files, {} recipes upgraded ({} kept), {} loot tables upgraded ({} added), {} item definitions "
                       "added, {} blocks ({} left out, {} with differences), {} items ({} left out), {} convention tags, "
                       "{} outside",
                       key, report.copied, report.recipes_upgraded, report.recipes_kept.size(), report.loot_tables_upgraded,
                       report.loot_tables_added, report.item_definitions_added, report.blocks.size(),
                       report.blocks_unknown.size(), report.differences.size(), report.items, report.items_unknown.size(),
                       report.convention_tags, report.outside.size());
}

Result<CarryReport> carry_mod(fs::path const& jar, JarInfo const& info, fs::path const& mod_dir, CarryInputs const& inputs) {
    auto const& mod_id = info.mod_id;
    auto package_id = mod_namespace(mod_id);
    if (!package_id) {
        return fail("mod id {} is not [a-z0-9_-]{{1,64}}: rename it before carrying over", mod_id);
    }
    auto archive = archives::open_zip_checked(jar);
    if (!archive) {
        return fail("{}: {}", base::utf8_lossy(jar.native()), archive.error());
    }
    // An earlier report beside a package this carry is about to rebuild would tell the
    // coverage "ported" even when this carry fails half-way.
    TRY(remove_file_if_present(mod_dir / "carry-report.json"));
    // The earlier verdict belongs to the package removed just below.
    TRY(remove_file_if_present(mod_dir / "harness" / "result.json"));
    std::error_code ignored;
    fs::remove_all(mod_dir / "carry", ignored);
    fs::remove_all(mod_dir / "outside", ignored);

    CarryReport report;
    auto const& names = (*archive)->names();
    JarWalk walk;
    walk.old_layout = uses_old_layout(names);
    report.old_layout = walk.old_layout;
    // `worldgen` keeps a pointer to this set and to `structures`, so both must outlive it and stay
    // in place.
    walk.names = {names.begin(), names.end()};
    auto structures = scan_structure_side_files(**archive);
    collect_compat_mods(structures, inputs.namespace_known);
    report.namespaces = extra_namespaces(**archive, mod_id, inputs.pack_namespace);
    // The mod's id comes first, then the extra namespaces. The manifest's own list is changed only
    // near the end, so the id isn't listed here twice.
    walk.own_namespaces.push_back(mod_id);
    walk.own_namespaces.insert(walk.own_namespaces.end(), report.namespaces.begin(), report.namespaces.end());
    // Without the game's facts, the load conditions alone decide a conditional recipe.
    walk.recipe_loads = [&](std::string_view, Json const& recipe) { return conditions_hold(recipe, inputs.namespace_known); };

    RootWriter package(mod_dir / "carry");
    RootWriter outside(mod_dir / "outside");
    WorldgenCarry worldgen{.mod_id = mod_id,
                           .namespace_known = inputs.namespace_known,
                           .structures = &structures,
                           .jar_names = &walk.names,
                           .package = &package};
    // Gathered from the whole archive before the walk, because an entry may pass ahead of the file
    // it depends on.
    worldgen.set_tags = collect_structure_set_tags(**archive);
    worldgen.piece_counts = collect_piece_spawn_counts(**archive);
    // Only the carvers of the mod's own namespaces are the mod's to refuse.
    for (auto& [id, type] : collect_custom_carvers(**archive)) {
        auto name_space = id.substr(0, id.find(':'));
        if (std::ranges::find(walk.own_namespaces, name_space) != walk.own_namespaces.end()) worldgen.carvers.emplace(id, type);
    }
    // Copied after the loop has filled the set, so the sorter and the worldgen step work from the
    // same carvers.
    walk.carvers = worldgen.carvers;
    CarryIndexes indexes{.mod_id = mod_id};
    // Captures by reference: the records it fills are the ones the stages below read, so none of
    // those can move ahead of the sort.
    walk.upgrade = [&](std::string const& path, std::string& bytes) -> Result<void> {
        return upgrade_carried_file(path, bytes, walk.own_namespaces, worldgen, indexes, report);
    };
    TRY(sort_jar_entries(**archive, walk, report, package, outside));
    BlocksAndItems blocks{.package = &package,
                          .facts = inputs.facts,
                          .is_game_block = inputs.is_game_block,
                          .convention_tags = inputs.convention_tags};
    TRY(add_known_structures(worldgen, report));
    TRY(add_item_definitions(blocks, indexes, report));
    TRY(add_convention_biome_tags(blocks, worldgen.biome_tag_refs, report));
    TRY(carry_blocks_and_items(blocks, indexes, walk.own_namespaces, report));
    TRY(add_convention_item_tags(blocks, indexes, report));
    // Runs after the blocks and items are settled, since a recipe stays in the package by whether
    // its result is registered there.
    TRY(move_unregistered_recipes(package.root(), outside.root(), mod_id, walk.own_namespaces, report));

    // With `my-mod` the package id is `my_mod`, so the real namespace must be listed for its files
    // to belong to the package. The package id itself needs no entry and is taken out if the jar
    // also used it.
    if (*package_id != mod_id) {
        std::erase(report.namespaces, *package_id);
        report.namespaces.insert(report.namespaces.begin(), mod_id);
    }
    // A jar may have put nothing in the package, in which case its folder doesn't exist yet.
    TRY(base::create_folders(package.root()));
    TRY(base::write_file_atomic(package.root() / "varneth-mod.toml",
                                carried_manifest(base::utf8_lossy(jar.filename().native()), info, *package_id, report)));
    // Written last, so a report on disk means that every stage before it succeeded.
    TRY(base::write_file_atomic(mod_dir / "carry-report.json", TRY(write_carry_report(report))));
    return report;
}

}  // namespace varneth::port_pack::carry
