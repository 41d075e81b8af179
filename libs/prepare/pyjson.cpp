// Sections: Pool (the blocks texts and lists come from), Value (lookups and Python's
// equality), Reader (one pass over the text,
// values built in place), Writer (json.dumps' three layouts through one buffer).
#include "prepare/pyjson.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <charconv>
#include <locale.h>
#include <new>
#include <bit>
#include <ostream>
#include <stdexcept>
#include <functional>
#include <sys/mman.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/text.hpp"

namespace varneth::prepare::pyjson {

// ---------------------------------------------------------------------------------
// Pool

namespace {

// A block is aligned to its size, so a piece finds its block's header by masking its
// address. The header counts the block's live pieces: the filling thread counts its
// pieces privately and adds them once it leaves the block, while every free subtracts
// one at once; whoever brings the count to zero frees the block. Until the filling
// thread leaves, the count stays at or below zero, so no free can see it reach zero.
constexpr std::size_t k_block_size = std::size_t{1} << 16;

struct alignas(alignof(std::max_align_t)) BlockHeader {
    std::atomic<std::int64_t> live{0};
};

struct Filling {
    BlockHeader* block = nullptr;
    char* at = nullptr;
    char* end = nullptr;
    std::int64_t pieces = 0;
};

// Emptied blocks a thread keeps for its next pieces (2 MiB at most): the heap hands
// a freed block's pages back to the system, and a document read again would fault
// every page in anew.
struct Spares {
    static constexpr int k_capacity = 32;
    BlockHeader* blocks[k_capacity];
    int count = 0;
    bool closed = false;
};

// Plain data, so that a piece asked for while the thread's destructors run still finds
// its fields; `Leaver` hands the blocks back at thread exit.
thread_local Filling t_filling;
thread_local Spares t_spares;

// Frees into a few blocks, as a document's are when it is let go, counted here and
// subtracted from each block's count at once when its slot is wanted for another
// block or the thread ends: one atomic operation per block instead of one per piece.
// A few slots rather than one, because a document's frees take turns between blocks
// (an object's keys are made when it closes, long after its values), and one slot
// paid an atomic operation for nearly every piece. An emptied block is thus given back
// once a few other blocks have taken frees after it.
struct HeldFrees {
    static constexpr int k_slots = 4;
    BlockHeader* blocks[k_slots] = {};
    std::int64_t counts[k_slots] = {};
    // The slot handed on next, in turn.
    int next = 0;
};
thread_local HeldFrees t_frees;

void release_block(BlockHeader* block) {
    block->~BlockHeader();
    auto& spares = t_spares;
    if (!spares.closed && spares.count < Spares::k_capacity) {
        spares.blocks[spares.count++] = block;
        return;
    }
    std::free(block);
}

void subtract_frees(BlockHeader* block, std::int64_t count) {
    if (block->live.fetch_sub(count, std::memory_order_acq_rel) == count) {
        release_block(block);
    }
}

void hand_on_slot(HeldFrees& frees, int slot) {
    if (frees.blocks[slot] != nullptr) {
        auto* block = frees.blocks[slot];
        auto count = frees.counts[slot];
        frees.blocks[slot] = nullptr;
        frees.counts[slot] = 0;
        subtract_frees(block, count);
    }
}

void hand_on_frees(HeldFrees& frees) {
    for (int slot = 0; slot < HeldFrees::k_slots; ++slot) {
        hand_on_slot(frees, slot);
    }
}

void leave_block(Filling& filling) {
    if (filling.block == nullptr) {
        return;
    }
    auto* block = filling.block;
    auto pieces = filling.pieces;
    filling = Filling{};
    if (block->live.fetch_add(pieces, std::memory_order_acq_rel) + pieces == 0) {
        release_block(block);
    }
}

// Asks the system for a fresh block's pages in one call: a document's values fill
// every page of their blocks, and faulting them in one at a time costs about a third
// more than asking for the range at once (what stays is the system finding and
// zeroing each page). Older kernels refuse the request, and the pages then fault in
// one by one as before.
void populate(void* memory, std::size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
    constexpr int populate_write = MADV_POPULATE_WRITE;
#else
    constexpr int populate_write = 23;
#endif
    static std::atomic<bool> refused{false};
    static auto const page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    auto first = (reinterpret_cast<std::uintptr_t>(memory) + page - 1) & ~(page - 1);
    auto last = (reinterpret_cast<std::uintptr_t>(memory) + bytes) & ~(page - 1);
    if (last <= first || refused.load(std::memory_order_relaxed)) {
        return;
    }
    if (::madvise(reinterpret_cast<void*>(first), last - first, populate_write) != 0 && errno == EINVAL) {
        refused.store(true, std::memory_order_relaxed);
    }
}

// A block is a little short of its alignment: the heap puts its own header in front of
// each piece, and a block of the full size left the next one a gap of nearly a whole
// block (and a page or two of it touched) before the next aligned address. This
// much shorter, blocks follow one another with nothing between.
constexpr std::size_t k_block_bytes = k_block_size - 64;

// A fresh block from the heap, its pages asked for at once. The heap, not a mapping
// of the pool's own, so that what a document frees serves the heap's next uses too (a
// large write's buffer grows into it without faulting).
void* fresh_block() {
    void* memory = nullptr;
    if (::posix_memalign(&memory, k_block_size, k_block_bytes) != 0) {
        throw std::bad_alloc();
    }
    populate(memory, k_block_bytes);
    return memory;
}

struct Leaver {
    ~Leaver() {
        hand_on_frees(t_frees);
        leave_block(t_filling);
        auto& spares = t_spares;
        spares.closed = true;
        while (spares.count > 0) {
            std::free(spares.blocks[--spares.count]);
        }
    }
};
thread_local Leaver t_leaver;

}  // namespace

namespace {

// Out of the common path, which only moves the filling pointer.
[[gnu::noinline]] void start_block(Filling& filling) {
    (void)&t_leaver;  // makes sure the thread hands its block back when it ends
    leave_block(filling);
    auto& spares = t_spares;
    void* memory = spares.count > 0 ? spares.blocks[--spares.count] : fresh_block();
    filling.block = new (memory) BlockHeader();
    filling.at = static_cast<char*>(memory) + sizeof(BlockHeader);
    filling.end = static_cast<char*>(memory) + k_block_bytes;
}

}  // namespace

namespace {

// A piece of the block in hand, or null where the block lacks the room (and nothing
// is called).
char* piece_in_block(std::size_t bytes) {
    constexpr std::size_t align = detail::k_pooled_align;
    bytes = (bytes + align - 1) & ~(align - 1);
    auto& filling = t_filling;
    if (static_cast<std::size_t>(filling.end - filling.at) < bytes) [[unlikely]] {
        return nullptr;
    }
    char* piece = filling.at;
    filling.at += bytes;
    ++filling.pieces;
    return piece;
}

}  // namespace

// `piece_in_block` starting a block where needed, written out again: built on that
// function, an asset index's read took 2% more instructions.
void* detail::pool_allocate(std::size_t bytes) {
    constexpr std::size_t align = k_pooled_align;
    bytes = (bytes + align - 1) & ~(align - 1);
    auto& filling = t_filling;
    if (static_cast<std::size_t>(filling.end - filling.at) < bytes) [[unlikely]] {
        start_block(filling);
    }
    void* piece = filling.at;
    filling.at += bytes;
    ++filling.pieces;
    return piece;
}

void* detail::large_allocate(std::size_t bytes) {
    void* piece = ::operator new(bytes);
    // Below this the heap's pages are mostly mapped already.
    if (bytes >= k_block_size) {
        populate(piece, bytes);
    }
    return piece;
}

void detail::large_free(void* piece) { ::operator delete(piece); }

void detail::pool_free(void* piece) {
    auto* block = reinterpret_cast<BlockHeader*>(reinterpret_cast<std::uintptr_t>(piece) & ~(k_block_size - 1));
    auto& frees = t_frees;
    for (int slot = 0; slot < HeldFrees::k_slots; ++slot) {
        if (block == frees.blocks[slot]) {
            ++frees.counts[slot];
            return;
        }
    }
    if (t_spares.closed) {
        // The thread is ending: nothing would hand a held count on.
        subtract_frees(block, 1);
        return;
    }
    (void)&t_leaver;  // hands the held counts on when the thread ends
    int slot = frees.next;
    frees.next = (slot + 1) % HeldFrees::k_slots;
    hand_on_slot(frees, slot);
    frees.blocks[slot] = block;
    frees.counts[slot] = 1;
}

// ---------------------------------------------------------------------------------
// Text

// A document's pages are mostly its values and texts: these sizes are what the
// header promises.
static_assert(sizeof(Text) == 16);
static_assert(sizeof(Array) == 16 && sizeof(Object) == 16);
static_assert(sizeof(Value) == 16);
static_assert(sizeof(Member) == 32);

void Text::assign(std::string_view text) {
    auto size = text.size();
    char const* from = text.data();
    if (size <= k_inline) {
        // Two copies of fixed size that overlap as needed, instead of a call for a
        // few bytes.
        if (size >= 8) {
            std::memcpy(m_bytes, from, 8);
            std::memcpy(m_bytes + size - 8, from + size - 8, 8);
        } else if (size >= 4) {
            std::memcpy(m_bytes, from, 4);
            std::memcpy(m_bytes + size - 4, from + size - 4, 4);
        } else if (size > 0) {
            m_bytes[0] = from[0];
            m_bytes[size / 2] = from[size / 2];
            m_bytes[size - 1] = from[size - 1];
        }
        m_bytes[k_inline] = static_cast<char>(size);
        return;
    }
    // Keys and digests of a game file are a few dozen bytes: a piece of the block in
    // hand, filled by copies of 16 bytes that overlap as needed. Anything else (a
    // longer text, a full block) takes the long way, whose calls would otherwise cost
    // this path the saving of registers on every text.
    char* piece = size <= 64 ? piece_in_block(size) : nullptr;
    if (piece == nullptr) [[unlikely]] {
        assign_piece(text);
        return;
    }
    copy_short(piece, from, size);
    set_piece(piece, size);
}

void Text::assign_piece(std::string_view text) {
    if (text.size() > k_size_mask) {
        throw std::length_error("pyjson::Text");
    }
    char* piece = PoolAllocator<char>().allocate(text.size());
    if (text.size() <= 64) {
        copy_short(piece, text.data(), text.size());
    } else {
        std::memcpy(piece, text.data(), text.size());
    }
    set_piece(piece, text.size());
}

void Text::copy_short(char* piece, char const* from, std::size_t size) noexcept {
    if (size > 32) {
        std::memcpy(piece, from, 16);
        std::memcpy(piece + 16, from + 16, 16);
        std::memcpy(piece + size - 32, from + size - 32, 16);
        std::memcpy(piece + size - 16, from + size - 16, 16);
    } else {
        std::memcpy(piece, from, 16);
        std::memcpy(piece + size - 16, from + size - 16, 16);
    }
}

void Text::set_piece(char* piece, std::size_t size) noexcept {
    std::uint64_t word = size | (std::uint64_t{k_heap_mark} << 56);
    std::memcpy(m_bytes, &piece, sizeof piece);
    std::memcpy(m_bytes + 8, &word, sizeof word);
}

void Text::release() noexcept { PoolAllocator<char>().deallocate(heap_data(), heap_size()); }

std::ostream& operator<<(std::ostream& out, Text const& text) { return out << text.view(); }

// ---------------------------------------------------------------------------------
// Value

Value const* Value::get(std::string_view key) const {
    auto const* members = as_object();
    if (members == nullptr) {
        return nullptr;
    }
    for (auto const& member : *members) {
        if (member.first == key) {
            return &member.second;
        }
    }
    return nullptr;
}

Value* Value::get(std::string_view key) {
    return const_cast<Value*>(static_cast<Value const*>(this)->get(key));
}

void Value::insert(std::string_view key, Value value) {
    auto* members = as_object();
    if (members == nullptr) {
        return;
    }
    if (auto* existing = get(key)) {
        *existing = std::move(value);
        return;
    }
    members->emplace_back(Text(key), std::move(value));
}

std::optional<bool> Value::as_bool() const {
    if (tag() == tag_of(Kind::Bool)) {
        return m_data.boolean;
    }
    return std::nullopt;
}

std::optional<double> Value::as_float() const {
    if (tag() == tag_of(Kind::Float)) {
        return m_data.number;
    }
    return std::nullopt;
}

Text const* Value::int_text() const {
    if (kind() == Kind::Int) {
        return &m_data.text;
    }
    return nullptr;
}

void Value::copy_from(Value const& other) {
    set_tag(k_null_tag);
    switch (other.kind()) {
    case Kind::Null:
    case Kind::Bool:
    case Kind::Float: std::memcpy(static_cast<void*>(&m_data), &other.m_data, sizeof m_data); break;
    case Kind::Int: construct_int(other.m_data.text); break;
    case Kind::Str: construct_str(other.m_data.text); break;
    case Kind::Array: construct_list<Kind::Array>(other.m_data.array); break;
    case Kind::Object: construct_list<Kind::Object>(other.m_data.object); break;
    }
}

namespace {

std::optional<std::int64_t> parse_i64(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    std::int64_t number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || text == "-") {
        return std::nullopt;
    }
    return number;
}

// The nearest double of a number's text (ties to even); past the range, an infinity
// or zero of the number's sign, as Python's float() gives.
double text_to_double(std::string_view text) {
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc() && end == text.data() + text.size()) {
        return value;
    }
    // from_chars leaves out-of-range values unset; strtod in the C locale gives the
    // infinity or the zero (or the subnormal) with its sign.
    static locale_t const c_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    std::string copy(text);
    return strtod_l(copy.c_str(), nullptr, c_locale);
}

