// Starting a game through Varneth's runtime holder. A game program that carries the
// holder mark takes its run over from the launcher: the launcher has written the run
// record (run_records.hpp), opens a private one-shot control channel
// (local_control.hpp), starts the program with the channel's address in
// `VARNETH_RUNTIME_HOLDER`, sends it the run (`HolderHello`), waits for "Acquired",
// checks every folder once more and tells it to commit. A holder whose hand-off fails
// is killed and reaped, before the deadline or by a detached "holder-reaper" thread.
// A program without the mark is handed back as a plain command that sees exactly its
// ProgramSpec's environment, never a holder variable.
// Thread rule: the whole start runs on the thread that launches the game; the only
// other thread is the detached reaper, which touches nothing but its process.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/process.hpp"
#include "mod_package/holder/data_home.hpp"
#include "mod_package/holder/local_control.hpp"
#include "mod_package/holder/run_records.hpp"

namespace varneth::mod_package::holder {

inline constexpr std::string_view k_runtime_holder_variable = "VARNETH_RUNTIME_HOLDER";
inline constexpr std::string_view k_runtime_entry_variable = "VARNETH_RUNTIME_ENTRY";

// The program the holder is to run.
struct ProgramSpec {
    std::string executable;
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> environment;
    std::string directory;  // absolute
    std::optional<std::string> raw_windows;  // never set on Linux
};

// The one message the launcher sends: {"entry":...,"program":...,"record":...}.
std::string holder_hello_json(Entry const& entry, ProgramSpec const& program, RecordLocation const& record);

// The program as a command: its executable, arguments and folder, and only its own
// environment pairs, less the holder variables. "unsupported" for a Windows command line.
ControlResult<base::ChildSpec> plain_program_command(ProgramSpec const& program);

// The program's folder must be one of the entry's trees (by identity): "invalid data".
ControlResult<void> program_folder_is_tree(std::filesystem::path const& program, Entry const& entry);

// The folders a game may use: the program's folder (needing a marker unless it is a
// build from source inside the launcher's data folder), the launcher-data folders its
// `--resources` options name, their ancestors inside the launcher's data folder, and
// the two roots. A program under a ".trash-" folder is "launcher cache is being
// removed".
ControlResult<std::vector<TreeRequest>> game_entry_trees(std::filesystem::path const& program,
                                                         std::filesystem::path const& launcher_data,
                                                         std::filesystem::path const& working_directory,
                                                         std::span<GameOption const> options,
                                                         std::array<std::filesystem::path, 2> const& roots);

// A plain command for the caller to start, or the started holder.
using HolderStart = std::variant<base::ChildSpec, base::Child>;

// Starts `holder` (the marked program with the game's arguments; its environment is
// the launcher's when it names none) through the hand-off, all before `deadline`.
ControlResult<HolderStart> start_with_holder(base::ChildSpec holder, HolderAddress const& address,
                                             PreparedRun const& run, ProgramSpec const& program, Deadline deadline);

}  // namespace varneth::mod_package::holder
