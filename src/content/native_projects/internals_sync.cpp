/*
 * Runs cargo check on one mod inside a staged copy of its game workspace and turns the JSON
 * diagnostics into records of the game's internals index. internals_sync sets the order: trust and
 * project checks, then the stage, the index, the closure, the toolchain and last the child
 * process. Output lines pass through read_check_output to classify_check_message, and the
 * collected set reaches resolve_internal_uses only when Cargo succeeded. The stage path ties the
 * steps together, since the closure is built there and relative span names are resolved against
 * it.
 */
#include "content/native_projects/internals_sync.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <system_error>

#include <fmt/format.h>

#include "base/files.hpp"
#include "base/pipe_read.hpp"
#include "base/process.hpp"
#include "base/text.hpp"
#include "content/native_mods/copy_folders.hpp"
#include "content/native_mods/mod_rules.hpp"
#include "content/native_mods/native_trust.hpp"
#include "content/native_mods/tool_runner.hpp"
#include "content/native_prebuilt/api_closure.hpp"
#include "content/native_prebuilt/compile_route.hpp"
#include "content/native_prebuilt/internals_module.hpp"
#include "content/native_projects/discovery.hpp"
#include "content/native_projects/native_projects.hpp"
#include "content/native_toolchain/rust_toolchain.hpp"
#include "content/native_toolchain/toolchain_env.hpp"
#include "game/leases/storage_error.hpp"
#include "mod_package/manifest/dependencies.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::native_projects {

namespace fs = std::filesystem;

namespace {

// The closing colon belongs to the marker, so the text behind it begins directly with the kind.
constexpr std::string_view k_marker = "varneth-internal:";

// Compares whole path components, so /d/stage/native-api/demo2 does not count as inside
// /d/stage/native-api/demo. The test is lexical: links are not followed and neither path has to
// exist.
bool starts_with_path(fs::path const& path, fs::path const& folder) {
    auto whole = path.lexically_normal();
    auto prefix = folder.lexically_normal();
    auto [left, right] = std::mismatch(whole.begin(), whole.end(), prefix.begin(), prefix.end());
    // A trailing separator of the prefix reads as an empty last component.
    return right == prefix.end() || (std::next(right) == prefix.end() && right->empty());
}

// Containment both ways is equality that still tolerates a trailing separator on either side.
bool same_folder(fs::path const& left, fs::path const& right) {
    return starts_with_path(left, right) && starts_with_path(right, left);
}

// Each failure of internals_sync goes through here, except the missing trust setting, which has
// its own kind.
tl::unexpected<NativeError> sync_message(std::string text) {
    return tl::unexpected(NativeError{NativeError::Kind::Message, std::move(text)});
}

// The set folds repeated warnings about one item into a single use and hands them on ordered by
// kind, then path.
struct CheckOutput {
    std::string errors;
    std::set<UsedInternal> uses;
};

// Cargo's messages line by line as they come: the compile errors' texts joined as
// given, and the uses. A read error or a line that isn't UTF-8 ends the reading.
Result<CheckOutput> read_check_output(int fd, fs::path const& crate, fs::path const& stage) {
    CheckOutput output;
    auto take = [&](std::string_view line) -> Result<void> {
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        // Checked before the line is parsed; the failed result is what makes the reading stop.
        if (!base::is_valid_utf8(line)) {
            return fail(std::string(i18n::tr("stream did not contain valid UTF-8")));
        }
        auto message = classify_check_message(line, crate, stage);
        if (auto const* error = std::get_if<CompileError>(&message)) {
            output.errors += error->text;
        } else if (auto const* use = std::get_if<UsedInternal>(&message)) {
            output.uses.insert(*use);
        }
        return {};
    };
    // On failure the errors and uses gathered so far are dropped with the output.
    TRY(base::read_lines(fd, take));
    return output;
}

}  // namespace

