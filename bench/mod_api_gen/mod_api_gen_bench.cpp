// The mixin mirror generator and the published-loop finder on a generated game source
// of 100,000 lines (400 modules, 20 published loops, 300 mixin targets, 20 bridges),
// each the median of 10 runs, beside the same run's floor: a bare tree-sitter parse of
// every file of the source. The target is the mirror within three times the floor.
//
//   mod_api_gen                                      generate, time, print the figures
//   mod_api_gen --keep DIR                           also keep the source (DIR/game, with
//                                                    its functions.json) and the mirror
//                                                    (DIR/mirror/<crate>/src/lib.rs)
//   mod_api_gen --mirror ROOT FUNCTIONS_JSON OUT TARGET...
//                                                    write the mirror of the targets to
//                                                    OUT/<crate>/src/lib.rs, or print the
//                                                    refusals and write nothing
//   mod_api_gen [--keep DIR] --stage [ROOT]          stage the generated source (or the
//                                                    source at ROOT) once, its phases
//                                                    timed, beside the bare-parse floor;
//                                                    the target is within five times it;
//                                                    staging the generated source also
//                                                    checks the staged tree against the
//                                                    digests pinned for each of its files
//                                                    (staged_digests.txt, beside this
//                                                    file), and names the files that
//                                                    differ; with VARNETH_STAGED_RECORD
//                                                    set it writes the pins afresh
#include <tree_sitter/api.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "mod_api_gen/loops/published_loops.hpp"
#include "mod_api_gen/patch/mirror.hpp"
#include "mod_api_gen/patch/target_lookup.hpp"
#include "mod_api_gen/source/function_lists.hpp"
#include "mod_api_gen/source/staging.hpp"
#include "support/source_index_fixture.hpp"

extern "C" TSLanguage const* tree_sitter_rust(void);

namespace fs = std::filesystem;
namespace gen = varneth::mod_api_gen;
namespace base = varneth::base;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int k_modules = 400;
constexpr int k_loops = 20;
constexpr int k_targets = 300;
constexpr int k_bridges = 20;
constexpr int k_runs = 10;

// The digests of the generated source's files as staged: speed work on the generator must
// leave every staged byte as it was. A change that means to alter the output records
// them afresh (VARNETH_STAGED_RECORD=1). One "{sha256}  {path}" line per file, in path
// order, as sha256sum writes them.
constexpr char const* k_staged_digests_file = VARNETH_STAGED_DIGESTS;
// How many changed files a run names before it only counts the rest.
constexpr std::size_t k_named_changes = 10;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The process's CPU time, its parse threads included: on a loaded machine wall times
// swing, the work done doesn't.
double cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.size() % 2 == 1 ? values[values.size() / 2]
                                  : (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
}

void write(fs::path const& path, std::string const& text) {
    fs::create_directories(path.parent_path());
    if (auto written = base::write_file_atomic(path, text); !written) {
        throw std::runtime_error(written.error());
    }
}

// One generated module of about 250 lines: a struct with methods, a trait impl and
// free functions that call each other.
std::string module_text(int m) {
    std::string text = fmt::format("use crate::game::world::World;\nuse std::collections::BTreeMap;\n\n"
                                   "pub struct Part{m} {{\n    pub size: u32,\n    pub names: BTreeMap<u32, String>,\n}}\n\n",
                                   fmt::arg("m", m));
    text += fmt::format("impl Part{} {{\n", m);
    for (int f = 0; f < 8; ++f) {
        text += fmt::format(
            "    /// Grows part {m} by step {f}.\n    pub fn grow{f}(&mut self, by: u32) -> u32 {{\n"
            "        let mut total = self.size;\n        for i in 0..by {{\n            total = total.wrapping_add(i * {f});\n"
            "        }}\n        self.size = total;\n        self.names.insert(total, format!(\"{{}}\", total));\n"
            "        total\n    }}\n\n",
            fmt::arg("m", m), fmt::arg("f", f));
    }
    text += "}\n\n";
    text += fmt::format("impl Default for Part{} {{\n    fn default() -> Self {{\n        Part{} {{ size: 0, names: "
                        "BTreeMap::new() }}\n    }}\n}}\n\n",
                        m, m);
    for (int f = 0; f < 14; ++f) {
        text += fmt::format(
            "pub fn step{f}(world: &mut World, part: &mut Part{m}) -> u32 {{\n    let before = world.ticks;\n"
            "    let grown = part.grow{g}(before % 7);\n    world.ticks = world.ticks.wrapping_add(grown);\n"
            "    if world.ticks > 1000 {{\n        world.ticks = 0;\n    }}\n    let _ = helper{m}(grown);\n"
            "    world.ticks\n}}\n\n",
            fmt::arg("m", m), fmt::arg("f", f), fmt::arg("g", f % 8));
    }
    text += fmt::format("fn helper{}(x: u32) -> u32 {{\n    x.rotate_left(3) ^ 0x5a5a\n}}\n", m);
    return text;
}

