/*
 * Carries a staged launcher update from the running window onto disk. The window parks the update
 * in a pending slot; on exit or restart it starts the launcher again as a helper, with the tag and
 * staged path as arguments, the digest in the environment and a pipe as standard input. The helper
 * waits for that pipe to close, takes the launcher's lock, checks the download against the digest,
 * renames the new file into place and, if asked, starts the launcher. Failures met with no window
 * left go to a notice file that `take_update_failure` reads.
 */
#include "game/self_update/update_apply.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <iterator>
#include <mutex>
#include <utility>

#include "services/data_location/paths.hpp"
#include "game/releases/release_archives.hpp"
#include "game/releases/release_trust.hpp"
#include "game/self_update/restart_marker.hpp"
#include "game/versions/version_tags.hpp"
#include "base/digest.hpp"
#include "base/env.hpp"
#include "base/files.hpp"
#include "base/process.hpp"
#include "base/text.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::self_update {

namespace {

using i18n::tr;
using i18n::tr_with;

// Carries the expected digest from the window to the helper. The helper strips it again from the
// environment of the launcher it starts.
constexpr char const* k_digest_variable = "VARNETH_LAUNCHER_UPDATE_SHA256";
// Searched in this order; the first one present in the staging folder is taken as the download.
constexpr std::array<std::string_view, 3> k_download_names = {"download.tar.gz",
                                                              "download.AppImage", "download.zip"};

// The check's refusals are fixed English sentences, as its checksum sentence is.
std::string not_ours(fs::path const& staged) {
    return fmt::format("{} is not a launcher update this launcher downloaded.", staged.string());
}

// The process environment without the named variables, then the additions.
std::vector<std::string> environment_with(std::initializer_list<std::string_view> removed,
                                          std::vector<std::string> added) {
    // The old values go first, so an inherited entry can't stand beside an added one of the same
    // name and leave it to the reader which of them wins.
    std::vector<std::string> entries = base::current_environment(removed);
    std::move(added.begin(), added.end(), std::back_inserter(entries));
    return entries;
}

// True when `path` lies under `folder`, compared by whole components; the rest goes to
// `rest`.
bool split_under(fs::path const& path, fs::path const& folder, fs::path& rest) {
    // Whole components keep "/a/bc" from counting as under "/a/b". For "/a/b/c/d" under "/a/b" the
    // rest is "c/d". Equal paths return true with an empty rest, so a caller that needs something
    // below the folder must test for that itself.
    auto part = path.begin();
    for (auto const& component : folder) {
        if (component.empty()) {
            continue;  // a trailing separator
        }
        while (part != path.end() && part->empty()) {
            ++part;
        }
        if (part == path.end() || *part != component) {
            return false;
        }
        ++part;
    }
    rest.clear();
    for (; part != path.end(); ++part) {
        if (!part->empty()) {
            rest /= *part;
        }
    }
    return true;
}

bool is_regular_file_here(fs::path const& path) {
    struct stat info {};
    // `lstat` doesn't follow links, so a symbolic link is turned down even when it points to a
    // regular file.
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Copies the whole of `source` into the open `destination`, then flushes it to disk.
Result<void> copy_contents(fs::path const& source, int destination) {
    base::UniqueFd input(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!input) {
        return fail(base::system_error_text(errno));
    }
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        ssize_t got = ::read(input.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(base::system_error_text(errno));
        }
        if (got == 0) {
            break;
        }
        char const* at = buffer.data();
        // `write` may take fewer bytes than it was offered, so the remainder is offered again
        // until the block is out.
        while (got > 0) {
            ssize_t put = ::write(destination, at, static_cast<std::size_t>(got));
            if (put < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return fail(base::system_error_text(errno));
            }
            at += put;
            got -= put;
        }
    }
    // The caller renames this copy over the launcher next. Without the flush, a power cut could
    // leave the new name on a file whose contents never reached the disk.
    if (::fsync(destination) != 0) {
        return fail(base::system_error_text(errno));
    }
    return {};
}

// This process's arguments after its program name, byte for byte.
std::vector<std::string> own_arguments() {
    auto text = base::read_whole_file("/proc/self/cmdline");
    std::vector<std::string> args;
    if (!text) {
        return args;
    }
    std::string_view rest = *text;
    // Each argument ends in a NUL byte. A text of "launcher", NUL, "--x", NUL, NUL gives
    // "launcher", "--x" and one empty argument, so empty arguments survive a restart too.
    while (!rest.empty()) {
        auto end = rest.find('\0');
        args.emplace_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    if (!args.empty()) {
        args.erase(args.begin());
    }
    return args;
}

// The writing ends of the helpers' standard input. They stay open until this process
// ends: that end is how a helper learns that its window has gone.
std::mutex s_handover_pipes_mutex;
std::vector<base::UniqueFd> s_handover_pipes;

std::mutex s_pending_mutex;
std::optional<StagedUpdate> s_pending;

// Reads and empties the slot in one locked step, so when exit, restart and discard compete, only
// one of them gets the update.
std::optional<StagedUpdate> take_pending() {
    std::lock_guard lock(s_pending_mutex);
    return std::exchange(s_pending, std::nullopt);
}

// Reads the descriptor to its end, discarding what comes, or until the time is up.
void wait_for_end_of(int fd, std::chrono::milliseconds wait) {
    // The deadline is fixed once, so neither arriving data nor interrupted calls can stretch the
    // wait.
    auto deadline = std::chrono::steady_clock::now() + wait;
    std::array<char, 4096> buffer{};
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return;
        }
        pollfd watched{.fd = fd, .events = POLLIN, .revents = 0};
        // `poll` takes an int, so one call is capped at 1,000,000 ms. A longer wait comes back
        // with 0 and goes round the loop again.
        int ready =
            ::poll(&watched, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 1'000'000)));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (ready == 0) {
            continue;
        }
        // The descriptor isn't open. `poll` would report this at once on every turn, so waiting on
        // would only spin.
        if ((watched.revents & POLLNVAL) != 0) {
            return;
        }
        // `poll` also wakes up for a hang-up; `read` then returns 0 once the writing end is closed
        // and the pipe is drained.
        ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
            return;
        }
    }
}

