// The Rust syntax layer over the first 100,000 lines of the standard library's source
// (files in path order, whole files): parse, build the item views, run the Self-path
// walk and the lifetime erasure over every signature and type, and token-print every
// item, each phase timed, against the floor of a bare tree-sitter parse of the same
// text. The target is the whole within three times the floor.
//
//   rust_syntax [SOURCE_FOLDER]   default /usr/src/rustc-1.63.0/library (rust-src)
//   rust_syntax --replace DIR     runs the replace pass over the workspace at DIR
#include <tree_sitter/api.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "mod_api_gen/replace.hpp"
#include "mod_api_gen/walkers.hpp"
#include "rust_syntax/syntax.hpp"
#include "rust_syntax/tokens.hpp"

// Declared by hand with C linkage, so the name stays unmangled and resolves to the grammar
// library's own symbol at link time.
extern "C" TSLanguage const* tree_sitter_rust(void);

namespace fs = std::filesystem;
namespace rs = varneth::rust_syntax;
namespace gen = varneth::mod_api_gen;

namespace {

using Clock = std::chrono::steady_clock;

// The clock is steady, so a change of the system time during a phase cannot bend its figure.
double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The text is in memory before any clock starts, so disk reads count in neither the floor nor the
// layer's time.
struct Source {
    std::string path;
    std::string text;
};

// The budget is tested after a whole file has been added, so the result may overshoot it. With a
// budget of 100 and files of 60, 70 and 10 lines, the count goes 60, 130 and stops with two files.
// A folder without .rs files gives an empty list.
std::vector<Source> read_sources(fs::path const& folder, std::size_t line_budget) {
    std::vector<fs::path> paths;
    for (auto const& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".rs") {
            paths.push_back(entry.path());
        }
    }
    // Directory iteration has no defined order, so the sort is what makes each run over the same
    // tree pick the same files. Comparing native strings is plain character order: "a-b/x.rs"
    // comes before "a/x.rs", because '-' sorts below '/'.
    std::sort(paths.begin(), paths.end(), [](fs::path const& a, fs::path const& b) { return a.native() < b.native(); });
    std::vector<Source> out;
    std::size_t lines = 0;
    for (auto const& path : paths) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        std::string text = buffer.str();
        // Newlines are counted before the text is moved into the list on the next line; a last
        // line without a newline is not counted.
        lines += static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        out.push_back({path.string(), std::move(text)});
        if (lines >= line_budget) {
            break;
        }
    }
    return out;
}

// Adds to the caller's counters and never resets them, so one set runs through the recursion and
// across all files. The caller must start them at zero.
void visit_items(rs::Node container, std::size_t& items, std::size_t& found, std::size_t& types, std::size_t& bytes) {
    for (auto const& item : rs::items_of(container)) {
        ++items;
        // The size goes into a total that main prints, which keeps the printing's result in use.
        bytes += rs::print(item).size();
        rs::Node node = item.node;
        if (node.is("function_item") || node.is("function_signature_item")) {
            found += gen::signature_names_self_path(node) ? 1 : 0;
            for (auto const& parameter : gen::typed_parameters(node.field("parameters"))) {
                bytes += gen::erased_type_text(parameter.type).size();
                ++types;
            }
            // A function without a return type has no such field, and the false node skips the
            // block. `fn f(a: u8) -> bool` adds 2 to types, `fn f(a: u8)` adds 1.
            if (rs::Node output = node.field("return_type")) {
                bytes += gen::erased_type_text(output).size();
                ++types;
            }
        } else if (node.is("impl_item")) {
            // In `impl Trait for Type` this field is the implementing type; the trait's path is
            // not erased or counted.
            bytes += gen::erased_type_text(node.field("type")).size();
            ++types;
        }
        // Only these three kinds are entered, so items declared inside a function body are not
        // visited on their own. `mod name;` has no body and ends the descent.
        if (node.is("mod_item") || node.is("impl_item") || node.is("trait_item")) {
            if (rs::Node body = node.field("body")) {
                visit_items(body, items, found, types, bytes);
            }
        }
    }
}

