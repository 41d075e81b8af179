/*
 * Checks that an unpacked prebuilt game fits the wanted build, sorts its files into slice folders,
 * finds the compiled crates and runtime libraries in it, and fills the Rust source templates of a
 * mod build. `check_prebuilt_game` links the SDK's files into a staging folder split into runtime,
 * api and engine, and `merge_prebuilt_slice` lays such a slice into a game folder. The extern
 * functions then turn crate names into files through `find_prebuilt_crate`. No state is kept in
 * memory between calls: what they share is on disk, and a failure is handed up as a `Result` at
 * the first step that can't go on.
 */
#include "content/native_prebuilt/prebuilt_game.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "base/unicode.hpp"
#include "content/native_mods/build_log.hpp"
#include "content/native_mods/copy_folders.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::native_prebuilt {

namespace {

// Links are followed, so a link to a file counts as a file. A missing path or one that can't be
// read gives false instead of an exception.
bool is_regular_followed(fs::path const& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// A slice list path made only of plain names: no root, no leading "." and no "..".
bool is_plain_path(std::string_view text) {
    // "deps/a.so" passes, while "/deps/a.so", "./a.so" and "deps/../a.so" are refused. A "."
    // further in, as in "deps/./a.so", passes, and the caller normalizes it away.
    fs::path path(text);
    if (path.empty() || path.has_root_path()) {
        return false;
    }
    bool first = true;
    for (auto const& part : path) {
        auto name = part.string();
        if (name == "..") {
            return false;
        }
        if (name == "." && first) {
            return false;
        }
        first = false;
    }
    return true;
}

// "{path}: {error}".
std::string path_error_text(fs::path const& path, std::error_code const& error) {
    return fmt::format("{}: {}", path.string(), error.message());
}

// The file's place below `target` as it lies below `package` (which holds it).
fs::path reroot_package_path(fs::path const& file, fs::path const& package, fs::path const& target) {
    // With the package /sdk and the target /out, /sdk/deps/a.so becomes /out/deps/a.so. This is
    // done on the text of the paths, without looking at the disk.
    return target / file.lexically_relative(package);
}

// A hard link failed (another file system, or links refused): the file is copied
// instead. The copy's error, or nothing.
std::optional<std::error_code> copy_after_failed_link(fs::path const& from, fs::path const& to) {
    std::error_code error;
    // Without an overwrite option the copy fails when `to` exists. A link that failed for that
    // reason thus ends as an error and leaves the file there untouched.
    fs::copy_file(from, to, error);
    return error ? std::optional(error) : std::nullopt;
}

// Hard link, else a copy; a failed copy names the source.
Result<void> link_or_copy(fs::path const& from, fs::path const& to) {
    std::error_code error;
    fs::create_directories(to.parent_path(), error);
    if (error) {
        return fail(error.message());
    }
    // A linked file shares its bytes with the source, so writing into it in place would change the
    // source too. Replace such a file instead of editing it.
    fs::create_hard_link(from, to, error);
    if (!error) {
        return {};
    }
    if (auto copied = copy_after_failed_link(from, to)) {
        return fail(path_error_text(from, *copied));
    }
    return {};
}

// The text has several lines, and one of them must equal the release line as a whole. A search for
// the version inside the text would also accept a longer version that starts with the same digits.
bool has_release_line(std::string_view rustc) {
    while (!rustc.empty()) {
        auto end = rustc.find('\n');
        auto line = rustc.substr(0, end);
        // Text with Windows line ends keeps a "\r" after the split at "\n", which would make the
        // comparison fail.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line == fmt::format("release: {}", native_toolchain::k_rust_version)) {
            return true;
        }
        // The last line may have no newline. It has been compared by now, and without this exit
        // `end + 1` would wrap to zero and the loop would repeat forever.
        if (end == std::string_view::npos) {
            break;
        }
        rustc.remove_prefix(end + 1);
    }
    return false;
}

// Without a newline the whole text is the line, and empty text gives an empty string.
std::string first_line(std::string_view text) {
    auto line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return std::string(line);
}

// These names are written into generated Rust as `mod_api::Side::{name}`, so they must match the
// variants there exactly. The return after the switch covers a value that is none of the three.
std::string_view side_name(mod_package::index::Side side) {
    switch (side) {
        case mod_package::index::Side::Client:
            return "Client";
        case mod_package::index::Side::Both:
            return "Both";
        case mod_package::index::Side::Server:
            return "Server";
    }
    return "Client";
}

// The search goes on behind the inserted text, so a replacement that contains `from` isn't
// replaced again: "a" to "aa" turns "aa" into "aaaa" and stops. `from` must not be empty, since an
// empty text is found at any position.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

SliceFolders prebuilt_slice_folders(fs::path const& folder) {
    return {folder / "runtime", folder / "api", folder / "engine"};
}

// Appends to `list` without clearing it and goes down into subfolders. An entry whose kind can't
// be read is listed as a file, so the error shows up when it is used.
Result<void> collect_files(fs::path const& folder, std::vector<fs::path>& list) {
    for (auto const& entry : TRY(native_mods::folder_entries(folder))) {
        std::error_code kind_error;
        if (fs::is_directory(entry, kind_error)) {
            TRY(collect_files(entry, list));
        } else {
            list.push_back(entry);
        }
    }
    return {};
}

Result<void> merge_prebuilt_slice(fs::path const& slice, fs::path const& game) {
    std::vector<fs::path> files;
    TRY(collect_files(slice, files));
    for (auto const& file : files) {
        auto destination = reroot_package_path(file, slice, game);
        std::error_code error;
        // Two slices may share folders but not files. Checking first gives a message that names
        // the clash, and the files linked before it stay in `game`, so a failed merge leaves a
        // partly filled folder.
        if (fs::exists(destination, error)) {
            return fail(i18n::tr_with("The prebuilt game's slices both hold {file}.", {{"file", destination.string()}}));
        }
        TRY(link_or_copy(file, destination));
    }
    return {};
}

// The order matters: the identity is compared before anything is deleted, and the file lists are
// checked in full before the first file is linked. A refused SDK thus leaves no half-filled
// staging folder.
Result<SliceFolders> check_prebuilt_game(std::string_view commit, bool server, fs::path const& sdk_folder) {
    auto identity = TRY(native_mods::read_prebuilt_manifest(sdk_folder));
    std::string_view side = server ? "server" : "client";
    if (identity.commit != commit || identity.target != k_prebuilt_target || identity.side != side ||
        !has_release_line(identity.rustc)) {
        // The recorded compiler text has several lines, so just the first one goes into the
        // message.
        return fail(i18n::tr_with("The prebuilt game for {revision} was made for another build ({commit}, {target}, "
                                  "{side}, {rustc}).",
                                  {{"revision", commit},
                                   {"commit", identity.commit},
                                   {"target", identity.target},
                                   {"side", identity.side},
                                   {"rustc", first_line(identity.rustc)}}));
    }
    // The name carries the commit, the target and the side, so a client and a server of one commit
    // get separate folders: the server's has "-server" before ".developer".
    auto staging = native_mods::native_folder() / "prebuilt" /
                   fmt::format("{}-{}{}.developer", commit, k_prebuilt_target, server ? "-server" : "");
    {
        std::error_code ignored;
        // Leftovers must go because linking doesn't overwrite. An error is ignored here, since a
        // file that stayed behind makes the later link for its place fail.
        fs::remove_all(staging, ignored);
    }
    // Read again: the staging folder could have been the SDK's own place.
    identity = TRY(native_mods::read_prebuilt_manifest(sdk_folder));
    if (!identity.slices) {
        return fail(std::string(
            i18n::tr("This prebuilt game has no slices. Update Varneth and rebuild the mods against this game.")));
    }
    auto folders = prebuilt_slice_folders(staging);
    // Maps a file of the SDK to its place in a slice. The keys are normalized paths, so
    // "deps/./a.so" in a list meets "deps/a.so" found on disk.
    std::map<fs::path, fs::path> destinations;
    std::vector<std::string> listed;
    // The api list is read second, so a path named in both lists ends up in the api slice alone.
    for (auto const& [list, slice] : {std::pair{&identity.slices->runtime, folders.runtime},
                                      std::pair{&identity.slices->api, folders.api}}) {
        for (auto const& path : *list) {
            if (!is_plain_path(path)) {
                return fail(i18n::tr_with("The prebuilt game's file list names {file}, which is not a plain path.",
                                          {{"file", path}}));
            }
            destinations[(sdk_folder / path).lexically_normal()] = slice / fs::path(path).lexically_normal();
            // Keeps the path as the manifest spells it, for the message about missing files.
            listed.push_back(path);
        }
    }
    std::vector<fs::path> files;
    TRY(collect_files(sdk_folder, files));
    std::vector<std::string> missing;
    for (auto const& path : listed) {
        // The missing paths are gathered so that one failure names them together. A listed path
        // that is a folder counts as missing too.
        if (!is_regular_followed(sdk_folder / path)) {
            missing.push_back(path);
        }
    }
    if (!missing.empty()) {
        return fail(i18n::tr_with("The prebuilt game is missing files its slices list: {files}.",
                                  {{"files", fmt::format("{}", fmt::join(missing, ", "))}}));
    }
    for (auto const& file : files) {
        // Taking the entry out of the map gives its destination. A file that no list names has no
        // entry and goes to the engine slice under its own relative path, so no file of the SDK is
        // dropped.
        auto found = destinations.extract(file.lexically_normal());
        auto destination = found ? found.mapped() : reroot_package_path(file, sdk_folder, folders.engine);
        TRY(link_or_copy(file, destination));
    }
    // Linking creates just the parents of the files it places, so a slice that got no files would
    // otherwise have no folder.
    for (auto const& folder : {folders.runtime, folders.api, folders.engine}) {
        std::error_code error;
        fs::create_directories(folder, error);
        if (error) {
            return fail(error.message());
        }
    }
    return folders;
}

namespace {

// A game built on a MinGW host runs with the C toolchain's own runtime beside it.
Result<void> add_mingw_runtime(native_toolchain::RustToolchain const& toolchain, std::vector<fs::path>& libraries) {
    // On another host nothing is added and the list stays as it was.
    if (toolchain.host.triple != "x86_64-pc-windows-gnu") return {};
    for (std::string_view name : {"libgcc_s_seh-1.dll", "libwinpthread-1.dll"}) {
        auto path = native_toolchain::c_toolchain_bin_dir(toolchain) / name;
        std::error_code error;
        // A missing runtime library fails the call, because the game couldn't start without it on
        // a computer that lacks that toolchain.
        if (!fs::is_regular_file(path, error)) {
            return fail(i18n::tr_with("The toolchain runtime library {file} is missing.", {{"file", path.string()}}));
        }
        libraries.push_back(std::move(path));
    }
    return {};
}

}  // namespace

Result<std::vector<fs::path>> check_runtime_libraries(native_toolchain::RustToolchain const& toolchain,
                                                      native_mods::Identity const& identity,
                                                      fs::path const& game) {
    if (!identity.slices) {
        return fail(std::string(
            i18n::tr("This prebuilt game has no slices. Update Varneth and rebuild the mods against this game.")));
    }
    std::vector<fs::path> libraries;
    for (auto const& path : identity.slices->runtime) {
        // Takes shared libraries of the three platforms from `deps/`: "deps/liba.so" is kept,
        // while "deps/liba.rlib" and "data/b.so" are passed over.
        bool library = path.size() > 4 && path.starts_with("deps/") &&
                       (path.ends_with(".so") || path.ends_with(".dll") || path.ends_with(".dylib"));
        if (library) {
            libraries.push_back(game / path);
        }
    }
    if (libraries.empty()) {
        return fail(std::string(i18n::tr("The prebuilt game records no runtime libraries.")));
    }
    auto libdir = native_toolchain::toolchain_target_libdir(toolchain);
    std::error_code error;
    // A toolchain without this computer's target folder has no standard library to
    // ship at all; other listing failures name the folder.
    if (!fs::is_directory(libdir, error)) {
        return fail("no Rust standard library for this computer");
    }
    fs::directory_iterator it(libdir, error);
    if (error) {
        return fail("{}: {}", libdir.string(), error.message());
    }
    for (fs::directory_iterator end; it != end; it.increment(error)) {
        // A failed step also turns the iterator into the end iterator, so it must not be read
        // again. The search then ends in the failure below.
        if (error) {
            break;
        }
        auto name = it->path().filename().string();
        // Unix names start with "libstd-" and Windows ones with "std-". The ending is checked as
        // well, because the static "libstd-….rlib" can lie in the same folder.
        bool std_name = name.starts_with("libstd-") || name.starts_with("std-");
        if (std_name && (name.ends_with(".so") || name.ends_with(".dll") || name.ends_with(".dylib"))) {
            libraries.push_back(it->path());
            // The first match ends the search, so the result holds the game's libraries, then one
            // standard library, then the MinGW files if the host needs them.
            TRY(add_mingw_runtime(toolchain, libraries));
            return libraries;
        }
    }
    return fail("{}: no dynamic standard library", libdir.string());
}

// A shared library wins over metadata. For `mod_api` the order is libmod_api.so, mod_api.so,
// libmod_api.dll, mod_api.dll, and only then are the .rmeta files of the folder looked at.
Result<fs::path> find_prebuilt_crate(fs::path const& deps, std::string_view crate) {
    for (auto extension : {"so", "dll"}) {
        for (auto const& name : {fmt::format("lib{}.{}", crate, extension), fmt::format("{}.{}", crate, extension)}) {
            if (is_regular_followed(deps / name)) {
                return deps / name;
            }
        }
    }
    std::error_code error;
    fs::directory_iterator it(deps, error);
    if (error) {
        return fail(error.message());
    }
    // The dash keeps crates with a common start apart: "libmod_api-" doesn't match
    // "libmod_api_gen-1a.rmeta".
    auto prefix = fmt::format("lib{}-", crate);
    auto exact = fmt::format("lib{}.rmeta", crate);
    std::vector<fs::path> found;
    for (fs::directory_iterator end; !error && it != end; it.increment(error)) {
        auto name = it->path().filename().string();
        if ((name.starts_with(prefix) && name.ends_with(".rmeta")) || name == exact) {
            found.push_back(it->path());
        }
    }
    // Only a single match is usable. With libx-1a.rmeta and libx-2b.rmeta nothing tells which one
    // the game was linked with, so two or more are refused instead of picking one.
    if (found.size() == 1) {
        return found.front();
    }
    if (found.empty()) {
        return fail(i18n::tr_with("The prebuilt game has no {crate}.", {{"crate", crate}}));
    }
    return fail(i18n::tr_with("The prebuilt game cannot expose {crate}: it is build-only or has ambiguous metadata.",
                              {{"crate", crate}}));
}

// One crate that can't be found fails the call, so the caller never gets a partial set.
Result<Externs> prebuilt_game_externs(fs::path const& deps) {
    Externs externs;
    for (auto crate : {"varneth_client", "mod_api", "mod_vocab", "varneth_mod_package", "varneth_mod_host"}) {
        externs[crate] = TRY(find_prebuilt_crate(deps, crate));
    }
    return externs;
}

Result<Externs> mod_api_externs(fs::path const& deps, std::span<native_mods::ModManifest const> mods) {
    Externs externs;
    externs["mod_api"] = TRY(find_prebuilt_crate(deps, "mod_api"));
    // `mod_points` is looked up only when a mod uses it, so a game without that crate still serves
    // the other mods. An empty list of mods doesn't ask for it.
    if (std::ranges::any_of(mods, [](auto const& mod) { return mod.uses_sdk_module("mod_points"); })) {
        externs["mod_points"] = TRY(find_prebuilt_crate(deps, "mod_points"));
    }
    externs["mod_vocab"] = TRY(find_prebuilt_crate(deps, "mod_vocab"));
    return externs;
}

Result<fs::path> facade_crate_extern(fs::path const& deps, std::string_view crate,
                                     native_mods::Identity const& identity) {
    // The manifest decides, not the disk: a crate it doesn't list is refused even when a matching
    // file lies in `deps`.
    if (!identity.facade_crates.contains(std::string(crate))) {
        return fail(i18n::tr_with(
            "The prebuilt game cannot expose {crate}: it is build-only or has ambiguous metadata.", {{"crate", crate}}));
    }
    return find_prebuilt_crate(deps, crate);
}

Result<std::vector<std::pair<std::string, fs::path>>> facade_crate_externs(
    fs::path const& game, native_mods::Identity const& identity) {
    auto deps = game / "deps";
    // `varneth_client` comes first whether or not the manifest lists it, and the loop skips it so
    // that it isn't passed twice.
    std::vector<std::pair<std::string, fs::path>> externs{
        {"varneth_client", TRY(find_prebuilt_crate(deps, "varneth_client"))}};
    for (auto const& crate : identity.facade_crates) {
        if (crate != "varneth_client") {
            externs.emplace_back(crate, TRY(find_prebuilt_crate(deps, crate)));
        }
    }
    return externs;
}

// The generator knows targets but not mods, so the rows are searched for the failed target. Two
// mods on one function give "demo:spawn, other:m" in row order.
std::string describe_generator_error(mod_api_gen::MixinError const& error, std::span<MixinRow const> rows) {
    std::vector<std::string> owners;
    for (auto const& row : rows) {
        if (row.target == error.target) {
            owners.push_back(row.owner + ":" + row.entry);
        }
    }
    // No row has this target, so there is nobody to name and the generator's own text is used.
    if (owners.empty()) {
        return mod_api_gen::mixin_error_text(error);
    }
    return i18n::tr_with("{code}: {owners}: {target}: {why}", {{"code", mod_api_gen::mixin_code_text(error.code)},
                                                               {"owners", fmt::format("{}", fmt::join(owners, ", "))},
                                                               {"target", error.target},
                                                               {"why", error.why}});
}

// Builds a Rust literal with its quotes. Each branch must move `at` forward itself, as the loop
// header doesn't, and the three ends of the loop body differ in how far.
std::string rust_string_literal(std::string_view text) {
    std::string literal = "\"";
    for (std::size_t at = 0; at < text.size();) {
        auto byte = static_cast<unsigned char>(text[at]);
        switch (byte) {
            case '"':
                literal += "\\\"";
                ++at;
                continue;
            case '\\':
                literal += "\\\\";
                ++at;
                continue;
            case '\n':
                literal += "\\n";
                ++at;
                continue;
            case '\r':
                literal += "\\r";
                ++at;
                continue;
            case '\t':
                literal += "\\t";
                ++at;
                continue;
            case '\0':
                // Rust's `\0` is complete by itself and is not the start of an octal number, so a
                // digit after it stays a separate character.
                literal += "\\0";
                ++at;
                continue;
            default:
                break;
        }
        if (byte < 0x20 || byte == 0x7f) {
            literal += fmt::format("\\u{{{:x}}}", byte);
            ++at;
            continue;
        }
        if (byte < 0x80) {
            literal += text[at++];
            continue;
        }
        // A character that prints stays as written; one that doesn't (a control, a format
        // character) is spelled by its code. Bytes that are no character stay as they are.
        std::size_t start = at;
        // Moves `at` past the whole character, which is why its start was saved. The bytes from
        // there to `at` are what gets copied when no escape is needed.
        auto c = base::unicode::next_code_point(text, at);
        if (c >= 0 && !base::unicode::is_printable(c)) {
            literal += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else {
            literal.append(text.substr(start, at - start));
        }
    }
    return literal + "\"";
}

// The position of a mod in `mods` is its number in the generated code, so the order must match
// that of the `mod_N` modules.
std::string fill_mod_entry_markers(std::string_view template_text, std::span<TemplateMod const> mods) {
    std::string text(template_text);
    // `#[used]` keeps the static in the compiled object even though nothing else needs it. This
    // runs before any mod text is put in, so it touches the template alone.
    replace_all(text, "std::hint::black_box(&varneth_mod_package::holder::CAPABILITY);",
                "#[used] static HOLDER_CAPABILITY: [u8; varneth_mod_package::holder::CAPABILITY.len()] = "
                "varneth_mod_package::holder::CAPABILITY; std::hint::black_box(&HOLDER_CAPABILITY);");
    std::string entries;
    std::string built;
    for (std::size_t number = 0; number < mods.size(); ++number) {
        auto const& mod = mods[number];
        // For a first mod named "demo" the line reads `"demo" => mod_0::hooks,`. Name and version
        // go through the literal function, so a quote in them can't end the string early.
        entries += fmt::format("        {} => mod_{}::hooks,\n", rust_string_literal(mod.name), number);
        built += fmt::format("    mod_api::__private::native::BuiltMod {{ id: {}, version: {}, side: mod_api::Side::{} "
                             "}},\n",
                             rust_string_literal(mod.name), rust_string_literal(mod.version), side_name(mod.side));
    }
    // The null value for the slots marker means that it is removed and nothing takes its place.
    std::pair<std::string_view, std::string const*> const markers[] = {
        {"/* MOD_SLOTS */", nullptr}, {"/* MOD_ENTRIES */", &entries}, {"/* BUILT_MODS */", &built}};
    std::string filled;
    std::size_t start = 0;
    while (start < text.size()) {
        auto close = text.find("*/", start);
        auto end = close == std::string::npos ? text.size() : close + 2;
        std::string piece = text.substr(start, end - start);
        for (auto const& [marker, value] : markers) {
            if (piece.ends_with(marker)) {
                auto cut = piece.size() - marker.size();
                // The inserted lines bring their own indentation, so the blanks before the marker
                // are dropped to keep the first line from being indented twice.
                while (cut > 0 && (piece[cut - 1] == ' ' || piece[cut - 1] == '\t')) {
                    --cut;
                }
                piece.resize(cut);
                piece += value ? *value : std::string();
                break;
            }
        }
        filled += piece;
        start = end;
    }
    return filled;
}

std::string fill_native_build_template(std::string_view template_text, std::span<TemplateMod const> mods,
                                       std::string_view build, std::string_view crate, std::string_view version,
                                       std::span<std::string const> redirects) {
    auto text = fill_mod_entry_markers(template_text, mods);
    // Must follow the marker step, which writes the `mod_0::hooks` this line rewrites. The first
    // mod is then the crate being compiled, while `mod_1::` and later ones are left alone.
    replace_all(text, "mod_0::", "crate::");
    replace_all(text, "/* NATIVE_BUILD */",
                fmt::format("{} {} {} {}", build, crate, version, native_toolchain::k_rust_version));
    // Each redirect becomes one element with its comma. Without redirects the marker is replaced
    // by nothing, which leaves an empty list.
    std::string redirect_text;
    for (auto const& redirect : redirects) {
        redirect_text += redirect + ",\n";
    }
    replace_all(text, "/* MOD_REDIRECTS */", redirect_text);
    return text;
}

// Hands the text back with its markers still in place, after making sure that each of the three
// occurs exactly once. None would lose the mods, and two would insert them twice.
Result<std::string> fill_mod_inventory_template(fs::path const& path) {
    auto text = base::read_whole_file(path);
    auto once = [&](std::string_view marker) {
        auto at = text->find(marker);
        return at != std::string::npos && text->find(marker, at + 1) == std::string::npos;
    };
    // The file's own error must be tested first, because `once` reads through `text`. An
    // unreadable file and a template without the markers give the same message.
    if (!text || !once("/* MOD_ENTRIES */") || !once("/* MOD_SLOTS */") || !once("/* BUILT_MODS */")) {
        return fail(std::string(i18n::tr("This game source has no native inventory entry template. Update Varneth and "
                                         "rebuild the mods against this game.")));
    }
    return std::move(*text);
}

}  // namespace varneth::native_prebuilt
