// The `notes` command: a release's patch notes, the newest release's by default, as
// terminal text or, with `--json`, as the release's tag, name, date and Markdown.
// Thread rule: the main thread only.
#include "cli/args.hpp"
#include "cli/runners.hpp"
#include "cli/command.hpp"
#include "cli/output.hpp"

#include <fmt/core.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "game/release_notes/release_notes.hpp"
#include "game/code_host_cache/github_cache.hpp"
#include "game/patch_notes/patch_notes.hpp"

namespace varneth::cli {

RunResult run_notes(Command const& command, bool json) {
    auto tag = command[notes_args::tag];
    auto notes = TRY(release_notes::release_notes(code_host_cache::GithubCache::standard(),
                                            tag ? std::optional<std::string_view>(*tag) : std::nullopt));
    if (json) {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        object["tag"] = notes.tag;
        object["name"] = notes.name;
        object["date"] = notes.date;
        object["notes"] = notes.notes;
        TRY(print_json(object));
        return 0u;
    }
    // The notes are the code host's text: a control character in them is shown, not obeyed.
    print_text(fmt::format("{}\n{}  {}\n\n{}\n", notes.name.empty() ? notes.tag : notes.name, notes.tag, notes.date,
                           patch_notes::render_patch_notes(notes.notes)));
    return 0u;
}

}  // namespace varneth::cli
