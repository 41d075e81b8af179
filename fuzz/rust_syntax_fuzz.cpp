// Rust source of any bytes: the syntax layer parses it (with errors marked), walks every
// node and prints the tokens without crashing; the fragment parsers refuse or accept.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "rust_syntax/syntax.hpp"
#include "rust_syntax/tokens.hpp"

using namespace varneth::rust_syntax;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string text(reinterpret_cast<char const*>(data), size);
    auto file = parse_file_with_errors("fuzz.rs", text);
    auto root = file->root();
    std::size_t nodes = 0;
    walk(root, [&](Node) {
        ++nodes;
        return Descend::Yes;
    });
    (void)first_error(root);
    (void)print(root);
    for (auto const& item : items_of(root)) (void)print(item);
    (void)parse_type(text);
    (void)parse_path(text);
    (void)parse_meta(text);
    return 0;
}
