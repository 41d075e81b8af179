// The NBT codec. Sections, in order:
//   byte order helpers     load_big_endian, store_big_endian
//   Reader                 nbt_read's walk, every read bounded before it is taken
//   Writer                 nbt_write's walk, every write weighed against the budget
//   UTF-8 and UTF-16       conversions for text keys and names
//   NbtCompound            the sorted map
//   public functions       read, write, lookups, modified UTF-8
//   compression and files  gzip and zlib through zlib, whole-file read and write
#include "game_files/nbt.hpp"

#include <fmt/core.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VARNETH_NBT_AVX2 1
#endif

#include "base/files.hpp"
#include "base/text.hpp"

namespace varneth::core {

namespace {

constexpr std::uint64_t k_max_u64 = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t k_max_count = 2'147'483'647;
// A list never reserves more than this many elements ahead of reading them.
constexpr std::size_t k_list_reserve_cap = 4096;

std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

// The fewest bytes one list element of a kind takes, so that a list's count can be
// weighed against the input before anything is read or reserved.
std::uint64_t smallest_size(std::uint8_t tag) {
    static constexpr std::uint8_t sizes[13] = {0, 1, 2, 4, 8, 4, 8, 4, 2, 5, 1, 4, 4};
    return tag <= 12 ? sizes[tag] : 0;
}

// std::byteswap arrives only with C++23.
template <class U>
U byte_swap(U value) {
    if constexpr (sizeof(U) == 2) {
        return __builtin_bswap16(value);
    } else if constexpr (sizeof(U) == 4) {
        return __builtin_bswap32(value);
    } else if constexpr (sizeof(U) == 8) {
        return __builtin_bswap64(value);
    } else {
        return value;
    }
}

template <class T>
T load_big_endian(unsigned char const* bytes) {
    using U = std::make_unsigned_t<T>;
    U value = 0;
    std::memcpy(&value, bytes, sizeof(U));
    if constexpr (sizeof(U) > 1 && std::endian::native == std::endian::little) {
        value = static_cast<U>(byte_swap(value));
    }
    return static_cast<T>(value);
}

template <class T>
void store_big_endian(char* out, T value) {
    using U = std::make_unsigned_t<T>;
    auto bits = static_cast<U>(value);
    if constexpr (sizeof(U) > 1 && std::endian::native == std::endian::little) {
        bits = byte_swap(bits);
    }
    std::memcpy(out, &bits, sizeof(U));
}

// Copies `count` numbers of type T with the bytes of each reversed, between the format's
// order and the machine's; arrays are most of a world's bytes, so they go 16 bytes at a
// time where the processor allows.
#if defined(VARNETH_NBT_AVX2)
// 32 bytes a step on processors with AVX2, which most that run the game have; returns
// how many numbers it did.
template <class T>
[[gnu::target("avx2")]] std::size_t copy_turned_avx2(unsigned char const* in, std::size_t count, unsigned char* out) {
    // Within each number, the byte at each place comes from the mirrored place.
    __m256i order;
    if constexpr (sizeof(T) == 2) {
        order = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 1, 0, 3, 2, 5, 4, 7, 6, 9, 8,
                                 11, 10, 13, 12, 15, 14);
    } else if constexpr (sizeof(T) == 4) {
        order = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7, 6, 5, 4, 11, 10,
                                 9, 8, 15, 14, 13, 12);
    } else {
        order = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14,
                                 13, 12, 11, 10, 9, 8);
    }
    constexpr std::size_t per_step = 32 / sizeof(T);
    std::size_t i = 0;
    for (; i + per_step <= count; i += per_step) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(in + i * sizeof(T)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i * sizeof(T)), _mm256_shuffle_epi8(v, order));
    }
    return i;
}
#endif

// The numbers of type T stored in the format's order from `at` on, read as the
// machine's: an array's storage is built straight from the input, since filling it
// with zeros first and then overwriting them cost a pass over all of its memory.
template <class T>
struct TurnedNumbers {
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = T const*;
    using reference = T;

    unsigned char const* at;

    T operator*() const { return load_big_endian<T>(at); }
    TurnedNumbers& operator++() {
        at += sizeof(T);
        return *this;
    }
    TurnedNumbers operator++(int) {
        TurnedNumbers before = *this;
        at += sizeof(T);
        return before;
    }
    TurnedNumbers& operator--() {
        at -= sizeof(T);
        return *this;
    }
    TurnedNumbers& operator+=(difference_type n) {
        at += n * static_cast<difference_type>(sizeof(T));
        return *this;
    }
    difference_type operator-(TurnedNumbers const& other) const {
        return (at - other.at) / static_cast<difference_type>(sizeof(T));
    }
    bool operator==(TurnedNumbers const& other) const { return at == other.at; }
};

template <class T>
void copy_turned(unsigned char const* in, std::size_t count, unsigned char* out) {
    if constexpr (sizeof(T) == 1 || std::endian::native == std::endian::big) {
        if (count != 0) std::memcpy(out, in, count * sizeof(T));
    } else {
        std::size_t i = 0;
#if defined(VARNETH_NBT_AVX2)
        static bool const avx2 = __builtin_cpu_supports("avx2");
        if (avx2) i = copy_turned_avx2<T>(in, count, out);
#endif
#if defined(__SSE2__)
        constexpr std::size_t per_step = 16 / sizeof(T);
        for (; i + per_step <= count; i += per_step) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<__m128i const*>(in + i * sizeof(T)));
            // The bytes of each 16-bit unit swapped, then the units of each number.
            v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
            if constexpr (sizeof(T) == 4) {
                v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1));
            } else if constexpr (sizeof(T) == 8) {
                v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(0, 1, 2, 3)), _MM_SHUFFLE(0, 1, 2, 3));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * sizeof(T)), v);
        }
#endif
        for (; i < count; ++i) {
            T turned = load_big_endian<T>(in + i * sizeof(T));
            std::memcpy(out + i * sizeof(T), &turned, sizeof(T));
        }
    }
}

// Sizes a string to n units and lets `write` fill them; `write`
// returns how many units the string keeps.
template <class String, class Write>
void overwrite(String& text, std::size_t n, Write write) {
#if defined(__cpp_lib_string_resize_and_overwrite)
    text.resize_and_overwrite(n, write);
#else
    text.resize(n);
    if (std::size_t kept = write(text.data(), n); kept != n) text.resize(kept);
#endif
}

// Strings are mostly ASCII without U+0000, one byte a unit in modified UTF-8; the
// helpers below take such runs 16 units at a time where the processor allows, and one
// at a time after that.

// How many units at the start are ASCII other than U+0000.
std::size_t ascii_prefix(char16_t const* units, std::size_t size) {
    std::size_t i = 0;
#if defined(__SSE2__)
    __m128i const zero = _mm_setzero_si128();
    __m128i const above = _mm_set1_epi16(0x80);
    for (; i + 8 <= size; i += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<__m128i const*>(units + i));
        // Signed: a unit from 0x8000 up reads as negative and fails the first test.
        __m128i ascii = _mm_and_si128(_mm_cmpgt_epi16(v, zero), _mm_cmplt_epi16(v, above));
        if (_mm_movemask_epi8(ascii) != 0xFFFF) break;
    }
#endif
    while (i < size && static_cast<char16_t>(units[i] - 1) < 0x7F) ++i;
    return i;
}

