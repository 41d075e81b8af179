// The registry build of two fixture mods that share a vendored crates.io package,
// beside `cargo build --offline --locked` of the same generated workspace with the same
// compiler wrapper and a cold target folder of its own, in one run. The launcher's
// share is everything around the build tool: the workspace, the pins and their checks,
// the package-graph queries and the outputs. Target: at most 1.25 times the bare build.
// The program is its own compiler wrapper, as the launcher is, and the bare build runs at
// the launcher's build-tool priority.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "../bench_measure.hpp"
#include "base/child_priority.hpp"
#include "base/files.hpp"
#include "base/process.hpp"
#include "content/native_mods/native_rules.hpp"
#include "content/native_mods/rustc_adapter.hpp"
#include "content/native_prebuilt/prebuilt_game.hpp"
#include "content/native_registry/registry_build.hpp"
#include "content/native_toolchain/toolchain_env.hpp"
#include "support/fake_prebuilt_game.hpp"
#include "support/vendored_crates.hpp"

namespace fs = std::filesystem;
using namespace varneth;

namespace {

std::string const k_sum(64, 'c');
constexpr char k_registry[] = "registry+https://github.com/rust-lang/crates.io-index";

// Processor seconds of this process and of the children it has waited for (Cargo
// waits for its compilers, so theirs count too): a figure the machine's load moves
// less than the wall time.
double processor_seconds() {
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        ::getrusage(who, &usage);
        for (auto const& time : {usage.ru_utime, usage.ru_stime}) {
            total += static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
        }
    }
    return total;
}

