// Two pieces of the servers page: the words that name a changed setting in the
// "restart to apply" notice, and the body of the worker thread that runs one server
// command and reports its progress lines and its one result to the window. The two
// runners of the server command line are parameters, so the worker is the same for
// the real commands and for a test's stand-ins.
// Guarantees: a run sends zero or more status messages and then exactly one done
// message, also when the command code throws; a window that is gone does not stop the
// command.
// Thread rule: `server_command_worker` on its own thread; the rest anywhere.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varneth::widgets {

std::string restart_setting_label(std::string_view key);
// "Saved. Restart to apply: {settings}." over the keys in their order.
std::string restart_notice(std::vector<std::string> const& keys);

struct ServerCommandResult {
    std::optional<std::string> text;
    std::uint32_t status = 0;
};

using ProgressLine = std::function<void(std::string const&)>;
// Asks the window a yes-or-no question about a list of items and waits for the answer.
using Question = std::function<bool(std::string const& question, std::vector<std::string> const& items)>;

struct ServerRunners {
    std::function<ServerCommandResult(std::filesystem::path const&, std::vector<std::string> const&, ProgressLine, Question)>
        with_progress;
    std::function<ServerCommandResult(std::filesystem::path const&, std::vector<std::string> const&, ProgressLine)> supervisor;
};

struct ServerMessage {
    enum class Kind : std::uint8_t { Status, Done };
    Kind kind = Kind::Status;
    std::string status;                  // Status
    std::optional<std::string> result;   // Done
    std::uint32_t result_status = 0;     // Done
};

// The failure status of a command that could not run at all.
inline constexpr std::uint32_t k_could_not_run = 0xFFFFFFFF;

void server_command_worker(std::function<void(ServerMessage)> send, Question ask, std::filesystem::path folder,
                           std::vector<std::string> words, ServerRunners const& runners);

}  // namespace varneth::widgets