bool int_equals_float(std::string_view int_text, double number) {
    if (!std::isfinite(number) || std::trunc(number) != number) {
        return false;
    }
    return text_to_double(int_text) == number;
}

}  // namespace

std::optional<std::int64_t> Value::as_i64() const {
    if (auto const* text = int_text()) {
        return parse_i64(*text);
    }
    return std::nullopt;
}

bool operator==(Value const& left, Value const& right) {
    using Kind = Value::Kind;
    if (left.kind() == Kind::Int && right.kind() == Kind::Float) {
        return int_equals_float(*left.int_text(), *right.as_float());
    }
    if (left.kind() == Kind::Float && right.kind() == Kind::Int) {
        return int_equals_float(*right.int_text(), *left.as_float());
    }
    if (left.kind() != right.kind()) {
        return false;
    }
    switch (left.kind()) {
    case Kind::Null:
        return true;
    case Kind::Bool:
        return *left.as_bool() == *right.as_bool();
    case Kind::Int:
        return *left.int_text() == *right.int_text();
    case Kind::Float:
        return *left.as_float() == *right.as_float();
    case Kind::Str:
        return *left.as_str() == *right.as_str();
    case Kind::Array:
        return *left.as_array() == *right.as_array();
    case Kind::Object: {
        auto const& members = *left.as_object();
        if (members.size() != right.as_object()->size()) {
            return false;
        }
        for (auto const& [key, value] : members) {
            auto const* other = right.get(key);
            if (other == nullptr || !(value == *other)) {
                return false;
            }
        }
        return true;
    }
    }
    return false;
}