// Stores units that are all ASCII as one byte each.
void narrow_ascii(char16_t const* units, std::size_t size, char* out) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= size; i += 16) {
        __m128i low = _mm_loadu_si128(reinterpret_cast<__m128i const*>(units + i));
        __m128i high = _mm_loadu_si128(reinterpret_cast<__m128i const*>(units + i + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
    }
#endif
    for (; i < size; ++i) out[i] = static_cast<char>(units[i]);
}

// Stores units as one byte each while they are ASCII other than U+0000; false at the
// first unit that is not, with the bytes from there on unset.
bool narrow_if_ascii(char16_t const* units, std::size_t size, char* out) {
    std::size_t i = 0;
#if defined(__SSE2__)
    __m128i const zero = _mm_setzero_si128();
    __m128i const above = _mm_set1_epi16(0x80);
    for (; i + 16 <= size; i += 16) {
        __m128i low = _mm_loadu_si128(reinterpret_cast<__m128i const*>(units + i));
        __m128i high = _mm_loadu_si128(reinterpret_cast<__m128i const*>(units + i + 8));
        // Signed: a unit from 0x8000 up reads as negative and fails the first test.
        __m128i ascii = _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi16(low, zero), _mm_cmplt_epi16(low, above)),
                                      _mm_and_si128(_mm_cmpgt_epi16(high, zero), _mm_cmplt_epi16(high, above)));
        if (_mm_movemask_epi8(ascii) != 0xFFFF) return false;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
    }
    // Keys and short strings take one step of eight before the units one by one.
    if (i + 8 <= size) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<__m128i const*>(units + i));
        __m128i ascii = _mm_and_si128(_mm_cmpgt_epi16(v, zero), _mm_cmplt_epi16(v, above));
        if (_mm_movemask_epi8(ascii) != 0xFFFF) return false;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(v, v));
        i += 8;
    }
    // The rest in a step of eight that ends with the string, over units already done
    // (their bytes come out the same), or for four to seven units two steps of four
    // that overlap; one by one, the last few units cost more than all the others.
    if (i < size && size >= 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<__m128i const*>(units + size - 8));
        __m128i ascii = _mm_and_si128(_mm_cmpgt_epi16(v, zero), _mm_cmplt_epi16(v, above));
        if (_mm_movemask_epi8(ascii) != 0xFFFF) return false;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + size - 8), _mm_packus_epi16(v, v));
        return true;
    }
    if (i < size && size >= 4) {
        __m128i both = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<__m128i const*>(units)),
                                          _mm_loadl_epi64(reinterpret_cast<__m128i const*>(units + size - 4)));
        __m128i ascii = _mm_and_si128(_mm_cmpgt_epi16(both, zero), _mm_cmplt_epi16(both, above));
        if (_mm_movemask_epi8(ascii) != 0xFFFF) return false;
        char packed[8];
        _mm_storel_epi64(reinterpret_cast<__m128i*>(packed), _mm_packus_epi16(both, both));
        std::memcpy(out, packed, 4);
        std::memcpy(out + size - 4, packed + 4, 4);
        return true;
    }
#endif
    for (; i < size; ++i) {
        if (static_cast<char16_t>(units[i] - 1) >= 0x7F) return false;
        out[i] = static_cast<char>(units[i]);
    }
    return true;
}

// Widens bytes to units while they are ASCII (a raw 00 included); false at the first
// byte that is not, with the units from there on unset.
bool widen_ascii(unsigned char const* bytes, std::size_t size, char16_t* units) {
    std::size_t i = 0;
#if defined(__SSE2__)
    __m128i const zero = _mm_setzero_si128();
    for (; i + 16 <= size; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<__m128i const*>(bytes + i));
        if (_mm_movemask_epi8(v) != 0) return false;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(units + i), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(units + i + 8), _mm_unpackhi_epi8(v, zero));
    }
    if (i + 8 <= size) {
        __m128i v = _mm_loadl_epi64(reinterpret_cast<__m128i const*>(bytes + i));
        if (_mm_movemask_epi8(v) != 0) return false;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(units + i), _mm_unpacklo_epi8(v, zero));
        i += 8;
    }
    // The rest as in narrow_if_ascii: one step of eight ending with the string, or two
    // overlapping steps of four.
    if (i < size && size >= 8) {
        __m128i v = _mm_loadl_epi64(reinterpret_cast<__m128i const*>(bytes + size - 8));
        if (_mm_movemask_epi8(v) != 0) return false;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(units + size - 8), _mm_unpacklo_epi8(v, zero));
        return true;
    }
    if (i < size && size >= 4) {
        std::uint32_t first = 0, last = 0;
        std::memcpy(&first, bytes, 4);
        std::memcpy(&last, bytes + size - 4, 4);
        if (((first | last) & 0x8080'8080u) != 0) return false;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(units),
                         _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(first)), zero));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(units + size - 4),
                         _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(last)), zero));
        return true;
    }
#endif
    unsigned char seen = 0;
    for (; i < size; ++i) {
        seen |= bytes[i];
        units[i] = bytes[i];
    }
    return seen < 0x80;
}

// The memory of one read document: blocks of 32 KiB filled in order, pieces over 4 KiB
// on their own, all handed back at once when the document goes; giving back a single
// piece does nothing. Emptied blocks wait in a reserve shared by every thread (16 MiB
// at most) for the next document: the heap would hand a large document's pages back
// to the system, and each read would then fault them in anew.
class Arena final : public std::pmr::memory_resource {
public:
    Arena() = default;
    Arena(Arena const&) = delete;
    Arena& operator=(Arena const&) = delete;

    ~Arena() override {
        while (m_large) {
            Link* next = m_large->next;
            ::operator delete(m_large, std::align_val_t{m_large->align});
            m_large = next;
        }
        {
            Reserve& spare = reserve();
            std::lock_guard lock(spare.mutex);
            while (m_blocks && spare.count < Reserve::k_capacity) {
                Link* next = m_blocks->next;
                m_blocks->next = spare.blocks;
                spare.blocks = m_blocks;
                ++spare.count;
                m_blocks = next;
            }
        }
        while (m_blocks) {
            Link* next = m_blocks->next;
            std::free(m_blocks);
            m_blocks = next;
        }
    }

private:
    static constexpr std::size_t k_block_size = 32 * 1024;
    static constexpr std::size_t k_piece_limit = 4096;
    // At the start of every block and every large piece.
    struct alignas(16) Link {
        Link* next;
        std::size_t align;
    };

    struct Reserve {
        static constexpr std::size_t k_capacity = 16 * 1024 * 1024 / k_block_size;
        std::mutex mutex;
        Link* blocks = nullptr;
        std::size_t count = 0;
    };
    // Never destroyed: documents held by other objects with static lifetime may still
    // hand their blocks back after the program's static destructors ran.
    static Reserve& reserve() {
        static Reserve* const instance = new Reserve;
        return *instance;
    }

    void* do_allocate(std::size_t bytes, std::size_t align) override {
        auto at = (reinterpret_cast<std::uintptr_t>(m_at) + align - 1) & ~(align - 1);
        if (bytes <= k_piece_limit && at + bytes <= reinterpret_cast<std::uintptr_t>(m_end) && m_at) {
            m_at = reinterpret_cast<char*>(at + bytes);
            return reinterpret_cast<void*>(at);
        }
        return allocate_slowly(bytes, align);
    }

