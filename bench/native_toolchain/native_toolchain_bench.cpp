// Installing the pinned toolchain beside `curl | tar -xz` of the same archives, in one
// run, from a loopback HTTP server (python3's http.server, in a process of its own so
// its memory is not counted) that this driver starts. Three component archives in the
// Rust distribution's layout are made from incompressible data (the compressor can't
// shrink them, so the transfer and the unpacking do the work); each line gives the
// median wall time of the runs and, for the launcher, how far its peak memory rose
// during the installs (the archives are streamed, so it stays flat whatever their
// size). Target: the launcher within 1.3 times the shell pipeline.
//
//   native_toolchain_bench [MiB per component, default 48] [runs, default 3]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/digest.hpp"
#include "base/process.hpp"
#include "content/native_toolchain/rust_toolchain.hpp"

namespace {

namespace fs = std::filesystem;
using namespace varneth;

// Builds three archives of pseudo-random bytes, serves them over loopback, then times two
// installers in turn, run by run. The trees are filled with noise and packed by tar, and the
// digests and sizes of the archives go into the ToolchainHost that RustToolchains installs from.
// The server must be answering before the first timed run, and it is stopped before the work
// folder is deleted. Both sides are pointed at the same served folder, so the ratio of medians
// compares installers, not inputs.
constexpr char k_triple[] = "x86_64-unknown-linux-gnu";

// Runs a 64-bit xorshift generator and writes its words in 64 KiB blocks, so memory use doesn't
// grow with size. The last block is cut to what is left, and a size of 0 still creates an empty
// file.
void write_noise(fs::path const& path, std::uint64_t size, std::uint64_t seed) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    std::vector<std::uint64_t> block(8192);
    // Xorshift stays at zero once its state is zero; the small seeds main passes (1 to 6) all give
    // a nonzero start.
    std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (std::uint64_t written = 0; written < size;) {
        for (auto& word : block) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        auto bytes = std::min<std::uint64_t>(size - written, block.size() * 8);
        out.write(reinterpret_cast<char const*>(block.data()), static_cast<std::streamsize>(bytes));
        written += bytes;
    }
}

// ru_maxrss is a high-water mark, in KiB on Linux, that doesn't fall when memory is freed, so
// subtracting two readings gives growth beyond the earlier peak. RUSAGE_SELF leaves out child
// processes such as tar and curl.
long peak_kib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Binding to port 0 makes the kernel pick an unused port; getsockname reads the choice back, and
// closing the socket lets the server bind that number.
int free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Sorts its own copy, so the caller's order stays. Needs at least one value; an even count gives
// the upper middle one, index 2 of 4.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 48;
    int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    fs::path work = fs::temp_directory_path() / fmt::format("native-toolchain-bench-{}", ::getpid());
    fs::path dist = work / "dist/2026-10-15";
    fs::create_directories(dist);

    native_toolchain::ToolchainHost host{.triple = k_triple};
    std::vector<std::string> names;
    int seed = 1;
    for (std::string component : {"rustc", "cargo", "rust-std"}) {
        std::string top = component + "-1.99.1-" + k_triple;
        fs::path tree = work / "trees" / top;
        // The shift turns MiB into bytes: 48 becomes 50,331,648. A new seed per file keeps the six
        // files different.
        write_noise(tree / component / "lib" / (component + ".bin"), mib << 20, seed++);
        write_noise(tree / component / "bin" / component, 1 << 20, seed++);
        std::string archive = top + ".tar.gz";
        auto packed = base::run_capture({.program = "tar",
                                         .args = {"-czf", (dist / archive).string(), "-C", (work / "trees").string(), top}});
        if (!packed || !packed->status.succeeded()) {
            fmt::print(stderr, "tar failed\n");
            return 1;
        }
        host.archives.push_back({component, base::file_digest_hex(base::DigestKind::Sha256, dist / archive).value(),
                                 fs::file_size(dist / archive)});
        names.push_back(archive);
    }

    int port = free_port();
    auto server = base::spawn({.program = "python3",
                               .args = {"-m", "http.server", "--bind", "127.0.0.1", std::to_string(port), "--directory",
                                        work.string()},
                               .stdin_ = base::Stdio::Null,
                               .stdout_ = base::Stdio::Null,
                               .stderr_ = base::Stdio::Null});
    if (!server) {
        fmt::print(stderr, "{}\n", server.error());
        return 1;
    }
    std::string base = fmt::format("http://127.0.0.1:{}", port);
    // The spawned server needs time to start listening, so its root page is requested up to 100
    // times, with 50 ms between tries.
    for (int i = 0; i < 100; ++i) {
        auto probe = base::run_capture({.program = "curl", .args = {"-sf", "-o", "/dev/null", base + "/"}});
        if (probe && probe->status.succeeded()) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    std::vector<double> ours;
    std::vector<double> shell;
    // Read after the archives are packed and hashed, so the peak that work reached is not counted
    // as a rise.
    long before = peak_kib();
    for (int run = 0; run < runs; ++run) {
        // With a new home per run, ensure finds nothing installed by an earlier run.
        fs::path home = work / fmt::format("home-{}", run);
        native_toolchain::RustToolchains toolchains(home, host, base + "/dist/2026-10-15",
                                                    releases::CodeHost{base, base, base, {}});
        auto start = std::chrono::steady_clock::now();
        auto installed = toolchains.ensure({}, {});
        ours.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!installed) {
            fmt::print(stderr, "install failed: {}\n", installed.error());
            return 1;
        }

        fs::path out = work / fmt::format("shell-{}", run);
        fs::create_directories(out);
        std::string script;
        // The && chain runs the downloads one after another and stops at the first failing
        // pipeline, whose status in sh is that of tar, its last command. The final "true"
        // completes the trailing &&.
        for (auto const& name : names) {
            script += fmt::format("curl -sf {}/dist/2026-10-15/{} | tar -xz -C {} && ", base, name, out.string());
        }
        script += "true";
        start = std::chrono::steady_clock::now();
        auto piped = base::run_capture({.program = "/bin/sh", .args = {"-c", script}});
        shell.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!piped || !piped->status.succeeded()) {
            fmt::print(stderr, "curl | tar failed\n");
            return 1;
        }
        fs::remove_all(home);
        fs::remove_all(out);
    }
    long rise = peak_kib() - before;
    server->kill_group(SIGTERM);
    best_effort(server->wait());  // only reaping the server
    fs::remove_all(work);

    // Unpacked size: three components, each with a 1 MiB binary beside its large file, so 3 * 49 =
    // 147 MiB by default.
    double total_mib = static_cast<double>(3 * (mib + 1));
    fmt::print("toolchain install  {:>7.3f} s  {:>7.1f} MiB/s  peak memory rose {} KiB\n", median(ours),
               total_mib / median(ours), rise);
    fmt::print("curl | tar -xz     {:>7.3f} s  {:>7.1f} MiB/s\n", median(shell), total_mib / median(shell));
    fmt::print("ratio              {:>7.2f}x (target <= 1.3x)\n", median(ours) / median(shell));
    return 0;
}