// ---------------------------------------------------------------------------------
// Reader

// Builds values in place: the reader writes each scalar straight into its final slot
// instead of moving it up through every level.
struct ValueBuilder {
    using Kind = Value::Kind;
    // A reader's slot is nearly always still null: it is built over that without
    // destroying anything first. If building throws (out of memory while copying a
    // text), the slot is a null again.
    static void clear(Value& value) {
        if (value.tag() != Value::k_null_tag) [[unlikely]] {
            value.destroy();
        }
    }
    static void set_str(Value& value, std::string_view text) {
        clear(value);
        value.construct_str(text);
    }
    static void set_int(Value& value, std::string_view digits) {
        clear(value);
        value.construct_int(digits);
    }
    static void set_bool(Value& value, bool boolean) {
        clear(value);
        value.m_data.boolean = boolean;
        value.set_tag(Value::tag_of(Kind::Bool));
    }
    static void set_float(Value& value, double number) {
        clear(value);
        value.m_data.number = number;
        value.set_tag(Value::tag_of(Kind::Float));
    }
    template <class... Arguments>
    static Array& set_array(Value& value, Arguments&&... arguments) {
        clear(value);
        value.construct_list<Kind::Array>(std::forward<Arguments>(arguments)...);
        return value.m_data.array;
    }
    template <class... Arguments>
    static Object& set_object(Value& value, Arguments&&... arguments) {
        clear(value);
        value.construct_list<Kind::Object>(std::forward<Arguments>(arguments)...);
        return value.m_data.object;
    }
    // Marks a value whose contents were just moved out as Null, so that dropping it
    // is no work: what a moved text or list keeps is empty and owns nothing.
    static void forget(Value& moved) { moved.set_tag(Value::k_null_tag); }
};

