// The corpus replay of a fuzz target: the test build links each target's
// LLVMFuzzerTestOneInput with this main instead of libFuzzer, and CTest runs it on the
// target's corpus under the sanitizers. Every file named, and every file of every
// folder named, is handed over once, in name order, in a buffer of exactly its size, so
// a read past the end is a sanitizer report. Exits 1 when no input was found: a replay
// of nothing proves nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size);
// A target's set-up, when it has one, runs first as under libFuzzer, so the replay
// runs the inputs as the fuzzer did.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputs_of(fs::path const& named) {
    if (!fs::is_directory(named)) return {named};
    std::vector<fs::path> files;
    for (auto const& entry : fs::recursive_directory_iterator(named)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool replay(fs::path const& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "replay: cannot read %s\n", file.c_str());
        return false;
    }
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A buffer of its own, never larger than the input, even for an empty one.
    auto exact = std::make_unique<std::uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), exact.get());
    LLVMFuzzerTestOneInput(exact.get(), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
    std::size_t replayed = 0;
    for (int i = 1; i < argc; ++i) {
        for (auto const& file : inputs_of(argv[i])) {
            if (!replay(file)) return 1;
            ++replayed;
        }
    }
    std::printf("replayed %zu inputs\n", replayed);
    return replayed == 0 ? 1 : 0;
}
