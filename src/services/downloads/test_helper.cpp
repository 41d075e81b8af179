// A download job in a process of its own, as the launcher runs one, so that a test
// can kill a real download half-way: the network thread does not survive a fork
// inside the test process.
// Usage: downloads_test_helper LIST
// LIST holds one file a line: the size (or "-" when unknown), the SHA-1, the URL and
// the destination, separated by tabs. The limits come from the VARNETH_DOWNLOAD_
// variables, as in the launcher. Exit status 0 when every file is in place; 1 with
// the failure on standard error otherwise.
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.hpp"
#include "services/downloads/context.hpp"
#include "services/downloads/jobs.hpp"

namespace {

using varneth::downloads::Artifact;

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(at + 1);
    }
}

bool read_list(std::string_view text, std::vector<Artifact>& artifacts) {
    for (std::string_view line : split(text, '\n')) {
        if (line.empty()) {
            continue;
        }
        auto fields = split(line, '\t');
        if (fields.size() != 4) {
            return false;
        }
        Artifact artifact;
        if (fields[0] != "-") {
            std::uint64_t size = 0;
            auto [end, error] = std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), size);
            if (error != std::errc() || end != fields[0].data() + fields[0].size()) {
                return false;
            }
            artifact.size = size;
        }
        artifact.sha1 = fields[1];
        artifact.url = fields[2];
        artifact.path = std::string(fields[3]);
        artifacts.push_back(std::move(artifact));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace varneth::downloads;
    if (argc != 2) {
        std::fprintf(stderr, "usage: downloads_test_helper LIST\n");
        return 2;
    }
    auto text = varneth::base::read_whole_file(argv[1]);
    std::vector<Artifact> artifacts;
    if (!text || !read_list(*text, artifacts)) {
        std::fprintf(stderr, "downloads_test_helper: %s: unreadable list\n", argv[1]);
        return 2;
    }
    auto context = download_context();
    if (!context) {
        std::fprintf(stderr, "%s\n", context.error().c_str());
        return 1;
    }
    auto result = download_artifacts(with_fresh_progress(*context), artifacts, download_cancel(),
                                     [](std::string const& line) { std::printf("%s\n", line.c_str()); });
    if (!result) {
        std::fprintf(stderr, "%s\n", result.error().c_str());
        return 1;
    }
    return 0;
}
