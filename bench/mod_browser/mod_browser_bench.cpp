// The mod browser's two hot paths, each printed as one line with its target:
//   download URL SHA512 SIZE FOLDER: `download_verified` of a file the run script serves
//     on 127.0.0.1, with the memory it took; the script times `curl && sha512sum` beside
//     it. Target: at most 1.0x, under 16 MiB more memory.
//   search: a search of Varneth's own index in a generated 10,000-project index,
//     median of 50 after the first load. Target: under 5 ms.
#include "../bench_measure.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "content/mod_browser/downloads/downloads.hpp"
#include "content/mod_browser/sources/sources.hpp"

namespace {

namespace browser = varneth::mod_browser;

using varneth::bench::max_resident_kib;
using varneth::bench::seconds_since;

int download(char** argv) {
    browser::downloads::SourceFile file{.url = argv[2], .filename = "big.bin", .sha512 = argv[3],
                                        .size = std::stoull(argv[4])};
    auto before = max_resident_kib();
    auto start = std::chrono::steady_clock::now();
    auto landed = browser::downloads::download_verified(file, argv[5], {});
    auto seconds = seconds_since(start);
    if (!landed) {
        fmt::print(stderr, "download: {}\n", landed.error());
        return 1;
    }
    fmt::print("download_verified {:.3f} s, {:.1f} MiB more memory\n", seconds,
               static_cast<double>(max_resident_kib() - before) / 1024.0);
    return 0;
}

int search() {
    std::string path = "/tmp/varneth-mod-browser-bench-index.json";
    {
        std::ofstream out(path);
        out << R"({"schema": 1, "projects": [)";
        for (int i = 0; i < 10000; ++i) {
            out << (i ? "," : "")
                << fmt::format(R"({{"id": "p{}", "kind": "{}", "name": "Project {} map", "summary": "A summary {}",
                    "license": "MIT", "source": "https://example.org/{}", "authors": ["a{}"], "tags": ["t{}"],
                    "downloads": {}, "versions": [{{"version": "1.0", "api": "1", "game": "26.3", "file": {{
                    "name": "p.vmod", "url": "https://example.org/p.vmod", "size": 1, "sha256": "{}"}}}}]}})",
                               i, i % 2 ? "mod" : "resourcepack", i, i, i, i % 50, i % 30, i * 7 % 1000,
                               std::string(64, 'a'));
        }
        out << "]}";
    }
    ::setenv("VARNETH_MOD_INDEX", path.c_str(), 1);
    browser::sources::OwnIndexSource source;
    browser::sources::SearchQuery query{.text = "map 12", .limit = 20, .kind = browser::sources::ProjectKind::Mod};
    if (auto first = source.search(query); !first) {
        fmt::print(stderr, "search: {}\n", first.error());
        return 1;
    }
    std::vector<double> times;
    for (int run = 0; run < 50; ++run) {
        auto start = std::chrono::steady_clock::now();
        (void)source.search(query);
        times.push_back(seconds_since(start));
    }
    std::sort(times.begin(), times.end());
    fmt::print("own index search, 10,000 projects: median {:.2f} ms (target under 5 ms)\n", times[25] * 1000.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "download") return download(argv);
    if (argc == 2 && std::string(argv[1]) == "search") return search();
    fmt::print(stderr, "usage: mod-browser download URL SHA512 SIZE FOLDER | mod-browser search\n");
    return 2;
}
