#include "mod_api_gen/source/staging.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <exception>
#include <map>
#include <optional>
#include <system_error>
#include <thread>

#include <fmt/core.h>

#include "base/files.hpp"
#include "mod_api_gen/crate_paths.hpp"
#include "mod_api_gen/foreign_layouts.hpp"
#include "mod_api_gen/game_modules.hpp"
#include "mod_api_gen/internals/internals_index.hpp"
#include "mod_api_gen/source/function_index.hpp"
#include "mod_api_gen/source/function_lists.hpp"
#include "mod_api_gen/work_threads.hpp"
#include "rust_syntax/syntax.hpp"

namespace varneth::mod_api_gen {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view k_already_staged = "source tree is already staged; use a fresh copy of the source";

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point started) {
    return std::chrono::duration<double>(Clock::now() - started).count();
}

void report_seconds(LineSink const& progress, std::string_view phase, double seconds) {
    progress(fmt::format("stage_phase={} seconds={:.3f}", phase, seconds));
}

void report_phase(LineSink const& progress, std::string_view phase, Clock::time_point started) {
    report_seconds(progress, phase, seconds_since(started));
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

// The phases rename their rewritten files into place unflushed; before the caller
// counts the tree as staged, every file and folder of it is flushed, several at once so
// that the flushes share journal commits. Only the tree: a flush of its whole file system
// would also wait for whatever other programs have written.
Result<void> flush_staged_tree(fs::path const& root) {
    std::vector<fs::path> paths{root};
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        auto type = it->symlink_status(error).type();
        if (type == fs::file_type::regular || type == fs::file_type::directory) {
            paths.push_back(it->path());
        }
    }
    if (error) {
        return fail(base::path_error(root, error.value()));
    }
    std::atomic<bool> failed{false};
    std::vector<int> errors(paths.size(), 0);
    for_each_index(paths.size(), work_threads_for(paths.size(), 32), [&](std::size_t i) {
        if (failed) {
            return;
        }
        base::UniqueFd file(::open(paths[i].c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!file || ::fsync(file.get()) != 0) {
            errors[i] = errno;
            failed = true;
        }
    });
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (errors[i] != 0) {
            return fail(base::path_error(paths[i], errors[i]));
        }
    }
    return {};
}

