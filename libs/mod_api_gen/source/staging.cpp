#include "mod_api_gen/source/staging.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

#include <fmt/core.h>

#include "base/files.hpp"
#include "mod_api_gen/crate_paths.hpp"
#include "mod_api_gen/foreign_layouts.hpp"
#include "mod_api_gen/internals/internals_index.hpp"
#include "mod_api_gen/source/function_index.hpp"
#include "mod_api_gen/source/function_lists.hpp"
#include "rust_syntax/syntax.hpp"

namespace varneth::mod_api_gen {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view k_already_staged = "source tree is already staged; use a fresh copy of the source";

using Clock = std::chrono::steady_clock;

void report_phase(LineSink const& progress, std::string_view phase, Clock::time_point started) {
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    progress(fmt::format("stage_phase={} seconds={:.3f}", phase, seconds));
}

Result<void> mark_staged(fs::path const& root) {
    fs::path marker = root / k_staged_marker;
    std::error_code error;
    // Anything at the marker's name counts, a link included.
    if (fs::symlink_status(marker, error).type() != fs::file_type::not_found && !error) {
        return fail("{}", k_already_staged);
    }
    // Made exclusively: of two stagings of one copy racing here, only one goes on.
    auto file = base::create_new_file(marker, 0644);
    if (!file) {
        if (fs::symlink_status(marker, error).type() != fs::file_type::not_found && !error) {
            return fail("{}", k_already_staged);
        }
        return fail("{}", file.error());
    }
    if (auto written = base::write_all(file->get(), k_staged_marker_text); !written) {
        return fail("{}: {}", marker.string(), written.error());
    }
    return {};
}

Result<void> write_list(fs::path const& path, std::string const& text) {
    return base::write_file_atomic(path, text);
}

// The phases rename their rewritten files into place unflushed; one flush of the file
// system holding the tree makes them all durable before the caller counts the tree as
// staged: one journal commit instead of one per file.
Result<void> flush_staged_tree(fs::path const& root) {
    base::UniqueFd folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder || ::syncfs(folder.get()) != 0) {
        return fail(base::path_error(root, errno));
    }
    return {};
}

}  // namespace

std::set<std::string> loop_target_texts(std::vector<PublishedLoop> const& loops) {
    std::set<std::string> texts;
    for (auto const& loop : loops) {
        texts.insert(target_path_text(parse_loop_entry_path(loop)));
    }
    return texts;
}

Result<StagedSource> stage_game_source(fs::path const& root, fs::path const& points_json,
                                       fs::path const& internals_json, bool index_all_internals,
                                       std::string const& commit, LineSink const& progress) {
    TRY(mark_staged(root));
    // Every phase walks the same files; until the replace pass rewrites them each is
    // parsed once and its tree shared.
    rust_syntax::ParseMemo parses;

    auto started = Clock::now();
    LoopList loops{1, {commit}, TRY(find_published_loops(root))};
    report_phase(progress, "loops", started);

    started = Clock::now();
    std::set<std::string> loop_functions = loop_target_texts(loops.loops);
    FunctionList functions = TRY(build_function_list(root, loop_functions));
    functions.build.commit = commit;
    report_phase(progress, "functions", started);

    TRY(write_list(points_json.parent_path() / "loops.json", loop_list_json(loops)));

    started = Clock::now();
    auto internals = TRY(widen_game_internals(root, index_all_internals));
    StagedSource staged;
    staged.internals = std::move(internals.entries);
    for (auto& entry : builtin_foreign_layouts()) {
        staged.internals.push_back(std::move(entry));
    }
    staged.staged_exports = std::move(internals.trait_owner_paths);
    TRY(write_list(internals_json, internals_list_json({commit}, staged.internals)));
    report_phase(progress, "internals", started);

    TRY(write_list(points_json, points_list_json({commit})));

    started = Clock::now();
    staged.replacement = TRY(apply_replace_pass(root, progress));
    report_phase(progress, "replace", started);

    settle_function_list(functions, staged.replacement.paths, loop_functions);
    functions.staged_exports = staged.staged_exports;
    TRY(write_list(points_json.parent_path() / "functions.json", function_list_json(functions)));
    TRY(flush_staged_tree(root));
    return staged;
}

}  // namespace varneth::mod_api_gen