namespace {

// Objects up to this size find a repeated key by comparing keys pairwise; larger ones
// (an asset index holds thousands of members) through a hash table of positions.
constexpr std::size_t k_scan_limit = 16;

bool is_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool is_string_stop(char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte == '"' || byte == '\\' || byte < 32;
}

// Whether any of eight bytes is a quote, a backslash or a control byte: strings are
// scanned a word at a time, since most of a game file's bytes are inside strings.
bool word_has_string_stop(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    auto has_zero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    std::uint64_t below_space = (word - ones * 0x20) & ~word & highs;
    return (has_zero(word ^ (ones * '"')) | has_zero(word ^ (ones * '\\')) | below_space) != 0;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A member read but not yet in its object: the key stays where it was read (in the
// text, or among the escaped keys of the objects still open) until the object closes
// and makes its texts, each once in its final place.
struct PendingMember {
    PendingMember(std::size_t at, std::size_t size, bool escaped_key)
        : key_at(at), key_size(size), escaped(escaped_key) {}
    std::size_t key_at;
    std::size_t key_size;
    bool escaped;
    Value value;
};

// The reader's working lists, kept per thread between documents up to about a
// mebibyte each, so that a run of small reads allocates them once.
struct Scratch {
    std::string unescaped;
    std::string escaped_keys;
    std::vector<Value> items;
    std::vector<PendingMember> members;
    std::vector<std::uint32_t> slots;
    std::vector<bool> repeated;

    template <class List>
    static void release(List& list) {
        list.clear();
        if (list.capacity() * sizeof(typename List::value_type) > (std::size_t{1} << 20)) {
            List().swap(list);
        }
    }
    void done() {
        release(unescaped);
        release(escaped_keys);
        release(items);
        release(members);
        release(slots);
    }
};

thread_local Scratch t_scratch;

// One document read depth first. A container's children collect on a scratch stack
// and move once into a list of their exact size; scalars are built where they stay.
// A failure keeps its message and offset and unwinds by returning false.
class Reader {
public:
    explicit Reader(std::string_view text)
        : m_begin(text.data()), m_at(text.data()), m_end(text.data() + text.size()) {}
    Reader(Reader const&) = delete;
    Reader& operator=(Reader const&) = delete;
    ~Reader() { t_scratch.done(); }

    Result<Value> document() {
        Value value;
        skip_white_space();
        if (!scan_value(value, 0)) {
            return failure();
        }
        skip_white_space();
        if (m_at != m_end) {
            error_at("Extra data", m_at);
            return failure();
        }
        return value;
    }

private:
    tl::unexpected<std::string> failure() const { return fail("{} at byte {}", m_message, m_error_offset); }

    bool error_at(std::string_view message, char const* at) {
        m_message = message;
        m_error_offset = static_cast<std::size_t>(at - m_begin);
        return false;
    }

    // Most tokens are followed by nothing or by the one space of Python's ", " and
    // ": ": that space is taken, then one comparison rules out any more.
    void skip_white_space() {
        if (m_at != m_end && *m_at == ' ') {
            ++m_at;
        }
        if (m_at != m_end && static_cast<unsigned char>(*m_at) <= ' ') [[unlikely]] {
            skip_more_white_space();
        }
    }

    [[gnu::noinline]] void skip_more_white_space() {
        while (m_at != m_end && is_white_space(*m_at)) {
            ++m_at;
        }
    }

    bool literal(std::string_view word) const {
        return static_cast<std::size_t>(m_end - m_at) >= word.size() &&
               std::memcmp(m_at, word.data(), word.size()) == 0;
    }

    bool digit_at(char const* at) const { return at < m_end && is_digit(*at); }

    // Where a container goes once it closes: a value that stays put (the document's),
    // or a pending item or member found again by its index, since the container's
    // children move the scratch stacks meanwhile. Built in its place rather than in
    // the caller's frame and moved there: that copy, read back at once over the
    // narrower writes that made it, stalled the processor once per container.
    struct Slot {
        enum class Stack : std::uint8_t { None, Items, Members };
        Value* fixed;
        std::size_t index;
        Stack stack;
    };

    Value& place(Slot const& slot) {
        switch (slot.stack) {
        case Slot::Stack::Items: return m_items[slot.index];
        case Slot::Stack::Members: return m_members[slot.index].value;
        case Slot::Stack::None: break;
        }
        return *slot.fixed;
    }

    // At a '[' or '{' inside a container of `depth`.
    bool read_container(Slot const& slot, std::size_t depth) {
        return *m_at == '{' ? read_object(slot, depth + 1) : read_array(slot, depth + 1);
    }

    // `out` must stay where it is while it is read (a container is built in it when
    // it closes).
    bool scan_value(Value& out, std::size_t depth) {
        if (m_at == m_end) {
            return error_at("Expecting value", m_at);
        }
        switch (*m_at) {
        case '"': {
            std::string_view text;
            if (!scan_string(text)) {
                return false;
            }
            ValueBuilder::set_str(out, text);
            return true;
        }
        case '{':
            return read_object(Slot{&out, 0, Slot::Stack::None}, depth + 1);
        case '[':
            return read_array(Slot{&out, 0, Slot::Stack::None}, depth + 1);
        case 'n':
            if (literal("null")) {
                m_at += 4;
                return true;
            }
            break;
        case 't':
            if (literal("true")) {
                m_at += 4;
                ValueBuilder::set_bool(out, true);
                return true;
            }
            break;
        case 'f':
            if (literal("false")) {
                m_at += 5;
                ValueBuilder::set_bool(out, false);
                return true;
            }
            break;
        case 'N':
            if (literal("NaN")) {
                m_at += 3;
                ValueBuilder::set_float(out, std::numeric_limits<double>::quiet_NaN());
                return true;
            }
            break;
        case 'I':
            if (literal("Infinity")) {
                m_at += 8;
                ValueBuilder::set_float(out, std::numeric_limits<double>::infinity());
                return true;
            }
            break;
        case '-':
            if (literal("-Infinity")) {
                m_at += 9;
                ValueBuilder::set_float(out, -std::numeric_limits<double>::infinity());
                return true;
            }
            return read_number(out);
        default:
            if (is_digit(*m_at)) {
                return read_number(out);
            }
            break;
        }
        return error_at("Expecting value", m_at);
    }

    bool read_number(Value& out) {
        char const* start = m_at;
        char const* at = start;
        if (*at == '-') {
            ++at;
        }
        if (!digit_at(at)) {
            return error_at("Expecting value", start);
        }
        if (*at == '0') {
            ++at;
        } else {
            while (digit_at(at)) {
                ++at;
            }
        }
        bool is_float = false;
        if (at < m_end && *at == '.' && digit_at(at + 1)) {
            at += 1;
            while (digit_at(at)) {
                ++at;
            }
            is_float = true;
        }
        if (at < m_end && (*at == 'e' || *at == 'E')) {
            char const* exponent = at + 1;
            if (exponent < m_end && (*exponent == '+' || *exponent == '-')) {
                ++exponent;
            }
            if (digit_at(exponent)) {
                at = exponent;
                while (digit_at(at)) {
                    ++at;
                }
                is_float = true;
            }
        }
        m_at = at;
        std::string_view number(start, static_cast<std::size_t>(at - start));
        if (is_float) {
            ValueBuilder::set_float(out, text_to_double(number));
        } else if (number == "-0") {
            ValueBuilder::set_int(out, "0");
        } else {
            ValueBuilder::set_int(out, number);
        }
        return true;
    }

    // Four hex digits at the reading position.
    bool scan_hex4(std::uint32_t& unit) {
        if (m_end - m_at < 4) {
            return error_at("Invalid \\uXXXX escape", m_at);
        }
        unit = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            int digit = hex_digit(m_at[i]);
            if (digit < 0) {
                return error_at("Invalid \\uXXXX escape", m_at);
            }
            unit = unit * 16 + static_cast<std::uint32_t>(digit);
        }
        m_at += 4;
        return true;
    }

    bool read_unicode_escape(std::uint32_t& code_point) {
        std::uint32_t unit = 0;
        if (!scan_hex4(unit)) {
            return false;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF && literal("\\u")) {
            char const* after_first = m_at;
            m_at += 2;
            std::uint32_t low = 0;
            if (!scan_hex4(low)) {
                return false;
            }
            if (low >= 0xDC00 && low <= 0xDFFF) {
                code_point = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                return true;
            }
            m_at = after_first;
        }
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            return error_at("Lone surrogate (Python keeps it; Varneth's files have none)", m_at);
        }
        code_point = unit;
        return true;
    }

    // The end of the run of plain string bytes from `run`: sixteen bytes at a time
    // where the processor has SSE2 (every x86-64 does), else eight.
    char const* plain_run(char const* run) const {
#if defined(__SSE2__)
        __m128i const quote = _mm_set1_epi8('"');
        __m128i const backslash = _mm_set1_epi8('\\');
        __m128i const last_control = _mm_set1_epi8(31);
        while (m_end - run >= 16) {
            __m128i bytes = _mm_loadu_si128(reinterpret_cast<__m128i const*>(run));
            __m128i stops = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                _mm_cmpeq_epi8(_mm_min_epu8(bytes, last_control), bytes));
            if (auto mask = static_cast<unsigned>(_mm_movemask_epi8(stops)); mask != 0) {
                return run + std::countr_zero(mask);
            }
            run += 16;
        }
#endif
        while (m_end - run >= 8) {
            std::uint64_t word;
            std::memcpy(&word, run, sizeof word);
            if (word_has_string_stop(word)) {
                break;
            }
            run += 8;
        }
        while (run != m_end && !is_string_stop(*run)) {
            ++run;
        }
        return run;
    }

