/*
 * Turns the native rows of mods into patched Rust crates and compiles them to libraries.
 * compile_patched_functions first has prepare_mixin_patch check the loop rows, get the tool and
 * the game source, generate the mirror workspace and, when there are mixin rows, run the tool over
 * it. Each resulting crate is then compiled, or its library reused when a stored fingerprint still
 * matches. The output folder carries the state between runs, and the workspace, mod and applied
 * folders in it are rebuilt each time. Failures travel back as text through Result, and TRY leaves
 * at the first one.
 */
#include "content/native_prebuilt/mixins_patch.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <set>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "base/digest.hpp"
#include "base/file_lock.hpp"
#include "base/files.hpp"
#include "base/relative_path.hpp"
#include "content/native_mods/build_log.hpp"
#include "content/native_mods/mod_fingerprint.hpp"
#include "content/native_mods/mod_rules.hpp"
#include "content/native_mods/tool_runner.hpp"
#include "content/native_prebuilt/compile_route.hpp"
#include "content/native_prebuilt/mixin_records.hpp"
#include "content/native_prebuilt/prebuilt_game.hpp"
#include "content/native_toolchain/toolchain_env.hpp"
#include "mod_api_gen/patch/mirror.hpp"
#include "mod_api_gen/patch/mirror_tree.hpp"
#include "mod_api_gen/patch/target_lookup.hpp"
#include "mod_api_gen/source/function_lists.hpp"
#include "rust_syntax/tokens.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::native_prebuilt {