    void* allocate_slowly(std::size_t bytes, std::size_t align) {
        if (bytes > k_piece_limit || align > alignof(Link)) {
            std::size_t head = std::max(sizeof(Link), align);
            void* memory = ::operator new(head + bytes, std::align_val_t{std::max(align, alignof(Link))});
            auto* link = static_cast<Link*>(memory);
            link->next = m_large;
            link->align = std::max(align, alignof(Link));
            m_large = link;
            return static_cast<char*>(memory) + head;
        }
        Link* block = nullptr;
        {
            Reserve& spare = reserve();
            std::lock_guard lock(spare.mutex);
            if (spare.blocks) {
                block = spare.blocks;
                spare.blocks = block->next;
                --spare.count;
            }
        }
        if (!block) {
            block = static_cast<Link*>(std::malloc(k_block_size));
            if (!block) throw std::bad_alloc();
        }
        block->next = m_blocks;
        m_blocks = block;
        m_at = reinterpret_cast<char*>(block) + sizeof(Link);
        m_end = reinterpret_cast<char*>(block) + k_block_size;
        auto at = (reinterpret_cast<std::uintptr_t>(m_at) + align - 1) & ~(align - 1);
        m_at = reinterpret_cast<char*>(at + bytes);
        return reinterpret_cast<void*>(at);
    }

    void do_deallocate(void*, std::size_t, std::size_t) override {}
    bool do_is_equal(std::pmr::memory_resource const& other) const noexcept override { return this == &other; }

    Link* m_blocks = nullptr;
    Link* m_large = nullptr;
    char* m_at = nullptr;
    char* m_end = nullptr;
};

}  // namespace

// The reader's way into the value types.
struct detail::NbtBuild {
    static void give_arena(NbtDocument& document, std::unique_ptr<std::pmr::memory_resource> arena,
                           std::uint64_t size) {
        document.m_arena = std::move(arena);
        document.m_size_hint = size;
    }
    static std::uint64_t size_hint(NbtDocument const& document) { return document.m_size_hint; }
    // The compound takes the entries in key order, of equal keys the last, each moved
    // once into storage of their exact number from the arena. The order is worked out on
    // positions first (`order` is the caller's to reuse), since moving an entry costs
    // far more than moving its number.
    template <class Entries>
    static void fill(NbtCompound& compound, std::pmr::memory_resource* arena, Entries& first, std::uint32_t count,
                     std::vector<std::uint32_t>& order) {
        auto less = [&](std::uint32_t a, std::uint32_t b) { return first[a].key < first[b].key; };
        order.resize(count);
        bool sorted = true;
        for (std::uint32_t i = 0; i < count; ++i) {
            order[i] = i;
            if (i > 0 && sorted && !less(i - 1, i)) sorted = false;
        }
        std::uint32_t kept = count;
        if (!sorted) {
            if (count <= 16) {
                // Stable, as equal keys need, and without the buffer std::stable_sort takes.
                for (std::uint32_t i = 1; i < count; ++i) {
                    std::uint32_t moving = order[i];
                    std::uint32_t j = i;
                    for (; j > 0 && less(moving, order[j - 1]); --j) order[j] = order[j - 1];
                    order[j] = moving;
                }
            } else {
                std::stable_sort(order.begin(), order.end(), less);
            }
            // Of equal keys the last one read stays, as the game does when it reads the file.
            kept = 0;
            for (std::uint32_t i = 0; i < count; ++i) {
                if (kept > 0 && first[order[kept - 1]].key == first[order[i]].key) {
                    order[kept - 1] = order[i];
                } else {
                    order[kept++] = order[i];
                }
            }
        }
        // Built in place: assigning a vector of another arena would copy every entry.
        std::destroy_at(&compound.m_entries);
        std::construct_at(&compound.m_entries, arena);
        compound.m_entries.reserve(kept);
        for (std::uint32_t i = 0; i < kept; ++i) compound.m_entries.push_back(std::move(first[order[i]]));
    }
};

namespace {

// The entries of the compounds being read, each compound's above its parent's. Its
// slots never move, so an entry is read in place while the compounds inside it push
// theirs; a slot, once made, keeps its key of the document's arena for the next
// compound.
class EntryStack {
public:
    explicit EntryStack(std::pmr::memory_resource* arena) : m_arena(arena) {}
    EntryStack(EntryStack const&) = delete;
    EntryStack& operator=(EntryStack const&) = delete;
    ~EntryStack() {
        for (std::size_t i = 0; i < m_made; ++i) std::destroy_at(&at(i));
    }

    std::size_t size() const { return m_size; }
    NbtEntry& at(std::size_t i) {
        return *std::launder(reinterpret_cast<NbtEntry*>(&m_chunks[i / k_chunk][i % k_chunk]));
    }
    NbtEntry& push() {
        if (m_size == m_made) {
            if (m_made % k_chunk == 0) m_chunks.push_back(std::unique_ptr<Slot[]>(new Slot[k_chunk]));
            ::new (static_cast<void*>(&m_chunks[m_made / k_chunk][m_made % k_chunk]))
                NbtEntry{NbtString(m_arena), NbtValue()};
            ++m_made;
        }
        return at(m_size++);
    }
    void pop_to(std::size_t size) { m_size = size; }

    // A view of the entries from `start` up, indexed from 0.
    struct Above {
        EntryStack& stack;
        std::size_t start;
        NbtEntry& operator[](std::size_t i) { return stack.at(start + i); }
    };

private:
    static constexpr std::size_t k_chunk = 64;
    struct alignas(NbtEntry) Slot {
        std::byte bytes[sizeof(NbtEntry)];
    };

    std::pmr::memory_resource* m_arena;
    std::vector<std::unique_ptr<Slot[]>> m_chunks;
    std::size_t m_made = 0;
    std::size_t m_size = 0;
};

// A compound whose only entry has the empty key: the format's wrapper around one
// element of a list of mixed kinds.
bool is_wrapper(NbtCompound const& compound) {
    return compound.size() == 1 && compound.entries().front().key.empty();
}

// Step by step through the input; the first failure is kept in m_error and every
// step returns false from then on, so a partial value is simply dropped.
class Reader {
public:
    Reader(std::string_view input, NbtLimits const& limits)
        : m_data(reinterpret_cast<unsigned char const*>(input.data())),
          m_size(input.size()),
          m_limits(limits),
          m_end(std::min<std::uint64_t>(m_size, limits.max_bytes)) {}

    Result<NbtRead, NbtError> read_root() {
        NbtRead result;
        result.document.name = NbtString(m_arena.get());
        unsigned char const* tag_byte = take(1);
        if (!tag_byte) return tl::unexpected(std::move(m_error));
        std::uint8_t tag = *tag_byte;
        if (tag != 0) {
            unsigned char const* length_bytes = take(2);
            if (!length_bytes) return tl::unexpected(std::move(m_error));
            unsigned char const* name = take(load_big_endian<std::uint16_t>(length_bytes));
            if (!name) return tl::unexpected(std::move(m_error));
            // The root's name only labels the file; a damaged one is no reason to
            // refuse the world inside.
            std::string_view bytes(reinterpret_cast<char const*>(name),
                                   load_big_endian<std::uint16_t>(length_bytes));
            if (!decode_modified_utf8(bytes, result.document.name)) result.document.name.clear();
        }
        if (!payload(tag, 0, result.document.value)) return tl::unexpected(std::move(m_error));
        result.consumed = m_position;
        detail::NbtBuild::give_arena(result.document, std::move(m_arena), m_position);
        return result;
    }

private:
    bool error(char const* message, std::uint64_t position) {
        m_error = NbtError{message, position};
        return false;
    }