std::string world_text() {
    std::string text = "use crate::game::published_loops::Slot;\n\npub struct World {\n    pub ticks: u32,\n}\n\n"
                       "pub fn tick(world: &mut World) {\n    world.ticks += 1;\n}\n\nimpl World {\n";
    for (int l = 0; l < k_loops; ++l) {
        text += fmt::format("    #[varneth_loop(name = \"loop{l}\", side = \"client\")]\n    pub fn entry{l}(&mut self) "
                            "{{\n        self.run{l}(&mut ())\n    }}\n\n    pub fn run{l}<S: Slot>(&mut self, slots: &mut S) "
                            "{{\n        slots.run_slot(self);\n    }}\n\n",
                            fmt::arg("l", l));
    }
    return text + "}\n";
}

struct Generated {
    std::vector<std::string> targets;
    gen::MixinRows rows;
};

Generated write_source(fs::path const& root) {
    std::string const client = "crates/varneth-client/";
    write(root / client / "Cargo.toml", "[package]\nname = \"varneth-client\"\n");
    write(root / client / "src/lib.rs", "pub mod game;\nmod entry;\n");
    write(root / client / "src/entry.rs", "pub fn start(world: &mut game::world::World) {\n    game::world::tick(world);\n}\n");
    write(root / "crates/varneth-mod-api-gen/internals.txt", "# what mods may use beyond the game module\n"
                                                             "varneth_client::entry::start\n");
    std::string game = "pub mod published_loops;\npub mod world;\n";
    for (int m = 0; m < k_modules - 2; ++m) {
        game += fmt::format("pub mod m{};\n", m);
        write(root / client / fmt::format("src/game/m{}.rs", m), module_text(m));
    }
    write(root / client / "src/game.rs", game);
    write(root / client / "src/game/world.rs", world_text());
    write(root / client / "src/game/published_loops.rs",
          "pub trait Slot {\n    fn run_slot(&mut self, world: &mut crate::game::world::World);\n}\n\n"
          "impl Slot for () {\n    fn run_slot(&mut self, _world: &mut crate::game::world::World) {}\n}\n");
    Generated out;
    for (int t = 0; t < k_targets; ++t) {
        int m = (t * 7) % (k_modules - 2);
        out.targets.push_back(t % 2 == 0 ? fmt::format("varneth_client::game::m{}::step{}", m, t % 14)
                                         : fmt::format("varneth_client::game::m{}::Part{}::grow{}", m, m, t % 8));
    }
    for (int b = 0; b < k_bridges; ++b) {
        int m = b * 11;
        out.rows.bridges.push_back({fmt::format("bench:b{}", b), fmt::format("size{}", b), "GET",
                                    fmt::format("varneth_client::game::m{}::Part{}", m, m), "size"});
    }
    return out;
}

using Sources = std::vector<std::pair<std::string, std::string>>;

Sources read_sources(fs::path const& root, std::size_t& lines) {
    Sources sources;
    for (auto const& entry : fs::recursive_directory_iterator(root / "crates")) {
        if (entry.path().extension() == ".rs") {
            std::string text = base::read_whole_file(entry.path()).value();
            lines += static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
            sources.emplace_back(entry.path().string(), std::move(text));
        }
    }
    return sources;
}

// Each file of the tree by its relative path, with the SHA-256 of its bytes.
using FileDigests = std::map<std::string, std::string>;

FileDigests file_digests(fs::path const& root) {
    FileDigests digests;
    for (auto const& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            std::string bytes = base::read_whole_file(entry.path()).value();
            digests[fs::relative(entry.path(), root).generic_string()] = base::digest_hex(base::DigestKind::Sha256, bytes);
        }
    }
    return digests;
}

std::string digests_text(FileDigests const& digests) {
    std::string text;
    for (auto const& [path, digest] : digests) text += fmt::format("{}  {}\n", digest, path);
    return text;
}

FileDigests read_digests(std::string const& text) {
    FileDigests digests;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        auto gap = line.find("  ");
        if (gap != std::string::npos) digests[line.substr(gap + 2)] = line.substr(0, gap);
    }
    return digests;
}

// The files whose staged bytes are not the pinned ones, each with how: "differs",
// "new" (staged, not pinned) or "missing" (pinned, not staged).
std::vector<std::string> changed_files(FileDigests const& pinned, FileDigests const& staged) {
    std::vector<std::string> changes;
    for (auto const& [path, digest] : staged) {
        auto found = pinned.find(path);
        if (found == pinned.end()) {
            changes.push_back("new: " + path);
        } else if (found->second != digest) {
            changes.push_back("differs: " + path);
        }
    }
    for (auto const& [path, digest] : pinned) {
        if (!staged.contains(path)) changes.push_back("missing: " + path);
    }
    return changes;
}

