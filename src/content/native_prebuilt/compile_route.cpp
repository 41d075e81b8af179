/*
 * Turns mod folders and an unpacked prebuilt game into compiled libraries by running rustc. A
 * build first refuses clashing library names and derives the key that names its output folder;
 * then it either hands over to the API route or merges the slices into one game folder and
 * compiles there. Both routes go through compile_mods_source_route and share its context, where
 * each finished library is kept for the mods that follow. Fingerprints beside the libraries let
 * unchanged mods skip rustc. The merged folder has a fixed name and is deleted at the start of
 * each merging build, so two builds must not overlap.
 */
#include "content/native_prebuilt/compile_route.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "base/text.hpp"
#include "content/native_mods/build_log.hpp"
#include "content/native_mods/failure_texts.hpp"
#include "content/native_mods/mod_fingerprint.hpp"
#include "content/native_mods/prebuilt.hpp"
#include "content/native_mods/tool_runner.hpp"
#include "content/native_prebuilt/api_route.hpp"
#include "content/native_prebuilt/internals_module.hpp"
#include "game/leases/storage_error.hpp"
#include "rust_syntax/syntax.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::native_prebuilt {

namespace {

// Appended to the staged crate root so the generated entry becomes one of its modules.
constexpr std::string_view k_entry_include =
    "\n#[allow(unsafe_code)]\n#[path = \"__varneth_entry.rs\"] mod __varneth_entry;\n";

Result<void> write_text(fs::path const& path, std::string_view text) {
    auto written = base::write_file_atomic(path, text);
    if (!written) {
        return fail(written.error());
    }
    return {};
}

// A folder that exists already is a success, as create_directories reports no error for it.
Result<void> make_folder(fs::path const& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        return fail(error.message());
    }
    return {};
}

base::toml::Table const* table_at(base::toml::Table const& table, std::string_view key) {
    auto const* entry = table.find(key);
    return entry ? entry->value.as_table() : nullptr;
}

// Takes the null that table_at may return, so the two calls can be chained. A missing table, a
// missing key and a value that isn't a string all give nothing, and the caller's default applies.
std::optional<std::string> string_at(base::toml::Table const* table, std::string_view key) {
    if (!table) {
        return std::nullopt;
    }
    auto const* entry = table->find(key);
    if (!entry || !entry->value.as_string()) {
        return std::nullopt;
    }
    return *entry->value.as_string();
}

// Cargo takes edition 2015 for a package that names none, so the default here keeps such a mod
// compiling under the rules Cargo would use.
std::string edition_of(native_mods::ModManifest const& cargo) {
    return string_at(table_at(cargo.table, "package"), "edition").value_or("2015");
}

// The crate root's place in the staged copy; a `lib.path` that leaves the crate is refused.
Result<fs::path> crate_root_in(fs::path const& staged, native_mods::ModManifest const& cargo) {
    // Normalising first means that only a leading ".." can still climb out: "src/../../x.rs"
    // becomes "../x.rs" and is refused, while "a/../lib.rs" becomes "lib.rs" and is kept. An
    // absolute path must be refused too, because joining it to `staged` would drop `staged`
    // altogether.
    auto path = string_at(table_at(cargo.table, "lib"), "path").value_or("src/lib.rs");
    auto relative = fs::path(path).lexically_normal();
    if (relative.empty() || relative.has_root_path() || *relative.begin() == "..") {
        return fail(i18n::tr_with("{mod}: its library path {path} leaves the mod's folder",
                                  {{"mod", cargo.mod}, {"path", path}}));
    }
    return staged / relative;
}

// A fresh copy of the mod's inputs, so the include text is added to a pristine root.
Result<void> stage_mod_source(std::map<std::string, fs::path> const& inputs, fs::path const& staged) {
    std::error_code ignored;
    // Removing the old copy also drops files the mod no longer has. A failed removal is not
    // reported here; overwrite_existing lets the copies below replace files that remain.
    fs::remove_all(staged, ignored);
    TRY(make_folder(staged));
    for (auto const& [relative, file] : inputs) {
        // The keys are paths relative to the mod's folder, so the copy keeps the folder's shape
        // and the crate root's relative module paths still hold.
        auto destination = staged / relative;
        TRY(make_folder(destination.parent_path()));
        std::error_code error;
        fs::copy_file(file, destination, fs::copy_options::overwrite_existing, error);
        if (error) {
            return fail("{}: {}", file.string(), error.message());
        }
    }
    return {};
}