// Walks outward from the span through the macro calls that produced it. A span in the game's
// macros.rs whose expansion points to native-api/demo/src/lib.rs therefore counts for the crate
// demo on the second step.
bool span_in_crate(native_mods::Span const& span, fs::path const& crate, fs::path const& stage) {
    for (auto const* current = &span; current; current = current->expansion ? &current->expansion->span : nullptr) {
        fs::path file(current->file_name);
        // Without the join a relative name could never match the absolute crate folder.
        if (file.is_relative()) {
            file = stage / file;
        }
        if (starts_with_path(file, crate)) {
            return true;
        }
    }
    return false;
}

// The order of the checks matters: an error is taken before the crate is looked at, so one in a
// dependency is reported too, while a use has to pass each filter below.
CheckMessage classify_check_message(std::string_view line, fs::path const& crate, fs::path const& stage) {
    auto message = native_mods::read_cargo_message(line);
    // Lines that are no compiler message, such as Cargo's plain progress text, end here as
    // nothing.
    if (!message || message->reason != "compiler-message" || !message->message) {
        return std::monostate{};
    }
    auto const& diagnostic = *message->message;
    if (diagnostic.level == "error") {
        return CompileError{diagnostic.rendered.value_or(diagnostic.message)};
    }
    if (!message->manifest_path || !same_folder(message->manifest_path->parent_path(), crate)) {
        return std::monostate{};
    }
    if (!diagnostic.code || diagnostic.code->code != "deprecated") {
        return std::monostate{};
    }
    // One span in the crate is enough; the others may lie in the game's own files.
    auto in_crate = std::ranges::any_of(diagnostic.spans, [&](native_mods::Span const& span) {
        return span_in_crate(span, crate, stage);
    });
    if (!in_crate) {
        return std::monostate{};
    }
    // The last marker wins: "varneth-internal:fn:a x varneth-internal:struct:b::C" gives the
    // struct b::C.
    auto at = diagnostic.message.rfind(k_marker);
    if (at == std::string::npos) {
        return std::monostate{};
    }
    auto rest = std::string_view(diagnostic.message).substr(at + k_marker.size());
    // The split has to be at the first colon because the path has colons of its own: "fn:a::b"
    // becomes "fn" and "a::b". With no colon at all, as in "varneth-internal:tick", there is no
    // kind and the line is ignored.
    auto colon = rest.find(':');
    if (colon == std::string_view::npos) {
        return std::monostate{};
    }
    return UsedInternal{std::string(rest.substr(0, colon)), std::string(rest.substr(colon + 1))};
}

// Works all or nothing: the first use that can't be resolved returns its error and the records
// found before it are dropped.
Result<std::vector<mod_package::manifest::ListedInternal>> resolve_internal_uses(
    mod_package::manifest::ListedInternals const& index, std::string_view mod, std::set<UsedInternal> const& uses) {
    std::vector<mod_package::manifest::ListedInternal> listed;
    for (auto const& use : uses) {
        if (use.kind == "mod") {
            continue;
        }
        // Remembers that a record matched but had a cfg, which decides between the two errors
        // below.
        bool gated = false;
        mod_package::manifest::ListedInternal const* found = nullptr;
        for (auto const& entry : index) {
            // A shape-only record is passed over before its cfg is read, so an item with no other
            // record ends as missing, not as gated.
            if (entry.path != use.path || entry.kind != use.kind || entry.shape_only) {
                continue;
            }
            // The search goes on after a gated match, since an unconditional record of the same
            // item may follow. With a "unix" record first and one without a cfg second, the second
            // is returned.
            if (!entry.cfg.empty()) {
                gated = true;
                continue;
            }
            found = &entry;
            break;
        }
        if (found) {
            listed.push_back(*found);
            continue;
        }
        // Formatted directly: the sync's caller prints these for the mod's author.
        if (gated) {
            return fail("E_INTERNAL_GATED: {} uses {}, which exists only under a cfg; target-specific internals aren't "
                        "supported.",
                        mod, use.path);
        }
        return fail("E_INTERNAL_MISSING: {} uses {}, which this game doesn't have; run cargo varneth-mod internals "
                    "sync to discover this pin's used internals.",
                    mod, use.path);
    }
    return listed;
}