    // The next n bytes, or null with the error set: nothing is read past the byte
    // budget or the end of the input. Inline for the same reason as the writer's grow.
    [[gnu::always_inline]] unsigned char const* take(std::uint64_t n) {
        std::uint64_t p = m_position;
        // The position never passes the nearer of the two ends, so one test covers them
        // both without overflowing; a failure sorts out which it was.
        if (n <= m_end - p) [[likely]] {
            m_position = p + n;
            return m_data + p;
        }
        return refuse(n);
    }

    [[gnu::noinline]] unsigned char const* refuse(std::uint64_t n) {
        std::uint64_t p = m_position;
        if (n > k_max_u64 - p) {
            error("length overflow", p);
            return nullptr;
        }
        if (p + n > m_limits.max_bytes) {
            error("byte limit exceeded", p);
            return nullptr;
        }
        if (p + n > m_size) {
            error("truncated input", p);
            return nullptr;
        }
        m_position = p + n;
        return m_data + p;
    }

    // Makes the value a T over whatever it held, without destroying that first: all
    // the reader puts in a value keeps its memory in the arena, which hands it back
    // whole, so nothing is lost (a slot of the entry stack holds what was moved out
    // of it, or a repeated key's dropped value). The variant's own emplace dispatched
    // a destructor through a table for every value read.
    template <class T, class... Arguments>
    static T& make(NbtValue& out, Arguments&&... arguments) {
        std::construct_at(&out.data, std::in_place_type<T>, std::forward<Arguments>(arguments)...);
        return *std::get_if<T>(&out.data);
    }

    // A list element read as a compound whose only entry has the empty key is
    // replaced by that entry's value: lists of mixed kinds arrive wrapped that way.
    // Only one layer comes off, so a wrapped wrapper stays a compound.
    enum class Unwrap { No, Yes };

    bool payload(std::uint8_t tag, std::uint64_t depth, NbtValue& out, Unwrap unwrap = Unwrap::No) {
        std::uint64_t p = m_position;
        if (m_nodes >= m_limits.max_nodes) return error("node limit exceeded", p);
        ++m_nodes;
        if ((tag == 9 || tag == 10) && depth >= m_limits.max_depth) {
            return error("depth limit exceeded", p);
        }
        switch (tag) {
        case 0: make<NbtEnd>(out); return true;
        case 1: case 2: case 3: case 4: case 5: case 6: case 8: return leaf(tag, out);
        case 7: return array(make<NbtByteArray>(out, m_arena.get()));
        case 9: return list(depth, make<NbtList>(out, m_arena.get()));
        case 10: return compound(depth, out, unwrap);
        case 11: return array(make<NbtIntArray>(out, m_arena.get()));
        case 12: return array(make<NbtLongArray>(out, m_arena.get()));
        default: return error("unknown tag type", p);
        }
    }

    static bool is_leaf(std::uint8_t tag) { return (tag >= 1 && tag <= 6) || tag == 8; }

    // A value as payload reads it, numbers and strings (most of what compounds and
    // lists hold) without the call: payload's frame is built for the containers.
    [[gnu::always_inline]] bool value(std::uint8_t tag, std::uint64_t depth, NbtValue& out,
                                      Unwrap unwrap = Unwrap::No) {
        if (!is_leaf(tag)) return payload(tag, depth, out, unwrap);
        if (m_nodes >= m_limits.max_nodes) return error("node limit exceeded", m_position);
        ++m_nodes;
        return leaf(tag, out);
    }

    // A number or a string, once counted.
    [[gnu::always_inline]] bool leaf(std::uint8_t tag, NbtValue& out) {
        switch (tag) {
        case 1: return number<std::int8_t>(out);
        case 2: return number<std::int16_t>(out);
        case 3: return number<std::int32_t>(out);
        case 4: return number<std::int64_t>(out);
        case 5: {
            unsigned char const* bytes = take(4);
            if (!bytes) return false;
            float value = std::bit_cast<float>(load_big_endian<std::uint32_t>(bytes));
            // -0.0 + 0.0 is +0.0; every other value, NaN payloads included, keeps its bits.
            make<float>(out, value == 0.0f ? 0.0f : value);
            return true;
        }
        case 6: {
            unsigned char const* bytes = take(8);
            if (!bytes) return false;
            double value = std::bit_cast<double>(load_big_endian<std::uint64_t>(bytes));
            make<double>(out, value == 0.0 ? 0.0 : value);
            return true;
        }
        default: return string(make<NbtString>(out, m_arena.get()));
        }
    }

    template <class T>
    bool number(NbtValue& out) {
        unsigned char const* bytes = take(sizeof(T));
        if (!bytes) return false;
        make<T>(out, load_big_endian<T>(bytes));
        return true;
    }

    template <class T>
    bool array(std::pmr::vector<T>& out) {
        unsigned char const* count_bytes = take(4);
        if (!count_bytes) return false;
        std::uint64_t q = m_position;
        std::int32_t count = load_big_endian<std::int32_t>(count_bytes);
        if (count < 0) return error("negative collection length", q);
        // Weighed against what is there before anything is reserved: a count of 2^31
        // in a short file must not turn into a 16 GiB allocation.
        std::uint64_t size = static_cast<std::uint64_t>(count) * sizeof(T);
        if (size > m_size - q || size > saturating_sub(m_limits.max_bytes, q)) {
            return error("collection exceeds available bytes", q);
        }
        unsigned char const* bytes = take(size);
        if (!bytes) return false;
        // Storage of the exact size, zeroed and then turned into many elements a step:
        // made one by one from the input, each element cost more than both passes.
        out.resize(static_cast<std::size_t>(count));
        copy_turned<T>(bytes, out.size(), reinterpret_cast<unsigned char*>(out.data()));
        return true;
    }

    bool string(NbtString& out) {
        unsigned char const* length_bytes = take(2);
        if (!length_bytes) return false;
        std::uint16_t length = load_big_endian<std::uint16_t>(length_bytes);
        unsigned char const* bytes = take(length);
        if (!bytes) return false;
        if (!decode_modified_utf8({reinterpret_cast<char const*>(bytes), length}, out)) {
            return error("invalid Java modified UTF-8", m_position);
        }
        return true;
    }

    bool list(std::uint64_t depth, NbtList& out) {
        unsigned char const* tag_byte = take(1);
        if (!tag_byte) return false;
        std::uint8_t element_tag = *tag_byte;
        unsigned char const* count_bytes = take(4);
        if (!count_bytes) return false;
        std::uint64_t q = m_position;
        std::int32_t signed_count = load_big_endian<std::int32_t>(count_bytes);
        if (signed_count < 0) return error("negative collection length", q);
        auto count = static_cast<std::uint64_t>(signed_count);
        if ((element_tag < 1 || element_tag > 12) && count != 0) {
            return error("invalid list element type", q);
        }
        if (count > saturating_sub(m_limits.max_nodes, m_nodes)) return error("node limit exceeded", q);
        std::uint64_t least = count * smallest_size(element_tag);
        if (least > m_size - q) return error("truncated list", q);
        if (least > saturating_sub(m_limits.max_bytes, q)) return error("byte limit exceeded", q);
        out.reserve(std::min<std::size_t>(count, k_list_reserve_cap));
        for (std::uint64_t i = 0; i < count; ++i) {
            NbtValue& element = out.emplace_back();
            if (!value(element_tag, depth + 1, element, Unwrap::Yes)) return false;
        }
        return true;
    }

