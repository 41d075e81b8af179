// Rust source of any bytes, read once by one reader: a whole file, whose one tree the
// syntax layer walks, checks for errors and prints (whole and item by item) without
// crashing; or, after "type:", "path:" or "meta:", a piece for that fragment parser,
// which refuses or accepts it. One parse an input: parsing the same bytes again for
// each reader would only repeat the grammar's error recovery.
#include <sys/mman.h>
#include <tree_sitter/api.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "rust_syntax/syntax.hpp"
#include "rust_syntax/tokens.hpp"

using namespace varneth::rust_syntax;

namespace {

// The parser's own memory, handed out from free lists of power-of-two blocks rather
// than by AddressSanitizer's allocator. The library is built without the sanitizers
// (its accesses are never checked), so the redzones, quarantine and recorded stack of
// each of its many small blocks bought nothing, yet they cost a third of every run:
// the grammar's error recovery on fuzzed text allocates and frees in the thousands.
// The launcher's own code keeps the checked allocator. One thread only, as libFuzzer
// runs its inputs. Its own code is left out of coverage: its branches follow the sizes
// the library asks for, not the input, and their hooks cost more than the blocks.
#if defined(__clang__)
#define VARNETH_UNTRACED __attribute__((no_sanitize("coverage")))
#else
#define VARNETH_UNTRACED
#endif
class ParserHeap {
public:
    VARNETH_UNTRACED static void* allocate(std::size_t size) {
        unsigned size_class = class_of(size);
        if (size_class >= kClasses) {
            return large(size);
        }
        Block* block = heap().m_free[size_class];
        if (block != nullptr) {
            heap().m_free[size_class] = block->next;
        } else {
            block = heap().carve(size_class);
            if (block == nullptr) {
                return large(size);
            }
        }
        block->size_class = size_class;
        return payload(block);
    }

    VARNETH_UNTRACED static void* allocate_zeroed(std::size_t count, std::size_t size) {
        if (size != 0 && count > SIZE_MAX / size) {
            return nullptr;
        }
        void* out = allocate(count * size);
        if (out != nullptr) {
            std::memset(out, 0, count * size);
        }
        return out;
    }

    VARNETH_UNTRACED static void* reallocate(void* old, std::size_t size) {
        if (old == nullptr) {
            return allocate(size);
        }
        Block* block = header(old);
        std::size_t room = block->size_class == kLarge ? block->large_size : capacity(block->size_class);
        if (size <= room && block->size_class != kLarge) {
            return old;
        }
        void* out = allocate(size);
        if (out != nullptr) {
            std::memcpy(out, old, std::min(room, size));
            release(old);
        }
        return out;
    }

    VARNETH_UNTRACED static void release(void* memory) {
        if (memory == nullptr) {
            return;
        }
        Block* block = header(memory);
        if (block->size_class == kLarge) {
            std::free(block);
            return;
        }
        block->next = heap().m_free[block->size_class];
        heap().m_free[block->size_class] = block;
    }

private:
    static constexpr unsigned kClasses = 24;  // blocks of 16 bytes to 128 MiB
    static constexpr unsigned kLarge = ~0u;
    static constexpr std::size_t kReserve = std::size_t{4} << 30;

    struct Block {
        unsigned size_class;
        std::size_t large_size;  // only for blocks beyond the classes
        Block* next;             // only while the block is free
    };
    static constexpr std::size_t kHeader = 16;

    static ParserHeap& heap() {
        static ParserHeap one;
        return one;
    }
    static std::size_t capacity(unsigned size_class) { return std::size_t{16} << size_class; }
    static unsigned class_of(std::size_t size) {
        return size <= 16 ? 0 : static_cast<unsigned>(std::bit_width(size - 1)) - 4;
    }
    static void* payload(Block* block) { return reinterpret_cast<char*>(block) + kHeader; }
    static Block* header(void* memory) { return reinterpret_cast<Block*>(static_cast<char*>(memory) - kHeader); }

    VARNETH_UNTRACED static void* large(std::size_t size) {
        auto* block = static_cast<Block*>(std::malloc(size + kHeader + sizeof(Block)));
        if (block == nullptr) {
            return nullptr;
        }
        block->size_class = kLarge;
        block->large_size = size;
        return payload(block);
    }

    // A block of the class from the reserved region, or null once the region is used up.
    VARNETH_UNTRACED Block* carve(unsigned size_class) {
        std::size_t need = kHeader + capacity(size_class);
        if (m_region == nullptr || kReserve - m_used < need) {
            return nullptr;
        }
        auto* block = reinterpret_cast<Block*>(m_region + m_used);
        m_used += need;
        return block;
    }

    ParserHeap() {
        void* region = mmap(nullptr, kReserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        m_region = region == MAP_FAILED ? nullptr : static_cast<char*>(region);
    }

    char* m_region = nullptr;
    std::size_t m_used = 0;
    std::array<Block*, kClasses> m_free{};
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ts_set_allocator(ParserHeap::allocate, ParserHeap::allocate_zeroed, ParserHeap::reallocate, ParserHeap::release);
    return 0;
}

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
