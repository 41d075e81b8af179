/*
 * Carries out the move of the data roots and hands its result to a restarted launcher.
 * `move_outcome` checks the roots and lets the guard run `move_data`, which copies into a staging
 * folder, renames the copies into the target and commits by writing the location file;
 * `relocation_env` then reports the outcome and may start the launcher again. Errors travel back
 * as `Result` texts through `TRY`, so a failed step skips the rest. Progress goes to standard
 * error and, as single bytes, through `StepChannel`, whose mutex guards what the move and the
 * window share.
 */
#include "runs/relocation/move.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fmt/core.h>

#include "base/files.hpp"
#include "base/process.hpp"
#include "game/instances/removal.hpp"
#include "services/data_location/location_file.hpp"
#include "services/data_location/path_rules.hpp"
#include "services/data_location/paths.hpp"
#include "services/i18n/i18n.hpp"
#include "runs/relocation/guard.hpp"
#include "runs/relocation/runtime_links.hpp"
#include "runs/relocation/services.hpp"
#include "runs/relocation/verified_copy.hpp"

namespace varneth::relocation {

namespace {

// These texts are both the lines printed on standard error and the keys `phase_step` compares, and
// the tests spell them out again.
constexpr std::string_view k_copy_launcher = "Copying and verifying launcher data";
constexpr std::string_view k_copy_game = "Copying and verifying game data";
constexpr std::string_view k_copy_build = "Copying and verifying build data";
constexpr std::string_view k_committing = "Committing data location";
constexpr std::string_view k_verified = "Verified file";

// One line on a standard stream. A stream that cannot be written (a closed terminal, a
// full pipe) never stops a move: a failed write is dropped, where fmt::print would throw.
void write_line(std::FILE* stream, std::string_view text) {
    // The precision argument bounds the output, because a string_view need not end in a NUL.
    std::fprintf(stream, "%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stream);
}

// Calling an empty `std::function` throws, so the hook is tested first.
void pass(MoveContext const& context, MovePoint point) {
    if (context.checkpoint) context.checkpoint(point);
}

// The reporter of one root's copy: a report per verified file, and the test's point.
Reporter file_reporter(MoveContext const& context, MovePoint point) {
    // The lambda keeps a reference to the context, which must outlive the copy that uses the
    // reporter. A cancelled report returns its error before the checkpoint is reached.
    return [&context, point](std::string_view label) -> Result<void> {
        TRY(report_phase(context.sink, label));
        pass(context, point);
        return {};
    };
}

// `lstat` does not follow links, so a dangling link counts as present. Any failure of the call
// reads as absent, not just a missing path.
bool exists_here(fs::path const& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// The order launcher, game, build is part of the hand-over: this text becomes
// VARNETH_RELOCATION_BACKUP. No newline follows the last path.
std::string old_roots_text(Roots const& roots) {
    return roots.launcher.string() + "\n" + roots.game.string() + "\n" + roots.build.string();
}

// Unlike `report_phase`, this prints nothing and does not look at the cancel flag, so it cannot
// end the move.
void send(ProgressSink const& sink, MoveStep step) {
    if (sink.channel) sink.channel->send(static_cast<std::uint8_t>(step));
}

}  // namespace

// The case numbers repeat the values of `MoveStep` and have to change together with them.
std::string_view move_step_label(std::uint8_t step) {
    switch (step) {
        case 1: return "Waiting for the launcher to close";
        case 2: return "Copying launcher data";
        case 3: return "Copying game data";
        case 4: return "Copying build data";
        case 5: return "Saving the new location";
        default: return "Checking for running games and builds";
    }
}

// The whole text must match: "Verified file" gives 255, but the same words with a trailing space
// give nothing.
std::optional<std::uint8_t> phase_step(std::string_view label) {
    if (label == k_copy_launcher) return static_cast<std::uint8_t>(MoveStep::CopyingLauncher);
    if (label == k_copy_game) return static_cast<std::uint8_t>(MoveStep::CopyingGame);
    if (label == k_copy_build) return static_cast<std::uint8_t>(MoveStep::CopyingBuild);
    if (label == k_committing) return static_cast<std::uint8_t>(MoveStep::Saving);
    if (label == k_verified) return k_file_tick;
    return std::nullopt;
}

void StepChannel::send(std::uint8_t byte) {
    std::lock_guard guard(m_mutex);
    m_bytes.push_back(byte);
}

void StepChannel::close() {
    std::lock_guard guard(m_mutex);
    m_closed = true;
}

// Bytes and flag are taken under one lock, so once the sender has closed and sends no more, the
// drain that answers closed also carries the last bytes.
StepChannel::Drained StepChannel::drain() {
    std::lock_guard guard(m_mutex);
    Drained drained{.bytes = std::move(m_bytes), .closed = m_closed};
    // A moved-from vector is valid but its contents are unspecified, so it is emptied before the
    // next `send`.
    m_bytes.clear();
    return drained;
}

Result<void> report_phase(ProgressSink const& sink, std::string_view label) {
    write_line(stderr, label);
    // The byte goes out before the cancel flag is read, so the window still receives the step at
    // which a cancelled move stopped.
    if (auto step = phase_step(label); step && sink.channel) sink.channel->send(*step);
    if (sink.cancel && sink.cancel->load()) {
        return fail(std::string(i18n::tr("The move stopped because its window closed. Your data is where it was.")));
    }
    return {};
}

Result<Roots> move_data(fs::path const& target, std::optional<fs::path>& staging, Roots const& validated,
                        Roots const& as_resolved, Roots const& target_roots, fs::path const& location_file,
                        MoveContext const& context) {
    TRY(base::create_folders(target));
    fs::path const folder = TRY(create_staging_folder(target));
    // Set before any copying, so that a later failure can tell this move's staging folder from
    // older ones.
    staging = folder;
    // Qualified because the parameter `target_roots` hides the function. With launcher `/a/l` and
    // build `/a/l/b`, the staged build is `launcher/b` inside the staging folder.
    Roots const staged = relocation::target_roots(validated, folder);
    bool const build_inside = data_location::path_starts_with(validated.build, validated.launcher);

    TRY(report_phase(context.sink, k_copy_launcher));
    // Planned from the source before the copy; the links are made again after the renames, when
    // the launcher folder has its final path.
    auto const links = TRY(server_runtime_link_plan(validated.launcher, as_resolved.launcher));
    auto launcher_skips = server_runtime_copy_list(links, validated.launcher);
    for (auto& path : linked_game_copy_skips(validated.launcher)) launcher_skips.push_back(std::move(path));
    TRY(copy_verified_tree(validated.launcher, validated.launcher, staged.launcher, location_file, launcher_skips,
                           file_reporter(context, MovePoint::LauncherFile), context.before_verify));

    TRY(report_phase(context.sink, k_copy_game));
    auto const game_skips = instances::instance_cache_dirs(validated.game);
    TRY(copy_verified_tree(validated.game, validated.game, staged.game, location_file, game_skips,
                           file_reporter(context, MovePoint::GameFile), context.before_verify));

    // A build root inside the launcher root may be absent from the copy; it is then created empty,
    // so the recorded build root exists.
    if (build_inside) {
        // The build data came with the launcher data.
        if (!exists_here(staged.build)) TRY(base::create_folders(staged.build));
    } else {
        TRY(report_phase(context.sink, k_copy_build));
        TRY(copy_verified_tree(validated.build, validated.build, staged.build, location_file, {},
                               file_reporter(context, MovePoint::BuildFile), context.before_verify));
    }

    // Done while the copies are still in staging, so a refusal here comes before the marker and
    // the first rename.
    TRY(recheck_before_commit(context.sink, as_resolved, staged, target_roots));
    // The last look at the cancel flag in this body: from here on a closed window no longer stops
    // the move.
    TRY(report_phase(context.sink, k_committing));
    // From the first rename on the target is no longer empty: the marker tells a retry
    // that what stands there is this move's copies, until the location file names them.
    fs::path const marker = target / k_unfinished_marker;
    TRY(base::write_file_atomic(marker, unfinished_marker_text(validated)));
    pass(context, MovePoint::Committing);

    // A build inside the launcher folder travels with the launcher rename, so its own entry is
    // wanted only if the staging folder holds a separate `build`.
    struct Rename {
        char const* name;
        MovePoint point;
        bool wanted;
    } const renames[] = {
        {"launcher", MovePoint::RenamedLauncher, true},
        {"game", MovePoint::RenamedGame, true},
        {"build", MovePoint::RenamedBuild, !build_inside || exists_here(folder / "build")},
    };
    for (auto const& rename : renames) {
        if (!rename.wanted) continue;
        fs::path const from = folder / rename.name;
        fs::path const to = target / rename.name;
        // `rename` would silently replace an empty folder of that name, so an existing entry is
        // refused first.
        if (exists_here(to)) return fail("{} already exists", to.string());
        if (::rename(from.c_str(), to.c_str()) != 0) return fail(base::path_error(from, errno));
        pass(context, rename.point);
    }
    // `rmdir` removes only an empty folder, so this also fails if something staged was not
    // renamed.
    if (::rmdir(folder.c_str()) != 0) return fail(base::path_error(folder, errno));
    TRY(relink_server_runtimes(links, target_roots.launcher));
    pass(context, MovePoint::Relinked);
    // The renames above reach the disk before the location file names the new place.
    TRY(base::sync_folder(target));
    // This write is the commit. An error before it leaves the old roots recorded, so the renames,
    // links and sync all have to come first.
    TRY(data_location::write_location_file(location_file, target_roots,
                                           [&context] { pass(context, MovePoint::LocationBeforeRename); }));
    pass(context, MovePoint::LocationRenamed);
    ::unlink(marker.c_str());  // a marker left here is cleared by the next move into this folder
    return target_roots;
}

// The records are edited at their staged paths but made to name the final roots, because the later
// renames do not change file contents.
Result<void> recheck_before_commit(ProgressSink const& sink, Roots const& as_resolved, Roots const& staged,
                                   Roots const& target_roots) {
    send(sink, MoveStep::Checking);
    TRY(check_nothing_running(as_resolved));
    return relocate_record_paths(staged, as_resolved, target_roots);
}

std::string move_failure_text(fs::path const& target, fs::path const& new_build,
                              std::optional<fs::path> const& staging, std::string_view error) {
    // A failed emptiness check counts as not empty, which gives the more careful advice to choose
    // another folder.
    auto empty = data_location::is_empty_move_target(target);
    std::string_view wording =
        empty && *empty
            ? "{error}. Original data was kept. Partial copies may remain in {target} and {build}. Retry with the "
              "same folder or another empty one"
            : "{error}. Original data was kept. Partial copies may remain in {target} and {build}; choose an empty "
              "folder to retry";
    std::string text =
        i18n::tr_with(wording, {{"error", error}, {"target", target.string()}, {"build", new_build.string()}});
    if (auto kept = kept_folders_notice(target, staging)) text += ". " + *kept;
    return text;
}

// Running programs are checked before the wait for the lock, so a busy launcher is refused early;
// `recheck_before_commit` asks again after the long copy.
MoveResult move_outcome(RelocateArgs const& args, MoveContext const& context) {
    if (!args.target) return {.failed = true, .text = "--relocate-data needs an empty destination folder"};
    if (auto checked = data_location::check_data_roots(); !checked) return {.failed = true, .text = checked.error()};
    Roots const old_roots = data_location::current_roots();
    send(context.sink, MoveStep::Checking);
    if (auto idle = check_nothing_running(old_roots); !idle) return {.failed = true, .text = idle.error()};
    send(context.sink, MoveStep::Waiting);
    auto moved = relocate_data(old_roots, *args.target, context);
    if (!moved) return {.failed = true, .text = moved.error()};
    write_line(stdout, moved->roots.launcher.string());
    // `from` rather than `old_roots`: when the retry finds the move already committed, the current
    // roots are the new ones.
    return {.failed = false, .text = old_roots_text(moved->from)};
}

int relocation_env(RelocateArgs const& args, MoveResult const& result, fs::path const& executable) {
    if (result.failed) write_line(stderr, "Data was not relocated: " + result.text);
    std::optional<std::string> kept;
    if (args.target) {
        kept = kept_folders_notice(*args.target, std::nullopt);
        if (kept) write_line(stderr, *kept);
    }
    if (args.restart) {
        // Outcome variables inherited from an earlier move are left out, so an old error cannot
        // appear beside a new success.
        auto env = base::current_environment(
            {"VARNETH_RELOCATION_ERROR", "VARNETH_RELOCATION_BACKUP", "VARNETH_RELOCATION_KEPT"});
        if (result.failed) {
            env.push_back("VARNETH_RELOCATION_ERROR=" + result.text);
        } else {
            env.push_back("VARNETH_RELOCATION_BACKUP=" + result.text);
            if (kept) env.push_back("VARNETH_RELOCATION_KEPT=" + *kept);
        }
        auto started = base::spawn({.program = executable, .env = std::move(env), .launcher_itself = true},
                                   FailureText::ReasonOnly);
        // A failed restart gives status 1 even when the data was moved.
        if (!started) {
            write_line(stderr, "Could not reopen the launcher: " + started.error());
            return 1;
        }
    }
    return result.failed ? 1 : 0;
}

// Without a channel the step bytes are dropped, while the phase labels still reach standard error.
int run_move_headless(RelocateArgs const& args, std::atomic<bool> const& cancel) {
    MoveContext context{.sink = {.channel = nullptr, .cancel = &cancel}};
    return relocation_env(args, move_outcome(args, context), base::launcher_exe_path());
}

int move_thread_main(RelocateArgs const& args, StepChannel& channel, std::atomic<bool> const& cancel) {
    MoveContext context{.sink = {.channel = &channel, .cancel = &cancel}};
    return relocation_env(args, move_outcome(args, context), base::launcher_exe_path());
}

}  // namespace varneth::relocation
