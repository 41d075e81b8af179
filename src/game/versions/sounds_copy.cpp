/*
 * Copies a version's sounds, either by running the varneth-prepare program in its folder or
 * through the built-in group copy, and reports by lines of text to the caller's sink. copy_sounds
 * asks sound_copy_program for a usable program and turns to copy_sounds_builtin when there is
 * none; both ways set the phase to 2 first. The phase and the incomplete flag are process-wide
 * atomics for other threads to read, and preparation_label puts a version's state into words.
 */
#include "game/versions/sounds_copy.hpp"

#include <fmt/format.h>

#include <atomic>

#include "game/versions/installed_versions.hpp"
#include "game/versions/prepared_groups.hpp"
#include "base/process.hpp"
#include "base/text.hpp"
#include "services/i18n/i18n.hpp"
#include "prepare/files.hpp"

namespace varneth::versions {

namespace fs = std::filesystem;

namespace {

// Relaxed access is enough for values that stand alone. A reader must not take them as a sign that
// other data written by the same thread is visible.
std::atomic<int> prepare_phase{0};
std::atomic<bool> prepare_files_incomplete{false};

}  // namespace

// The setter stores any number, so the range is enforced here: 3 stays 3, while 4 and -1 read as
// 0.
int prepare_phase_now() {
    int phase = prepare_phase.load(std::memory_order_relaxed);
    return phase >= 0 && phase <= 3 ? phase : 0;
}

void set_prepare_phase(int phase) {
    prepare_phase.store(phase, std::memory_order_relaxed);
}

bool prepare_files_incomplete_now() {
    return prepare_files_incomplete.load(std::memory_order_relaxed);
}

void set_prepare_files_incomplete(bool incomplete) {
    prepare_files_incomplete.store(incomplete, std::memory_order_relaxed);
}

namespace detail {
// Generated at build time from the reference preparation sources.
extern std::string_view const k_builtin_preparation_stamp;
}  // namespace detail

std::optional<std::string> builtin_preparation_stamp() {
    return std::string(detail::k_builtin_preparation_stamp);
}

namespace {

// Asks the program itself by looking for the sounds command in its help text. One that can't be
// run counts as not knowing it; the exit status plays no part.
bool program_knows_sounds(fs::path const& program, fs::path const& folder) {
    auto probe = base::run_capture({.program = program, .args = {"--help"}, .cwd = folder,
                                    .stdin_ = base::Stdio::Null, .stdout_ = base::Stdio::Pipe,
                                    .stderr_ = base::Stdio::Pipe});
    return probe && base::utf8_lossy(probe->stdout_text).find("varneth-prepare sounds") != std::string::npos;
}

// The program's failure: its standard error from the first "error: " on.
std::string program_error(std::string const& stderr_text) {
    auto text = base::utf8_lossy(stderr_text);
    auto at = text.find("error: ");
    // "warning: a" followed by "error: b" gives "error: b"; without that marker the result is
    // empty.
    return at == std::string::npos ? std::string() : text.substr(at);
}

constexpr std::string_view k_copying = "Copying the sounds from your Minecraft install";
constexpr std::string_view k_silent = "No sound (the game will be silent): ";

}  // namespace

// Gives the command to run, or nothing when the built-in copy should do the work. That is the case
// when the stamp of the version's preparation sources has 64 characters and equals own_stamp, when
// there is no program, or when it lacks the sounds command.
std::optional<leases::GameCommand> sound_copy_program(std::string_view name, fs::path const& minecraft,
                                                          std::optional<std::string> const& own_stamp) {
    fs::path folder = versions_dir() / std::string(name);
    auto stamp = prepare::prepare_source_stamp(folder / "crates/varneth-prepare");
    bool forced_builtin = stamp && stamp->size() == 64 && own_stamp && *stamp == *own_stamp;
    fs::path program = folder / "varneth-prepare";
    std::error_code error;
    // The order matters: the program is started for its help text only after the stamp hasn't
    // ruled it out and the file is known to exist.
    if (forced_builtin || !fs::exists(program, error) || !program_knows_sounds(program, folder)) {
        return std::nullopt;
    }
    return leases::GameCommand{.program = program,
                                   .args = {"sounds", "--root", folder.string(), "--minecraft-dir", minecraft.string()},
                                   .cwd = folder,
                                   .env = {}};
}

void copy_sounds_builtin(std::string_view name, fs::path const& minecraft, LineSink const& sink) {
    set_prepare_phase(2);
    sink(std::string(k_copying));
    GroupCopy outcome;
    try {
        outcome = copy_resource_group(versions_dir() / std::string(name), minecraft, "sounds");
    } catch (...) {
        // An exception becomes an ordinary failure text, so the sink still gets the line that the
        // game will be silent.
        outcome = std::string("The sound copy stopped unexpectedly");
    }
    if (auto const* failure = std::get_if<std::string>(&outcome)) {
        sink(std::string(k_silent) + *failure);
    }
}

// Returns nothing: the outcome reaches the caller through the sink alone. A program that was
// chosen and then fails isn't followed by the built-in copy.
void copy_sounds(std::string_view name, fs::path const& minecraft, LineSink const& sink,
                 std::optional<std::string> const& own_stamp) {
    auto program = sound_copy_program(name, minecraft, own_stamp);
    if (!program) {
        copy_sounds_builtin(name, minecraft, sink);
        return;
    }
    set_prepare_phase(2);
    // Sent before the program starts, because its own lines are passed on only after run_capture
    // has returned.
    sink(std::string(k_copying));
    std::string message;
    auto ran = base::run_capture({.program = program->program,
                                  .args = program->args,
                                  .cwd = program->cwd,
                                  .stdin_ = base::Stdio::Null,
                                  .stdout_ = base::Stdio::Pipe,
                                  .stderr_ = base::Stdio::Pipe});
    if (!ran) {
        message = ran.error();
    } else {
        auto output = base::utf8_lossy(ran->stdout_text);
        std::size_t start = 0;
        // Splits the output into lines without their endings: "a\r\n\nb" gives "a", an empty line
        // and "b". A final newline adds no extra line, as start then equals the size.
        while (start < output.size()) {
            auto end = output.find('\n', start);
            auto line = output.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            sink(line);
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
        }
        // Only success ends here; a failed start and a failed run both go on to the one line
        // below.
        if (ran->status.succeeded()) {
            return;
        }
        message = program_error(ran->stderr_text);
    }
    sink(std::string(k_silent) + message);
}

// The prepared state is asked first, so has_sounds has no effect on an unprepared version.
std::string preparation_label(bool prepared, bool has_sounds, std::string_view minecraft_version) {
    if (!prepared) {
        return i18n::tr_with("Not prepared. Varneth needs the files of your own Minecraft {version}.",
                             {{"version", minecraft_version}});
    }
    if (has_sounds) {
        return i18n::tr_with("Prepared for Minecraft {version}", {{"version", minecraft_version}});
    }
    return i18n::tr_with(
        "Prepared for Minecraft {version}, without its sounds: the game will be silent. Prepare again to copy them "
        "from your Minecraft install.",
        {{"version", minecraft_version}});
}

}  // namespace varneth::versions