// Gives the program that replaces this process the start a spawned child gets: no
// signal blocked and every signal at its default disposition. execve keeps the mask
// and ignored signals (SIGPIPE) and resets only handlers; both are put back when the
// replacement fails, so this process carries on as before.
class CleanSignalSlate {
public:
    CleanSignalSlate() {
        // The same set spawn resets: glibc keeps its reserved signals out of it.
        sigset_t all;
        sigfillset(&all);
        for (int signal = 1; signal < NSIG; ++signal) {
            struct sigaction current {};
            // Only ignored signals need work here. SA_SIGINFO is tested before `sa_handler` is
            // read, because with that flag the action holds the other kind of handler.
            if (sigismember(&all, signal) != 1 || ::sigaction(signal, nullptr, &current) != 0 ||
                (current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_IGN) {
                continue;
            }
            struct sigaction standard {};
            standard.sa_handler = SIG_DFL;
            sigemptyset(&standard.sa_mask);
            if (::sigaction(signal, &standard, nullptr) == 0) {
                // Noted only when the change took effect, so the destructor puts back exactly what
                // was altered.
                m_ignored.emplace_back(signal, current);
            }
        }
        sigset_t none;
        sigemptyset(&none);
        // Without this flag, a failed call would make the destructor install the empty `m_mask` as
        // if it were the old one.
        m_mask_saved = ::pthread_sigmask(SIG_SETMASK, &none, &m_mask) == 0;
    }
    ~CleanSignalSlate() {
        if (m_mask_saved) {
            ::pthread_sigmask(SIG_SETMASK, &m_mask, nullptr);
        }
        for (auto const& [signal, action] : m_ignored) {
            ::sigaction(signal, &action, nullptr);
        }
    }
    // A copy would put the signal state back a second time, possibly over later changes.
    CleanSignalSlate(CleanSignalSlate const&) = delete;
    CleanSignalSlate& operator=(CleanSignalSlate const&) = delete;

private:
    std::vector<std::pair<int, struct sigaction>> m_ignored;
    sigset_t m_mask{};
    bool m_mask_saved = false;
};

void print_usage() {
    fmt::print(stderr, "usage: varneth-launcher {} <tag> <staged file> [{} [-- <arguments>]]\n",
               k_apply_update_argument, "--restart");
}

}  // namespace