// The items of an attribute's list at its top level, split at commas outside brackets
// and string literals: "test, forbid(a, b)" gives "test" and "forbid(a, b)".
std::vector<std::string_view> attribute_list_items(std::string_view list) {
    std::vector<std::string_view> items;
    int depth = 0;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t at = 0; at < list.size(); ++at) {
        char c = list[at];
        if (quoted) {
            // Steps over the escaped character, so a \" inside a literal doesn't end it.
            if (c == '\\') {
                ++at;
            } else if (c == '"') {
                quoted = false;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            --depth;
        } else if (c == ',' && depth == 0) {
            items.push_back(base::trim_white_space(list.substr(start, at - start)));
            start = at + 1;
        }
    }
    // Empty text after the last comma is left out, so "a, " gives one item and not two.
    if (auto last = base::trim_white_space(list.substr(start)); !last.empty()) {
        items.push_back(last);
    }
    return items;
}

// An item's path: the text before its list or its "=".
std::string_view attribute_item_path(std::string_view item) {
    // Without a "(" or "=" the search gives npos and substr keeps the whole item: "unsafe_code"
    // stays as it is, "forbid(a)" gives "forbid".
    return base::trim_white_space(item.substr(0, item.find_first_of("(=")));
}

// A list-form forbid naming unsafe_code, or a cfg_attr whose attributes (after its
// condition) hold one, to any depth.
bool attribute_list_forbids_unsafe(std::string_view path, std::string_view list) {
    // For cfg_attr with the list `test, forbid(unsafe_code)` the items are `test` and
    // `forbid(unsafe_code)`. The second one calls this function again with the path `forbid` and
    // the list `unsafe_code`, which answers true.
    auto items = attribute_list_items(list);
    if (path == "forbid") {
        return std::ranges::any_of(items, [](auto item) { return attribute_item_path(item) == "unsafe_code"; });
    }
    if (path != "cfg_attr") {
        return false;
    }
    // Starts at 1 because item 0 is the condition; a forbid written there applies nothing.
    for (std::size_t at = 1; at < items.size(); ++at) {
        auto item = items[at];
        auto open = item.find('(');
        // An empty item has no "(", so the test ends before back() is called on it.
        if (open == std::string_view::npos || item.back() != ')') {
            continue;
        }
        // Cuts the outer brackets off: in "forbid(a)" the bracket is at 6 and the size is 9, so
        // one character is taken from position 7, giving "a".
        if (attribute_list_forbids_unsafe(attribute_item_path(item), item.substr(open + 1, item.size() - open - 2))) {
            return true;
        }
    }
    return false;
}

// A Rust crate name can't hold a hyphen, so the name after --extern has to be written as the
// source spells it: base-lib becomes base_lib.
std::string underscored(std::string text) {
    std::ranges::replace(text, '-', '_');
    return text;
}

std::vector<TemplateMod> template_mod(PrebuiltMod const& mod) {
    return {TemplateMod{mod.manifest.id, mod.manifest.version, mod.manifest.side()}};
}

// Feeds the lowest `bytes` bytes, least significant first, so the digest doesn't depend on the
// machine's byte order: 2 in four bytes is 02 00 00 00. `bytes` must not exceed 16, since shifting
// a 128-bit value by 128 or more is undefined.
void feed_le(base::Hasher& hasher, unsigned __int128 value, std::size_t bytes) {
    std::string le(bytes, '\0');
    for (std::size_t at = 0; at < bytes; ++at) {
        le[at] = static_cast<char>(static_cast<std::uint8_t>(value >> (8 * at)));
    }
    hasher.update(le);
}

// The library file a crate name of `mod` links: "internals" is the mod's own
// declared-internals library, any other name the prebuilt game's library of that
// crate. Nothing when the tables hold none.
std::optional<fs::path> prebuilt_library_path(CompileContext const& context, std::string_view mod,
                                              std::string_view crate) {
    // The internals table is filled by build_mods_on_prebuilt just before it compiles the mod. The
    // API route leaves it empty, so a mod that uses `internals` there ends with the error for a
    // missing crate.
    if (crate == "internals") {
        auto found = context.internals.find(std::string(mod));
        return found == context.internals.end() ? std::nullopt : std::optional(found->second);
    }
    auto found = context.api_externs.find(std::string(crate));
    return found == context.api_externs.end() ? std::nullopt : std::optional(found->second);
}

