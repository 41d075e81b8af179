/*
 * Turns a prepared run into either a plain command or a started holder process.
 * `start_with_holder` decides by the mark in the program: without it, the program's own
 * description becomes a command; with it, a channel is bound, the process is spawned and
 * `hand_off` talks to it, with `abandon_holder` cleaning up if that fails. One deadline is passed
 * through the hand-off and the clean-up. The JSON helpers build the single message sent, and
 * `game_entry_trees` separately works out which folders a run has to name.
 */
#include "mod_package/holder/holder.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <thread>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "mod_package/holder/holder_marker.hpp"

namespace varneth::mod_package::holder {

namespace fs = std::filesystem;
using Kind = ControlError::Kind;

namespace {

tl::unexpected<ControlError> holder_failure(Kind kind, std::string text) {
    return tl::unexpected(ControlError{kind, std::move(text)});
}

std::string texts_json(std::span<std::string const> texts) {
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        out += (i ? "," : "") + os_text_json(texts[i]);
    }
    return out + "]";
}

// The environment is written as a list of [name,value] pairs and not as an object, which keeps its
// order and any repeated name. Doubled braces are fmt's escape for a literal brace, and an unset
// `raw_windows` becomes null.
std::string program_json(ProgramSpec const& program) {
    std::string environment = "[";
    for (std::size_t i = 0; i < program.environment.size(); ++i) {
        auto const& [name, value] = program.environment[i];
        environment += fmt::format("{}[{},{}]", i ? "," : "", os_text_json(name), os_text_json(value));
    }
    environment += "]";
    return fmt::format("{{\"executable\":{},\"arguments\":{},\"environment\":{},\"directory\":{},\"raw_windows\":{}}}",
                       os_text_json(program.executable), texts_json(program.arguments), environment,
                       os_text_json(program.directory),
                       program.raw_windows ? os_text_json(*program.raw_windows) : "null");
}

std::string record_location_json(RecordLocation const& record) {
    return fmt::format("{{\"version\":{},\"tree\":{},\"key\":{},\"file\":[{},{}]}}", record.version,
                       tree_json(record.tree), nlohmann::json(record.key).dump(), record.file.device,
                       record.file.inode);
}

// Sets NAME=value in an environment list, replacing an earlier entry of the name.
void set_variable(std::vector<std::string>& environment, std::string_view name, std::string_view value) {
    // The "=" belongs to the prefix so that setting HOME leaves HOMEPAGE alone. A replaced
    // variable moves to the end of the list.
    std::string prefix = fmt::format("{}=", name);
    std::erase_if(environment, [&](std::string const& entry) { return entry.starts_with(prefix); });
    environment.push_back(prefix + std::string(value));
}

// Compares whole path components, so "/data/versions" lies within "/data" but "/database" does
// not. With `strictly` the folder itself doesn't count. Nothing is resolved here, so both paths
// must already be canonical, as the callers in `game_entry_trees` make sure.
bool lies_within(fs::path const& path, fs::path const& folder, bool strictly) {
    auto [folder_end, path_at] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    if (folder_end != folder.end()) {
        return false;
    }
    return !strictly || path_at != path.end();
}

ControlResult<fs::path> resolved_path(fs::path const& path) {
    auto resolved = base::canonical_path(path);
    if (!resolved) {
        return tl::unexpected(system_control_error(fmt::format("{}: ", path.string()), resolved.error()));
    }
    return *resolved;
}

// The canonical path of a folder that may not exist yet: its nearest existing ancestor
// resolved, the missing part put back.
ControlResult<fs::path> canonical_allowing_missing(fs::path const& path) {
    // For "/data/a/b" where only "/data" exists, this grows from empty to "b" and then "a/b", and
    // the result is the resolved "/data" with "a/b" added.
    fs::path missing;
    for (fs::path at = path;; at = at.parent_path()) {
        auto resolved = base::canonical_path(at);
        if (resolved) {
            // Joining an empty path would add a trailing slash, and "/data/" would no longer equal
            // "/data" in the text comparison that keeps the tree list free of duplicates.
            return missing.empty() ? *resolved : *resolved / missing;
        }
        // Only "does not exist" moves the search up a level; another error, such as a denied
        // permission, ends it. The second test stops at the root, whose parent is itself. The
        // error names the path that was asked for, not the ancestor reached.
        if (resolved.error() != ENOENT || at == at.parent_path()) {
            return tl::unexpected(system_control_error(fmt::format("{}: ", path.string()), resolved.error()));
        }
        missing = missing.empty() ? at.filename() : at.filename() / missing;
    }
}

// The hand-off over the channel, all before the deadline.
ControlResult<void> hand_off(ControlEndpoint& endpoint, PreparedRun const& run, std::string const& hello,
                             Deadline deadline) {
    auto peer = TRY(accept_control_peer(endpoint, deadline));
    auto stream = TRY(control_handshake(std::move(peer), endpoint.address(), deadline));
    TRY(send_frame(stream, hello));
    // The holder must report "Acquired" before it may be told to commit; another message ends the
    // hand-off.
    if (TRY(receive_holder_message(stream)) != HolderMessage::Acquired) {
        return holder_failure(Kind::InvalidData, "invalid data");
    }
    // Looks at the folders again after the holder has acquired and before the commit. A failure
    // returns from here, so Commit is never sent for folders that changed in the meantime.
    TRY(check_trees_again(run));
    TRY(send_holder_message(stream, HolderMessage::Commit));
    return {};
}

// Kills a holder whose hand-off failed and reaps it before the deadline, or leaves it
// to a detached thread that waits for it.
void abandon_holder(base::Child holder, Deadline deadline) {
    (void)::kill(holder.pid(), SIGKILL);
    // Asks for the exit before looking at the clock, so a killed holder gets at least one chance
    // to be reaped even when the deadline has already passed. The pause is 5 ms or the time left,
    // whichever is shorter: with 2 ms to go it sleeps 2 ms.
    for (;;) {
        auto ended = holder.try_wait();
        if (!ended || *ended) {
            return;  // reaped (or not ours to wait for); the Child closes its pipes
        }
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            break;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(5),
                                                                                    deadline - now));
    }
    try {
        std::thread reaper([held = std::move(holder)]() mutable {
            ::pthread_setname_np(::pthread_self(), "holder-reaper");
            // Reaping is all that is left of a killed holder: how it ended is not asked.
            best_effort(held.wait());
        });
        // Detached: past the deadline. The holder is killed and only its reaping is left;
        // joining would make the caller wait past the deadline it was promised.
        reaper.detach();
    } catch (std::system_error const& error) {
        // The Child is still ours here: dropping a running one leaves it unreaped.
        fmt::print(stderr,
                   "ERROR varneth_mod_package::holder::controller: Cannot start holder-reaper: {}; retaining "
                   "unreaped child until process exit\n",
                   error.what());
    }
}

}  // namespace