// ---- Applying ----------------------------------------------------------------------

fs::path launcher_lock_path(fs::path const& launcher) {
    // A launcher inside an app bundle is locked beside the bundle, not within it. For
    // "/opt/v/launcher" the lock is "/opt/v/launcher.lock": a file of its own, which stays in
    // place while a rename swaps the launcher.
    fs::path file = app_bundle_of(launcher).value_or(launcher);
    fs::path lock = file.parent_path() / file.filename();
    lock += ".lock";
    return lock;
}

// The lock belongs to the returned object, so the caller must keep that object for as long as it
// needs the lock.
Result<base::FileLock> open_lock_file(fs::path const& path) {
    auto opened = base::FileLock::open(path, FailureText::ReasonOnly);
    if (!opened) {
        return fail(tr_with("Could not lock {path}: {error}", {{"path", path.string()}, {"error", opened.error()}}));
    }
    if (auto locked = opened->lock(base::LockMode::Exclusive); !locked) {
        return fail(tr_with("Could not lock {path}: {error}",
                            {{"path", path.string()}, {"error", locked.error().text}}));
    }
    return std::move(*opened);
}

Result<std::string> staged_file_sha256(fs::path const& path) {
    return base::file_digest_hex(base::DigestKind::Sha256, path);
}

// Builds the new program beside the target and renames it over the old one, so the target's name
// leads to the old file or to the complete new one, never to a half-written copy. A launcher still
// running from the old file keeps it.
Result<void> replace_file(fs::path const& new_file, fs::path const& target) {
    if (!target.has_parent_path() || !target.has_filename()) {
        return fail("the launcher has no folder");
    }
    // The temporary file must be in the target's folder, because a rename can't cross file
    // systems. For "launcher" and process 4321 it is ".launcher.update-4321", so two processes
    // don't write to the same file.
    fs::path temporary =
        target.parent_path() / fmt::format(".{}.update-{}", target.filename().string(), ::getpid());
    struct stat info {};
    // Keeps the target's permission bits and adds execute for everyone, so 0640 becomes 0751. A
    // target that can't be examined gets 0755.
    mode_t mode = ::stat(target.c_str(), &info) == 0 ? ((info.st_mode & 07777) | 0111) : 0755;

    // A file of a crashed earlier run with the same process id may be in the way.
    ::unlink(temporary.c_str());
    auto created = base::create_new_file(temporary, mode);
    if (!created) {
        return fail(created.error());
    }
    auto copied = copy_contents(new_file, created->get());
    // Linux refuses to execute a file that is open for writing, so the descriptor is closed before
    // the file takes the launcher's name.
    created->reset();
    // Runs only after a complete copy. A failed rename is stored in `copied`, so both kinds of
    // failure share the clean-up below.
    if (copied && ::rename(temporary.c_str(), target.c_str()) != 0) {
        copied = fail(base::system_error_text(errno));
    }
    if (!copied) {
        ::unlink(temporary.c_str());
        return copied;
    }
    // The new name survives a power cut only once the folder is flushed; the file
    // itself is already whole, so a failed flush changes nothing.
    best_effort(base::sync_folder(target.parent_path()));
    return {};
}

