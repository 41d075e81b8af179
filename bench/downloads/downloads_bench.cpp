// The launcher's downloader against curl and aria2c, on a loopback HTTP server that
// bench/downloads/run starts. Two cases, like a game's files: 2,000 files of 2 to 64
// KiB in 256 folders (an asset store), and one 1 GiB file. Every tool runs as a child
// process into a fresh folder, and each line gives the median wall time of the runs,
// the throughput, the peak memory of the tool's processes, and the ratio to curl
// (for the large file to curl followed by sha1sum, since the downloader checks the
// SHA-1 of every file it places).
//
//   downloads_bench prepare DATA             writes DATA/www and the lists of files
//   downloads_bench free-port                prints a free port on 127.0.0.1
//   downloads_bench measure DATA URL WORK N  runs every tool N times, prints the lines
//   downloads_bench fetch LIST URL OUT       the launcher's downloader (one run)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/core.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "base/process.hpp"
#include "services/downloads/context.hpp"
#include "services/downloads/jobs.hpp"

namespace {

namespace fs = std::filesystem;
using namespace varneth;

constexpr std::size_t kSmallFiles = 2000;
constexpr std::uint64_t kBigSize = 1'073'741'824;

// One file of a case: its path under the served root, size and SHA-1.
struct Entry {
    std::string path;
    std::uint64_t size = 0;
    std::string sha1;
};

// A fast, repeatable byte stream, so the data set is the same on every machine.
class ByteStream {
public:
    explicit ByteStream(std::uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    void fill(char* out, std::size_t size) {
        for (std::size_t i = 0; i < size; i += 8) {
            m_state ^= m_state << 13;
            m_state ^= m_state >> 7;
            m_state ^= m_state << 17;
            std::uint64_t value = m_state;
            std::memcpy(out + i, &value, std::min<std::size_t>(8, size - i));
        }
    }
    std::uint64_t next() {
        char bytes[8];
        fill(bytes, 8);
        std::uint64_t value = 0;
        std::memcpy(&value, bytes, 8);
        return value;
    }

private:
    std::uint64_t m_state;
};

[[noreturn]] void die(std::string const& why) {
    std::fprintf(stderr, "downloads_bench: %s\n", why.c_str());
    std::exit(1);
}

template <class T>
T must(Result<T> result) {
    if (!result) {
        die(result.error());
    }
    return std::move(*result);
}

void must(Result<void> result) {
    if (!result) {
        die(result.error());
    }
}

// Writes `size` bytes of the stream to `path`, returning their SHA-1.
std::string write_data_file(fs::path const& path, std::uint64_t size, std::uint64_t seed) {
    must(base::create_folders(path.parent_path()));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    ByteStream stream(seed);
    base::Hasher hasher(base::DigestKind::Sha1);
    std::vector<char> chunk(1 << 20);
    for (std::uint64_t left = size; left > 0;) {
        std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
        stream.fill(chunk.data(), count);
        out.write(chunk.data(), static_cast<std::streamsize>(count));
        hasher.update(std::string_view(chunk.data(), count));
        left -= count;
    }
    if (!out.flush()) {
        die(path.string() + ": cannot write");
    }
    return hasher.finish_hex();
}

std::string list_text(std::vector<Entry> const& entries) {
    std::string text;
    for (Entry const& entry : entries) {
        text += fmt::format("{}\t{}\t{}\n", entry.size, entry.sha1, entry.path);
    }
    return text;
}

std::vector<Entry> read_list(fs::path const& path) {
    std::string text = must(base::read_whole_file(path));
    std::vector<Entry> entries;
    std::string_view rest = text;
    while (!rest.empty()) {
        std::string_view line = rest.substr(0, rest.find('\n'));
        rest.remove_prefix(std::min(rest.size(), line.size() + 1));
        auto first = line.find('\t');
        auto second = line.find('\t', first + 1);
        if (first == std::string_view::npos || second == std::string_view::npos) {
            die(path.string() + ": malformed line");
        }
        Entry entry;
        std::from_chars(line.data(), line.data() + first, entry.size);
        entry.sha1 = line.substr(first + 1, second - first - 1);
        entry.path = line.substr(second + 1);
        entries.push_back(std::move(entry));
    }
    return entries;
}

void prepare(fs::path const& data) {
    fs::path www = data / "www";
    ByteStream sizes(7);
    std::vector<Entry> small;
    for (std::size_t i = 0; i < kSmallFiles; ++i) {
        Entry entry;
        entry.path = fmt::format("objects/{:02x}/{:04}", i % 256, i);
        entry.size = 2048 + sizes.next() % (62 * 1024 + 1);
        entry.sha1 = write_data_file(www / entry.path, entry.size, i + 1);
        small.push_back(std::move(entry));
    }
    Entry big{"big/one-gib.bin", kBigSize, ""};
    big.sha1 = write_data_file(www / big.path, big.size, 99'999);
    must(base::write_file_atomic(data / "small.tsv", list_text(small)));
    must(base::write_file_atomic(data / "big.tsv", list_text({big})));
}

int free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        die("no free port on 127.0.0.1");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

// The launcher's downloader over one list, as a version install runs it.
int fetch(fs::path const& list, std::string const& base_url, fs::path const& out) {
    std::vector<downloads::Artifact> artifacts;
    for (Entry const& entry : read_list(list)) {
        artifacts.push_back({entry.size, base_url + "/" + entry.path, out / entry.path, entry.sha1});
    }
    auto context = must(downloads::download_context());
    auto done = downloads::download_artifacts(downloads::with_fresh_progress(context), artifacts,
                                              downloads::download_cancel(), {});
    if (!done) {
        die(done.error());
    }
    return 0;
}

struct Sample {
    double seconds = 0;
    std::uint64_t peak_kib = 0;
    bool ok = false;
};

// Runs the command to its end: wall time and the peak resident memory of its process
// tree (the child's and those of the descendants it waited for).
Sample run_measured(std::vector<std::string> const& command) {
    base::ChildSpec spec{.program = command.front(), .args = {command.begin() + 1, command.end()}};
    spec.stdout_ = base::Stdio::Null;
    auto started = std::chrono::steady_clock::now();
    base::Child child = must(base::spawn(spec));
    // waitid with WNOWAIT leaves the child to Child::wait(); the raw system call, unlike
    // the C library's wrapper, also hands back the child's resource usage.
    siginfo_t info{};
    rusage usage{};
    while (::syscall(SYS_waitid, P_PID, child.pid(), &info, WEXITED | WNOWAIT, &usage) != 0) {
        if (errno != EINTR) {
            die("waitid failed");
        }
    }
    Sample sample;
    sample.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    sample.peak_kib = static_cast<std::uint64_t>(usage.ru_maxrss);
    sample.ok = must(child.wait()).succeeded();
    return sample;
}

std::uint64_t bytes_under(fs::path const& folder) {
    std::uint64_t total = 0;
    std::error_code error;
    for (auto const& entry : fs::recursive_directory_iterator(folder, error)) {
        if (entry.is_regular_file()) {
            total += entry.file_size();
        }
    }
    return total;
}

struct Tool {
    std::string name;
    // The command for one run into `out`.
    std::function<std::vector<std::string>(fs::path const& out)> command;
};

struct Case {
    std::string name;
    // Names the run folders.
    std::string key;
    std::vector<Entry> entries;
    std::vector<Tool> tools;
};

void measure(fs::path const& data, std::string const& base_url, fs::path const& work, int runs) {
    std::error_code error;
    std::string self = fs::read_symlink("/proc/self/exe", error).string();
    if (error) {
        die("cannot find this program: " + error.message());
    }
    std::vector<Entry> small = read_list(data / "small.tsv");
    std::vector<Entry> big = read_list(data / "big.tsv");
    must(base::create_folders(work));

    std::string curl_config;
    std::string aria_input;
    for (Entry const& entry : small) {
        curl_config += fmt::format("url = \"{}/{}\"\noutput = \"{}\"\n", base_url, entry.path, entry.path);
        aria_input += fmt::format("{}/{}\n  out={}\n", base_url, entry.path, entry.path);
    }
    must(base::write_file_atomic(work / "small.curl", curl_config));
    must(base::write_file_atomic(work / "small.aria2", aria_input));
    std::string big_url = base_url + "/" + big.front().path;
    std::string big_name = fs::path(big.front().path).filename().string();

    std::vector<Case> cases = {
        {"2000 files", "small", small,
         {{"varneth", [&](fs::path const& out) { return std::vector<std::string>{self, "fetch", (data / "small.tsv").string(), base_url, out.string()}; }},
          {"curl", [&](fs::path const& out) {
               return std::vector<std::string>{"curl", "--parallel", "--parallel-max", "16", "--no-progress-meter",
                                               "--fail", "--create-dirs", "--output-dir", out.string(), "--config",
                                               (work / "small.curl").string()};
           }},
          {"aria2c", [&](fs::path const& out) {
               return std::vector<std::string>{"aria2c", "-j16", "-x8", "-s8", "--quiet", "--dir", out.string(),
                                               "--input-file", (work / "small.aria2").string()};
           }}}},
        {"1 GiB file", "big", big,
         {{"varneth", [&](fs::path const& out) { return std::vector<std::string>{self, "fetch", (data / "big.tsv").string(), base_url, out.string()}; }},
          {"curl+sha1sum", [&](fs::path const& out) {
               fs::path file = out / big_name;
               return std::vector<std::string>{
                   "bash", "-c", "curl --silent --show-error --fail --create-dirs --output \"$1\" \"$2\" && sha1sum \"$1\"",
                   "bash", file.string(), big_url};
           }},
          {"aria2c", [&](fs::path const& out) {
               return std::vector<std::string>{"aria2c", "-j16", "-x8", "-s8", "--quiet", "--dir", out.string(), "--out",
                                               big_name, big_url};
           }}}},
    };

    std::printf("downloads: %d runs per tool, loopback nginx at %s\n", runs, base_url.c_str());
    std::fflush(stdout);
    for (Case const& c : cases) {
        std::uint64_t expected_bytes = 0;
        for (Entry const& entry : c.entries) {
            expected_bytes += entry.size;
        }
        std::vector<std::vector<Sample>> samples(c.tools.size());
        // Tools take turns within each run, each run starting with the next tool, so
        // that a slow spell of the machine does not fall on one tool alone. Outputs
        // stay until the end: this disk creates files slowly for a while after many
        // deletes. Dirty pages of the previous run are flushed first, untimed.
        for (int run = 0; run < runs; ++run) {
            for (std::size_t turn = 0; turn < c.tools.size(); ++turn) {
                std::size_t t = (turn + static_cast<std::size_t>(run)) % c.tools.size();
                fs::path out = work / fmt::format("{}-{}-{}", c.key, c.tools[t].name, run);
                ::sync();
                Sample sample = run_measured(c.tools[t].command(out));
                sample.ok = sample.ok && bytes_under(out) == expected_bytes;
                samples[t].push_back(sample);
            }
        }
        auto median = [](std::vector<Sample> const& runs_of_tool) {
            std::vector<double> seconds;
            for (Sample const& sample : runs_of_tool) {
                seconds.push_back(sample.seconds);
            }
            std::sort(seconds.begin(), seconds.end());
            std::size_t middle = seconds.size() / 2;
            return seconds.size() % 2 == 1 ? seconds[middle] : (seconds[middle - 1] + seconds[middle]) / 2;
        };
        double peer = median(samples[1]);
        for (std::size_t t = 0; t < c.tools.size(); ++t) {
            double seconds = median(samples[t]);
            std::uint64_t peak = 0;
            bool ok = true;
            for (Sample const& sample : samples[t]) {
                peak = std::max(peak, sample.peak_kib);
                ok = ok && sample.ok;
            }
            std::printf("%-10s  %-12s  %7.3f s  %8.1f MiB/s  peak %6.1f MiB  %5.2fx %s%s\n", c.name.c_str(),
                        c.tools[t].name.c_str(), seconds,
                        static_cast<double>(expected_bytes) / 1'048'576.0 / seconds,
                        static_cast<double>(peak) / 1024.0, seconds / peer, c.tools[1].name.c_str(),
                        ok ? "" : "  (FAILED: a run did not finish or left other bytes)");
        }
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "prepare") {
        prepare(args[1]);
        return 0;
    }
    if (args.size() == 1 && args[0] == "free-port") {
        std::printf("%d\n", free_port());
        return 0;
    }
    if (args.size() == 5 && args[0] == "measure") {
        int runs = std::max(1, std::atoi(args[4].c_str()));
        measure(args[1], args[2], args[3], runs);
        return 0;
    }
    if (args.size() == 4 && args[0] == "fetch") {
        return fetch(args[1], args[2], args[3]);
    }
    std::fprintf(stderr,
                 "usage: downloads_bench prepare DATA | free-port | measure DATA URL WORK RUNS | fetch LIST URL OUT\n"
                 "Run bench/downloads/run rather than this program.\n");
    return 2;
}