// The stage folder's existence is the only sign that an earlier copy was finished, so it must
// never appear half filled.
Result<void> prepare_stage(fs::path const& game, fs::path const& stage) {
    std::error_code error;
    if (fs::is_directory(stage, error)) {
        // Only Cargo.toml is taken afresh. Other files keep the state of the first copy, apart
        // from the folders removed below.
        fs::copy_file(game / "Cargo.toml", stage / "Cargo.toml", fs::copy_options::overwrite_existing, error);
        if (error) {
            return fail(error.message());
        }
    } else {
        // For "stage" this gives the sibling "stage.new". A name that already had an extension
        // would have it replaced, not extended.
        auto fresh = fs::path(stage).replace_extension("new");
        // Clears what an interrupted copy left behind; a folder that isn't there is no error for
        // remove_all.
        fs::remove_all(fresh, error);
        if (error) {
            return fail(error.message());
        }
        TRY(native_mods::mirror_folder(game, fresh));
        // The rename comes last, so the stage shows up under its real name only once the copy is
        // whole.
        fs::rename(fresh, stage, error);
        if (error) {
            return fail(error.message());
        }
    }
    // Runs after a fresh copy as well as on a reused stage, so crates generated for an earlier mod
    // can't mix with this one's.
    for (auto name : {"native-api", "native-internals", "crates/native-game"}) {
        fs::remove_all(stage / name, error);
        if (error) {
            return fail(error.message());
        }
    }
    return {};
}