// The three parts are already JSON text, so they are inserted as they are; quoting them again
// would turn objects into strings.
std::string holder_hello_json(Entry const& entry, ProgramSpec const& program, RecordLocation const& record) {
    return fmt::format("{{\"entry\":{},\"program\":{},\"record\":{}}}", entry_json(entry), program_json(program),
                       record_location_json(record));
}

ControlResult<base::ChildSpec> plain_program_command(ProgramSpec const& program) {
    if (program.raw_windows) {
        return holder_failure(Kind::Unsupported, "a Windows command line can't be run here");
    }
    // Starts empty and not from the launcher's environment, so nothing is inherited. The list is
    // handed over even when it stays empty. If a name occurs twice, as in A=1 and A=2, only A=2
    // remains.
    std::vector<std::string> environment;
    for (auto const& [name, value] : program.environment) {
        set_variable(environment, name, value);
    }
    // Comes after the copy so that holder variables among the program's own pairs are dropped too.
    for (auto name : {k_runtime_holder_variable, k_runtime_entry_variable}) {
        std::string prefix = fmt::format("{}=", name);
        std::erase_if(environment, [&](std::string const& entry) { return entry.starts_with(prefix); });
    }
    return base::ChildSpec{.program = program.executable,
                           .args = program.arguments,
                           .env = std::move(environment),
                           .cwd = fs::path(program.directory)};
}

// Compares device and inode, not path text, so another spelling of the same folder still matches.
// The folder is opened first and the identity read from its handle.
ControlResult<void> program_folder_is_tree(fs::path const& program, Entry const& entry) {
    if (!program.has_parent_path() || program.parent_path() == program) {
        return holder_failure(Kind::InvalidInput, fmt::format("{} has no folder", program.string()));
    }
    auto folder = open_dir_handle(program.parent_path());
    if (!folder) {
        return tl::unexpected(gate_error(folder.error()));
    }
    struct stat info {};
    if (::fstat(folder->get(), &info) != 0) {
        return tl::unexpected(system_control_error("", errno));
    }
    Identity identity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    for (auto const& tree : entry.trees) {
        if (tree.identity == identity) {
            return {};
        }
    }
    return holder_failure(Kind::InvalidData, "invalid data");
}