    // The entries of the compounds being read wait on one stack, each compound's above
    // its parent's, and move to storage of their exact number once the compound ends.
    bool compound(std::uint64_t depth, NbtValue& out, Unwrap unwrap) {
        std::size_t start = m_entries.size();
        for (;;) {
            unsigned char const* tag_byte = take(1);
            if (!tag_byte) return false;
            std::uint8_t tag = *tag_byte;
            if (tag == 0) break;
            unsigned char const* length_bytes = take(2);
            if (!length_bytes) return false;
            std::uint16_t length = load_big_endian<std::uint16_t>(length_bytes);
            unsigned char const* name = take(length);
            if (!name) return false;
            // Read in place: entries of the compounds inside go above it on the stack,
            // which never moves what it holds.
            NbtEntry& entry = m_entries.push();
            if (!decode_modified_utf8({reinterpret_cast<char const*>(name), length}, entry.key)) {
                return error("invalid Java modified UTF-8", m_position);
            }
            if (!value(tag, depth + 1, entry.value)) return false;
        }
        auto count = static_cast<std::uint32_t>(m_entries.size() - start);
        if (unwrap == Unwrap::Yes && count == 1 && m_entries.at(start).key.empty()) {
            out.data = std::move(m_entries.at(start).value.data);
            m_entries.pop_to(start);
            return true;
        }
        auto& compound = make<NbtCompound>(out);
        EntryStack::Above above{m_entries, start};
        detail::NbtBuild::fill(compound, m_arena.get(), above, count, m_order);
        m_entries.pop_to(start);
        return true;
    }

    unsigned char const* m_data;
    std::uint64_t m_size;
    NbtLimits m_limits;
    // Where reading must stop: the input's end or the byte budget's, whichever is nearer.
    std::uint64_t m_end;
    std::uint64_t m_position = 0;
    std::uint64_t m_nodes = 0;
    NbtError m_error;
    // Owned here until the read succeeds, and declared before the stack, whose leftover
    // entries after a failure still point into it.
    std::unique_ptr<std::pmr::memory_resource> m_arena = std::make_unique<Arena>();
    EntryStack m_entries{m_arena.get()};
    std::vector<std::uint32_t> m_order;
};

// Appends to one buffer; every write is weighed against the byte budget first, so a
// document far over the budget stops at the budget's end.
class Writer {
public:
    explicit Writer(NbtLimits const& limits) : m_limits(limits) {}

    Result<std::string, NbtError> write_root(NbtDocument const& document) {
        if (m_limits.max_bytes == 0) return tl::unexpected(NbtError{"byte limit exceeded", 0});
        // One allocation of the final size: growing a large buffer step by step costs
        // more in copies and fresh pages than the whole encoding does. A document read
        // from bytes takes about as many again, whatever was changed in it since; the
        // buffer grows if it needs more. Values are written through pointers into a
        // piece of this thread's (a resize per value costs more than the value's bytes),
        // which is appended to the buffer whenever it fills: sizing the buffer up front
        // would fill all of it with zeros first, a pass over every byte for nothing.
        std::uint64_t expected = detail::NbtBuild::size_hint(document);
        if (expected == 0) expected = 3 + encoded_size(document.name) + encoded_size(document.value);
        // Room for a few strings that are not ASCII, before the buffer has to grow.
        expected += expected / 64 + 64;
        m_out.reserve(static_cast<std::size_t>(std::min(expected, m_limits.max_bytes)));
        thread_local std::unique_ptr<char[]> const piece(new char[k_piece]);
        m_piece = piece.get();
        m_end = static_cast<std::size_t>(std::min<std::uint64_t>(k_piece, m_limits.max_bytes));
        auto tag = static_cast<std::uint8_t>(document.value.tag());
        m_name = &document.name;
        bool ok = put_number(tag) && (tag == 0 || encode_modified_utf8(document.name, Role::Name)) &&
                  payload(document.value, 0);
        if (!ok) return tl::unexpected(std::move(m_error));
        flush();
        // A read document that lost much of itself since would keep its old size.
        if (m_out.capacity() / 2 > m_out.size() + 4096) m_out.shrink_to_fit();
        return std::move(m_out);
    }

private:
    bool error(char const* message, std::uint64_t position) {
        m_error = NbtError{message, position};
        return false;
    }
    bool error(char const* message) { return error(message, m_size); }