tl::expected<std::vector<mod_package::manifest::ListedInternal>, NativeError> internals_sync(
    fs::path const& folder, GameSourcePlace const& place) {
    // Comes first, so without trust no project is read and no tool is started.
    if (!native_mods::native_trust_setting()) {
        return tl::unexpected(NativeError{NativeError::Kind::NotTrusted, {}});
    }
    // The folder is read before discovery, whose own refusal of a folder that is no mod
    // project does not say which folder it was.
    auto project = read_native_project(folder);
    if (!project) {
        return sync_message(project.error());
    }
    // Two layers: a failed result means the folder couldn't be read, an empty value that it holds
    // no native project.
    if (!*project) {
        return sync_message(i18n::tr_with("{path} is not a native mod project.", {{"path", folder.string()}}));
    }
    auto discovered = discover_native_project(folder, place);
    if (!discovered) {
        return sync_message(discovered.error());
    }
    auto mod = native_prebuilt::read_prebuilt_mod(folder);
    if (!mod) {
        return sync_message(mod.error());
    }
    namespace manifest = mod_package::manifest;
    auto dependencies = manifest::dependency_records(mod->manifest, mod_package::index::Side::Client);
    // The order of a single mod is of no interest; the call is made for its errors, so bad
    // dependencies end the run before the stage is touched.
    if (auto resolved = manifest::resolve_mod_order({{mod->manifest.id, mod->manifest.version, dependencies}});
        !resolved) {
        return sync_message(manifest::format_dependency_error(resolved.error()));
    }
    // The folder that holds the game also holds the stage and Cargo's target folder, all for one
    // revision.
    auto discovery = discovered->game.parent_path();
    // A bare relative game path has an empty parent, which would put the stage in the current
    // directory.
    if (discovery.empty()) {
        return sync_message("invalid discovery cache");
    }
    // The cache clean-up takes the revision's folders by their last use: this run uses them.
    if (auto marked = leases::touch_last_used(discovery); !marked) {
        return sync_message(leases::native_cache_error_text(marked.error()));
    }
    auto stage = discovery / "stage";
    if (auto prepared = prepare_stage(discovered->game, stage); !prepared) {
        return sync_message(prepared.error());
    }
    auto index = native_prebuilt::read_mod_internals(stage);
    if (!index) {
        return sync_message(index.error());
    }

    // Every item a mod may name is in reach, so the check sees each use the code makes,
    // declared or not; the mod alone is built, so its wiring to other mods finds none.
    std::map<std::string, native_prebuilt::InternalsResult> internals;
    // Either sign is enough. A mod that depends on the internals crate but lists nothing in its
    // manifest yet still gets the declarations, which its first sync needs.
    if (!mod->manifest.internals.empty() || mod->cargo.uses_sdk_module("internals")) {
        internals.emplace(mod->manifest.id, native_prebuilt::internals_declarations(*index, mod->manifest));
    }
    // One outer entry for the one mod, the same position that selected names below.
    std::vector<std::vector<mod_package::native::WiringRequest>> wiring(1);
    for (auto const& dependency : dependencies) {
        wiring.front().push_back({dependency, std::nullopt});
    }
    std::size_t const selected[] = {0};
    if (auto closure = native_prebuilt::build_api_closure(stage, {&*mod, 1}, wiring, selected, internals); !closure) {
        return sync_message(closure.error());
    }

    auto toolchain = native_toolchain::ensure_pinned_toolchain();
    if (!toolchain) {
        return sync_message(toolchain.error());
    }
    // Used twice and must stay the same path: the wrapper is told to treat this crate specially,
    // and the reading accepts uses from this crate only.
    auto check_crate = stage / "native-api" / mod->manifest.id;
    auto command = native_toolchain::cargo_command(*toolchain, stage, "check");
    // The package name has to be pushed right after this loop, because "-p" takes the next
    // argument as its value.
    for (auto const* arg : {"--message-format=json", "-p"}) {
        command.args.emplace_back(arg);
    }
    // Cargo knows the crate by its package name, which may differ from the mod id that names its
    // folder.
    command.args.push_back(mod->cargo.package_name);
    command.args.emplace_back("--lib");
    // Kept beside the stage, so prepare_stage doesn't remove it and later runs can reuse what
    // Cargo built.
    command.set("CARGO_TARGET_DIR", (discovery / "target").string());
    auto const& launcher = base::launcher_exe_path();
    if (!launcher.is_absolute()) {
        return sync_message(std::strerror(ENOENT));
    }
    command.set("RUSTC_WRAPPER", launcher.string());
    command.set("VARNETH_INTERNALS_CHECK_MOD", check_crate.string());

    base::ChildSpec spec{.program = command.program,
                         .args = command.args,
                         .env = native_mods::tool_environment(command),
                         .cwd = command.cwd,
                         .stdin_ = base::Stdio::Null,
                         .stdout_ = base::Stdio::Pipe};
    auto child = native_mods::spawn_tool(spec, command.priority);
    if (!child) {
        return sync_message(child.error());
    }
    // The pipe is read before the wait; waiting first could hang both sides once the child fills
    // the pipe.
    auto read = read_check_output(child->stdout_pipe().get(), check_crate, stage);
    // Closed before the wait because reading may have stopped early, and a child still writing to
    // an open, unread pipe could block forever.
    child->stdout_pipe().reset();
    auto status = child->wait();
    // Looked at only after the wait, so a failed reading doesn't leave the child unwaited for.
    if (!read) {
        return sync_message(read.error());
    }
    if (!status) {
        return sync_message(status.error());
    }
    // The exit status decides, not the collected text, and the uses of a failed run are not
    // resolved, as they may be incomplete.
    if (!status->succeeded()) {
        return sync_message(i18n::tr_with("Internals discovery failed; the manifest was not changed. {error}",
                                          {{"error", read->errors}}));
    }
    auto listed = resolve_internal_uses(*index, mod->manifest.id, read->uses);
    if (!listed) {
        return sync_message(listed.error());
    }
    return std::move(*listed);
}

}  // namespace varneth::native_projects