// Builds the list in a fixed order: the program's folder, resource folders, ancestors, roots.
// Paths are resolved before they are compared, so `listed` can find duplicates by plain text. For
// "/data/versions/v1/game" with data folder "/data", the list starts with "/data/versions/v1",
// marker required, and then gains "/data/versions"; "/data" itself comes in only if it is named as
// a resource folder or a root.
ControlResult<std::vector<TreeRequest>> game_entry_trees(fs::path const& program, fs::path const& launcher_data,
                                                         fs::path const& working_directory,
                                                         std::span<GameOption const> options,
                                                         std::array<fs::path, 2> const& roots) {
    auto data = TRY(resolved_path(launcher_data));
    if (!program.has_parent_path() || program.parent_path() == program) {
        return holder_failure(Kind::InvalidInput, fmt::format("{} has no folder", program.string()));
    }
    auto folder = TRY(resolved_path(program.parent_path()));
    // Looks at each component, so "/data/versions/.trash-12-0/bin" is refused as well. Because the
    // folder is resolved, a link leading into a trash folder is caught too.
    for (auto const& part : folder) {
        if (part.string().starts_with(".trash-")) {
            return holder_failure(Kind::Other, "launcher cache is being removed");
        }
    }
    std::vector<TreeRequest> trees;
    auto listed = [&](fs::path const& path) {
        return std::any_of(trees.begin(), trees.end(), [&](auto const& tree) { return tree.path == path.string(); });
    };
    // A program built from source (under a `target` folder of the launcher's data,
    // outside its installed versions) has no completion marker.
    bool from_source = false;
    // "/data/build/target/release" counts as built from source, while "/data/versions/target" does
    // not, because its first part is "versions". A program outside the data folder keeps the
    // marker requirement.
    if (lies_within(folder, data, false)) {
        auto inside = folder.lexically_relative(data);
        bool in_versions = !inside.empty() && *inside.begin() == "versions";
        bool below_target = std::any_of(inside.begin(), inside.end(), [](auto const& part) { return part == "target"; });
        from_source = !in_versions && below_target;
    }
    trees.push_back({folder.string(), !from_source});
    for (auto const& option : options) {
        if (option.kind != GameOption::Kind::Valued || option.text != "--resources") {
            continue;
        }
        // An absolute option value replaces the working directory in the join, and a relative one
        // is added to it. The folder need not exist yet. One outside the launcher's data is left
        // out without an error.
        auto resources = TRY(canonical_allowing_missing(working_directory / option.value));
        if (lies_within(resources, data, false) && !listed(resources)) {
            trees.push_back({resources.string(), false});
        }
    }
    // `count` is taken before the loop because the body appends to the same list; the added
    // ancestors need no walk of their own, as this one already climbs through all of theirs.
    // Indexing is deliberate: a reference into `trees` could dangle once `push_back` reallocates.
    for (std::size_t i = 0, count = trees.size(); i < count; ++i) {
        for (fs::path at = fs::path(trees[i].path).parent_path(); lies_within(at, data, true);
             at = at.parent_path()) {
            if (!listed(at)) {
                trees.push_back({at.string(), false});
            }
        }
    }
    // Unlike resource folders, the roots must exist, since resolving a missing one fails the whole
    // call. They are added even when they lie outside the launcher's data.
    for (auto const& root : roots) {
        auto resolved = TRY(resolved_path(root));
        if (!listed(resolved)) {
            trees.push_back({resolved.string(), false});
        }
    }
    return trees;
}

ControlResult<HolderStart> start_with_holder(base::ChildSpec holder, HolderAddress const& address,
                                             PreparedRun const& run, ProgramSpec const& program, Deadline deadline) {
    // A failure to read the program is reported as such and not taken for a missing mark, which
    // would start it as a plain command.
    auto marked = program_has_holder_mark(holder.program);
    if (!marked) {
        return holder_failure(Kind::Other, marked.error());
    }
    if (!*marked) {
        return HolderStart(TRY(plain_program_command(program)));
    }
    // Done before the channel is bound or a process started, so a program outside the entry's
    // trees leaves nothing to undo.
    TRY(program_folder_is_tree(holder.program, run.entry));
    auto endpoint = bind_control_endpoint(address);
    if (!endpoint) {
        return holder_failure(endpoint.error().kind, "bind holder control socket: " + endpoint.error().text);
    }
    // From here on the endpoint removes the control folder however the start ends.
    if (!holder.env) {
        // An unset environment means the launcher's, so it has to be filled in before the variable
        // is added; a list started from nothing would leave the holder with that one variable.
        holder.env = base::current_environment();
    }
    set_variable(*holder.env, k_runtime_holder_variable, holder_address_json(address));
    // Spawned only after the bind, so the address in its environment already belongs to a bound
    // channel when the holder reads it.
    auto child = base::spawn(holder, FailureText::ReasonOnly);
    if (!child) {
        // The start's failure comes as its sentence alone, so its kind is "other"; the launch shows only the text.
        return holder_failure(Kind::Other, fmt::format("execute holder {}: {}", holder.program.string(), child.error()));
    }
    auto handed = hand_off(*endpoint, run, holder_hello_json(run.entry, program, run.record), deadline);
    if (!handed) {
        // The same deadline applies here. If the hand-off used it up, the holder is polled once
        // and then left to the reaper thread. The caller gets the hand-off's error, not the
        // outcome of the kill.
        abandon_holder(std::move(*child), deadline);
        return tl::unexpected(handed.error());
    }
    return HolderStart(std::move(*child));
}

}  // namespace varneth::mod_package::holder