namespace {

using Clock = std::chrono::steady_clock;
using mod_package::manifest::Mixin;
using mod_package::manifest::MixinKind;

std::string const k_patched_crate = "varneth_patched";

// One row of any of the five kinds is enough. prepare_mixin_patch keeps only mods that pass this
// test, which is why later steps read `manifest.native` of those mods without checking that it's
// there.
bool has_native_rows(PrebuiltMod const& mod) {
    auto const& native = mod.manifest.native;
    return native && (!native->mixin.empty() || !native->module.empty() || !native->bridge.empty() ||
                      !native->state.empty() || !native->loop.empty());
}

// The count decides two things in prepare_mixin_patch: whether the tool is needed at all, and
// which mods get a folder for it to read.
std::size_t mixin_rows(PrebuiltMod const& mod) {
    return mod.manifest.native ? mod.manifest.native->mixin.size() : 0;
}

// A file a row names, read beneath the mod's folder: a rooted path, a ".." or a link
// leading out of the folder is refused, so a mod can't hand the tool another file.
Result<std::string> read_mod_file(fs::path const& folder, std::string_view relative) {
    auto shown = (folder / relative).string();
    // This check sees only the text of the path. Links can't be judged that way, so the resolved
    // path is compared with the root further down.
    auto checked = base::RelativePath::parse(relative);
    if (!checked) {
        return fail("{}: {}", shown, checked.error());
    }
    std::error_code error;
    // The root is resolved as well as the file, because comparing a resolved file with an
    // unresolved root would refuse a mod whose own folder is reached through a link. Resolving
    // needs an existing path, so a missing file already fails in these steps.
    auto root = fs::canonical(folder, error);
    if (error) {
        return fail("{}: {}", folder.string(), error.message());
    }
    auto file = fs::canonical(checked->under(root), error);
    if (error) {
        return fail("{}: {}", shown, error.message());
    }
    // With the root /m/demo, a file resolved to /m/demo/src/a.rs gives "src/a.rs" and passes. A
    // link that resolves to /m/other/a.rs gives "../other/a.rs", whose first part is "..", and is
    // refused.
    auto inside = file.lexically_relative(root);
    if (inside.empty() || *inside.begin() == "..") {
        return fail(i18n::tr_with("{path}: it leads out of the mod's folder", {{"path", shown}}));
    }
    auto text = base::read_whole_file(file);
    if (!text) {
        return fail("{}: {}", shown, text.error());
    }
    return std::move(*text);
}

// The status is taken without following links, so a link is removed as such and what it points to
// stays. A path that isn't there counts as removed, which lets callers clear an output folder on
// the first run too.
Result<void> remove_path(fs::path const& path) {
    std::error_code error;
    auto status = fs::symlink_status(path, error);
    if (error || !fs::exists(status)) {
        return {};
    }
    if (fs::is_directory(status)) {
        fs::remove_all(path, error);
    } else {
        fs::remove(path, error);
    }
    if (error) {
        return fail("{}: {}", path.string(), error.message());
    }
    return {};
}

// The writer is asked for the reason alone because the path is put in front here; otherwise the
// message would name it twice.
Result<void> write_output_file(fs::path const& path, std::string_view bytes) {
    auto written = base::write_file_atomic(path, bytes, {.failure_text = FailureText::ReasonOnly});
    if (!written) {
        return fail("{}: {}", path.string(), written.error());
    }
    return {};
}

// The failure text doesn't name the folder. A caller that wants the path in its message has to add
// it, as ensure_mixins_tool does.
Result<void> make_folders(fs::path const& path) {
    return base::create_folders(path, FailureText::ReasonOnly);
}

// The exclusive lock on the tool folder's ".lock", waited for in short tries so a
// Stop during the wait ends it.
Result<base::FileLock> lock_tool_folder(fs::path const& folder) {
    auto lock = TRY(base::FileLock::open(folder / ".lock", FailureText::ReasonOnly));
    while (true) {
        auto taken = lock.try_lock(base::LockMode::Exclusive);
        if (taken) {
            return lock;
        }
        // Only a lock held by someone else is worth waiting for. Another kind of failure ends the
        // wait at once, since trying again would loop on it.
        if (taken.error().kind != base::LockFailure::WouldBlock) {
            return fail(taken.error().text);
        }
        // The check sits between two tries, so a cancelled build gives up after about one sleep of
        // 100 ms, however long the other holder keeps the lock.
        TRY(native_mods::check_build_cancelled());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace

// The program is looked for twice: first without the lock, so the usual case costs one file check,
// and again once the lock is held, because another process may have fetched it during the wait.
// Only when both looks fail is the tool fetched.
Result<fs::path> ensure_mixins_tool(MixinServices const& services) {
    auto program = mixins_tool_program(services.tool_folder);
    if (fs::is_regular_file(program)) {
        return program;
    }
    // Taken before the wait for the lock, so the logged seconds include that wait as well as the
    // fetch.
    auto started = Clock::now();
    // The folder must exist first, because the lock file is opened inside it.
    TRY(make_folders(services.tool_folder).map_error(
        [&](std::string const& why) { return fmt::format("{}: {}", services.tool_folder.string(), why); }));
    // Declared outside the locked block because the log line needs it after the lock has been let
    // go.
    ToolFetched fetched;
    {
        auto lock = TRY(lock_tool_folder(services.tool_folder));
        std::error_code error;
        // Leftover ".prebuilt-" entries are cleared only while the lock is held, so this can't
        // delete the entry of another process that works under the same lock. An entry that can't
        // be deleted, or a folder that can't be listed, doesn't stop the fetch.
        for (fs::directory_iterator it(services.tool_folder, error), end; !error && it != end; it.increment(error)) {
            if (it->path().filename().string().starts_with(".prebuilt-")) {
                std::error_code ignored;
                fs::remove_all(it->path(), ignored);
            }
        }
        if (fs::is_regular_file(program)) {
            return program;
        }
        if (!services.fetch_tool) {
            return fail(std::string(i18n::tr("This build has no way to fetch the varneth-mixins tool.")));
        }
        fetched = TRY(services.fetch_tool());
    }
    auto seconds = fmt::format("{:.1f}", std::chrono::duration<double>(Clock::now() - started).count());
    TRY(native_mods::append_native_build_log(
        fetched == ToolFetched::Downloaded
            ? i18n::tr_with("varneth-mixins tool: downloaded in {seconds} s (once per pin)", {{"seconds", seconds}})
            : i18n::tr_with("varneth-mixins tool: fetched and built in {seconds} s (once per pin)",
                            {{"seconds", seconds}})));
    // A fetch that reports success isn't enough: the callers run this path, so a missing program
    // is reported here rather than as a failed command later.
    if (!fs::is_regular_file(program)) {
        return fail("{}: the varneth-mixins program is missing", program.string());
    }
    return program;
}

namespace {

// Both pointers borrow from the caller's mods, so a pair is good only as long as those manifests
// stay in place.
struct LoopPair {
    PrebuiltMod const* mod;
    mod_package::manifest::Loop const* row;
};

// Steps of the loop rows: every pair checked, the E_LOOP_ texts gathered.
Result<std::vector<mod_api_gen::FilledLoop>> fill_loops(std::vector<PrebuiltMod const*> const& mods,
                                                        std::vector<mod_api_gen::PublishedLoop> const& published) {
    std::vector<LoopPair> pairs;
    for (auto const* mod : mods) {
        for (auto const& row : mod->manifest.native->loop) {
            pairs.push_back({mod, &row});
        }
    }
    // This order fixes the order of the slots within each loop, and the loops themselves come out
    // in the order of their first slot. Priority counts first, so a row with priority 1 of mod "b"
    // precedes one with priority 5 of mod "a"; equal priorities fall back to the mod id, then the
    // row id.
    std::ranges::stable_sort(pairs, [](LoopPair const& a, LoopPair const& b) {
        return std::tie(a.row->priority, a.mod->manifest.id, a.row->id) <
               std::tie(b.row->priority, b.mod->manifest.id, b.row->id);
    });
    // Rule violations are gathered so that one build shows them all. A helper file that can't be
    // read is different: it ends the function on the spot.
    std::vector<std::string> failures;
    std::vector<mod_api_gen::FilledLoop> filled;
    for (auto const& [mod, row] : pairs) {
        auto found = std::ranges::find(published, row->loop, &mod_api_gen::PublishedLoop::name);
        if (found == published.end()) {
            std::string names;
            for (auto const& loop : published) {
                names += (names.empty() ? "" : ", ") + loop.name;
            }
            failures.push_back(fmt::format("E_LOOP_UNKNOWN: {}:{}: {}", mod->manifest.id, row->id,
                                           i18n::tr_with("the game publishes no loop `{loop}`; its loops: {loops}",
                                                         {{"loop", row->loop},
                                                          {"loops", names.empty() ? "none" : names}})));
            continue;
        }
        auto helper = TRY(read_mod_file(mod->cargo.folder, row->helper));
        auto slot = mod_api_gen::LoopSlot{mod->manifest.id, row->id, std::move(helper), row->with};
        // Rows of the same loop are grouped under one entry. Rows for the loops A, B, A give two
        // entries, A with two slots and B with one.
        auto into = std::ranges::find(filled, found->name, [](auto const& loop) { return loop.loop.name; });
        if (into == filled.end()) {
            filled.push_back({*found, {}});
            // Adding an element may move the vector's storage, so the iterator is taken anew
            // instead of reusing the old end.
            into = std::prev(filled.end());
        }
        into->slots.push_back(std::move(slot));
    }
    // This pass has to follow the first, since only then is it known which loops are filled and by
    // which mods. A mixin on the entry of a loop that no mod fills isn't restricted here.
    for (auto const* mod : mods) {
        for (auto const& row : mod->manifest.native->mixin) {
            for (auto const& loop : filled) {
                // A mixin of any kind counts when it targets the loop's entry. The path from
                // parse_loop_entry_path is compared for Overwrite rows only, so a Head row there
                // is no hit.
                bool hit = row.target == loop.loop.entry ||
                           (row.kind == MixinKind::Overwrite && row.target == mod_api_gen::parse_loop_entry_path(loop.loop));
                if (!hit) {
                    continue;
                }
                if (row.kind != MixinKind::Head && row.kind != MixinKind::Return) {
                    std::string fillers;
                    for (auto const& slot : loop.slots) {
                        fillers += (fillers.empty() ? "" : ", ") + slot.mod_id;
                    }
                    failures.push_back(fmt::format(
                        "E_LOOP_ENTRY_REPLACED: {}:{}: {}", mod->manifest.id, row.id,
                        i18n::tr_with("the {kind} mixin on {target} would replace or bypass the published loop "
                                      "`{loop}`, filled by {mods}; only HEAD and RETURN mixins compose with it",
                                      {{"kind", mod_package::manifest::mixin_kind_text(row.kind)},
                                       {"target", row.target},
                                       {"loop", loop.loop.name},
                                       {"mods", fillers}})));
                }
                // One filled loop settles a row, so a row adds at most one failure.
                break;
            }
        }
    }
    if (!failures.empty()) {
        return fail(fmt::format("{}", fmt::join(failures, "\n")));
    }
    return filled;
}

Result<mod_api_gen::FunctionList> read_index(fs::path const& sdk, std::string_view revision) {
    auto path = sdk / "functions.json";
    // The sentence names the path itself, so the read failure gives its reason alone.
    auto text = base::read_file_if_exists(path, base::k_whole_file_limit, FailureText::ReasonOnly);
    // A missing file arrives as a successful read without text, so its reason is made here from
    // ENOENT. Other read failures bring their own reason, and both end in the same sentence.
    if (!text || !*text) {
        auto why = text ? base::system_error_text(ENOENT) : text.error();
        return fail(i18n::tr_with("E_MIXIN_INDEX: {path}: {why}: the game build's SDK has no function index, so no "
                                  "function can be copied; fetch the SDK again",
                                  {{"path", path.string()}, {"why", why}}));
    }
    auto index = mod_api_gen::read_function_list(**text);
    if (!index) {
        return fail("E_MIXIN_INDEX: {}: {}", mod_api_gen::k_functions_json, index.error());
    }
    // The index is used together with the game source of this same revision, so one made for
    // another build would describe different code.
    if (index->build.commit != revision) {
        return fail(i18n::tr_with("E_MIXIN_INDEX: {file} describes game build {build}, not {revision}; fetch the SDK "
                                  "again",
                                  {{"file", mod_api_gen::k_functions_json},
                                   {"build", index->build.commit},
                                   {"revision", revision}}));
    }
    auto checked = mod_api_gen::check_function_index(std::move(*index));
    if (!checked) {
        return fail("E_MIXIN_INDEX: {}", checked.error());
    }
    return std::move(*checked);
}

// Text that can't be split into Rust tokens adds no names and raises no error. That matters for
// the values of extra keys, which may be arbitrary text.
void add_identifiers(std::string_view text, std::set<std::string>& names) {
    auto tokens = rust_syntax::lex(text);
    if (tokens) {
        mod_api_gen::collect_identifiers(*tokens, names);
    }
}

// Folder names are compared part by part, so "src/target/a.rs" is left out while "src/target.rs"
// is kept. The three named files count only at the root: "sub/Cargo.toml" isn't taken.
bool is_crate_file(std::string const& relative) {
    for (auto const& part : fs::path(relative)) {
        if (part == ".git" || part == "target" || part == ".varneth") {
            return false;
        }
    }
    return relative == "Cargo.toml" || relative == "Cargo.lock" || relative == "build.rs" ||
           relative.starts_with("src/");
}

// The mod's crate files and its rows' helper files, into the tool's folder of the mod.
Result<void> stage_mixin_files(PrebuiltMod const& mod, fs::path const& folder) {
    // Keyed by relative path, so a helper that is also one of the crate's inputs is written once.
    std::map<std::string, std::string> files;
    for (auto const& [relative, path] : mod.inputs) {
        if (is_crate_file(relative)) {
            files[relative] = TRY(read_mod_file(mod.cargo.folder, relative));
        }
    }
    for (auto const& row : mod.manifest.native->mixin) {
        auto relative = TRY(base::RelativePath::parse(row.helper));
        files[relative.text()] = TRY(read_mod_file(mod.cargo.folder, relative.text()));
    }
    // Writing starts only after every read has succeeded, so an unreadable helper leaves no
    // half-filled folder behind.
    for (auto const& [relative, text] : files) {
        auto path = folder / relative;
        TRY(make_folders(path.parent_path()));
        TRY(write_output_file(path, text));
    }
    return {};
}

// The first name opens with a quote and each later one with a comma and a quote, so the crates "a"
// and "b" give members = ["a", "b"].
std::string workspace_manifest(std::vector<std::string> const& crates) {
    std::string members;
    for (auto const& crate : crates) {
        members += (members.empty() ? "\"" : ", \"") + crate + "\"";
    }
    return fmt::format("[workspace]\nmembers = [{}]\nresolver = \"2\"\n", members);
}

// The names and the version 0.0.0 have to agree with the Cargo.toml files that prepare_mixin_patch
// writes for the same crates; a lock file that disagrees with its manifests is out of date for
// Cargo.
std::string workspace_lock(std::vector<std::string> const& crates) {
    std::string text = "# Generated by the launcher.\nversion = 4\n";
    for (auto const& crate : crates) {
        text += fmt::format("\n[[package]]\nname = \"{}\"\nversion = \"0.0.0\"\n", crate);
    }
    return text;
}

}  // namespace

// ensure_mixins_tool looks here both before and after fetching, so whatever `fetch_tool` does has
// to leave the program at this place.
fs::path mixins_tool_program(fs::path const& tool_folder) {
    return tool_folder / "bin" / "varneth-mixins";
}

// Writes what the tool reads for one mod: its staged files and its row file. The targets are
// rewritten from game paths to mirror paths on a copy of the rows, so the manifest keeps the paths
// its author wrote, which redirect_line later compares with the copy records. A target without an
// entry in the map stays as it is.
Result<void> write_mixin_mod(PrebuiltMod const& mod, fs::path const& folder, std::string_view revision,
                             std::map<std::string, std::string> const& targets) {
    TRY(stage_mixin_files(mod, folder));
    std::vector<Mixin> copies = mod.manifest.native ? mod.manifest.native->mixin : std::vector<Mixin>{};
    for (auto& copy : copies) {
        if (auto found = targets.find(copy.target); found != targets.end()) {
            copy.target = found->second;
        }
    }
    // The row set holds spans, not rows, so `copies` has to live until the document has been
    // built.
    MixinRows rows{.mixin = copies};
    if (auto const& native = mod.manifest.native) {
        rows.bridge = native->bridge;
        rows.state = native->state;
        rows.module = native->module;
    }
    return write_output_file(folder / "varneth-mixin.toml",
                             mixin_document(mod.manifest.id, mod.manifest.version, revision, rows));
}

Result<void> apply_mixins(native_toolchain::RustToolchain const& toolchain, fs::path const& program,
                          fs::path const& workspace, fs::path const& mods, fs::path const& out) {
    return native_mods::run_build_command(native_toolchain::mixins_apply_command(toolchain, program, workspace, mods, out),
                                          i18n::tr("Applying the mixins to their functions"));
}

// Gives nothing when no mod has native rows, and otherwise the crates, the folder that holds their
// final source and the redirect lines. The steps run from cheap to costly: loop rows are checked
// before the tool or the game source is fetched, so a bad loop row fails without waiting for
// either.
Result<std::optional<MixinPatch>> prepare_mixin_patch(native_toolchain::RustToolchain const& toolchain,
                                                      fs::path const& sdk, fs::path const& output,
                                                      std::vector<PrebuiltMod const*> const& mods,
                                                      native_mods::Identity const& identity,
                                                      MixinServices const& services) {
    MixinPatch patch;
    for (auto const* mod : mods) {
        if (has_native_rows(*mod)) {
            patch.mods.push_back(mod);
        }
    }
    if (patch.mods.empty()) {
        return std::nullopt;
    }

    std::vector<mod_api_gen::PublishedLoop> published;
    auto loops_path = sdk / "loops.json";
    // An SDK without a readable loops.json simply publishes no loops, and a loop row then fails as
    // E_LOOP_UNKNOWN. A file that can be read but not parsed is an error of its own.
    if (auto text = base::read_whole_file(loops_path)) {
        auto list = mod_api_gen::read_loop_list(*text);
        if (!list) {
            return fail("{}: {}", loops_path.string(), list.error());
        }
        published = std::move(list->loops);
    }
    auto filled = TRY(fill_loops(patch.mods, published));

    std::size_t rows = 0;
    for (auto const* mod : patch.mods) {
        rows += mixin_rows(*mod);
    }
    // Stays empty when the mods have loop, module, bridge or state rows but no mixin rows. The
    // generated workspace is then used as it is.
    std::optional<fs::path> tool;
    if (rows > 0) {
        tool = TRY(ensure_mixins_tool(services));
    }

    if (!services.game_source) {
        return fail(std::string(i18n::tr("This build has no way to fetch the game's source.")));
    }
    auto source = TRY(services.game_source(identity.commit));
    // The clock starts after the tool and the source are at hand, so the timing marks leave out
    // the time spent fetching.
    auto const started = Clock::now();
    auto index = TRY(read_index(sdk, identity.commit));

    // Both lists are filled in step, one entry per mixin row. `owned` points into the manifests
    // and serves the targets and redirect lines, while `described` has the ids and the game target
    // for the generator's error texts.
    std::vector<OwnedMixin> owned;
    std::vector<MixinRow> described;
    mod_api_gen::MixinRows generator_rows;
    for (auto const* mod : patch.mods) {
        for (auto const& row : mod->manifest.native->mixin) {
            owned.push_back({mod->manifest.id, &row});
            described.push_back({mod->manifest.id, row.id, row.target});
            // A helper that can't be read counts as empty here; staging reports it.
            add_identifiers(read_mod_file(mod->cargo.folder, row.helper).value_or(""),
                            generator_rows.module_identifiers);
            // Names can appear in a row's extra values as well as in its helper, so both feed the
            // same set of identifiers.
            std::vector<std::string> texts;
            for (auto const& entry : row.extra.entries) {
                collect_value_strings(entry.value, texts);
            }
            for (auto const& text : texts) {
                add_identifiers(text, generator_rows.module_identifiers);
            }
        }
    }
    for (auto const* mod : patch.mods) {
        for (auto const& row : mod->manifest.native->module) {
            auto text = TRY(read_mod_file(mod->cargo.folder, row.source));
            generator_rows.modules.push_back({fmt::format("{}:{}", mod->manifest.id, row.name), row.file, row.id,
                                              std::move(text), row.visibility == "pub"});
        }
    }
    for (auto const* mod : patch.mods) {
        for (auto const& row : mod->manifest.native->bridge) {
            // The bridge's keys are free-form, so a key that is absent or holds something other
            // than text reads as empty instead of failing here.
            auto text_of = [&](std::string_view key) -> std::string {
                auto const* entry = row.extra.find(key);
                auto const* text = entry ? entry->value.as_string() : nullptr;
                return text ? *text : std::string();
            };
            // An empty member is passed on as no member, so the generator gets one form for both
            // "not given" and "given as empty". The module name joins both ids in identifier form:
            // the row "tick_bridge" of the mod "My-Mod" becomes
            // "__varneth_mixins_my_mod_tick_bridge".
            auto member = text_of("member");
            generator_rows.bridges.push_back(
                {fmt::format("{}:{}", mod->manifest.id, row.id),
                 fmt::format("__varneth_mixins_{}_{}", module_ident(mod->manifest.id), module_ident(row.id)),
                 text_of("kind"), text_of("target"),
                 member.empty() ? std::nullopt : std::optional<std::string>(member)});
        }
    }
    generator_rows.loops = filled;

    // A path can occur more than once, when several rows share a function or a mixin targets the
    // entry of a filled loop.
    std::vector<std::string> targets;
    for (auto const& row : owned) {
        targets.push_back(row.row->target);
    }
    for (auto const& loop : filled) {
        targets.push_back(loop.loop.entry);
    }
    auto mirror = mod_api_gen::generate_mixin_mirror(source, k_patched_crate, targets, generator_rows, index);
    // The result is either a list of refusals or the output. Every refusal is turned into text, so
    // the player sees all the rows at fault and not only the first.
    if (auto const* refusals = std::get_if<std::vector<mod_api_gen::MixinError>>(&mirror)) {
        std::vector<std::string> texts;
        for (auto const& refusal : *refusals) {
            texts.push_back(describe_generator_error(refusal, described));
        }
        return fail(fmt::format("{}", fmt::join(texts, "\n")));
    }
    auto const& generated = std::get<mod_api_gen::MirrorOutput>(mirror);

    auto workspace = output / "patch-workspace";
    // Cleared first because the set of crates may shrink between runs, and a crate folder of an
    // earlier run would otherwise stay beside the new ones.
    TRY(remove_path(workspace));
    TRY(make_folders(workspace));
    for (auto const& file : generated.files) {
        patch.crates.push_back(file.crate_name);
    }
    // The manifest and the lock file are built from the same list, which is complete only after
    // the loop above.
    TRY(write_output_file(workspace / "Cargo.toml", workspace_manifest(patch.crates)));
    TRY(write_output_file(workspace / "Cargo.lock", workspace_lock(patch.crates)));
    TRY(write_output_file(workspace / ".varneth-revision", identity.commit));
    for (auto const& file : generated.files) {
        auto crate = workspace / file.crate_name;
        TRY(make_folders(crate / "src"));
        TRY(write_output_file(crate / "Cargo.toml",
                              fmt::format("[package]\nname = \"{}\"\nversion = \"0.0.0\"\nedition = \"2024\"\n\n"
                                          "[lib]\npath = \"src/lib.rs\"\n",
                                          file.crate_name)));
        TRY(write_output_file(crate / "src" / "lib.rs", file.text));
    }

    // The mirror paths exist only once the generator has run, so the row files for the tool can't
    // be written earlier.
    auto mirror_paths = mirror_path_map(generated.copies);
    auto mixin_folder = output / "patch-mods";
    TRY(remove_path(mixin_folder));
    TRY(make_folders(mixin_folder));
    for (auto const* mod : patch.mods) {
        // Mods that only have other kinds of rows get no folder, as the tool has no mixin of
        // theirs to apply.
        if (mixin_rows(*mod) == 0) {
            continue;
        }
        // The generator refuses every row it can't map, so each target has a copy.
        TRY(write_mixin_mod(*mod, mixin_folder / mod->manifest.id, identity.commit, mirror_paths));
    }
    patch.timing.copy_mark = Clock::now() - started;

    auto applied = output / "patch-applied";
    // Cleared even when no tool runs, so the output of an earlier run with mixin rows can't remain
    // here.
    TRY(remove_path(applied));
    patch.root = workspace;
    // The tool reads the workspace and writes its result to another folder, so the root moves
    // there only after it has succeeded.
    if (tool) {
        TRY(apply_mixins(toolchain, *tool, workspace, mixin_folder, applied));
        patch.root = applied;
    }
    // Both marks count from the same start. If copying takes 2 s and the tool 3 s more, copy_mark
    // is 2 s and tool_mark is 5 s.
    patch.timing.tool_mark = Clock::now() - started;
    if (!filled.empty()) {
        std::size_t slots = 0;
        for (auto const& loop : filled) {
            slots += loop.slots.size();
        }
        TRY(native_mods::append_native_build_log(i18n::tr_with(
            "Published loops: {loops} filled by {slots} mod slots",
            {{"loops", std::to_string(filled.size())}, {"slots", std::to_string(slots)}})));
    }
    // A copy without an install call yields no line, so there can be fewer redirects than the
    // number of copies put into the timing below.
    for (auto const& copy : generated.copies) {
        if (auto line = redirect_line(copy, owned, filled)) {
            patch.redirects.push_back(std::move(*line));
        }
    }
    patch.timing.start = started;
    patch.timing.count = generated.copies.size();
    patch.timing.rows = rows;
    return patch;
}

namespace {

// The patched source of one crate, path by path, so a new generator or tool pin that
// writes other code never reuses a library built from the old one.
Result<void> hash_patched_source(fs::path const& crate, base::Hasher& hasher) {
    std::vector<fs::path> files;
    TRY(collect_files(crate, files));
    // The order in which a folder lists its files isn't fixed, so without sorting the same source
    // could give different fingerprints.
    std::ranges::sort(files);
    for (auto const& file : files) {
        auto text = base::read_whole_file(file);
        if (!text) {
            return fail(text.error());
        }
        // The path is taken relative to the crate, so moving the output folder doesn't change the
        // fingerprint.
        hasher.update(file.lexically_relative(crate).generic_string());
        // The zero byte marks where the path ends; without it "ab" followed by "c" would hash like
        // "a" followed by "bc". The length is given because a plain literal would be read as
        // ending at that byte.
        hasher.update(std::string_view("\0", 1));
        hasher.update(*text);
    }
    return {};
}

}  // namespace

// The patch is prepared on every call, even if nothing has changed, because the fingerprint covers
// the patched source. Only the compiler run is saved when a library can be reused.
Result<std::optional<PatchedCrates>> compile_patched_functions(native_toolchain::RustToolchain const& toolchain,
                                                               fs::path const& game, fs::path const& output,
                                                               std::vector<PrebuiltMod const*> const& mods,
                                                               std::map<std::string, fs::path> const& libraries,
                                                               native_mods::Identity const& identity,
                                                               MixinServices const& services) {
    auto prepared = TRY(prepare_mixin_patch(toolchain, game, output, mods, identity, services));
    if (!prepared) {
        return std::nullopt;
    }
    auto const& patch = *prepared;
    PatchedCrates result{{}, patch.redirects};
    for (auto const& crate : patch.crates) {
        auto library = output / fmt::format("lib{}.rlib", crate);
        auto fingerprint_file = fs::path(library).replace_extension("fingerprint");
        // The fingerprint covers the game revision, the inputs and built library of each patched
        // mod, and the crate's patched source. A change in one mod therefore recompiles every
        // patched crate, as each is given all those libraries.
        base::Hasher hasher(base::DigestKind::Sha256);
        hasher.update(identity.commit);
        for (auto const* mod : patch.mods) {
            auto inputs = native_mods::hash_mod_inputs(mod->inputs);
            if (!inputs) {
                return fail(std::string(i18n::tr("Could not hash patch inputs")));
            }
            hasher.update(*inputs);
            // Every mod with native rows must have an entry in `libraries`, because `at` throws
            // for a missing one. The limit is 2 to the power 34 bytes, or 16 GiB, and the cast
            // makes the shift work on 64 bits.
            auto bytes = base::read_whole_file(libraries.at(mod->manifest.id), std::uint64_t(1) << 34);
            if (!bytes) {
                return fail(bytes.error());
            }
            hasher.update(*bytes);
        }
        TRY(hash_patched_source(patch.root / crate, hasher));
        auto fingerprint = hasher.finish_hex();
        // Both files are needed: a fingerprint without its library doesn't count, and a missing
        // fingerprint can't equal a digest, so either case leads to a compile.
        if (fs::is_regular_file(library) && base::read_whole_file(fingerprint_file).value_or("") == fingerprint) {
            result.crates.push_back({crate, library});
            continue;
        }

        // The edition matches the one prepare_mixin_patch writes into each crate's Cargo.toml, so
        // the tool and the compiler are told the same edition for the code.
        auto command = mod_link_args(toolchain, game, output, "2024");
        auto externs_file = output / (crate + ".externs");
        for (std::string_view arg : {"--crate-type", "rlib", "--crate-name"}) {
            command.args.emplace_back(arg);
        }
        command.args.insert(command.args.end(), {crate, "--cap-lints", "allow", "-o", library.string(),
                                                 (patch.root / crate / "src" / "lib.rs").string()});
        // The copied functions may hold code behind feature conditions, so the game's own features
        // are switched on for them too.
        for (auto const& feature : identity.game_features) {
            command.args.push_back("--cfg");
            command.args.push_back(fmt::format("feature=\"{}\"", feature));
        }
        // The compiler reads further arguments from this file, one per line, which keeps a long
        // list of crates off the command line. It's also why each "--extern" and its value are
        // separate lines below.
        command.args.push_back("@" + externs_file.string());
        std::vector<std::string> lines;
        for (auto const& [name, path] : TRY(facade_crate_externs(game, identity))) {
            lines.push_back("--extern");
            lines.push_back(fmt::format("{}={}", name, path.string()));
        }
        // The mods' own libraries are named as well as the game's, so the patched code can refer
        // to items in the mods' crates.
        for (auto const* mod : patch.mods) {
            lines.push_back("--extern");
            lines.push_back(fmt::format("{}={}", native_mods::cargo_lib_name(mod->cargo),
                                        libraries.at(mod->manifest.id).string()));
        }
        if (auto written = base::write_file_atomic(externs_file, fmt::format("{}", fmt::join(lines, "\n")),
                                                   {.failure_text = FailureText::ReasonOnly});
            !written) {
            return fail(i18n::tr_with("Could not write {path}: {why}",
                                      {{"path", externs_file.string()}, {"why", written.error()}}));
        }
        TRY(native_mods::run_build_command(std::move(command), i18n::tr("Compiling the patched functions")));
        // Written only after the compiler has succeeded. Written earlier, it would let a failed
        // compile pass an older library off as current on the next run.
        TRY(write_output_file(fingerprint_file, fingerprint));
        result.crates.push_back({crate, library});
    }
    // Reached once, after the last crate, and also when all the libraries were reused.
    TRY(native_mods::function_replacement_summary(patch.timing));
    return result;
}

}  // namespace varneth::native_prebuilt
