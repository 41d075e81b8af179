// Times `load_index` on a generated 14 MB index of 10,000 projects, each with a key
// and one signed version, beside Python's `json.loads` of the same text. Target: at
// most half Python's time. Best of three runs on both sides.
#include <fmt/core.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>

#include "base/json_record.hpp"
#include "base/process.hpp"
#include "mod_package/index/index_load.hpp"

namespace {

// A public test key and a signature made with it: both decode, which is all loading
// asks of them.
constexpr std::string_view k_key = "RWS0bb5x5srybC+0pboWR3/yffH4aw0GyDAFyTbbNbmqFCTFGPieB2G+";
// The doubled backslashes put a backslash and an n into the text, not a line break: the signature
// is pasted into a JSON string, where a raw line break is not allowed, and the JSON parser turns
// each pair into one.
constexpr std::string_view k_signature =
    "untrusted comment: signature from minisign secret key\\n"
    "RUS0bb5x5srybA5h/Rqo5nN9sk+0dFLZhZG56SpynH8p7J9xY/k6t7Vz3JjGfPYmifY/tYNPXI0gpNbCfJcP/gBVqjXgQ9cJbAQ=\\n"
    "trusted comment: test fixture\\n"
    "3k0PKevKKkmqMWwmNsGDO7IzCg51QOO5LrnEqLA7ZE34cZ76XGDjDtvogw3IgPliLpLBs/axhkQ026HtjU86DQ==\\n";

// Each project's number goes into its id, version, download count and `sha256`, so no two entries
// are alike: project 255 gets a digest of 62 zeros and `ff`. Doubled braces are fmt's escape for a
// single one.
std::string generated_index(std::size_t projects) {
    std::string out = R"({"schema": 1, "generated": "2026-12-17T00:00:00Z", "projects": [)";
    for (std::size_t i = 0; i < projects; ++i) {
        // The comma goes before every project but the first, since JSON refuses one after the
        // last.
        if (i > 0) out += ",\n";
        out += fmt::format(
            R"({{"id": "mod_{0}", "kind": "mod", "name": "Mod number {0}", "summary": "A generated project for timing the loader.",
  "description": "{1}", "authors": ["someone", "someone_else"], "owners": ["someone"], "license": "MIT",
  "source": "https://example.org/mods/mod_{0}", "icon": "https://example.org/mods/mod_{0}/icon.png",
  "categories": ["utility", "world"], "tags": ["client", "server"], "key": "{2}", "downloads": {0}, "stars": 12,
  "versions": [{{"version": "1.0.{0}", "published": "2026-12-01", "changelog": "First release.", "api": "0.2",
    "side": "both", "capabilities": ["registries"], "game": "26.3",
    "file": {{"name": "mod_{0}.vmod", "url": "https://example.org/mods/mod_{0}/mod_{0}.vmod", "size": 123456,
      "sha256": "{3:064x}", "signature": "{4}"}}}}]}})",
            i, std::string(420, 'd'), k_key, i, k_signature);
    }
    // This part does not pass through fmt, so its braces stay single. The revocation names
    // `mod_1`, which is among the projects once there are two or more.
    out += R"(], "revoked": [{"id": "mod_1", "sha256": null, "reason": "gone", "date": "2026-12-02"}]})";
    return out;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    std::string document = generated_index(10'000);
    std::string path = "/tmp/varneth-index-bench.json";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Python opens it.
    std::ofstream(path, std::ios::binary) << document;

    // Higher than a real run could take, so the first run always replaces it.
    double ours = 1e9;
    std::size_t kept = 0;
    for (int run = 0; run < 3; ++run) {
        auto start = std::chrono::steady_clock::now();
        auto index = varneth::mod_package::index::load_index(document, false);
        // The clock is read while `index` is still alive, so freeing the index is not part of the
        // time.
        ours = std::min(ours, seconds_since(start));
        if (!index) {
            fmt::print(stderr, "load_index failed: {}\n", index.error());
            return 1;
        }
        kept = index->projects.size();
    }

    // Where the time goes: the schema pass alone and the whole read without checks.
    auto start = std::chrono::steady_clock::now();
    (void)varneth::mod_package::index::read_index_head(document);
    // This figure and the next two come from one run each, not the best of three, so small
    // differences between them and `ours` mean little.
    double head = seconds_since(start);
    start = std::chrono::steady_clock::now();
    (void)varneth::mod_package::index::read_index(document);
    double whole = seconds_since(start);
    start = std::chrono::steady_clock::now();
    (void)varneth::base::parse_json(document, {.duplicate_keys = varneth::base::DuplicateKeys::Refuse});
    double tree = seconds_since(start);

    // The file is read before timing starts. The lambda's argument takes the clock first, then the
    // tuple parses and subtracts in that order, and `[1]` keeps the elapsed time.
    std::string script =
        "import json, sys, time\n"
        "text = open(sys.argv[1], encoding='utf-8').read()\n"
        "best = min((lambda s: (json.loads(text), time.perf_counter() - s)[1])(time.perf_counter()) for _ in range(3))\n"
        "print(best)\n";
    // After `-c` and the script, `path` arrives as `sys.argv[1]`.
    auto python = varneth::base::run_capture({.program = "python3", .args = {"-c", script, path}});
    std::remove(path.c_str());

    fmt::print("index: {:.1f} MB, {} projects kept\n", document.size() / 1e6, kept);
    fmt::print("load_index: {:.3f} s (schema pass {:.3f} s, whole read {:.3f} s, of which the tree {:.3f} s)\n", ours,
               head, whole, tree);
    // The output is converted only after a successful exit, because `std::stod` throws on text
    // with no number.
    if (python && python->status.succeeded()) {
        double floor = std::stod(python->stdout_text);
        fmt::print("python json.loads: {:.3f} s; load_index is {:.2f}x of it (target at most 0.5x)\n", floor,
                   ours / floor);
    } else {
        fmt::print("python3 could not be run; no floor to compare with\n");
    }
    // A missed target or a missing Python still returns 0; only a failed load returns 1.
    return 0;
}
