/*
 * Names changed settings for the restart notice and runs one server command from start to result.
 * The worker picks a runner by the first word, forwards its progress lines as they come, and turns
 * an exception into an ordinary failed result, so both outcomes leave through the same final
 * message.
 */
#include "window/kit/widgets/server_worker.hpp"

#include <array>
#include <exception>
#include <utility>

#include "services/i18n/i18n.hpp"

namespace varneth::widgets {

std::string restart_setting_label(std::string_view key) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> k_labels{{
        {"server.motd", i18n::tr_key("the message in the server list")},
        {"server.port", i18n::tr_key("the port")},
        {"server.max_players", i18n::tr_key("most players")},
        {"server.online_mode", i18n::tr_key("account checks")},
        {"server.view_distance", i18n::tr_key("view distance")},
        {"server.simulation_distance", i18n::tr_key("simulation distance")},
    }};
    for (auto const& [known, label] : k_labels) {
        if (known == key) return std::string(label);
    }
    // An unlisted key stands for itself, and the comparison is case-sensitive: "Server.port" comes
    // back as it is. Known labels are returned in English; `restart_notice` translates them.
    return std::string(key);
}

std::string restart_notice(std::vector<std::string> const& keys) {
    std::string joined;
    for (auto const& key : keys) {
        if (!joined.empty()) joined += ", ";
        joined += i18n::tr(restart_setting_label(key));
    }
    return i18n::tr_with("Saved. Restart to apply: {settings}.", {{"settings", joined}});
}

void server_command_worker(std::function<void(ServerMessage)> send, Question ask, std::filesystem::path folder,
                           std::vector<std::string> words, ServerRunners const& runners) {
    // Holds `send` by reference, also in the copy a runner receives, so a runner must not report
    // progress after the worker has returned.
    auto status = [&send](std::string const& line) {
        if (send) send(ServerMessage{ServerMessage::Kind::Status, line, std::nullopt, 0});
    };
    // An empty word list gives an empty command, which goes to the supervisor.
    std::string_view command = words.empty() ? std::string_view() : std::string_view(words.front());
    // The first start of a new server makes its world, which takes a while.
    if (command == "start") status(std::string(i18n::tr("A new world takes a minute the first time")));
    ServerCommandResult result;
    auto could_not_run = [](std::string const& error) {
        return ServerCommandResult{i18n::tr_with("Could not run {program}: {error}", {{"program", "varneth-server"}, {"error", error}}),
                                   k_could_not_run};
    };
    // The catches cover an empty runner too, since calling one throws. The done message stays
    // after them so that it is sent either way.
    try {
        if (command == "start" || command == "restart") {
            // Only start and restart receive `ask`; the supervisor's commands have no way to put a
            // question.
            result = runners.with_progress(folder, words, status, ask);
        } else {
            result = runners.supervisor(folder, words, status);
        }
    } catch (std::exception const& e) {
        result = could_not_run(e.what());
    } catch (...) {
        result = could_not_run("");
    }
    if (send) send(ServerMessage{ServerMessage::Kind::Done, {}, std::move(result.text), result.status});
}

}  // namespace varneth::widgets
