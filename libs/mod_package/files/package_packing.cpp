/*
 * Packs a package folder into archive bytes held in memory. pack_package_folder checks the layout,
 * gathers the files into a map sorted by name, takes the manifest out and passes both to
 * build_package_archive. That function can also be called on its own, so it applies its own rules
 * to the files it is given. The finished bytes are opened again and read through the package
 * reader, and a refusal there fails the whole build.
 */
#include "mod_package/files/package_packing.hpp"

#include <nlohmann/json.hpp>

#include "archives/zip_archive.hpp"
#include "archives/zip_writer.hpp"
#include "base/files.hpp"
#include "base/text.hpp"
#include "mod_package/manifest/entry_name.hpp"
#include "mod_package/files/package_content.hpp"
#include "mod_package/files/package_layout.hpp"
#include "mod_package/files/package_reader.hpp"

namespace varneth::mod_package::files {

namespace fs = std::filesystem;

Result<PackageFileMap> read_package_folder(manifest::CheckedPackage const& package, fs::path const& folder) {
    PackageFileMap files;
    auto content = TRY(check_package_content(folder, package));
    PackageLocation location{folder, nullptr};
    for (auto const& name : content.names) {
        files[name] = TRY(read_content_file(location, name));
    }
    // A missing layouts.json is no entry; one that is there is read through its cap and
    // must pass its reader, so a file that can't be read never drops out unseen.
    if (auto layouts = TRY(base::read_file_if_exists(folder / "layouts.json", manifest::k_layouts_limit + 1))) {
        TRY(manifest::read_layouts(*layouts));
        files["layouts.json"] = std::move(*layouts);
    }
    if (package.icon) {
        // Uses the bytes kept in the package record instead of reading the file again.
        files["icon.png"] = *package.icon;
    }
    if (package.manifest.wasm) {
        auto module = TRY(read_mod_wasm(folder));
        // The module was just read from disk again, so these bytes are checked again too.
        TRY(check_package_wasm(*package.manifest.wasm, module));
        files["mod.wasm"] = std::move(module);
    }
    if (manifest::declares_code(package.manifest)) {
        for (auto& [name, bytes] : TRY(collect_native_sources(folder))) {
            files[name] = std::move(bytes);
        }
    }
    files["varneth-mod.toml"] = TRY(base::read_whole_file(folder / "varneth-mod.toml", k_manifest_limit + 1));
    return files;
}

Result<std::string> pack_package_folder(fs::path const& folder) {
    auto package = TRY(check_package_layout(folder));
    auto files = TRY(read_package_folder(package, folder));
    // Taken out of the map because build_package_archive writes the manifest itself, ahead of the
    // other files.
    auto manifest = files.extract("varneth-mod.toml");
    if (manifest.empty() || !base::is_valid_utf8(manifest.mapped())) {
        return fail("varneth-mod.toml: stream did not contain valid UTF-8");
    }
    // Map keys are const, so the move iterators copy the names and move the contents. The map's
    // name order carries over, which keeps the entry order the same on each run.
    std::vector<std::pair<std::string, std::string>> rest(std::make_move_iterator(files.begin()),
                                                          std::make_move_iterator(files.end()));
    return build_package_archive(manifest.mapped(), rest);
}

Result<std::string> build_package_archive(std::string_view manifest_text,
                                          std::vector<std::pair<std::string, std::string>> const& files) {
    auto manifest = TRY(manifest::check_manifest(manifest_text));
    auto writer = TRY(archives::ZipWriter::create());
    TRY(writer->add("varneth-mod.toml", std::string(manifest_text)));
    // True when neither code section is present. In that case src/lib.rs or uses.json gets no
    // special treatment and must pass check_asset_path like an ordinary name.
    bool content = !manifest.native && !manifest.wasm;
    for (auto const& [name, bytes] : files) {
        bool source = !content && manifest::is_source_file(name);
        if (source) {
            // Source names skip check_asset_path further down, so their spelling is tested here.
            if (auto reason = manifest::check_entry_name(name)) {
                return fail("{}: {}; rename it", base::quoted_text(name), *reason);
            }
        }
        if (name == "mod.wasm" && manifest.wasm) {
            // Written as it is; the read-back checks it.
        } else if (name == "uses.json" && !content) {
            if (bytes.size() > k_uses_json_limit) {
                return fail("uses.json exceeds 4 MiB");
            }
        } else if (name == "layouts.json") {
            TRY(manifest::read_layouts(bytes));
        } else {
            if (!source && name != "icon.png") {
                if (auto message = manifest::check_asset_path(name)) {
                    return fail(std::move(*message));
                }
            }
            // No mode to test: written entries never carry execute bits.
            if (auto message = manifest::check_executable(name, 0, std::string_view(bytes).substr(0, 4))) {
                return fail(std::move(*message));
            }
        }
        TRY(writer->add(name, bytes));
    }
    auto bytes = TRY(writer->finish());
    auto archive = TRY(archives::ZipArchive::open_bytes(bytes));
    // The package read back is dropped; what matters is that reading succeeds.
    TRY(read_package_archive(*archive));
    return bytes;
}

}  // namespace varneth::mod_package::files