// Records the staged tree's digests, or holds them against the pinned ones: 0 when
// every file is as pinned (or the pins were written), 1 naming the files that changed.
// The tree's digest it prints is the SHA-256 of the pins' text, one figure to compare.
int check_staged_tree(fs::path const& root) {
    auto staged = file_digests(root);
    auto text = digests_text(staged);
    auto tree = base::digest_hex(base::DigestKind::Sha256, text);
    if (std::getenv("VARNETH_STAGED_RECORD")) {
        write(k_staged_digests_file, text);
        std::printf("staged tree digest: %s (recorded in %s)\n", tree.c_str(), k_staged_digests_file);
        return 0;
    }
    auto pinned_text = base::read_whole_file(k_staged_digests_file);
    if (!pinned_text) {
        std::cerr << pinned_text.error() << '\n';
        return 1;
    }
    auto changes = changed_files(read_digests(*pinned_text), staged);
    std::printf("staged tree digest: %s (%s)\n", tree.c_str(), changes.empty() ? "as before" : "CHANGED");
    for (std::size_t i = 0; i < std::min(changes.size(), k_named_changes); ++i) {
        std::printf("  %s\n", changes[i].c_str());
    }
    if (changes.size() > k_named_changes) {
        std::printf("  and %zu more of %zu files\n", changes.size() - k_named_changes, staged.size());
    }
    return changes.empty() ? 0 : 1;
}

double bare_parse(TSParser* parser, Sources const& sources) {
    auto start = Clock::now();
    for (auto const& [path, text] : sources) {
        ts_tree_delete(ts_parser_parse_string(parser, nullptr, text.data(), static_cast<uint32_t>(text.size())));
    }
    return seconds_since(start);
}

// Staging is once per copy, so it runs once; the floor is the median of the runs after
// a warming one, taken before staging rewrites the files.
int run_stage(fs::path const& root, bool generated) {
    std::size_t lines = 0;
    Sources sources = read_sources(root, lines);
    std::printf("input: %zu files, %zu lines\n", sources.size(), lines);
    TSParser* parser = ts_parser_new();
    ts_parser_set_language(parser, tree_sitter_rust());
    std::vector<double> floors;
    std::vector<double> floor_cpus;
    for (int run = 0; run <= k_runs; ++run) {
        double cpu = cpu_seconds();
        double floor = bare_parse(parser, sources);
        if (run > 0) {
            floors.push_back(floor);
            floor_cpus.push_back(cpu_seconds() - cpu);
        }
    }
    ts_parser_delete(parser);
    double cpu = cpu_seconds();
    auto start = Clock::now();
    auto staged = gen::stage_game_source(root, root / "points.json", root / "internals.json", true, "bench",
                                         [](std::string_view line) {
                                             std::printf("%.*s\n", static_cast<int>(line.size()), line.data());
                                         });
    double seconds = seconds_since(start);
    cpu = cpu_seconds() - cpu;
    if (!staged) {
        std::cerr << staged.error() << '\n';
        return 1;
    }
    double floor = median(floors);
    std::printf("floor (bare tree-sitter parse of every file): %.3f s\n", floor);
    std::printf("staging: %.3f s = %.2f x the floor (target: within 5 x); %zu internals, %zu slots\n", seconds,
                seconds / floor, staged->internals.size(), static_cast<std::size_t>(staged->replacement.slots));
    double floor_cpu = *std::min_element(floor_cpus.begin(), floor_cpus.end());
    std::printf("CPU time: staging %.3f s, the floor at best %.3f s: %.2f x\n", cpu, floor_cpu, cpu / floor_cpu);
    return generated ? check_staged_tree(root) : 0;
}