// The Rust files below the crates' source folders, links left out: the files the
// phases walk, and a few they may not.
std::vector<fs::path> crate_source_files(fs::path const& root) {
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator crate(root / "crates", error), end; !error && crate != end; crate.increment(error)) {
        fs::path source = crate->path() / "src";
        if (!fs::is_directory(fs::symlink_status(source, error))) {
            continue;
        }
        std::error_code walk_error;
        for (fs::recursive_directory_iterator it(source, walk_error), last; !walk_error && it != last;
             it.increment(walk_error)) {
            if (it->path().extension() == ".rs" && it->is_regular_file(walk_error) && !it->is_symlink(walk_error)) {
                files.push_back(it->path());
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Parses the files on a few threads ahead of the phases and keeps each tree in the
// memo, where a phase that asks for the same file with the same text takes it instead
// of parsing it on this thread. The trees are the phases' own: the same function reads
// and parses each file. `known` holds what earlier rounds kept; a file unchanged since
// is skipped. A file that doesn't read or parse is left to the phase, which says why.
void warm_parses(rust_syntax::ParseMemo& memo, fs::path const& root,
                 std::map<std::string, rust_syntax::SharedFile>& known) {
    auto files = crate_source_files(root);
    std::vector<rust_syntax::SharedFile> before(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (auto found = known.find(files[i].string()); found != known.end()) {
            before[i] = found->second;
        }
    }
    std::vector<rust_syntax::SharedFile> parsed(files.size());
    for_each_index(files.size(), work_threads_for(files.size(), 16), [&](std::size_t i) {
        auto text = base::read_whole_file(files[i]);
        auto expanded = text ? write_game_module_lists(files[i], *text) : Result<std::string>(fail("unread"));
        if (!expanded || (before[i] && before[i]->text() == *expanded)) {
            return;
        }
        // A helper thread has no memo, this one may: either way the tree is kept below.
        if (auto file = rust_syntax::parse_file(files[i].string(), std::move(*expanded))) {
            parsed[i] = std::move(*file);
        }
    });
    for (auto& file : parsed) {
        if (file) {
            memo.keep(file);
            known[file->name()] = std::move(file);
        }
    }
}

// Lets go of the trees on a thread of their own, where freeing them doesn't hold up
// this one; here when no thread can start. The thread ends before staging returns.
template <class Trees>
std::jthread free_elsewhere(Trees trees) {
    try {
        return std::jthread([held = std::move(trees)]() mutable { held = Trees{}; });
    } catch (std::system_error const&) {
        return {};
    }
}

}  // namespace

std::set<std::string> loop_target_texts(std::vector<PublishedLoop> const& loops) {
    std::set<std::string> texts;
    for (auto const& loop : loops) {
        if (auto path = parse_loop_entry_path(loop)) {
            texts.insert(target_path_text(*path));
        }
    }
    return texts;
}

Result<StagedSource> stage_game_source(fs::path const& root, fs::path const& points_json,
                                       fs::path const& internals_json, bool index_all_internals,
                                       std::string const& commit, LineSink const& progress) {
    TRY(mark_staged(root));
    // Every phase walks the same files; until the replace pass rewrites them each is
    // parsed once and its tree shared.
    std::optional<rust_syntax::ParseMemo> parses;
    parses.emplace();
    std::map<std::string, rust_syntax::SharedFile> warmed;

    auto started = Clock::now();
    warm_parses(*parses, root, warmed);
    double warm_seconds = seconds_since(started);

    // The loops, then the function list, on one thread and the internals index on this
    // one: all three only read the tree. Files are written as if each had followed the
    // other: nothing when the loops or the list fail, the internals edits only when all
    // succeeded.
    started = Clock::now();
    std::optional<Result<std::vector<PublishedLoop>>> found_loops;
    double loop_seconds = 0;
    std::set<std::string> loop_functions;
    std::optional<Result<FunctionList>> listed;
    double list_seconds = 0;
    Result<InternalsBuilder> indexed = fail("unindexed");
    {
        Beside lister([&] {
            rust_syntax::ParseMemo memo;  // this thread's, with the trees already made
            for (auto const& [name, file] : warmed) {
                memo.keep(file);
            }
            auto loops_started = Clock::now();
            found_loops = find_published_loops(root);
            loop_seconds = seconds_since(loops_started);
            if (!*found_loops) {
                return;
            }
            loop_functions = loop_target_texts(**found_loops);
            auto list_started = Clock::now();
            listed = build_function_index(root, loop_functions);
            list_seconds = seconds_since(list_started);
        });
        indexed = index_listed_internals(root, index_all_internals);
        lister.wait();
    }
    LoopList loops{1, {commit}, TRY(std::move(*found_loops))};
    report_seconds(progress, "loops", warm_seconds + loop_seconds);
    FunctionList functions = TRY(std::move(*listed));
    functions.build.commit = commit;
    report_seconds(progress, "functions", list_seconds);

    TRY(base::write_file_atomic(points_json.parent_path() / "loops.json", loop_list_json(loops)));

    auto builder = TRY(std::move(indexed));
    auto rendered = render_internals_edits(builder);
    auto internals = internals_outcome(std::move(builder));
    // The internals edits rewrite files, which the replace pass reads anew: their new
    // texts are parsed on other threads while they are written on another and this one
    // makes the internals list.
    std::vector<rust_syntax::SharedFile> reparsed(rendered.size());
    StagedSource staged;
    {
        Beside parser([&] {
            for_each_index(rendered.size(), work_threads_for(rendered.size(), 16), [&](std::size_t i) {
                // A text that doesn't expand or parse is left to the phase, which says why.
                auto expanded = write_game_module_lists(rendered[i].path, rendered[i].text);
                if (!expanded) {
                    return;
                }
                if (auto file = rust_syntax::parse_file(rendered[i].path.string(), std::move(*expanded))) {
                    reparsed[i] = std::move(*file);
                }
            });
        });
        Result<void> written = fail("unwritten");
        Beside writer([&] { written = write_internals_edits(root, rendered); });
        staged.internals = std::move(internals.entries);
        for (auto& entry : builtin_foreign_layouts()) {
            staged.internals.push_back(std::move(entry));
        }
        staged.staged_exports = std::move(internals.trait_owner_paths);
        std::string internals_text = internals_list_json({commit}, staged.internals);
        writer.wait();
        TRY(std::move(written));
        TRY(base::write_file_atomic(internals_json, internals_text));
        report_phase(progress, "internals", started);

        TRY(base::write_file_atomic(points_json, points_list_json({commit})));
        parser.wait();
    }

    started = Clock::now();
    std::vector<rust_syntax::SharedFile> retired;
    for (auto& file : reparsed) {
        if (file) {
            parses->keep(file);
            auto& kept = warmed[file->name()];
            if (kept) {
                retired.push_back(std::move(kept));
            }
            kept = std::move(file);
        }
    }
    auto retired_freed = free_elsewhere(std::move(retired));
    // Whatever else changed since the first parses (nothing, as staging goes).
    warm_parses(*parses, root, warmed);
    staged.replacement = TRY(apply_replace_pass(root, progress));
    report_phase(progress, "replace", started);
    parses.reset();
    auto trees_freed = free_elsewhere(std::move(warmed));

    demote_slotless_functions(functions, staged.replacement.paths, loop_functions);
    functions.staged_exports = staged.staged_exports;
    TRY(base::write_file_atomic(points_json.parent_path() / "functions.json", function_list_json(functions)));
    TRY(flush_staged_tree(root));
    return staged;
}

}  // namespace varneth::mod_api_gen