    // The string at the reading position (its opening quote). `out` views the text
    // itself when the string holds no escape, which is nearly always, and otherwise
    // the reader's buffer, valid until the next string is read.
    // The plain case is inlined where strings are read; escapes go the long way.
    [[gnu::always_inline]] bool scan_string(std::string_view& out) {
        ++m_at;
        char const* run = plain_run(m_at);
        if (run != m_end && *run == '"') [[likely]] {
            out = std::string_view(m_at, static_cast<std::size_t>(run - m_at));
            m_at = run + 1;
            return true;
        }
        return read_escaped_string(out, run);
    }

    [[gnu::noinline]] bool read_escaped_string(std::string_view& out, char const* run) {
        m_unescaped.clear();
        for (;;) {
            m_unescaped.append(m_at, static_cast<std::size_t>(run - m_at));
            m_at = run;
            if (m_at == m_end || static_cast<unsigned char>(*m_at) < 32) {
                return error_at("Unterminated string or control character", m_at);
            }
            if (*m_at == '"') {
                ++m_at;
                out = m_unescaped;
                return true;
            }
            ++m_at;
            if (m_at == m_end) {
                return error_at("Unterminated string", m_end);
            }
            char letter = *m_at++;
            switch (letter) {
            case '"': m_unescaped += '"'; break;
            case '\\': m_unescaped += '\\'; break;
            case '/': m_unescaped += '/'; break;
            case 'b': m_unescaped += '\b'; break;
            case 'f': m_unescaped += '\f'; break;
            case 'n': m_unescaped += '\n'; break;
            case 'r': m_unescaped += '\r'; break;
            case 't': m_unescaped += '\t'; break;
            case 'u': {
                std::uint32_t code_point = 0;
                if (!read_unicode_escape(code_point)) {
                    return false;
                }
                base::append_utf8(m_unescaped, code_point);
                break;
            }
            default: return error_at("Invalid \\escape", m_at);
            }
            run = plain_run(m_at);
        }
    }

    static bool opens_container(char c) { return c == '[' || c == '{'; }

