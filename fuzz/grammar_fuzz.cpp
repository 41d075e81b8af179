// The command-line grammar on any words (the input split at NUL): parsing never
// crashes, and a refusal is one line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/grammar.hpp"

using namespace varneth::cli;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    static CommandSpec const s_root = cli_command();
    std::vector<std::string> words;
    std::string_view bytes(reinterpret_cast<char const*>(data), size);
    while (!bytes.empty() && words.size() < 64) {
        auto end = bytes.find('\0');
        words.emplace_back(bytes.substr(0, end));
        bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
    }
    auto outcome = parse_command_line(s_root, words);
    if (outcome.kind == ParseKind::UsageError && outcome.text.find('\n') != outcome.text.size() - 1) std::abort();
    return 0;
}
