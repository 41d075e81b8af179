// The data move: copies the three data roots into one empty folder, verifies every copied
// file, records the new place in `location.json` and leaves the old folders exactly as
// they were. It runs in a process of its own (the data-move child), headless or beside
// the move window, and starts the launcher again afterwards when asked to.
//
// A kill at any moment leaves either the old location fully in use or the new one fully
// committed: everything in the target (copies, records, links, renames) is flushed to
// disk before `location.json` is replaced whole, and the old roots are only ever read.
//
// Thread rule: a move runs on one thread. The window side shares only the step channel
// (any thread), the cancel flag (an atomic) and the exit-status cell.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "services/data_location/roots.hpp"
#include "runs/relocation/relocate_args.hpp"

namespace varneth::relocation {

namespace fs = std::filesystem;
using data_location::Roots;

// What the move window shows; the labels pass through `tr` there.
enum class MoveStep : std::uint8_t {
    Checking = 0,
    Waiting = 1,
    CopyingLauncher = 2,
    CopyingGame = 3,
    CopyingBuild = 4,
    Saving = 5,
};

// Not a step: one more file was verified.
inline constexpr std::uint8_t k_file_tick = 255;

// The English label of a step byte; 255 shows step 0's label.
std::string_view move_step_label(std::uint8_t step);

// The step or file tick a phase label stands for, nothing for any other text.
std::optional<std::uint8_t> phase_step(std::string_view label);

// An unbounded channel of step bytes from the move to the window. The sender closes it
// when it is done; the receiver learns so once it has taken everything.
class StepChannel {
public:
    void send(std::uint8_t byte);
    void close();

    struct Drained {
        std::vector<std::uint8_t> bytes;
        bool closed = false;
    };
    Drained drain();

private:
    std::mutex m_mutex;
    std::vector<std::uint8_t> m_bytes;
    bool m_closed = false;
};

// Where the move's reports go: the window's channel (none when headless) and its cancel
// flag (none, or a flag nothing sets, when headless).
struct ProgressSink {
    StepChannel* channel = nullptr;
    std::atomic<bool> const* cancel = nullptr;
};

// Points of the move where a test may stop the process: after a verified file of each
// root, after the commit report, after each rename into the target, after the links are
// made again, inside `location.json`'s write before its rename, and after that rename.
enum class MovePoint {
    LauncherFile,
    GameFile,
    BuildFile,
    Committing,
    RenamedLauncher,
    RenamedGame,
    RenamedBuild,
    Relinked,
    LocationBeforeRename,
    LocationRenamed,
};

struct MoveContext {
    ProgressSink sink{};
    // Tests only; production leaves it empty.
    std::function<void(MovePoint)> checkpoint{};
    // Tests only: runs for each copied file before it is verified.
    std::function<void(fs::path const&)> before_verify{};
    // The clock and pause of the wait for the migration lock; tests pass their own.
    std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
    std::function<void(std::chrono::milliseconds)> pause{};
};

struct MoveResult {
    bool failed = false;
    // After a success the old roots, one per line; after a failure the failure text.
    std::string text;
};

// One progress report: the label and a newline on standard error, its byte to the
// window, and the cancel text when the window side asked to stop.
Result<void> report_phase(ProgressSink const& sink, std::string_view label);

// The move body, run by `relocate_data` inside its guard. The staging slot is filled as
// soon as the staging folder exists. Answers a copy of the target roots.
Result<Roots> move_data(fs::path const& target, std::optional<fs::path>& staging, Roots const& validated,
                        Roots const& as_resolved, Roots const& target_roots, fs::path const& location_file,
                        MoveContext const& context);

// The last checks before the commit: nothing runs on the data, and the staged records
// point into the target.
Result<void> recheck_before_commit(ProgressSink const& sink, Roots const& as_resolved, Roots const& staged,
                                   Roots const& target_roots);

// A failure of the body as the user reads it: what is left where, and how to retry.
std::string move_failure_text(fs::path const& target, fs::path const& new_build,
                              std::optional<fs::path> const& staging, std::string_view error);

// The whole move of the child up to the hand-over: the roots checked, nothing running,
// the guarded move. Prints the new launcher folder on standard output after a success.
MoveResult move_outcome(RelocateArgs const& args, MoveContext const& context);

// Reports the outcome, starts `executable` again when the restart flag is set (without
// arguments, with the outcome in VARNETH_RELOCATION_*), and gives the exit status.
int relocation_env(RelocateArgs const& args, MoveResult const& result, fs::path const& executable);

// The headless child: the move on this thread, then the hand-over.
int run_move_headless(RelocateArgs const& args, std::atomic<bool> const& cancel);

// The same beside the move window: also sends steps 0 and 1. The caller closes the
// channel after storing the returned status.
int move_thread_main(RelocateArgs const& args, StepChannel& channel, std::atomic<bool> const& cancel);

}  // namespace varneth::relocation