    bool read_array(Slot const& out, std::size_t depth) {
        if (depth > k_max_depth) {
            return error_at("Too deeply nested", m_at);
        }
        ++m_at;
        skip_white_space();
        if (m_at != m_end && *m_at == ']') {
            ++m_at;
            ValueBuilder::set_array(place(out));
            return true;
        }
        std::size_t mark = m_items.size();
        for (;;) {
            if (m_at != m_end && opens_container(*m_at)) {
                m_items.emplace_back();
                if (!read_container(Slot{nullptr, m_items.size() - 1, Slot::Stack::Items}, depth)) {
                    return false;
                }
            } else if (!scan_value(m_items.emplace_back(), depth)) {
                return false;
            }
            if (m_at == m_end || (*m_at != ',' && *m_at != ']')) {
                skip_white_space();
            }
            if (m_at != m_end && *m_at == ',') {
                ++m_at;
                skip_white_space();
                continue;
            }
            if (m_at != m_end && *m_at == ']') {
                ++m_at;
                auto first = m_items.begin() + static_cast<std::ptrdiff_t>(mark);
                ValueBuilder::set_array(place(out), std::make_move_iterator(first),
                                        std::make_move_iterator(m_items.end()));
                for (auto item = first; item != m_items.end(); ++item) {
                    ValueBuilder::forget(*item);
                }
                m_items.erase(first, m_items.end());
                return true;
            }
            return error_at("Expecting ',' delimiter", m_at);
        }
    }

    bool read_object(Slot const& out, std::size_t depth) {
        if (depth > k_max_depth) {
            return error_at("Too deeply nested", m_at);
        }
        ++m_at;
        skip_white_space();
        if (m_at != m_end && *m_at == '}') {
            ++m_at;
            ValueBuilder::set_object(place(out));
            return true;
        }
        std::size_t mark = m_members.size();
        std::size_t keys_mark = m_escaped_keys.size();
        for (;;) {
            skip_white_space();
            if (m_at == m_end || *m_at != '"') {
                return error_at("Expecting property name enclosed in double quotes", m_at);
            }
            std::string_view key;
            if (!scan_string(key)) {
                return false;
            }
            if (key.data() >= m_begin && key.data() <= m_end) {
                m_members.emplace_back(static_cast<std::size_t>(key.data() - m_begin), key.size(), false);
            } else {
                m_members.emplace_back(m_escaped_keys.size(), key.size(), true);
                m_escaped_keys.append(key);
            }
            // Most documents put the colon and the comma right after what precedes
            // them: white space is looked for only when they are not there.
            if (m_at == m_end || *m_at != ':') {
                skip_white_space();
                if (m_at == m_end || *m_at != ':') {
                    return error_at("Expecting ':' delimiter", m_at);
                }
            }
            ++m_at;
            skip_white_space();
            if (m_at != m_end && opens_container(*m_at)) {
                if (!read_container(Slot{nullptr, m_members.size() - 1, Slot::Stack::Members}, depth)) {
                    return false;
                }
            } else if (!scan_value(m_members.back().value, depth)) {
                return false;
            }
            if (m_at == m_end || (*m_at != ',' && *m_at != '}')) {
                skip_white_space();
            }
            if (m_at != m_end && *m_at == ',') {
                ++m_at;
                continue;
            }
            if (m_at != m_end && *m_at == '}') {
                ++m_at;
                close_object(out, mark);
                m_escaped_keys.resize(keys_mark);
                return true;
            }
            return error_at("Expecting ',' delimiter", m_at);
        }
    }

    // Moves the members above `mark` into `out`. A repeated key keeps its first
    // position and takes the last value, as a dict that is assigned in order.
    std::string_view key_of(PendingMember const& member) const {
        char const* base = member.escaped ? m_escaped_keys.data() : m_begin;
        return std::string_view(base + member.key_at, member.key_size);
    }

    // Keys of one object mostly differ in length or first byte, which spares the
    // library's comparison call.
    bool same_key(PendingMember const& left, PendingMember const& right) const {
        if (left.key_size != right.key_size) {
            return false;
        }
        auto a = key_of(left);
        auto b = key_of(right);
        return a.empty() || (a.front() == b.front() && a == b);
    }

    void close_object(Slot const& out, std::size_t mark) {
        auto first = m_members.begin() + static_cast<std::ptrdiff_t>(mark);
        auto count = static_cast<std::size_t>(m_members.end() - first);
        std::size_t repeated = count <= k_scan_limit ? merge_small(&*first, count) : merge_large(&*first, count);
        // The slot is below the mark: placing it moves nothing.
        auto& members = ValueBuilder::set_object(place(out));
        members.reserve(count - repeated);
        for (std::size_t i = 0; i < count; ++i) {
            if (repeated == 0 || !m_repeated[i]) {
                auto& member = first[static_cast<std::ptrdiff_t>(i)];
                members.emplace_back(std::piecewise_construct, std::forward_as_tuple(key_of(member)),
                                     std::forward_as_tuple(std::move(member.value)));
                ValueBuilder::forget(member.value);
            }
        }
        m_members.erase(first, m_members.end());
    }

    // Marks a repeat of an earlier key in `m_repeated` and gives its value to the
    // first member of that key. The first match found is always the first member:
    // any later one of the key is itself a repeat of it.
    void mark_repeat(PendingMember* members, std::size_t earlier, std::size_t repeat) {
        members[earlier].value = std::move(members[repeat].value);
        m_repeated[repeat] = true;
    }