// Progress and errors go to stderr, which leaves stdout with the summary line alone.
int run_replace(fs::path const& root) {
    auto summary = gen::apply_replace_pass(root, [](std::string_view line) { std::cerr << line << '\n'; });
    if (!summary) {
        std::cerr << summary.error() << '\n';
        return 1;
    }
    std::printf("replace pass: %llu slots in %llu files of %llu crates\n",
                static_cast<unsigned long long>(summary->slots), static_cast<unsigned long long>(summary->files),
                static_cast<unsigned long long>(summary->crates));
    return 0;
}

}  // namespace

// Exits with 1 when the replace pass fails and 2 when the source folder is missing.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "--replace") {
        return run_replace(args[1]);
    }
    fs::path folder = args.empty() ? fs::path("/usr/src/rustc-1.63.0/library") : fs::path(args[0]);
    if (!fs::is_directory(folder)) {
        std::fprintf(stderr, "%s: no such folder; scripts/install-deps --bench installs rust-src\n", folder.c_str());
        return 2;
    }
    auto sources = read_sources(folder, 100000);
    std::size_t total_bytes = 0;
    for (auto const& source : sources) {
        total_bytes += source.text.size();
    }
    std::printf("input: %zu files, %.1f MB from %s\n", sources.size(), total_bytes / 1e6, folder.c_str());

    // The floor: tree-sitter alone, keeping every tree as the layer does. One untimed
    // round first: the grammar's tables and the allocator's pages are then warm for both.
    TSParser* parser = ts_parser_new();
    ts_parser_set_language(parser, tree_sitter_rust());
    std::vector<TSTree*> trees;
    // Each warm-up round frees the trees of the one before, so at most one full set is held
    // between rounds.
    for (int round = 0; round < 2; ++round) {
        for (TSTree* tree : trees) {
            ts_tree_delete(tree);
        }
        trees.clear();
        for (auto const& source : sources) {
            trees.push_back(
                ts_parser_parse_string(parser, nullptr, source.text.data(), static_cast<uint32_t>(source.text.size())));
        }
    }
    // Freed before the clock starts, so the floor holds no cost of deleting warm-up trees.
    for (TSTree* tree : trees) {
        ts_tree_delete(tree);
    }
    // Drops the dangling pointers but keeps the vector's capacity, so the timed loop does not pay
    // for growing it.
    trees.clear();
    auto start = Clock::now();
    for (auto const& source : sources) {
        trees.push_back(ts_parser_parse_string(parser, nullptr, source.text.data(), static_cast<uint32_t>(source.text.size())));
    }
    // Read before the trees are deleted, so the floor covers parsing alone.
    double floor = seconds_since(start);
    for (TSTree* tree : trees) {
        ts_tree_delete(tree);
    }
    ts_parser_delete(parser);

    start = Clock::now();
    std::vector<rs::SharedFile> files;
    std::vector<std::string> with_errors;
    // The search for a first error runs inside the timed loop and counts towards the parse figure.
    // A file with errors stays in the list and is walked like the others.
    for (auto const& source : sources) {
        files.push_back(rs::parse_file_with_errors(source.path, source.text));
        if (rs::first_error(files.back()->root())) {
            with_errors.push_back(source.path);
        }
    }
    double parse = seconds_since(start);

    start = Clock::now();
    std::size_t items = 0;
    std::size_t found = 0;
    std::size_t types = 0;
    std::size_t bytes = 0;
    for (auto const& file : files) {
        visit_items(file->root(), items, found, types, bytes);
    }
    double walks = seconds_since(start);

    std::printf("floor (bare tree-sitter parse): %.3f s\n", floor);
    std::printf("parse with the layer: %.3f s\n", parse);
    std::printf("views, Self-path walks, erased types, item printing: %.3f s (%zu items, %zu types, %zu with Self paths, "
                "%.1f MB printed)\n",
                walks, items, types, found, bytes / 1e6);
    std::printf("files with ERROR nodes: %zu\n", with_errors.size());
    for (auto const& path : with_errors) {
        std::printf("  %s\n", path.c_str());
    }
    // The floor is not part of the sum: a parse of 0.9 s and walks of 0.6 s over a floor of 0.5 s
    // print 3.00. The target is only printed, and a higher ratio still exits with 0.
    double whole = parse + walks;
    std::printf("whole: %.3f s = %.2f x the floor (target: within 3 x)\n", whole, whole / floor);
    return 0;
}
