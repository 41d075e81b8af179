// The mod package readers against their peers, median of several runs each:
//
//   manifest_from_text on a manifest of about 1 MiB (3,000 of each list kind) beside
//   toml++ parsing the same text; the goal is text to record no slower than the parse.
//   read_package_archive on a package of 20,000 entries beside libzip opening it and
//   reading each entry's first 4 bytes; the goal is within 2x of that.
//
//   mod_package [RUNS] [manifest|archive]   both figures, or only the one named
#include <fmt/core.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <toml++/toml.h>
#include <vector>

#include "base/files.hpp"
#include "mod_package/manifest/manifest.hpp"
#include "mod_package/files/package_packing.hpp"
#include "mod_package/files/package_reader.hpp"

namespace {

namespace fs = std::filesystem;
using namespace varneth;

// Needs at least one run, as an empty list has no middle element; `main` sees to that. Eleven runs
// give the sixth fastest time, index 5, and an even count takes the upper of the two middle ones:
// index 2 of four.
template <class Body>
double median_ms(int runs, Body&& body) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        auto start = std::chrono::steady_clock::now();
        body();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Being `[[noreturn]]`, it lets callers go straight on to use a result after checking it, even
// inside a timed body.
[[noreturn]] void give_up(std::string const& what) {
    fmt::print(stderr, "mod_package: {}\n", what);
    std::exit(1);
}

// The order of the parts matters: in TOML a key after a table header belongs to that table, so all
// the top-level keys and lists must come before the first `[...]`.
std::string big_manifest(int each) {
    std::string text = "id = \"bench\"\nname = \"Bench\"\nversion = \"1.0.0\"\napi = \"0.2\"\n"
                       "capabilities = [\"registries\"]\n";
    // Writes one array on one line, such as `namespaces = ["space_0", "space_1"]` for two items.
    auto list = [&](char const* key, char const* prefix) {
        text += key;
        text += " = [";
        for (int i = 0; i < each; ++i) {
            text += fmt::format("{}\"{}{}\"", i ? ", " : "", prefix, i);
        }
        text += "]\n";
    };
    list("authors", "Author number ");
    list("namespaces", "space_");
    list("load_before", "other_mod_");
    // The running number keeps keys unique, since TOML refuses a key given twice in a table; only
    // the ranges repeat, so `dependencies_51` is `"^1.1"`.
    for (auto const* table : {"dependencies", "incompatible", "discouraged"}) {
        text += fmt::format("[{}]\n", table);
        for (int i = 0; i < each; ++i) {
            text += fmt::format("{}_{} = \"^1.{}\"\n", table, i, i % 50);
        }
    }
    text += "[properties]\n";
    for (int i = 0; i < each; ++i) {
        text += fmt::format("property_{} = {}\n", i, i);
    }
    // 128 hex digits are the length of a SHA-512. Every jar shares this one, and only ids and
    // versions differ.
    std::string digest(128, 'a');
    for (int i = 0; i < each; ++i) {
        text += fmt::format("[[jar]]\nid = \"library-{}\"\nversion = \"1.{}.0\"\nsha512 = \"{}\"\n", i, i, digest);
    }
    // Each double-bracket header appends another element to the same array, so the name may
    // repeat.
    for (int i = 0; i < each; ++i) {
        text += fmt::format("[[internals]]\npath = \"net/example/Class{}\"\nkind = \"class\"\n", i);
    }
    return text;
}

void manifest_figures(int runs) {
    auto text = big_manifest(3000);
    // One untimed read comes first because the timed body drops its result: a refused manifest
    // would otherwise be timed as a quick success.
    if (auto read = mod_package::manifest::manifest_from_text(text); !read) {
        give_up("the generated manifest does not read: " + read.error().message);
    }
    auto ours = median_ms(runs, [&] { (void)mod_package::manifest::manifest_from_text(text); });
    auto peer = median_ms(runs, [&] {
        try {
            // toml++ reports a bad document by throwing here, so the catch turns that into the
            // same exit as the other failures.
            auto parsed = toml::parse(text);
            (void)parsed;
        } catch (toml::parse_error const& error) {
            give_up(std::string("toml++ refuses the generated manifest: ") + std::string(error.description()));
        }
    });
    fmt::print("manifest_from_text, {:.2f} MiB: {:.2f} ms median; toml++ parse: {:.2f} ms median; ratio {:.2f} "
               "(goal 1.00 or less)\n",
               text.size() / 1048576.0, ours, peer, ours / peer);
}

void archive_figures(int runs) {
    std::string manifest = "id = \"bench\"\nname = \"Bench\"\nversion = \"1.0.0\"\napi = \"0.2\"\n"
                           "capabilities = [\"registries\"]\n[native]\n"
                           "game = \"1.21\"\nvarneth = \"" + std::string(40, 'a') + "\"\nmixins = \"" +
                           std::string(40, 'a') + "\"\n";
    std::vector<std::pair<std::string, std::string>> files{{"Cargo.toml", "[package]\nname = \"bench\"\n"}};
    // Starting at 1, after `Cargo.toml`, the loop fills the list to 19,999 files; the manifest,
    // passed separately, makes the 20,000 that the printed count reaches by adding one.
    for (int i = files.size(); i < 19'999; ++i) {
        // A hundred files share a folder: file 250 is `src/m2/f250.rs`.
        files.emplace_back(fmt::format("src/m{}/f{}.rs", i / 100, i), fmt::format("pub fn f{}() {{}}\n", i));
    }
    auto bytes = mod_package::files::build_package_archive(manifest, files);
    if (!bytes) give_up("the generated package does not pack: " + bytes.error());
    // The process id keeps two benches running at once from writing over each other's package.
    auto path = fs::temp_directory_path() / fmt::format("varneth-mod-package-bench-{}.vmod", ::getpid());
    if (auto written = base::write_file_atomic(path, *bytes); !written) give_up(written.error());

    // Opening the archive is inside the timed body because the libzip side opens it on each run
    // too.
    auto ours = median_ms(runs, [&] {
        auto archive = archives::ZipArchive::open(path);
        if (!archive) give_up(archive.error());
        if (auto read = mod_package::files::read_package_archive(**archive); !read) give_up(read.error());
    });
    auto peer = median_ms(runs, [&] {
        int error = 0;
        zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
        if (!archive) give_up("libzip cannot open the package");
        char head[4];
        for (zip_int64_t i = 0, count = zip_get_num_entries(archive, 0); i < count; ++i) {
            if (zip_file_t* file = zip_fopen_index(archive, i, 0)) {
                (void)zip_fread(file, head, sizeof head);
                // Closed before the next entry is opened, so thousands of handles do not pile up.
                zip_fclose(file);
            }
        }
        // Nothing was changed, so the archive is released without libzip's step of writing changes
        // back.
        zip_discard(archive);
    });
    // Both medians read this file, so it goes only now; with an error code a failed removal does
    // not throw and the figures still print.
    std::error_code ignored;
    fs::remove(path, ignored);
    fmt::print("read_package_archive, {} entries: {:.2f} ms median; libzip reading 4 bytes of each: {:.2f} ms median; "
               "ratio {:.2f} (goal 2.00 or less)\n",
               files.size() + 1, ours, peer, ours / peer);
}

}  // namespace

int main(int argc, char** argv) {
    // `atoi` gives 0 for text that is not a number, and the lower bound makes that one run, which
    // `median_ms` needs. Arguments go by position, so naming a figure requires a run count before
    // it.
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    std::string only = argc > 2 ? argv[2] : "";
    if (only.empty() || only == "manifest") manifest_figures(runs);
    if (only.empty() || only == "archive") archive_figures(runs);
    return 0;
}