    std::size_t merge_small(PendingMember* members, std::size_t count) {
        std::size_t repeated = 0;
        for (std::size_t i = 1; i < count; ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                if (same_key(members[j], members[i])) {
                    if (repeated++ == 0) {
                        m_repeated.assign(count, false);
                    }
                    mark_repeat(members, j, i);
                    break;
                }
            }
        }
        return repeated;
    }

    // Every byte of the key, eight at a time, inline: the library's hash is a call
    // that costs more than the rest of a short key's reading.
    static std::size_t key_hash(std::string_view key) {
        std::uint64_t hash = key.size() * 0x9E3779B97F4A7C15ULL;
        std::size_t at = 0;
        for (; at + 8 <= key.size(); at += 8) {
            std::uint64_t word;
            std::memcpy(&word, key.data() + at, 8);
            hash = (hash ^ word) * 0xC2B2AE3D27D4EB4FULL;
            hash ^= hash >> 31;
        }
        // The last bytes: the final eight again (overlapping) where the key has them,
        // else one by one; either way no call and no partial store to read back.
        std::uint64_t rest = 0;
        if (at < key.size()) {
            if (key.size() >= 8) {
                std::memcpy(&rest, key.data() + key.size() - 8, 8);
            } else {
                for (std::size_t i = 0; i < key.size(); ++i) {
                    rest |= std::uint64_t{static_cast<unsigned char>(key[i])} << (8 * i);
                }
            }
        }
        hash = (hash ^ rest) * 0xC2B2AE3D27D4EB4FULL;
        return static_cast<std::size_t>(hash ^ (hash >> 29) ^ (hash >> 47));
    }

    // Open addressing over positions + 1 (0 is empty), at most half full.
    std::size_t merge_large(PendingMember* members, std::size_t count) {
        std::size_t capacity = std::bit_ceil(count * 2);
        std::size_t mask = capacity - 1;
        m_slots.assign(capacity, 0);
        std::size_t repeated = 0;
        for (std::size_t i = 0; i < count; ++i) {
            std::string_view key = key_of(members[i]);
            for (std::size_t slot = key_hash(key) & mask;; slot = (slot + 1) & mask) {
                auto held = m_slots[slot];
                if (held == 0) {
                    m_slots[slot] = static_cast<std::uint32_t>(i + 1);
                    break;
                }
                if (key_of(members[held - 1]) == key) {
                    if (repeated++ == 0) {
                        m_repeated.assign(count, false);
                    }
                    mark_repeat(members, held - 1, i);
                    break;
                }
            }
        }
        return repeated;
    }

    char const* m_begin;
    char const* m_at;
    char const* m_end;
    std::string_view m_message;
    std::size_t m_error_offset = 0;
    std::string& m_unescaped = t_scratch.unescaped;
    std::vector<Value>& m_items = t_scratch.items;
    std::string& m_escaped_keys = t_scratch.escaped_keys;
    std::vector<PendingMember>& m_members = t_scratch.members;
    std::vector<std::uint32_t>& m_slots = t_scratch.slots;
    std::vector<bool>& m_repeated = t_scratch.repeated;
};

}  // namespace

Result<Value> parse(std::string_view text) {
    return Reader(text).document();
}

// ---------------------------------------------------------------------------------
// Writer

namespace {

// The writer's output: a buffer of its own written through a pointer, since a write
// is a long run of small appends and libstdc++ keeps std::string's own append out of
// line. It grows by realloc, which moves a large buffer's pages instead of copying
// and zero-filling them as a growing std::string does, and is appended to the string
// once by `finish`.
class Sink {
public:
    explicit Sink(std::string& out) : m_out(out) {}
    Sink(Sink const&) = delete;
    Sink& operator=(Sink const&) = delete;
    ~Sink() { std::free(m_buffer); }

    void finish() { m_out.append(m_buffer, m_size); }

    // Room for `count` more bytes; write them at the pointer returned, then `advance`.
    char* room(std::size_t count) {
        if (m_capacity - m_size < count) {
            grow(count);
        }
        return m_buffer + m_size;
    }
    void advance(char const* end) { m_size = static_cast<std::size_t>(end - m_buffer); }

    void put(char c) {
        *room(1) = c;
        ++m_size;
    }
    void put(std::string_view text) {
        std::memcpy(room(text.size()), text.data(), text.size());
        m_size += text.size();
    }
    void spaces(std::size_t count) {
        std::memset(room(count), ' ', count);
        m_size += count;
    }

private:
    void grow(std::size_t count) {
        auto capacity = std::max({m_capacity * 2, m_size + count, std::size_t{16384}});
        auto* grown = static_cast<char*>(std::realloc(m_buffer, capacity));
        if (grown == nullptr) {
            throw std::bad_alloc();
        }
        m_buffer = grown;
        m_capacity = capacity;
    }

    std::string& m_out;
    char* m_buffer = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

// Python's repr of a float, written at `out`; at most 25 bytes ("-2.2250738585072014e-308").
char* write_float(char* out, double value) {
    auto put = [&](std::string_view text) {
        std::memcpy(out, text.data(), text.size());
        out += text.size();
    };
    if (std::isnan(value)) {
        put("NaN");
        return out;
    }
    if (std::isinf(value)) {
        put(value > 0 ? "Infinity" : "-Infinity");
        return out;
    }
    if (std::signbit(value)) {
        *out++ = '-';
    }
    if (value == 0) {
        put("0.0");
        return out;
    }
    // The shortest digits that read back, as d.ddde±x; laid out below as Python's repr.
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
    // "d[.ddd]e±XX": read from the end, the exponent's digits back to their sign.
    char const* e_at = result.ptr - 1;
    int exponent = 0;
    for (int scale = 1; *e_at != '+' && *e_at != '-'; --e_at, scale *= 10) {
        exponent += (*e_at - '0') * scale;
    }
    if (*e_at == '-') {
        exponent = -exponent;
    }
    --e_at;
    char digit_buffer[32];
    std::size_t n = 0;
    digit_buffer[n++] = buffer[0];
    for (char const* c = buffer + 2; c < e_at; ++c) {
        digit_buffer[n++] = *c;
    }
    while (n > 1 && digit_buffer[n - 1] == '0') {
        --n;
    }
    std::string_view digits(digit_buffer, n);

    auto count = static_cast<int>(n);
    if (exponent < -4 || exponent > 15) {
        *out++ = digits[0];
        if (count > 1) {
            *out++ = '.';
            put(digits.substr(1));
        }
        *out++ = 'e';
        *out++ = exponent < 0 ? '-' : '+';
        int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10) {
            *out++ = '0';
        }
        out = std::to_chars(out, out + 4, magnitude).ptr;
    } else if (exponent >= 0) {
        auto whole = static_cast<std::size_t>(exponent + 1);
        if (exponent + 1 < count) {
            put(digits.substr(0, whole));
            *out++ = '.';
            put(digits.substr(whole));
        } else {
            put(digits);
            std::memset(out, '0', whole - n);
            out += whole - n;
            put(".0");
        }
    } else {
        put("0.");
        auto zeros = static_cast<std::size_t>(-exponent - 1);
        std::memset(out, '0', zeros);
        out += zeros;
        put(digits);
    }
    return out;
}

}  // namespace