    // The modified UTF-8 length of a string, which the format caps at 65,535 bytes.
    static std::uint64_t utf8_length(NbtString const& text) {
        std::size_t size = text.size();
        // Nearly every string is ASCII without U+0000, a byte a unit: that run is passed
        // over in blocks.
        std::size_t i = ascii_prefix(text.data(), size);
        std::uint64_t length = i;
        for (; i < size; ++i) {
            char16_t unit = text[i];
            length += (unit >= 0x01 && unit <= 0x7F) ? 1 : (unit <= 0x7FF ? 2 : 3);
        }
        return length;
    }
    // A byte a unit, as for ASCII: the units are not looked at for the hint.
    static std::uint64_t encoded_size(NbtString const& text) {
        return 2 + (text.size() > 65'535 ? 0 : text.size());
    }

    // The payload's size as written, wrappers left out; only a hint for the buffer's
    // first allocation. It stops at the depth limit, as the writing itself does.
    std::uint64_t encoded_size(NbtValue const& value, std::uint64_t depth = 0) const {
        if (depth >= m_limits.max_depth) return 0;
        switch (value.tag()) {
        case NbtTag::End: return 0;
        case NbtTag::Byte: return 1;
        case NbtTag::Short: return 2;
        case NbtTag::Int: case NbtTag::Float: return 4;
        case NbtTag::Long: case NbtTag::Double: return 8;
        case NbtTag::ByteArray: return 4 + value.get_if<NbtByteArray>()->size();
        case NbtTag::IntArray: return 4 + 4 * value.get_if<NbtIntArray>()->size();
        case NbtTag::LongArray: return 4 + 8 * value.get_if<NbtLongArray>()->size();
        case NbtTag::String: return encoded_size(*value.get_if<NbtString>());
        case NbtTag::List: {
            std::uint64_t size = 5;
            for (NbtValue const& element : *value.get_if<NbtList>()) size += encoded_size(element, depth + 1);
            return size;
        }
        case NbtTag::Compound: {
            std::uint64_t size = 1;
            for (NbtEntry const& entry : *value.get_if<NbtCompound>()) {
                size += 1 + encoded_size(entry.key) + encoded_size(entry.value, depth + 1);
            }
            return size;
        }
        }
        return 0;
    }

    std::uint64_t left() const { return m_limits.max_bytes - m_size; }

    // Room for n more bytes at the end of the piece, or null with the error set. Kept
    // inline: it runs a few times for every value, and the call cost more than the test.
    [[gnu::always_inline]] char* grow(std::uint64_t n) {
        // The room never reaches past the budget, so a write that fits it fits the budget.
        if (n <= m_end - m_used) {
            char* at = m_piece + m_used;
            m_used += n;
            m_size += n;
            return at;
        }
        return grow_buffer(n);
    }

    // For at most a whole piece: only arrays take more, and they go a piece at a time.
    char* grow_buffer(std::uint64_t n) {
        if (n > left()) {
            error("byte limit exceeded");
            return nullptr;
        }
        flush();
        char* at = m_piece;
        m_used = n;
        m_size += n;
        return at;
    }

    // Appends the piece to the buffer and empties it. Its room then reaches to the
    // budget's end or a whole piece, whichever is less.
    void flush() {
        m_out.append(m_piece, m_used);
        m_used = 0;
        m_end = static_cast<std::size_t>(std::min<std::uint64_t>(k_piece, left()));
    }

    template <class T>
    bool put_number(T value) {
        char* out = grow(sizeof(T));
        if (!out) return false;
        store_big_endian(out, value);
        return true;
    }

    bool count_node() {
        if (m_nodes >= m_limits.max_nodes) return error("node limit exceeded");
        ++m_nodes;
        return true;
    }

    bool payload(NbtValue const& value, std::uint64_t depth) {
        if (!count_node()) return false;
        NbtTag tag = value.tag();
        if ((tag == NbtTag::List || tag == NbtTag::Compound) && depth >= m_limits.max_depth) {
            return error("depth limit exceeded");
        }
        switch (tag) {
        case NbtTag::End: return true;
        case NbtTag::Byte: return put_number(*value.get_if<std::int8_t>());
        case NbtTag::Short: return put_number(*value.get_if<std::int16_t>());
        case NbtTag::Int: return put_number(*value.get_if<std::int32_t>());
        case NbtTag::Long: return put_number(*value.get_if<std::int64_t>());
        case NbtTag::Float: {
            float number = *value.get_if<float>();
            return put_number(std::isnan(number) ? std::uint32_t{0x7FC0'0000}
                                                 : std::bit_cast<std::uint32_t>(number));
        }
        case NbtTag::Double: {
            double number = *value.get_if<double>();
            return put_number(std::isnan(number) ? std::uint64_t{0x7FF8'0000'0000'0000}
                                                 : std::bit_cast<std::uint64_t>(number));
        }
        case NbtTag::ByteArray: return array(*value.get_if<NbtByteArray>());
        case NbtTag::String: return encode_modified_utf8(*value.get_if<NbtString>());
        case NbtTag::List: return list(*value.get_if<NbtList>(), depth);
        case NbtTag::Compound: return compound(*value.get_if<NbtCompound>(), depth);
        case NbtTag::IntArray: return array(*value.get_if<NbtIntArray>());
        case NbtTag::LongArray: return array(*value.get_if<NbtLongArray>());
        }
        return true;
    }

    template <class T>
    bool array(std::pmr::vector<T> const& elements) {
        if (elements.size() > k_max_count) return error("collection too long");
        if (!put_number(static_cast<std::int32_t>(elements.size()))) return false;
        std::uint64_t size = elements.size() * sizeof(T);
        if (size > left()) {
            // Elements go one by one against the budget: the failure names the first
            // element that does not fit.
            return error("byte limit exceeded", m_size + left() / sizeof(T) * sizeof(T));
        }
        // A piece at a time; the budget holds them all, so each flush leaves room.
        auto const* in = reinterpret_cast<unsigned char const*>(elements.data());
        for (std::size_t done = 0, count = elements.size(); done < count;) {
            std::size_t fit = (m_end - m_used) / sizeof(T);
            if (fit == 0) {
                flush();
                continue;
            }
            std::size_t step = std::min(fit, count - done);
            copy_turned<T>(in + done * sizeof(T), step, reinterpret_cast<unsigned char*>(m_piece + m_used));
            m_used += step * sizeof(T);
            m_size += step * sizeof(T);
            done += step;
        }
        return true;
    }

    // A string is either a tag's name or a string value, which failures tell apart.
    enum class Role { Name, Value };

    // The start of a name for a failure text: a name too long for the format would
    // otherwise fill the screen.
    static std::string shown_name(NbtString const& name) {
        std::string text = nbt_string_to_text(name.substr(0, 40));
        return name.size() > 40 ? text + "..." : text;
    }

    bool encode_modified_utf8(NbtString const& text, Role role = Role::Value) {
        // Nearly every string is ASCII without U+0000, a byte a unit: it is copied as it
        // is checked, and only a string that turns out otherwise is measured and
        // encoded below. The room it takes is within the budget, as the piece's room
        // never reaches past it.
        std::size_t units = text.size();
        if (units <= 65'535 && 2 + units <= m_end - m_used) {
            char* out = m_piece + m_used;
            if (narrow_if_ascii(text.data(), units, out + 2)) {
                store_big_endian(out, static_cast<std::uint16_t>(units));
                m_used += 2 + units;
                m_size += 2 + units;
                return true;
            }
        }
        std::uint64_t length = utf8_length(text);
        bool ascii = length == text.size();
        // The format cannot hold longer strings. Writing it empty would lose it without a
        // word on a read-and-write round trip, so the document is refused instead.
        if (length > 65'535) {
            if (role == Role::Name) {
                m_error = NbtError{fmt::format("the tag name \"{}\" is over 65,535 bytes", shown_name(text)),
                                   m_size};
            } else {
                m_error = NbtError{fmt::format("the string of tag \"{}\" is over 65,535 bytes", shown_name(*m_name)),
                                   m_size};
            }
            return false;
        }
        if (!put_number(static_cast<std::uint16_t>(length))) return false;
        if (length > left()) {
            // Each unit's group goes against the budget; name the first that does not fit.
            std::uint64_t room = left(), used = 0;
            for (char16_t unit : text) {
                std::uint64_t group = (unit >= 0x01 && unit <= 0x7F) ? 1 : (unit <= 0x7FF ? 2 : 3);
                if (ascii || used + group > room) break;
                used += group;
            }
            return error("byte limit exceeded", m_size + used);
        }
        char* out = grow(length);
        if (ascii) {
            narrow_ascii(text.data(), text.size(), out);
            return true;
        }
        for (char16_t unit : text) {
            if (unit >= 0x01 && unit <= 0x7F) {
                *out++ = static_cast<char>(unit);
            } else if (unit <= 0x7FF) {
                *out++ = static_cast<char>(0xC0 | (unit >> 6));
                *out++ = static_cast<char>(0x80 | (unit & 0x3F));
            } else {
                *out++ = static_cast<char>(0xE0 | (unit >> 12));
                *out++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
                *out++ = static_cast<char>(0x80 | (unit & 0x3F));
            }
        }
        return true;
    }

    bool compound(NbtCompound const& compound, std::uint64_t depth) {
        NbtString const* outer = m_name;
        for (NbtEntry const& entry : compound) {
            if (entry.value.tag() == NbtTag::End) return error("End cannot be a named value");
            m_name = &entry.key;
            if (!put_number(static_cast<std::uint8_t>(entry.value.tag())) || !encode_modified_utf8(entry.key, Role::Name) ||
                !payload(entry.value, depth + 1)) {
                return false;
            }
        }
        // The elements of a list that holds this compound answer to the list's name.
        m_name = outer;
        return put_number(std::uint8_t{0});
    }

    bool list(NbtList const& elements, std::uint64_t depth) {
        std::uint8_t kind = 0;
        for (std::size_t i = 0; i < elements.size(); ++i) {
            auto tag = static_cast<std::uint8_t>(elements[i].tag());
            if (tag == 0) return error("End cannot be a list element");
            if (i == 0) {
                kind = tag;
            } else if (tag != kind) {
                kind = 10;
            }
        }
        if (!put_number(kind)) return false;
        if (elements.size() > k_max_count) return error("collection too long");
        if (!put_number(static_cast<std::int32_t>(elements.size()))) return false;
        for (NbtValue const& element : elements) {
            auto const* compound = element.get_if<NbtCompound>();
            bool wrapped = kind == 10 && (!compound || is_wrapper(*compound));
            if (!wrapped) {
                if (!payload(element, depth + 1)) return false;
                continue;
            }
            // The wrapper is a compound of its own one level down, so it answers to the
            // same depth and value budgets as any other.
            if (depth + 1 >= m_limits.max_depth) return error("depth limit exceeded");
            if (!count_node()) return false;
            if (!put_number(static_cast<std::uint8_t>(element.tag())) ||
                !put_number(std::uint16_t{0}) || !payload(element, depth + 2) ||
                !put_number(std::uint8_t{0})) {
                return false;
            }
        }
        return true;
    }

    NbtLimits m_limits;
    // Larger than the longest string's bytes (65,535 units of three bytes each), so
    // everything but an array fits one piece.
    static constexpr std::size_t k_piece = 256 * 1024;
    // The bytes of the pieces written so far.
    std::string m_out;
    char* m_piece = nullptr;
    // Bytes written into the piece, and where its room ends.
    std::size_t m_used = 0;
    std::size_t m_end = 0;
    // Bytes written in all, the piece's included.
    std::uint64_t m_size = 0;
    std::uint64_t m_nodes = 0;
    NbtError m_error;
    // The name of the innermost tag being written, for failure texts.
    NbtString const* m_name = nullptr;
};

void utf8_to_utf16(std::string_view text, NbtString& out) {
    out.clear();
    out.reserve(text.size());
    auto const* bytes = reinterpret_cast<unsigned char const*>(text.data());
    std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        unsigned char lead = bytes[i];
        if (lead < 0x80) {
            out += static_cast<char16_t>(lead);
            ++i;
            continue;
        }
        std::size_t extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        std::uint32_t code_point = lead & (0x3F >> extra);
        bool valid = extra > 0 && lead < 0xF5;
        for (std::size_t k = 1; valid && k <= extra; ++k) {
            if (i + k >= size || (bytes[i + k] & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            code_point = (code_point << 6) | (bytes[i + k] & 0x3F);
        }
        static constexpr std::uint32_t smallest[4] = {0, 0x80, 0x800, 0x10000};
        if (valid && (code_point < smallest[extra] || code_point > 0x10FFFF ||
                      (code_point >= 0xD800 && code_point <= 0xDFFF))) {
            valid = false;
        }
        if (!valid) {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        if (code_point >= 0x10000) {
            code_point -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code_point >> 10));
            out += static_cast<char16_t>(0xDC00 + (code_point & 0x3FF));
        } else {
            out += static_cast<char16_t>(code_point);
        }
        i += extra + 1;
    }
}

}  // namespace

NbtCompound::NbtCompound(std::vector<NbtEntry> entries)
    : m_entries(std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end())) {
    put_in_order();
}

void NbtCompound::put_in_order() {
    auto less = [](NbtEntry const& a, NbtEntry const& b) { return a.key < b.key; };
    // Files written by this codec are already in order; the game's own are not.
    if (std::adjacent_find(m_entries.begin(), m_entries.end(), [](auto const& a, auto const& b) {
            return !(a.key < b.key);
        }) == m_entries.end()) {
        return;
    }
    if (m_entries.size() <= 16) {
        // A compound of the game's holds a handful of keys: an insertion sort (stable, as
        // equal keys need) asks for no buffer, where std::stable_sort takes one each time.
        for (std::size_t i = 1; i < m_entries.size(); ++i) {
            if (!less(m_entries[i], m_entries[i - 1])) continue;
            NbtEntry moving = std::move(m_entries[i]);
            std::size_t j = i;
            for (; j > 0 && less(moving, m_entries[j - 1]); --j) m_entries[j] = std::move(m_entries[j - 1]);
            m_entries[j] = std::move(moving);
        }
    } else {
        std::stable_sort(m_entries.begin(), m_entries.end(), less);
    }
    // Of equal keys the last one read stays, as the game does when it reads the file.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (kept > 0 && m_entries[kept - 1].key == m_entries[i].key) {
            m_entries[kept - 1] = std::move(m_entries[i]);
        } else {
            if (kept != i) m_entries[kept] = std::move(m_entries[i]);
            ++kept;
        }
    }
    m_entries.resize(kept);
}