// The mod's declared-internals crate, compiled on every build: `internals` with the
// mod's name as its metadata, so several mods' crates live side by side.
Result<fs::path> compile_internals_crate(CompileContext const& context, native_mods::Identity const& identity,
                                         fs::path const& client, std::string const& mod,
                                         InternalsSource const& source) {
    // The mod's name is part of both file names because the crate is called `internals` for every
    // mod and all of them share one output folder.
    auto source_file = context.output / ("internals_" + mod + ".rs");
    TRY(write_text(source_file, source.text));
    auto rlib = context.output / ("libinternals_" + mod + ".rlib");
    auto command = mod_link_args(context.toolchain, context.game, context.output, "2024");
    command.args.insert(command.args.end(),
                        {"--crate-type", "rlib", "--crate-name", "internals", "-C", "metadata=" + mod, "--extern",
                         "varneth_client=" + client.string(), "-o", rlib.string(), source_file.string()});
    for (auto const& crate : source.crates) {
        // The client library is already among the fixed arguments above, so a second --extern for
        // it is left out.
        if (crate == "varneth_client") {
            continue;
        }
        auto library = TRY(facade_crate_extern(context.game / "deps", crate, identity));
        command.args.push_back("--extern");
        command.args.push_back(crate + "=" + library.string());
    }
    TRY(native_mods::run_build_tool(std::move(command),
                                    i18n::tr_with("Compiling {mod}'s declared internals", {{"mod", mod}})));
    return rlib;
}

}  // namespace

// Maps each file's path relative to the folder, written with forward slashes, to its place on
// disk. The map keeps the names sorted whatever order the file system lists them in.
Result<std::map<std::string, fs::path>> collect_mod_inputs(fs::path const& folder) {
    std::map<std::string, fs::path> inputs;
    std::error_code error;
    fs::recursive_directory_iterator it(folder, error);
    if (error) {
        return fail("{}: {}", folder.string(), error.message());
    }
    for (fs::recursive_directory_iterator end; it != end; it.increment(error)) {
        if (error) {
            return fail("{}: {}", folder.string(), error.message());
        }
        auto name = it->path().filename().string();
        // symlink_status doesn't follow links, so a link to a folder is seen as a link and refused
        // below instead of being walked.
        auto status = it->symlink_status(error);
        if (fs::is_directory(status)) {
            // Folders starting with a dot are passed over at any depth, but `target`, where Cargo
            // puts its output, only directly in the mod's folder: src/target is still read. Files
            // starting with a dot are kept.
            if (name.starts_with(".") || (it.depth() == 0 && name == "target")) {
                it.disable_recursion_pending();
            }
            continue;
        }
        if (fs::is_symlink(status)) {
            return fail("{} is a link: copy the file instead.", it->path().string());
        }
        if (!fs::is_regular_file(status)) {
            return fail("{}: unsupported file type", it->path().string());
        }
        inputs[fs::relative(it->path(), folder).generic_string()] = it->path();
    }
    return inputs;
}

// The mod's own manifest comes first, because the id read from it is what the Cargo manifest is
// loaded under. Files are listed last, so a manifest that can't be read is reported before a link
// or an unsupported file in the folder.
Result<PrebuiltMod> read_prebuilt_mod(fs::path const& folder) {
    auto manifest_path = folder / "varneth-mod.toml";
    auto text = TRY(base::read_whole_file(manifest_path));
    auto manifest = mod_package::manifest::manifest_from_text(text);
    if (!manifest) {
        // The reader's own printed form: where in the file, with the line and a caret.
        auto printed = manifest.error().printed();
        if (printed.ends_with('\n')) printed.pop_back();
        return fail("{}: {}", manifest_path.string(), printed);
    }
    auto cargo = native_mods::load_mod_manifest(manifest->id, folder);
    if (!cargo) {
        return fail(native_mods::cargo_manifest_error_text(cargo.error()));
    }
    auto inputs = TRY(collect_mod_inputs(folder));
    return PrebuiltMod{std::move(*cargo), std::move(*manifest), std::move(inputs)};
}

bool attr_forbids_unsafe(rust_syntax::Attribute const& attribute) {
    if (attribute.is_doc_comment() || !attribute.arguments()) {
        return false;
    }
    auto arguments = attribute.arguments().text();
    // The argument text still has its brackets, and other forms, such as `= value`, are passed
    // over. The size test also keeps size() - 2 below from wrapping round for a text of one
    // character.
    if (arguments.size() < 2 || arguments.front() != '(') {
        return false;
    }
    return attribute_list_forbids_unsafe(attribute.single_identifier(), arguments.substr(1, arguments.size() - 2));
}