Result<void> replace_launcher(LauncherPlace const& place, fs::path const& new_file) {
    // Tested first, because an AppImage's executable runs from the mounted image; the file to
    // replace is the image itself.
    if (place.appimage) {
        if (auto replaced = replace_file(new_file, *place.appimage); !replaced) {
            return fail(tr_with("Could not replace the AppImage at {path}: {error}",
                                {{"path", place.appimage->string()}, {"error", replaced.error()}}));
        }
        return {};
    }
    fs::path const& target = place.executable;
    if (app_bundle_of(target) && new_file.extension() == ".app") {
        return fail(std::string(tr("App bundles are a macOS thing.")));
    }
    if (auto replaced = replace_file(new_file, target); !replaced) {
        return fail(tr_with("Could not replace the launcher at {path}: {error}",
                            {{"path", target.string()}, {"error", replaced.error()}}));
    }
    return {};
}

// Works out which program file to install, or refuses. The order is the point: the staged path
// must belong to a staging folder, then the download's digest must match, and only then is the
// archive unpacked. Nothing outside the staging folder is changed here.
Result<AcceptedUpdate> check_staged_update(LauncherPlace const& place, fs::path const& update_folder,
                                           StagedUpdate const& update) {
    auto staging = staging_folder_of(update_folder, update.staged);
    if (!staging) {
        return fail(not_ours(update.staged));
    }
    std::optional<fs::path> download;
    for (auto name : k_download_names) {
        if (is_regular_file_here(*staging / name)) {
            download = *staging / name;
            break;
        }
    }
    if (!download) {
        return fail(not_ours(update.staged));
    }
    // Only an AppImage is installed as downloaded; an archive copied over a launcher
    // would leave nothing that starts.
    bool as_downloaded = update.staged == *download;
    if (as_downloaded && !(place.appimage && download->filename() == "download.AppImage")) {
        return fail(not_ours(update.staged));
    }
    // Hashed now, not taken over from the time of staging, because the file has been lying on disk
    // since then.
    auto actual = TRY(staged_file_sha256(*download));
    TRY(releases::check_signed_digest(update.tag, actual, update.digest));

    fs::path new_file;
    if (as_downloaded) {
        new_file = *download;
    } else {
        fs::path relative;
        // The staged path only tells where the program lies in the archive:
        // "unpacked/bin/launcher" gives "bin/launcher", which is then looked up under "checked".
        // An empty rest would name the folder itself, not a program.
        if (!split_under(update.staged, *staging / "unpacked", relative) || relative.empty()) {
            return fail(not_ours(update.staged));
        }
        // What is installed comes from the download just checked, never from the
        // earlier "unpacked" folder, which may have changed since staging.
        fs::path checked = *staging / "checked";
        std::error_code ignored;
        // Files left by an earlier attempt would otherwise mix with those unpacked next.
        fs::remove_all(checked, ignored);
        TRY(releases::unpack_release_archive(*download, download->filename().string(), checked));
        new_file = checked / relative;
        // The relative path comes from the earlier unpacking, so the archive unpacked just now may
        // turn out not to have it.
        if (!fs::exists(fs::symlink_status(new_file, ignored))) {
            return fail(std::string("The download has no launcher binary."));
        }
    }
    return AcceptedUpdate{update, new_file};
}

Result<void> apply_staged_update(LauncherPlace const& place, fs::path const& update_folder,
                                 StagedUpdate const& update) {
    auto accepted = TRY(check_staged_update(place, update_folder, update));
    return replace_launcher(place, accepted.program);
}