NbtValue const* NbtCompound::find(std::u16string_view key) const {
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                               [](NbtEntry const& entry, std::u16string_view k) { return entry.key < k; });
    return it != m_entries.end() && it->key == key ? &it->value : nullptr;
}

NbtValue* NbtCompound::find(std::u16string_view key) {
    return const_cast<NbtValue*>(std::as_const(*this).find(key));
}

NbtValue& NbtCompound::insert_or_assign(NbtString key, NbtValue value) {
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                               [](NbtEntry const& entry, NbtString const& k) { return entry.key < k; });
    if (it != m_entries.end() && it->key == key) {
        it->value = std::move(value);
        return it->value;
    }
    return m_entries.insert(it, NbtEntry{std::move(key), std::move(value)})->value;
}

bool NbtCompound::erase(std::u16string_view key) {
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                               [](NbtEntry const& entry, std::u16string_view k) { return entry.key < k; });
    if (it == m_entries.end() || it->key != key) return false;
    m_entries.erase(it);
    return true;
}

bool NbtCompound::operator==(NbtCompound const& other) const { return m_entries == other.m_entries; }

// Member by member would free the old arena while the old values still point into it.
NbtDocument& NbtDocument::operator=(NbtDocument&& other) noexcept {
    if (this != &other) {
        std::destroy_at(this);
        std::construct_at(this, std::move(other));
    }
    return *this;
}

std::string NbtError::text() const { return fmt::format("NBT at byte {}: {}", position, message); }

Result<NbtRead, NbtError> nbt_read(std::string_view bytes, NbtLimits const& limits) {
    return Reader(bytes, limits).read_root();
}

Result<std::string, NbtError> nbt_write(NbtDocument const& document, NbtLimits const& limits) {
    return Writer(limits).write_root(document);
}

NbtValue const* nbt_get(NbtValue const& value, std::string_view key) {
    auto const* compound = value.get_if<NbtCompound>();
    if (!compound) return nullptr;
    // One buffer per thread, so that lookups allocate nothing once it has grown.
    thread_local NbtString scratch;
    utf8_to_utf16(key, scratch);
    return compound->find(scratch);
}

NbtValue* nbt_get_mut(NbtValue& value, std::string_view key) {
    return const_cast<NbtValue*>(nbt_get(std::as_const(value), key));
}