// Returns the text of the refusal, or nothing when the crate root may be used. Rust lets an inner
// `allow` lift a `deny` but not a `forbid`, so the `#[allow(unsafe_code)]` added with the entry
// module would fail to compile under the latter.
std::optional<std::string> check_unsafe_forbid(std::string_view crate_root, std::string_view mod) {
    auto file = rust_syntax::parse_file("lib.rs", std::string(crate_root));
    // A root that doesn't parse is not refused here; the compile goes on with it, so that rustc
    // gets to report the syntax error.
    if (!file) {
        return std::nullopt;
    }
    for (auto const& attribute : rust_syntax::inner_attributes((*file)->root())) {
        if (attr_forbids_unsafe(attribute)) {
            return i18n::tr_with("{mod}: its crate root forbids unsafe code, which the launcher's generated library "
                                 "entry needs; use #![deny(unsafe_code)] instead",
                                 {{"mod", mod}});
        }
    }
    return std::nullopt;
}

native_mods::ToolCommand rustc_base_command(native_toolchain::RustToolchain const& toolchain,
                                            std::span<fs::path const> dependency_folders, std::string_view edition) {
    auto command = native_toolchain::pinned_toolchain_env(toolchain, native_toolchain::toolchain_rustc_path(toolchain));
    command.priority = native_mods::ToolPriority::Lowest;
    // With prefer-dynamic rustc links the shared form of a crate where there is one, instead of
    // copying its code into each mod. $ORIGIN is expanded by the dynamic loader to the folder of
    // the loaded library, so libraries lying side by side find each other.
    command.args = {"--edition", std::string(edition), "-C", "prefer-dynamic", "-C", "opt-level=3",
                    "-C", "link-arg=-Wl,-rpath,$ORIGIN"};
    // rustc searches a `dependency=` folder only for crates reached through other crates. Whatever
    // the mod names itself must be passed with --extern by the caller.
    for (auto const& folder : dependency_folders) {
        command.args.push_back("-L");
        command.args.push_back("dependency=" + folder.string());
    }
    return command;
}

// The search paths for a merged game. `output` is among them because a mod may reach another mod's
// library through a third one, and the compiled libraries lie there.
native_mods::ToolCommand mod_link_args(native_toolchain::RustToolchain const& toolchain, fs::path const& game,
                                       fs::path const& output, std::string_view edition) {
    std::vector<fs::path> folders{game / "deps", game / "host", output};
    auto command = rustc_base_command(toolchain, folders, edition);
    command.args.push_back("-L");
    command.args.push_back("native=" + (game / "native").string());
    return command;
}

