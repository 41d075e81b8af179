// `share-log` (an instance's latest.log uploaded to the paste service with the player's
// names and the home folder hidden) and `unshare-log` (that paste deleted again).
// Thread rule: the main thread only.
#include "cli/args.hpp"
#include "cli/runners.hpp"
#include "cli/command.hpp"
#include "cli/output.hpp"

#include <fmt/core.h>

#include <nlohmann/json.hpp>

#include "base/env.hpp"
#include "base/files.hpp"
#include "game/game_log/log_text.hpp"
#include "game/instances/lookup.hpp"
#include "services/data_location/paths.hpp"
#include "game/internet/log_paste.hpp"

namespace varneth::cli {

RunResult run_share_log(Command const& command, bool json) {
    auto reference = command[common_args::instance];
    // TRY returns the lookup's error for a named instance; without a name the current instance is
    // taken.
    auto instance = reference ? TRY(instances::find_instance(*reference)) : instances::current_instance();
    auto log = TRY(base::read_whole_file(instance.home / "logs" / "latest.log"));
    auto names = internet::log_names_to_hide({instance.home, data_location::varneth_home()});
    // The names must be gathered before this call, and the upload gets the filtered `text`, not
    // `log`.
    auto text = game_log::game_log_text(log, base::home_folder(), names);
    auto paste = TRY(internet::upload_log_paste(text));
    // Joins both parts into the one word unshare-log takes: id `ab` and token `cd` give `ab:cd`.
    auto handle = fmt::format("{}:{}", paste.id, paste.token);
    if (json) {
        nlohmann::ordered_json object;
        object["url"] = paste.url;
        object["delete"] = handle;
        TRY(print_json(object));
    } else {
        print_text(fmt::format("{}\nDelete it: varneth-launcher unshare-log {}\n", paste.url, handle));
    }
    return 0u;
}

RunResult run_unshare_log(Command const& command, bool) {
    auto const& shared = command[share_log_args::shared];
    // Splits at the first colon, so a token may hold more of them: `ab:c:d` gives id `ab` and
    // token `c:d`.
    auto colon = shared.find(':');
    if (colon == std::string::npos) return fail("Give the \"<id>:<token>\" share-log printed.");
    // The first member stays empty. `colon + 1` is at most the length, so `ab:` yields an empty
    // token, not an exception.
    internet::LogPaste paste{{}, shared.substr(0, colon), shared.substr(colon + 1)};
    TRY(internet::delete_log_paste(paste));
    print_text(fmt::format("Deleted the shared log {}.\n", paste.id));
    return 0u;
}

}  // namespace varneth::cli