Result<ApplyOutcome> apply_update_under_lock(LauncherPlace const& place,
                                             fs::path const& update_folder,
                                             StagedUpdate const& update) {
    // The lambda gathers every early return, those of TRY included, so the staging folder is
    // removed whether the launcher was replaced, already current or left alone after a failure. A
    // failed update therefore has to be staged again before another try. The lock ends with the
    // lambda, before that removal.
    Result<ApplyOutcome> result = [&]() -> Result<ApplyOutcome> {
        auto lock = TRY(open_lock_file(launcher_lock_path(place.file())));
        // Asked under the lock: an applier that waited here for another one that
        // installed this release finds that release on disk and replaces nothing.
        auto on_disk = executable_version(place.file());
        if (launcher_is_current(on_disk, update.tag)) {
            return ApplyOutcome::AlreadyCurrent;
        }
        TRY(apply_staged_update(place, update_folder, update));
        return ApplyOutcome::Replaced;
    }();
    remove_staging_folder(update_folder, update.staged);
    return result;
}

// ---- Failure notice ----------------------------------------------------------------

fs::path update_failure_path() {
    return data_location::launcher_home() / ".launcher-update-failed";
}

// Stores the tag on the first line and the message after it, the layout `take_update_failure`
// takes apart. A later failure overwrites an earlier one.
void record_update_failure(std::string_view tag, std::string_view message) {
    fs::path path = update_failure_path();
    if (!base::create_folders(path.parent_path())) {
        return;
    }
    // The notice is itself the report of a failure, written where nobody is left to
    // tell (the update helper, a closing window); a notice that can't be written is lost.
    best_effort(base::write_file_atomic(path, fmt::format("{}\n{}", tag, message)));
}

// Hands out a notice once. The file is deleted before its text is judged, so a notice dropped as
// outdated or empty doesn't come back at the next start.
std::optional<std::string> take_update_failure() {
    fs::path path = update_failure_path();
    auto text = base::read_file_if_exists(path);
    if (!text || !*text) {
        return std::nullopt;
    }
    ::unlink(path.c_str());
    std::string_view message = **text;
    if (auto line_end = message.find('\n'); line_end != std::string_view::npos) {
        std::string_view first = base::trim_white_space(message.substr(0, line_end));
        // The first line is cut off only when it reads as a launcher tag; otherwise the whole text
        // is the message.
        if (versions::launcher_tag_version(first)) {
            if (launcher_is_current(launcher_version(), first)) {
                return std::nullopt;  // this build already has that version or a later one
            }
            message = message.substr(line_end + 1);
        }
    }
    message = base::trim_white_space(message);
    if (message.empty()) {
        return std::nullopt;
    }
    return std::string(message);
}

// ---- Handover ----------------------------------------------------------------------

Handover Handover::current() {
    return {.place = LauncherPlace::current(),
            .update_folder = self_update::update_folder(),
            .own_args = own_arguments()};
}