// Stages the source, prepares the crate root and gathers the externs before it looks at the
// fingerprint. The refusals are therefore met on every build, even when the library in place turns
// out to be current.
Result<CompiledLibrary> compile_mods_source_route(PrebuiltMod const& mod, CompileContext const& context,
                                                  std::string_view entry_text) {
    auto const& id = mod.manifest.id;
    auto edition = edition_of(mod.cargo);
    auto crate = native_mods::cargo_lib_name(mod.cargo);
    auto staged = context.output / "staged" / id;
    TRY(stage_mod_source(mod.inputs, staged));

    auto root = TRY(crate_root_in(staged, mod.cargo));
    // An empty api_folders means a merged game, the only layout in which mod_link_args finds its
    // folders in one place.
    auto command = context.api_folders.empty() ? mod_link_args(context.toolchain, context.game, context.output, edition)
                                               : rustc_base_command(context.toolchain, context.api_folders, edition);
    // The entry goes beside the crate root, wherever `lib.path` puts it, because the #[path] in
    // the added module line is resolved from the folder of the file that holds it.
    TRY(write_text(root.parent_path() / "__varneth_entry.rs", entry_text));
    auto root_text = TRY(base::read_whole_file(root));
    if (auto refused = check_unsafe_forbid(root_text, id)) {
        return fail(std::move(*refused));
    }
    // A root that carries the include already would declare the entry module twice.
    if (root_text.find(k_entry_include) == std::string::npos) {
        root_text += k_entry_include;
    }
    TRY(write_text(root, root_text));

    auto add = [&](std::initializer_list<std::string> args) {
        command.args.insert(command.args.end(), args.begin(), args.end());
    };
    add({"--crate-type", "dylib", "--crate-name", crate, "-C", "metadata=" + id});
    // These two are passed to every mod, whether or not its Cargo manifest names them, and a game
    // without either can't compile a mod.
    for (auto name : {"mod_api", "mod_vocab"}) {
        auto library = prebuilt_library_path(context, id, name);
        if (!library) {
            return fail(i18n::tr_with("The prebuilt game has no {crate}.", {{"crate", name}}));
        }
        if (auto refused = native_mods::check_api_closure_linkage(id, name, *library)) {
            return fail(std::move(*refused));
        }
        add({"--extern", fmt::format("{}={}", name, library->string())});
    }
    auto uses = mod.cargo.sdk_crates;
    // Sorting by key makes the command the same whatever order the uses were listed in.
    std::ranges::sort(uses, {}, &native_mods::SdkCrateUse::key);
    std::set<std::string> named;
    for (auto const& use : uses) {
        auto name = underscored(use.key);
        // Keys that differ only in hyphen and underscore name one crate to rustc: of `a-b` and
        // `a_b` the first in key order is passed and the second is skipped.
        if (!named.insert(name).second) {
            continue;
        }
        auto library = prebuilt_library_path(context, id, use.module);
        if (!library) {
            return fail(i18n::tr_with("The prebuilt game has no {crate}.", {{"crate", use.module}}));
        }
        add({"--extern", fmt::format("{}={}", name, library->string())});
    }
    std::vector<fs::path> dependency_libraries;
    // In name order, as the manifest holds them: rustc takes --extern in any order, and the fingerprint follows this one.
    for (auto const& [name, dependency] : mod.manifest.dependencies) {
        auto found = context.compiled.find(name);
        // Only mods built earlier in this run are in the table. One that isn't there is passed
        // over without an error, which suits an absent optional dependency but means that the
        // build order must put every needed one first.
        if (found == context.compiled.end()) {
            continue;
        }
        add({"--extern", fmt::format("{}={}", underscored(name), found->second.string())});
        // Cargo gives an optional dependency a feature of the same name, so its presence switches
        // that feature on here. The feature keeps the hyphen that the crate name loses: base_lib
        // after --extern, feature="base-lib" after --cfg.
        if (dependency.details().optional) {
            add({"--cfg", fmt::format("feature=\"{}\"", name)});
        }
        dependency_libraries.push_back(found->second);
    }

    auto library = context.output / native_mods::dylib_file_name(crate);
    // These inputs are the files in the mod's own folder, not the staged copies, whose root has
    // had the module line added.
    auto inputs_hash = native_mods::hash_mod_inputs(mod.inputs);
    if (!inputs_hash) {
        return fail(std::string(i18n::tr("Could not hash native mod inputs")));
    }
    // Covers the commit, the entry text, the mod's files and the full bytes of each linked mod
    // library, so a dependency rebuilt to the same bytes doesn't compile its dependants again. The
    // compiler's version and the game's files are left to the build key in the output folder's
    // name.
    base::Hasher hasher(base::DigestKind::Sha256);
    hasher.update(context.identity_prefix);
    hasher.update(entry_text);
    hasher.update(*inputs_hash);
    for (auto const& dependency : dependency_libraries) {
        hasher.update(TRY(base::read_whole_file(dependency, UINT64_MAX)));
    }
    auto fingerprint = hasher.finish_hex();
    auto fingerprint_file = fs::path(library).replace_extension("fingerprint");

    std::error_code error;
    auto recorded = base::read_whole_file(fingerprint_file);
    // Both files have to be there: a deleted library is compiled again even though its recorded
    // fingerprint still matches.
    bool current = fs::is_regular_file(library, error) && recorded && *recorded == fingerprint;
    if (!current) {
        // With --out-dir rustc forms the file name from the crate name, so `library` above must be
        // the name rustc would choose: libexample.so for the crate `example`.
        add({"--out-dir", context.output.string(), root.string()});
        TRY(native_mods::run_build_command(std::move(command), native_mods::compiling_mod_text(id)));
    }
    TRY(native_mods::write_identity_files(library, context.identity_prefix, id, mod.manifest.version,
                                          native_mods::LibraryKind::Mod));
    // Recorded only after everything before it has succeeded. A failed compile leaves the new
    // fingerprint unwritten, so the next build tries again.
    TRY(write_text(fingerprint_file, fingerprint));
    return CompiledLibrary{library, crate};
}

