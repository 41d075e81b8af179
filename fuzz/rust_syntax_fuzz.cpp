// Rust source of any bytes, read once by one reader: a whole file, whose one tree the
// syntax layer walks, checks for errors and prints (whole and item by item) without
// crashing; or, after "type:", "path:" or "meta:", a piece for that fragment parser,
// which refuses or accepts it. One parse an input: parsing the same bytes again for
// each reader would only repeat the grammar's error recovery.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "rust_syntax/syntax.hpp"
#include "rust_syntax/tokens.hpp"

using namespace varneth::rust_syntax;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view const input(reinterpret_cast<char const*>(data), size);
    auto piece = [&](std::string_view mark) { return input.starts_with(mark) ? input.substr(mark.size()) : std::string_view(); };
    if (input.starts_with("type:")) {
        (void)parse_type(piece("type:"));
        return 0;
    }
    if (input.starts_with("path:")) {
        (void)parse_path(piece("path:"));
        return 0;
    }
    if (input.starts_with("meta:")) {
        (void)parse_meta(piece("meta:"));
        return 0;
    }
    auto file = parse_file_with_errors("fuzz.rs", std::string(input));
    if (!file) std::abort();
    auto root = file->root();
    std::size_t nodes = 0;
    walk(root, [&](Node) {
        ++nodes;
        return Descend::Yes;
    });
    (void)first_error(root);
    (void)print(root);
    for (auto const& item : items_of(root)) (void)print(item);
    return 0;
}