// The marker stays empty: its presence and its time are all it says. Failing to write it doesn't
// stop the handover.
void mark_handed_over(fs::path const& update_folder, StagedUpdate const& update) {
    auto staging = staging_folder_of(update_folder, update.staged);
    if (!staging) {
        return;
    }
    fs::path marker = *staging / "handed-over";
    // O_NOFOLLOW makes the open fail on a symbolic link, where it would otherwise truncate the
    // file the link points to.
    base::UniqueFd fd(
        ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (fd) {
        // Truncating an empty file may leave its time alone; the age must start now.
        ::futimens(fd.get(), nullptr);
    }
}

Result<void> spawn_update_helper(Handover const& handover, StagedUpdate const& update,
                                 HelperRestart restart, RestartMarker marker) {
    // Marked before the spawn, so the helper never works from a folder that hasn't had its mark
    // attempted yet.
    mark_handed_over(handover.update_folder, update);
    fs::path const& launcher = handover.place.file();
    std::vector<std::string> args = {std::string(k_apply_update_argument), update.tag,
                                     update.staged.string()};
    // The helper's command line then reads: command word, tag, staged path, "--restart", "--", and
    // the window's own arguments. The "--" divides the helper's options from arguments that are
    // only passed through.
    if (restart == HelperRestart::Yes) {
        args.emplace_back("--restart");
        args.emplace_back("--");
        args.insert(args.end(), handover.own_args.begin(), handover.own_args.end());
    }
    std::vector<std::string> added = {fmt::format("{}={}", k_digest_variable, update.digest)};
    if (marker == RestartMarker::Yes) {
        added.push_back(fmt::format("{}=1", k_restart_marker_variable));
    }
    // The reason alone goes into this launcher's own sentence.
    auto child = base::spawn(
        {.program = launcher,
         .args = std::move(args),
         .env = environment_with({k_digest_variable, k_restart_marker_variable}, std::move(added)),
         .launcher_itself = true,
         .stdin_ = base::Stdio::Pipe,
         .stdout_ = base::Stdio::Null,
         .stderr_ = base::Stdio::Null},
        FailureText::ReasonOnly);
    if (!child) {
        // No helper is running to clean up after itself, so the folder is removed here.
        remove_staging_folder(handover.update_folder, update.staged);
        return fail(tr_with("Could not start {launcher}: {error}",
                            {{"launcher", launcher.string()}, {"error", child.error()}}));
    }
    // The helper is not waited for; dropping the Child leaves it running.
    std::lock_guard lock(s_handover_pipes_mutex);
    // If the pipe stayed in `child`, it would close when this function returns, and the helper
    // would take that for the window's end and start replacing at once.
    s_handover_pipes.push_back(std::move(child->stdin_pipe()));
    return {};
}

// Starts nothing. The update waits until an exit, a restart or a discard takes it, and a second
// call replaces the first update.
void set_pending_update(StagedUpdate update) {
    std::lock_guard lock(s_pending_mutex);
    s_pending = std::move(update);
}

void apply_pending_update_on_exit(Handover const& handover) {
    auto update = take_pending();
    if (!update) {
        return;
    }
    // Asked again at exit: an update that was staged but is no longer allowed is thrown away, not
    // applied.
    if (!self_update_enabled()) {
        remove_staging_folder(handover.update_folder, update->staged);
        return;
    }
    if (auto started = spawn_update_helper(handover, *update, HelperRestart::No, RestartMarker::No);
        !started) {
        // The window is closing, so the error is left as a notice and not shown.
        record_update_failure(update->tag, started.error());
    }
}

void apply_pending_update_on_exit() {
    apply_pending_update_on_exit(Handover::current());
}

// False means nothing was pending and nothing was started. After true the caller should end this
// process, since the helper holds off until then or until its time limit. After an error the slot
// is empty and the staging folder gone, so a second call returns false.
Result<bool> restart_into_pending_update(Handover const& handover, RestartMarker marker) {
    auto update = take_pending();
    if (!update) {
        return false;
    }
    TRY(spawn_update_helper(handover, *update, HelperRestart::Yes, marker));
    return true;
}

void discard_pending_update(fs::path const& update_folder) {
    if (auto update = take_pending()) {
        remove_staging_folder(update_folder, update->staged);
    }
}

void discard_pending_update() {
    discard_pending_update(update_folder());
}

// Replaces this process in place, keeping its process id, so it returns only on failure, with the
// sentence to show the user.
std::string relaunch_launcher(Handover const& handover, RestartMarker marker) {
    fs::path launcher = handover.place.file();
    std::vector<std::string> args = handover.own_args;
    args.insert(args.begin(), launcher.string());
    std::vector<std::string> env = environment_with(
        {k_restart_marker_variable},
        marker == RestartMarker::Yes
            ? std::vector<std::string>{fmt::format("{}=1", k_restart_marker_variable)}
            : std::vector<std::string>{});
    // `execve` wants arrays of pointers ending in a null. These point into the strings of `args`
    // and `env`, so neither vector may change from here until the call.
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& entry : env) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    int error = 0;
    {
        // The scope ends before the message is built, so after a failed `execve` the old signal
        // state is back by then. `errno` is saved inside it, because the destructor's own calls
        // could overwrite it.
        CleanSignalSlate slate;
        ::execve(launcher.c_str(), argv.data(), envp.data());
        error = errno;
    }
    return tr_with("Could not start {launcher}: {error}. Close the launcher and open it again.",
                   {{"launcher", launcher.string()}, {"error", base::system_error_text(error)}});
}