// Adds one entry for each file below `folder`, labelled by its path under `label`, such as
// "runtime/deps/x.so". A folder that doesn't exist adds nothing and is no error. Entries come in
// listing order, which build_key sorts.
Result<void> stamp_slice_files(fs::path const& folder, std::string const& label, std::vector<StampEntry>& entries) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error == std::errc::no_such_file_or_directory) {
        return {};
    }
    if (error) {
        return fail(error.message());
    }
    for (fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) {
            return fail(error.message());
        }
        auto entry_label = (fs::path(label) / it->path().filename()).generic_string();
        struct stat info;
        // lstat describes a link itself and not its target, so a link to a folder is stamped as
        // one entry and not entered.
        if (::lstat(it->path().c_str(), &info) != 0) {
            return fail(std::strerror(errno));
        }
        if (S_ISDIR(info.st_mode)) {
            TRY(stamp_slice_files(it->path(), entry_label, entries));
            continue;
        }
        unsigned __int128 nanoseconds = 0;
        // Times before 1970 are negative and count as 0 in the unsigned value. Otherwise 2 seconds
        // and 5 nanoseconds become 2000000005; the widening comes before the multiplication so
        // that it is done in 128 bits.
        if (info.st_mtim.tv_sec >= 0) {
            nanoseconds = static_cast<unsigned __int128>(info.st_mtim.tv_sec) * 1'000'000'000u +
                          static_cast<unsigned __int128>(info.st_mtim.tv_nsec);
        }
        entries.push_back({entry_label, static_cast<std::uint64_t>(info.st_size), nanoseconds});
    }
    return {};
}

