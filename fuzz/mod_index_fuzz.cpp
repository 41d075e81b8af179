// Mod index text of any bytes: loading never crashes, and the records built straight
// from the text, whenever that road takes the text, are exactly those the tree road
// reads from it.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mod_package/index/index_direct.hpp"
#include "mod_package/index/index_load.hpp"

using namespace varneth::mod_package::index;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view text(reinterpret_cast<char const*>(data), size);
    if (auto direct = detail::read_index_direct(text)) {
        auto tree = detail::read_index_by_tree(text);
        if (!tree || !(*tree == *direct)) std::abort();
    }
    (void)load_index(text, false);
    return 0;
}