int run_mirror(std::vector<std::string> const& args) {
    fs::path root = args[1];
    auto text = base::read_whole_file(args[2]);
    if (!text) {
        std::cerr << text.error() << '\n';
        return 1;
    }
    auto index = gen::read_function_list(*text);
    if (!index) {
        std::cerr << args[2] << ": " << index.error() << '\n';
        return 1;
    }
    auto checked = gen::check_function_index(std::move(*index));
    if (!checked) {
        std::cerr << checked.error() << '\n';
        return 1;
    }
    std::vector<std::string> targets(args.begin() + 4, args.end());
    auto result = gen::generate_mixin_mirror(root, "varneth_patched", targets, {}, *checked);
    if (auto const* errors = std::get_if<std::vector<gen::MixinError>>(&result)) {
        for (auto const& error : *errors) {
            std::cerr << gen::mixin_error_text(error) << '\n';
        }
        return 1;
    }
    auto const& output = std::get<gen::MirrorOutput>(result);
    for (auto const& file : output.files) {
        fs::path path = fs::path(args[3]) / file.crate_name / "src" / "lib.rs";
        write(path, file.text);
        std::printf("%s\n", path.c_str());
    }
    for (auto const& copy : output.copies) {
        std::printf("%s -> %s%s%s\n", copy.target.c_str(), copy.copy_path.c_str(), copy.install_call ? ", " : "",
                    copy.install_call ? copy.install_call->c_str() : "");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--mirror") {
        if (args.size() < 4) {
            std::cerr << "usage: mod_api_gen --mirror ROOT FUNCTIONS_JSON OUT TARGET...\n";
            return 2;
        }
        return run_mirror(args);
    }
    std::optional<fs::path> keep;
    bool stage = false;
    std::optional<fs::path> stage_root;
    if (args.size() >= 2 && args[0] == "--keep") {
        keep = fs::absolute(args[1]);
        args.erase(args.begin(), args.begin() + 2);
    }
    if (!args.empty() && args[0] == "--stage" && args.size() <= 2) {
        stage = true;
        if (args.size() == 2) {
            stage_root = fs::absolute(args[1]);
        }
    } else if (!args.empty()) {
        std::cerr << "usage: mod_api_gen [--keep DIR] [--stage [ROOT]] | --mirror ROOT FUNCTIONS_JSON OUT TARGET...\n";
        return 2;
    }
    if (stage_root) {
        return run_stage(*stage_root, false);
    }
    fs::path work = keep ? *keep : fs::temp_directory_path() / fmt::format("varneth-mod-api-gen-bench-{}", ::getpid());
    fs::path root = work / "game";
    fs::remove_all(root);
    auto generated = write_source(root);
    if (stage) {
        int code = run_stage(root, true);
        if (keep) {
            std::printf("kept: %s (staged)\n", root.c_str());
        } else {
            fs::remove_all(work);
        }
        return code;
    }
    auto loops = gen::find_published_loops(root);
    if (!loops) {
        std::cerr << loops.error() << '\n';
        return 1;
    }
    auto index = gen::fixture::index_of_source(root, "bench");
    write(root / "functions.json", gen::function_list_json(index));
    write(root / "loops.json", gen::loop_list_json({1, {"bench"}, *loops}));
    for (auto const& loop : *loops) {
        generated.targets.push_back(loop.entry);
        generated.rows.loops.push_back({loop, {}});
    }

    std::size_t lines = 0;
    Sources sources = read_sources(root, lines);
    std::printf("input: %zu files, %zu lines, %zu targets, %zu bridges, %zu loops\n", sources.size(), lines,
                generated.targets.size(), generated.rows.bridges.size(), loops->size());

    TSParser* parser = ts_parser_new();
    ts_parser_set_language(parser, tree_sitter_rust());
    std::vector<double> floors;
    std::vector<double> mirrors;
    std::vector<double> finders;
    std::size_t mirror_bytes = 0;
    gen::MirrorOutput kept;
    for (int run = 0; run <= k_runs; ++run) {
        double floor = bare_parse(parser, sources);
        auto start = Clock::now();
        auto result = gen::generate_mixin_mirror(root, "varneth_patched", generated.targets, generated.rows, index);
        double mirror = seconds_since(start);
        start = Clock::now();
        auto found = gen::find_published_loops(root);
        double finder = seconds_since(start);
        if (auto const* errors = std::get_if<std::vector<gen::MixinError>>(&result)) {
            for (auto const& error : *errors) {
                std::cerr << gen::mixin_error_text(error) << '\n';
            }
            return 1;
        }
        if (run == 0) {
            continue;  // warms the grammar's tables and the allocator for both sides
        }
        floors.push_back(floor);
        mirrors.push_back(mirror);
        finders.push_back(finder + 0 * found->size());
        kept = std::get<gen::MirrorOutput>(std::move(result));
    }
    ts_parser_delete(parser);
    for (auto const& file : kept.files) {
        mirror_bytes += file.text.size();
        if (keep) {
            write(work / "mirror" / file.crate_name / "src" / "lib.rs", file.text);
        }
    }
    double floor = median(floors);
    double mirror = median(mirrors);
    std::printf("floor (bare tree-sitter parse of every file): %.3f s\n", floor);
    std::printf("mixin mirror: %.3f s = %.2f x the floor (target: within 3 x); %zu copies, %.1f kB written\n", mirror,
                mirror / floor, kept.copies.size(), mirror_bytes / 1e3);
    std::printf("loop finder: %.3f s = %.2f x the floor\n", median(finders), median(finders) / floor);
    if (keep) {
        std::printf("kept: %s (functions.json, loops.json) and %s\n", root.c_str(), (work / "mirror").c_str());
    } else {
        fs::remove_all(work);
    }
    return 0;
}