void must(bool ok, std::string const& what) {
    if (!ok) {
        std::fprintf(stderr, "registry-build: %s\n", what.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (auto status = native_mods::rustc_adapter_main(std::span<char const* const>(argv, argc))) {
        return *status;
    }
    auto root = fs::temp_directory_path() / ("registry-build-bench-" + std::to_string(::getpid()));
    fs::create_directories(root);
    for (auto [name, folder] : {std::pair{"VARNETH_LAUNCHER_HOME", "launcher"}, std::pair{"VARNETH_HOME", "varneth"},
                                std::pair{"XDG_CONFIG_HOME", "config"}, std::pair{"XDG_DATA_HOME", "data"}}) {
        ::setenv(name, (root / folder).c_str(), 1);
    }
    auto home = root / "launcher";
    auto sysroot = varneth::testing::machine_rust_sysroot();
    must(sysroot.has_value(), "no rustc on this machine");
    native_toolchain::RustToolchain toolchain;
    toolchain.dir = varneth::testing::install_machine_toolchain(home, *sysroot);
    toolchain.host.triple = "x86_64-unknown-linux-gnu";
    auto game = varneth::testing::make_fake_prebuilt_game(root / "game", *sysroot);
    auto sdk = root / "sdk";
    for (auto slice : {"runtime", "api", "engine"}) {
        must(native_prebuilt::merge_prebuilt_slice(game.folder / slice, sdk).has_value(), "merge");
    }
    auto manifest = sdk / "varneth-prebuilt.json";
    auto json = nlohmann::json::parse(base::read_whole_file(manifest).value());
    json["registry_lock"] = "version = 4\n\n[[package]]\nname = \"itoa\"\nversion = \"1.0.0\"\nsource = \"" +
                            std::string(k_registry) + "\"\nchecksum = \"" + k_sum + "\"\n";
    json["registry_patches"] = nlohmann::json::object();
    json["native_links"] = nlohmann::json::array();
    fs::remove(manifest);
    must(base::write_file_atomic(manifest, json.dump()).has_value(), "identity");
    varneth::testing::write_vendored_crates(home, {{"itoa", "1.0.0", "", "pub fn digits(n: u32) -> u32 { n.to_string().len() as u32 }\n", k_sum}});
    std::vector<native_prebuilt::PrebuiltMod> mods;
    for (std::string id : {"alpha", "beta"}) {
        auto folder = varneth::testing::write_native_mod(root / "mods" / id, id, id + "-mod",
                                                "pub fn width() -> u32 { itoa::digits(1234) }\n", "", "itoa = \"1\"\n");
        must(base::write_file_atomic(folder / "Cargo.lock",
                                     "version = 4\n\n[[package]]\nname = \"" + id + "-mod\"\nversion = \"1.2.0\"\n"
                                     "dependencies = [\"itoa\"]\n\n[[package]]\nname = \"itoa\"\nversion = \"1.0.0\"\n"
                                     "source = \"" + std::string(k_registry) + "\"\nchecksum = \"" + k_sum + "\"\n")
                 .has_value(),
             "lock");
        auto mod = native_prebuilt::read_prebuilt_mod(folder);
        must(mod.has_value(), mod ? "" : mod.error());
        mods.push_back(std::move(*mod));
    }
    must(native_mods::require_native_trust(true).has_value(), "trust");
    std::vector<std::size_t> order{0, 1};

    // Rounds of the two, each into folders of its own: the first round also pays for
    // reading the compiler and the game's libraries from disk, which whoever goes first
    // would pay, so the figure is the best of the later rounds.
    constexpr int k_rounds = 4;
    double best = 0;
    for (int round = 0; round < k_rounds; ++round) {
        auto work = root / ("work-" + std::to_string(round));
        auto workspace = work / "registry";
        auto start = std::chrono::steady_clock::now();
        auto road_cpu = processor_seconds();
        auto built = native_registry::build_registry_mods({.toolchain = toolchain,
                                                            .sdk = sdk,
                                                            .workspace = workspace,
                                                            .target = work / "target",
                                                            .mods = mods,
                                                            .build_order = order,
                                                            .launcher = fs::read_symlink("/proc/self/exe"),
                                                            .approve = [](auto const&) { return true; }});
        auto road = bench::seconds_since(start);
        road_cpu = processor_seconds() - road_cpu;
        must(built.has_value(), built ? "" : built.error());

        // The same build tool command over the finished workspace, into a cold folder.
        auto command = native_toolchain::cargo_command(toolchain, workspace, "build");
        command.args.insert(command.args.end(), {"--workspace", "--lib", "--offline", "--locked", "--release",
                                                 "--target", toolchain.host.triple, "--target-dir",
                                                 (work / "bare").string(), "--message-format=json-render-diagnostics"});
        command.set("VARNETH_NATIVE_REGISTRY_RUSTC_PLAN", (workspace / "rustc-plan.json").string());
        command.set("RUSTC_WRAPPER", fs::read_symlink("/proc/self/exe").string());
        // At the priority the launcher gives its build tools, from a thread of its own
        // as the launcher does: on a busy machine the lowest priority gets less time.
        std::optional<Result<base::CapturedRun>> bare;
        double floor = 0;
        auto floor_cpu = processor_seconds();
        std::thread([&] {
            base::lower_child_priority();
            auto bare_start = std::chrono::steady_clock::now();
            bare = base::run_capture({.program = command.program,
                                      .args = command.args,
                                      .env = native_mods::tool_environment(command),
                                      .cwd = command.cwd});
            floor = bench::seconds_since(bare_start);
        }).join();
        floor_cpu = processor_seconds() - floor_cpu;
        must(*bare && (*bare)->status.code == 0, *bare ? (*bare)->stderr_text : bare->error());
        std::printf("round %d: registry build %.2f s, cargo build --offline --locked %.2f s, ratio %.2f%s\n",
                    round + 1, road, floor, road / floor, round == 0 ? " (cold caches)" : "");
        std::printf("round %d, processor time: registry build %.2f s, cargo build --offline --locked %.2f s\n",
                    round + 1, road_cpu, floor_cpu);
        if (round > 0 && (best == 0 || road / floor < best)) {
            best = road / floor;
        }
    }
    std::printf("ratio, best of the later rounds: %.2f (target <= 1.25)\n", best);
    if (!std::getenv("REGISTRY_BUILD_BENCH_KEEP")) {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    } else {
        std::printf("kept: %s\n", root.c_str());
    }
    return 0;
}