std::string nbt_string_to_text(NbtString const& string) {
    std::string out;
    out.reserve((string.size() + 1) / 2);
    for (std::size_t i = 0; i < string.size(); ++i) {
        std::uint32_t unit = string[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < string.size() && string[i + 1] >= 0xDC00 &&
            string[i + 1] <= 0xDFFF) {
            base::append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (string[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            base::append_utf8(out, 0xFFFD);
        } else {
            base::append_utf8(out, unit);
        }
    }
    return out;
}

NbtString nbt_string_from_text(std::string_view text) {
    NbtString out;
    utf8_to_utf16(text, out);
    return out;
}

bool decode_modified_utf8(std::string_view text, NbtString& out) {
    auto const* bytes = reinterpret_cast<unsigned char const*>(text.data());
    std::size_t size = text.size();
    // A byte never makes more than one unit, so the string is sized once for all of them
    // and decoded straight into, then cut to what was decoded. Nearly every string is
    // ASCII: each byte is widened as it is looked at, and the string is decoded again
    // only when some byte was not ASCII. Invalid bytes leave the units before them.
    bool valid = true;
    overwrite(out, size, [&](char16_t* units, std::size_t) -> std::size_t {
        if (widen_ascii(bytes, size, units)) return size;
        std::size_t n = 0;
        for (std::size_t i = 0; i < size;) {
            unsigned char lead = bytes[i];
            if (lead < 0x80) {
                units[n++] = static_cast<char16_t>(lead);
                i += 1;
            } else if ((lead & 0xE0) == 0xC0) {
                if (i + 1 >= size || (bytes[i + 1] & 0xC0) != 0x80) break;
                units[n++] = static_cast<char16_t>(((lead & 0x1F) << 6) | (bytes[i + 1] & 0x3F));
                i += 2;
            } else if ((lead & 0xF0) == 0xE0) {
                if (i + 2 >= size || (bytes[i + 1] & 0xC0) != 0x80 || (bytes[i + 2] & 0xC0) != 0x80) break;
                units[n++] = static_cast<char16_t>(((lead & 0x0F) << 12) | ((bytes[i + 1] & 0x3F) << 6) |
                                                   (bytes[i + 2] & 0x3F));
                i += 3;
            } else {
                break;
            }
            if (i == size) return n;
        }
        valid = false;
        return n;
    });
    return valid;
}

NbtCompression nbt_compression_of(std::string_view bytes) {
    if (bytes.size() >= 2) {
        auto first = static_cast<unsigned char>(bytes[0]);
        auto second = static_cast<unsigned char>(bytes[1]);
        if (first == 0x1F && second == 0x8B) return NbtCompression::Gzip;
        // Only the 32 KiB window, without a preset dictionary: every zlib writer uses
        // it, and smaller windows would open with bytes that are also tag numbers.
        if (first == 0x78 && (first * 256 + second) % 31 == 0 && (second & 0x20) == 0) {
            return NbtCompression::Zlib;
        }
    }
    return NbtCompression::None;
}

Result<std::string> nbt_inflate(std::string_view bytes, std::uint64_t max_bytes) {
    if (nbt_compression_of(bytes) == NbtCompression::None) {
        if (bytes.size() > max_bytes) return fail("the file is larger than {} bytes", max_bytes);
        return std::string(bytes);
    }
    z_stream stream{};
    // 32 added to the window bits: zlib tells gzip and zlib headers apart itself.
    if (inflateInit2(&stream, 15 + 32) != Z_OK) return fail("the decompressor could not start");
    std::string out;
    out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(max_bytes, std::max<std::size_t>(bytes.size() * 4, 1 << 16))) + 1);
    std::size_t produced = 0;
    auto const* next = reinterpret_cast<unsigned char const*>(bytes.data());
    std::size_t remaining = bytes.size();
    int status = Z_OK;
    for (;;) {
        if (produced == out.size()) {
            // One byte past the cap is room enough to see that the stream goes on.
            std::uint64_t want = std::min<std::uint64_t>(out.size() * 2ull, max_bytes + 1);
            if (want <= out.size()) break;
            out.resize(static_cast<std::size_t>(want));
        }
        std::size_t feed = std::min<std::size_t>(remaining, 1u << 30);
        stream.next_in = const_cast<unsigned char*>(next);
        stream.avail_in = static_cast<uInt>(feed);
        std::size_t room = std::min<std::size_t>(out.size() - produced, 1u << 30);
        stream.next_out = reinterpret_cast<unsigned char*>(out.data() + produced);
        stream.avail_out = static_cast<uInt>(room);
        status = inflate(&stream, Z_NO_FLUSH);
        std::size_t used = feed - stream.avail_in;
        next += used;
        remaining -= used;
        produced += room - stream.avail_out;
        if (status == Z_STREAM_END) break;
        if (status == Z_BUF_ERROR && remaining == 0 && stream.avail_out != 0) break;
        if (status != Z_OK && status != Z_BUF_ERROR) break;
    }
    inflateEnd(&stream);
    if (produced > max_bytes) return fail("the file inflates to more than {} bytes", max_bytes);
    if (status == Z_STREAM_END) {
        out.resize(produced);
        return out;
    }
    if (status == Z_OK || status == Z_BUF_ERROR) return fail("the compressed data ends early");
    return fail("the compressed data is damaged");
}

Result<std::string> nbt_deflate(std::string_view bytes, NbtCompression compression) {
    if (compression == NbtCompression::None) return std::string(bytes);
    z_stream stream{};
    int window = compression == NbtCompression::Gzip ? 15 + 16 : 15;
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, window, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return fail("the compressor could not start");
    }
    std::string out;
    out.resize(deflateBound(&stream, bytes.size()));
    auto const* next = reinterpret_cast<unsigned char const*>(bytes.data());
    std::size_t remaining = bytes.size();
    std::size_t produced = 0;
    int status = Z_OK;
    while (status == Z_OK) {
        std::size_t feed = std::min<std::size_t>(remaining, 1u << 30);
        stream.next_in = const_cast<unsigned char*>(next);
        stream.avail_in = static_cast<uInt>(feed);
        std::size_t room = std::min<std::size_t>(out.size() - produced, 1u << 30);
        stream.next_out = reinterpret_cast<unsigned char*>(out.data() + produced);
        stream.avail_out = static_cast<uInt>(room);
        status = deflate(&stream, feed == remaining ? Z_FINISH : Z_NO_FLUSH);
        next += feed - stream.avail_in;
        remaining -= feed - stream.avail_in;
        produced += room - stream.avail_out;
    }
    deflateEnd(&stream);
    if (status != Z_STREAM_END) return fail("the data could not be compressed");
    out.resize(produced);
    return out;
}

Result<NbtFile> read_nbt_file(std::filesystem::path const& path, NbtLimits const& limits) {
    // A file past the limit holds no document the reader would take, compressed or not
    // (compressed data inflates to at least about its own size), so it is refused before
    // it is read into memory.
    std::string bytes = TRY(base::read_whole_file(path, limits.max_bytes));
    NbtFile file;
    file.compression = nbt_compression_of(bytes);
    if (file.compression != NbtCompression::None) {
        auto inflated = nbt_inflate(bytes, limits.max_bytes);
        if (!inflated) return fail("{}: {}", path.string(), inflated.error());
        bytes = std::move(*inflated);
    }
    auto read = nbt_read(bytes, limits);
    if (!read) return fail("{}: {}", path.string(), read.error().text());
    // Every file the game keeps (level.dat, servers.dat) has a compound at its top; any
    // other read as one would be written back over what the file holds.
    if (!read->document.value.is<NbtCompound>()) {
        return fail("{}: not a game data file: its top level is not a compound", path.string());
    }
    file.document = std::move(read->document);
    return file;
}

Result<void> write_nbt_file(std::filesystem::path const& path, NbtDocument const& document,
                            NbtCompression compression, NbtLimits const& limits) {
    auto bytes = nbt_write(document, limits);
    if (!bytes) return fail("{}: {}", path.string(), bytes.error().text());
    auto stored = nbt_deflate(*bytes, compression);
    if (!stored) return fail("{}: {}", path.string(), stored.error());
    return base::write_file_atomic(path, *stored);
}

}  // namespace varneth::core
