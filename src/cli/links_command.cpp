/*
 * Answers the links and no-ai commands, each as text or as JSON. The first fetches one Links
 * record and passes it to links_json or links_text, which only build a value and leave the
 * printing to run_links. The second stores the switch when a state is given, then reads it back
 * and reports what it read. A failure to store or to print JSON leaves through TRY, so no success
 * is returned after it.
 */
#include "cli/links_command.hpp"
#include "cli/args.hpp"
#include "cli/runners.hpp"

#include <fmt/core.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "game/releases/code_host.hpp"
#include "game/releases/launcher_links.hpp"
#include "services/data_location/paths.hpp"
#include "game/releases/link_records.hpp"

namespace varneth::cli {

nlohmann::ordered_json links_json(releases::Links const& links) {
    // An ordered_json object keeps its keys in the order they were added, so moving an assignment
    // changes the output.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["discord"] = links.discord;
    object["sponsor"] = links.sponsor;
    object["website"] = links.website;
    object["roadmap"] = links.roadmap;
    object["docs"] = links.docs;
    object["official_server"] = links.official_server;
    object["official_server_previous"] = links.official_server_previous;
    // All eight keys, always: an absent minimum is null, so a reader finds every key.
    object["min_launcher"] = links.min_launcher ? nlohmann::ordered_json(*links.min_launcher) : nlohmann::ordered_json();
    return object;
}

// The official server fields and the minimum launcher aren't in this text; they appear only in the
// JSON.
std::string links_text(releases::Links const& links) {
    std::string text;
    for (auto const& [label, value] : {std::pair<std::string_view, std::string const&>{"Website", links.website},
                                       {"Roadmap", links.roadmap},
                                       {"Documentation", links.docs},
                                       {"Discord", links.discord},
                                       {"Sponsor", links.sponsor}}) {
        text += fmt::format("{:<8} {}\n", label, value.empty() ? std::string_view("(none)") : std::string_view(value));
    }
    return text;
}

RunResult run_links(Command const&, bool json) {
    auto links = releases::fetch_launcher_links(releases::CodeHost::standard());
    if (json) {
        TRY(print_json(links_json(links)));
        return 0u;
    }
    auto text = links_text(links);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return 0u;
}

RunResult run_no_ai(Command const& command, bool json) {
    if (auto state = command[links_args::state]) {
        // Only the exact word "on" turns the switch on; another state is stored as off.
        TRY(data_location::set_no_ai_switch(*state == "on"));
    }
    // Read after the store, so the answer shows the new state, and the current one when no state
    // was given.
    bool on = data_location::no_ai_switch();
    if (json) {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        object["no_ai"] = on;
        TRY(print_json(object));
        return 0u;
    }
    fmt::print("{}\n", on ? "No AI is on: every AI feature is hidden and off." : "No AI is off: AI features are available.");
    std::fflush(stdout);
    return 0u;
}

}  // namespace varneth::cli