std::string float_repr(double value) {
    char buffer[32];
    return std::string(buffer, write_float(buffer, value));
}

namespace {

constexpr char k_hex[] = "0123456789abcdef";

char* write_unit(char* out, std::uint32_t unit) {
    out[0] = '\\';
    out[1] = 'u';
    out[2] = k_hex[(unit >> 12) & 0xF];
    out[3] = k_hex[(unit >> 8) & 0xF];
    out[4] = k_hex[(unit >> 4) & 0xF];
    out[5] = k_hex[unit & 0xF];
    return out + 6;
}

// The code point of the UTF-8 sequence at `at` and its length; a malformed byte reads
// as U+FFFD of length 1 (texts from `parse` are always well formed).
std::pair<std::uint32_t, std::size_t> decode_utf8(std::string_view text, std::size_t at) {
    auto byte = static_cast<unsigned char>(text[at]);
    std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 0;
    if (length == 0 || byte >= 0xF8 || at + length > text.size()) {
        return {0xFFFD, 1};
    }
    std::uint32_t code_point = byte & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            return {0xFFFD, 1};
        }
        code_point = (code_point << 6) | (next & 0x3F);
    }
    return {code_point, length};
}

// Each input byte becomes at most six output bytes (a control byte as \u00XX; four
// bytes of UTF-8 as two \uXXXX), plus the quotes.
void put_string(Sink& sink, std::string_view text) {
    char* out = sink.room(text.size() * 6 + 2);
    *out++ = '"';
    std::size_t at = 0;
    while (at < text.size()) {
        auto byte = static_cast<unsigned char>(text[at]);
        if (byte >= 32 && byte < 127 && byte != '"' && byte != '\\') {
            *out++ = static_cast<char>(byte);
            ++at;
            continue;
        }
        char escaped = 0;
        switch (byte) {
        case '"': escaped = '"'; break;
        case '\\': escaped = '\\'; break;
        case '\b': escaped = 'b'; break;
        case '\t': escaped = 't'; break;
        case '\n': escaped = 'n'; break;
        case '\f': escaped = 'f'; break;
        case '\r': escaped = 'r'; break;
        default: break;
        }
        if (escaped != 0) {
            *out++ = '\\';
            *out++ = escaped;
            ++at;
            continue;
        }
        if (byte < 128) {
            out = write_unit(out, byte);
            ++at;
            continue;
        }
        auto [code_point, length] = decode_utf8(text, at);
        at += length;
        if (code_point >= 0x10000) {
            code_point -= 0x10000;
            out = write_unit(out, 0xD800 + (code_point >> 10));
            out = write_unit(out, 0xDC00 + (code_point & 0x3FF));
        } else {
            out = write_unit(out, code_point);
        }
    }
    *out++ = '"';
    sink.advance(out);
}

void new_line(Sink& sink, WriteOptions const& options, int level) {
    sink.put('\n');
    sink.spaces(static_cast<std::size_t>(*options.indent * level));
}

void put_value(Sink& sink, Value const& value, WriteOptions const& options, int level) {
    switch (value.kind()) {
    case Value::Kind::Null:
        sink.put("null");
        return;
    case Value::Kind::Bool:
        sink.put(*value.as_bool() ? "true" : "false");
        return;
    case Value::Kind::Int:
        sink.put(*value.int_text());
        return;
    case Value::Kind::Float:
        sink.advance(write_float(sink.room(32), *value.as_float()));
        return;
    case Value::Kind::Str:
        put_string(sink, *value.as_str());
        return;
    case Value::Kind::Array: {
        auto const& items = *value.as_array();
        if (items.empty()) {
            sink.put("[]");
            return;
        }
        sink.put('[');
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i > 0) {
                sink.put(options.item_separator);
            }
            if (options.indent) {
                new_line(sink, options, level + 1);
            }
            put_value(sink, items[i], options, level + 1);
        }
        if (options.indent) {
            new_line(sink, options, level);
        }
        sink.put(']');
        return;
    }
    case Value::Kind::Object: {
        auto const& members = *value.as_object();
        if (members.empty()) {
            sink.put("{}");
            return;
        }
        sink.put('{');
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (i > 0) {
                sink.put(options.item_separator);
            }
            if (options.indent) {
                new_line(sink, options, level + 1);
            }
            put_string(sink, members[i].first);
            sink.put(options.key_separator);
            put_value(sink, members[i].second, options, level + 1);
        }
        if (options.indent) {
            new_line(sink, options, level);
        }
        sink.put('}');
        return;
    }
    }
}

}  // namespace

void write_value(std::string& out, Value const& value, WriteOptions const& options, int level) {
    Sink sink(out);
    put_value(sink, value, options, level);
    sink.finish();
}

std::string to_string(Value const& value, WriteOptions const& options) {
    std::string out;
    write_value(out, value, options, 0);
    return out;
}

}  // namespace varneth::prepare::pyjson