std::string relaunch_launcher(RestartMarker marker) {
    return relaunch_launcher(Handover::current(), marker);
}

std::string restart_launcher() {
    return relaunch_launcher(RestartMarker::No);
}

// ---- The update helper -------------------------------------------------------------

HelperSetup HelperSetup::current() {
    // The helper reads its standard input, where `spawn_update_helper` attached the pipe, for at
    // most 60 seconds.
    return {.place = LauncherPlace::current(),
            .update_folder = self_update::update_folder(),
            .handover_wait = std::chrono::milliseconds(60'000),
            .handover_input = STDIN_FILENO,
            .restarted = was_restarted()};
}

// Returns 2 for a malformed command line, before waiting or touching anything, 1 when the update
// failed and 0 when it was applied or already there. A failed restart is recorded but doesn't
// change the code.
int run_update_helper(std::span<std::string const> args, HelperSetup const& setup) {
    // "apply-update" <tag> <staged> ["--restart" ["--" <arguments>...]]
    if (args.size() < 3 || !base::is_valid_utf8(args[1]) ||
        (args.size() > 3 && args[3] != "--restart") || (args.size() > 4 && args[4] != "--")) {
        print_usage();
        return 2;
    }
    bool restart = args.size() > 3;
    // The passed-through arguments begin at index 5, after "--". With 3 or 4 arguments the minimum
    // lands on the end, which gives an empty range and not one past the end.
    std::vector<std::string> restart_args(args.begin() + std::min<std::size_t>(args.size(), 5),
                                          args.end());
    std::string digest;
    // A missing or non-UTF-8 value leaves the digest empty. That can't equal a 64-digit one, so
    // the check refuses the update.
    if (auto value = base::env_raw(k_digest_variable); value && base::is_valid_utf8(*value)) {
        digest = *value;
    }
    StagedUpdate update{.tag = args[1], .staged = fs::path(args[2]), .digest = std::move(digest)};

    // The helper goes on after a timeout as well. A window that is still open then keeps running
    // from its old file, since the replacement is a rename.
    wait_for_end_of(setup.handover_input, setup.handover_wait);

    auto applied = apply_update_under_lock(setup.place, setup.update_folder, update);
    if (!applied) {
        record_update_failure(update.tag, applied.error());
    }
    // Also done after a failed update: the user asked for a restart and gets whichever launcher is
    // in place.
    if (restart) {
        std::vector<std::string> added;
        // `clear_restart_marker` takes the variable out of the environment, so the remembered flag
        // decides whether the next launcher gets it again.
        if (setup.restarted) {
            added.push_back(fmt::format("{}=1", k_restart_marker_variable));
        }
        auto started =
            base::spawn({.program = setup.place.file(),
                         .args = std::move(restart_args),
                         .env = environment_with({k_digest_variable, k_restart_marker_variable},
                                                 std::move(added)),
                         .launcher_itself = true,
                         .stdin_ = base::Stdio::Null});
        if (!started) {
            record_update_failure(update.tag, started.error());
        }
    }
    return applied ? 0 : 1;
}

// An empty result means this is an ordinary start and the caller carries on; a number is the
// helper's exit code.
std::optional<int> finish_pending_update(std::span<char const* const> argv) {
    if (argv.size() < 2 || std::string_view(argv[1]) != k_apply_update_argument) {
        return std::nullopt;
    }
    // The program name is dropped, so `args[0]` is the command word, as `run_update_helper`
    // expects.
    std::vector<std::string> args(argv.begin() + 1, argv.end());
    return run_update_helper(args, HelperSetup::current());
}

}  // namespace varneth::self_update