std::string build_key(std::string_view commit, std::string_view host_triple, std::vector<StampEntry> entries) {
    // Folder listings have no fixed order. Without the sort the same files could give another key,
    // and with it a new output folder and a full rebuild.
    std::ranges::sort(entries);
    base::Hasher hasher(base::DigestKind::Sha256);
    feed_le(hasher, 2, 4);
    hasher.update(native_toolchain::k_rust_version);
    hasher.update(host_triple);
    for (auto const& entry : entries) {
        hasher.update(entry.label);
        // Size and time alone stand for the contents, so no game file is read here. A file
        // unpacked again with a new time changes the key even if its bytes are the same.
        feed_le(hasher, entry.size, 8);
        feed_le(hasher, entry.nanoseconds, 16);
    }
    // Twelve bytes of the commit, fewer when the twelfth would split a character.
    auto cut = std::min<std::size_t>(12, commit.size());
    while (cut < commit.size() && cut > 0 && (static_cast<unsigned char>(commit[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    if (cut < std::min<std::size_t>(12, commit.size())) {
        cut = commit.size();
    }
    // A commit of 40 hex digits gives its first 12, a hyphen and 16 digits of the digest, 29
    // characters in all, which the routes put behind "api-" or "rustc-".
    return fmt::format("{}-{}", commit.substr(0, cut), hasher.finish_hex().substr(0, 16));
}

// Both routes call this once the output folder exists. A failure to record the use fails the whole
// build.
Result<void> mark_compile_folder_used(fs::path const& folder) {
    if (auto marked = leases::touch_last_used(folder); !marked) {
        return fail(leases::native_cache_error_text(marked.error()));
    }
    return {};
}

namespace {

// The library that installs the patched functions at start: the entry template with
// no mods and the patch's redirects, linked against the game and the patched crates.
// Current when its fingerprint (the entry text, then every patched crate's library)
// is unchanged; its identity files are written either way.
Result<fs::path> compile_patch_library(CompileContext const& context, native_mods::Identity const& identity,
                                       PatchedCrates const& patch) {
    auto template_text = TRY(fill_mod_inventory_template(context.game / "native_mod_entry.rs.template"));
    auto text = fill_native_build_template(template_text, {}, identity.commit, "varneth_patch", "0", patch.redirects);
    // Importing a crate as `_` links it without giving it a name, so it is part of the library
    // even if no other line refers to it.
    text += "\nextern crate varneth_mod_host as _;\n";
    auto source = context.output / "varneth_patch.rs";
    TRY(write_text(source, text));
    auto library = context.output / native_mods::dylib_file_name("varneth_patch");
    base::Hasher hasher(base::DigestKind::Sha256);
    hasher.update(text);
    for (auto const& crate : patch.crates) {
        auto bytes = base::read_whole_file(crate.library, std::uint64_t(1) << 34);
        if (!bytes) {
            return fail(bytes.error());
        }
        hasher.update(*bytes);
    }
    auto digest = hasher.finish_hex();
    auto fingerprint = fs::path(library).replace_extension("fingerprint");
    // An unreadable record counts as empty text, which can't equal a hex digest, so the library is
    // compiled.
    bool current = fs::is_regular_file(library) && base::read_whole_file(fingerprint).value_or("") == digest;

    auto command = mod_link_args(context.toolchain, context.game, context.output, "2024");
    command.args.insert(command.args.end(), {"--crate-type", "dylib", "--crate-name", "varneth_patch"});
    // The command is put together even when it won't be run, so a game library that can't be found
    // ends the build either way.
    for (auto const& [crate, path] : TRY(prebuilt_game_externs(context.game / "deps"))) {
        command.args.push_back("--extern");
        command.args.push_back(crate + "=" + path.string());
    }
    for (auto const& crate : patch.crates) {
        command.args.push_back("--extern");
        command.args.push_back(crate.name + "=" + crate.library.string());
    }
    command.args.insert(command.args.end(), {"-o", library.string(), source.string()});
    if (!current) {
        TRY(native_mods::run_build_tool(std::move(command), i18n::tr("Compiling the patch library")));
        // Written only after rustc succeeded; a failed compile leaves the old record and is tried
        // again by the next build.
        TRY(write_text(fingerprint, digest));
    }
    TRY(native_mods::write_identity_files(library, identity.commit, "varneth_patch", "0",
                                          native_mods::LibraryKind::Patch));
    return library;
}

}  // namespace

// Compares the mods' library names before it stamps the slices, so a clash is reported without
// walking them. Nothing is written here: the caller gets the game's identity and the key, and
// makes the folder itself.
Result<PrebuiltStart> start_prebuilt_compile(native_toolchain::RustToolchain const& toolchain,
                                             SliceFolders const& slices, std::span<PrebuiltMod const> mods) {
    // Library files are compared without letter case: a mod must not shadow a library
    // of the game, the patch library or another mod on a case-folding file system.
    auto lowered = [](std::string text) {
        // Changes the letters A to Z and leaves all other bytes alone, independent of the locale:
        // 'L' is 76 and becomes 108, 'l'.
        std::ranges::transform(text, text.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
        return text;
    };
    std::set<std::string> reserved{lowered(native_mods::dylib_file_name("varneth_patch"))};
    {
        std::error_code error;
        fs::directory_iterator it(slices.runtime / "deps", error);
        // A missing deps folder is an error here, unlike in the stamping below, since the game's
        // names must be known before a mod's can be compared with them.
        if (error) {
            return fail(error.message());
        }
        for (fs::directory_iterator end; it != end; it.increment(error)) {
            if (error) {
                return fail(error.message());
            }
            reserved.insert(lowered(it->path().filename().string()));
        }
    }
    for (auto const& mod : mods) {
        auto file = native_mods::dylib_file_name(native_mods::cargo_lib_name(mod.cargo));
        // insert tells whether the name was new, and accepted mods stay in the set, so one lookup
        // covers the game, the patch library and the mods before this one. After libFoo.so, a mod
        // making libfoo.so is refused.
        if (!reserved.insert(lowered(file)).second) {
            return fail(i18n::tr_with("Native mod {mod} uses reserved or duplicate library file {file}. Choose a unique "
                                      "Cargo library name.",
                                      {{"mod", mod.manifest.id}, {"file", file}}));
        }
    }

    auto identity = TRY(native_mods::read_prebuilt_manifest(slices.runtime));
    std::vector<StampEntry> stamps;
    // The labels keep files of the same name in different slices apart. All three slices count on
    // either route, so a change in the engine slice gives the API route a new folder as well.
    for (auto const& [folder, label] :
         {std::pair{slices.runtime, "runtime"}, std::pair{slices.api, "api"}, std::pair{slices.engine, "engine"}}) {
        TRY(stamp_slice_files(folder, label, stamps));
    }
    auto key = build_key(identity.commit, toolchain.host.triple, std::move(stamps));
    return PrebuiltStart{std::move(identity), std::move(key)};
}

Result<PrebuiltBuild> build_mods_on_prebuilt(native_toolchain::RustToolchain const& toolchain,
                                             SliceFolders const& slices, fs::path const& build_folder,
                                             PrebuiltRoute route, std::span<PrebuiltMod const> mods,
                                             std::span<std::size_t const> build_order, ModProgress const& progress,
                                             MixinServices const& mixins) {
    auto start = TRY(start_prebuilt_compile(toolchain, slices, mods));
    auto identity = std::move(start.identity);
    auto const& key = start.key;
    // This route uses the slices where they lie and returns before the merge; internals, mixins
    // and the patch library belong to the other one.
    if (route == PrebuiltRoute::Api) {
        auto folder = build_folder / ("api-" + key);
        auto built = TRY(compile_mods_api_route(toolchain, slices, folder, mods, build_order, progress));
        TRY(mark_compile_folder_used(folder));
        return built;
    }
    auto game = build_folder / "prebuilt-package";
    {
        std::error_code ignored;
        // Clears the folder so that nothing of an earlier game stays beside the newly merged
        // slices.
        fs::remove_all(game, ignored);
    }
    for (auto const& slice : {slices.runtime, slices.api, slices.engine}) {
        TRY(merge_prebuilt_slice(slice, game));
    }
    auto index = TRY(read_mod_internals(game));
    // Worked out for all mods before the first compile, so a wrong declaration in the last mod is
    // reported without compiling the others.
    std::map<std::string, InternalsSource> internals_sources;
    for (auto const& mod : mods) {
        // A mod that links the internals crate without declaring anything gets every
        // item a mod may name, so its code compiles as it did against the whole game.
        std::optional<InternalsResult> source;
        if (!mod.manifest.internals.empty()) {
            // The game's own index is no discovery index: a mod that declares internals re-exports just those.
            source = declared_internals_source(index, mod.manifest);
        } else if (mod.cargo.uses_sdk_module("internals")) {
            source = internals_declarations(index, mod.manifest);
        }
        // There are three outcomes: no result for a mod that doesn't use internals, a result
        // holding an error, which ends the build, and a source to compile later.
        if (source && !*source) {
            return fail(native_mods::internals_error_text(source->error()));
        }
        if (source) {
            internals_sources[mod.manifest.id] = std::move(**source);
        }
    }

    for (auto const& mod : mods) {
        if (mod.manifest.native && !mod.manifest.native->mixin.empty()) {
            TRY(native_mods::append_native_build_log(
                i18n::tr_with("{mod}: mixins compile game code", {{"mod", mod.manifest.id}})));
        }
    }

    // api_folders stays empty, which is how compile_mods_source_route knows that it works on a
    // merged game.
    CompileContext context{.toolchain = toolchain, .game = game, .output = build_folder / ("rustc-" + key)};
    TRY(make_folder(context.output));
    TRY(mark_compile_folder_used(context.output));
    // The tool runs write into the build log, whose folder a fresh data folder lacks.
    TRY(make_folder(native_mods::native_folder()));
    // From here on the identity is the merged game's and replaces the one read from the runtime
    // slice; entries, fingerprints and identity files all take their commit from it.
    identity = TRY(native_mods::read_prebuilt_manifest(game));
    context.identity_prefix = identity.commit;
    std::vector<native_mods::ModManifest> cargos;
    for (auto const& mod : mods) {
        cargos.push_back(mod.cargo);
    }
    context.api_externs = TRY(mod_api_externs(game / "deps", cargos));
    auto client = TRY(find_prebuilt_crate(game / "deps", "varneth_client"));

    std::vector<fs::path> built;
    for (std::size_t step = 0; step < build_order.size(); ++step) {
        auto const& mod = mods[build_order[step]];
        if (progress) {
            progress(mod.manifest.id, step + 1, build_order.size());
        }
        // Has to come before the mod's own compile, which looks the library up under the mod's id.
        if (auto source = internals_sources.find(mod.manifest.id); source != internals_sources.end()) {
            context.internals[mod.manifest.id] =
                TRY(compile_internals_crate(context, identity, client, mod.manifest.id, source->second));
        }
        auto template_text = TRY(fill_mod_inventory_template(game / "native_mod_entry.rs.template"));
        auto one = template_mod(mod);
        auto entry = fill_native_build_template(template_text, one, identity.commit, mod.manifest.id,
                                                mod.manifest.version, {});
        auto compiled = TRY(compile_mods_source_route(mod, context, entry));
        // Later mods link the library through this table, and the patch step gets the whole of it.
        context.compiled[mod.manifest.id] = compiled.library;
        built.push_back(compiled.library);
    }

    std::vector<PrebuiltMod const*> all;
    for (auto const& mod : mods) {
        all.push_back(&mod);
    }
    // Runs after the loop because it is given the finished mod libraries, and takes every mod in
    // `mods`, not just those in build_order. An empty result means that there is no patch library
    // to make.
    auto patch = TRY(compile_patched_functions(toolchain, game, context.output, all, context.compiled, identity, mixins));

    auto libraries = TRY(check_runtime_libraries(toolchain, identity, game));
    // The result lists the game's runtime libraries first, then the mods in build order, and the
    // patch library last if there is one.
    libraries.insert(libraries.end(), built.begin(), built.end());
    if (patch) {
        libraries.push_back(TRY(compile_patch_library(context, identity, *patch)));
    }
    return PrebuiltBuild{slices.runtime / "bin" / "varneth-client", std::move(libraries)};
}

}  // namespace varneth::native_prebuilt
