// The JSON of game preparation, read and written exactly as Python's json module does:
// the reader accepts NaN, Infinity and -Infinity, keeps integers as the digits written,
// keeps object members in document order (a repeated key keeps its first position and
// its last value) and words its failures as that module does, each ending in
// " at byte {offset}"; the writer gives json.dumps' bytes in three layouts.
// `base::json_record` stays the reader of the launcher's own records; this is the one
// JSON type of preparation.
// Guarantees: parsing nests at most `k_max_depth` levels, so hostile input cannot
// exhaust the stack; a failed parse returns no partial value.
// Thread rule: plain values and pure functions; any thread. A thread that has read a
// document keeps the reader's working lists (a few mebibytes at most) for its next.
// Memory: a value is 32 bytes and a text 16 (up to fifteen bytes inline). Longer
// texts and lists of values come from blocks of 64 KiB that each thread fills in order
// (a document of thousands of entries would otherwise ask malloc for three pieces per
// entry); a block goes back to the heap once all its pieces are gone, on whichever
// thread they go, so one piece kept long keeps its block. A thread counts its frees
// into a few blocks and hands a block's count on when it frees into others or ends,
// so an emptied block can wait for that. A thread keeps up to 2 MiB of emptied blocks for
// its next values and frees them when it ends. The pages of a new block, and of a list
// over 64 KiB, are asked of the system in one call instead of faulting in one at a
// time.
#pragma once

#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.hpp"

namespace varneth::prepare::pyjson {

namespace detail {
// Pieces up to this size come from the thread's block; larger ones from the heap.
inline constexpr std::size_t k_pooled_limit = 4096;
// Pieces of a block are aligned to this; types that need more come from the heap.
inline constexpr std::size_t k_pooled_align = 8;
void* pool_allocate(std::size_t bytes);
void pool_free(void* piece);
// Larger pieces (an asset index's list of thousands of members) from the heap, their
// pages asked for at once.
void* large_allocate(std::size_t bytes);
void large_free(void* piece);
}  // namespace detail

// The allocator of the value type's texts and lists (see Memory above). Stateless: any
// two compare equal, so lists move between values without copying.
template <class T>
struct PoolAllocator {
    using value_type = T;
    PoolAllocator() = default;
    template <class U>
    PoolAllocator(PoolAllocator<U> const&) {}
    T* allocate(std::size_t count) {
        if (alignof(T) > detail::k_pooled_align) {
            return std::allocator<T>().allocate(count);
        }
        if (count > detail::k_pooled_limit / sizeof(T)) {
            if (count > std::size_t(-1) / sizeof(T)) {
                throw std::bad_array_new_length();
            }
            return static_cast<T*>(detail::large_allocate(count * sizeof(T)));
        }
        return static_cast<T*>(detail::pool_allocate(count * sizeof(T)));
    }
    void deallocate(T* piece, std::size_t count) {
        if (alignof(T) > detail::k_pooled_align) {
            std::allocator<T>().deallocate(piece, count);
        } else if (count > detail::k_pooled_limit / sizeof(T)) {
            detail::large_free(piece);
        } else {
            detail::pool_free(piece);
        }
    }
    template <class U>
    friend bool operator==(PoolAllocator const&, PoolAllocator<U> const&) {
        return true;
    }
};

// A text of the value type, half the size of a std::string: up to fifteen bytes are
// kept inline, as a std::string keeps them (the keys and numbers that fill a game
// file), longer texts in one piece from the pool without a terminating NUL. The last
// of its sixteen bytes tells which: an inline text's size, or a mark for a piece.
// Read it as a std::string_view.
class Text {
public:
    static constexpr std::size_t k_inline = 15;

    Text() noexcept { m_bytes[k_inline] = 0; }
    // Implicit, as a std::string's are: members are written as {"key", value}.
    Text(std::string_view text) { assign(text); }
    Text(char const* text) : Text(std::string_view(text)) {}
    Text(std::string const& text) : Text(std::string_view(text)) {}
    Text(Text const& other) { assign(other.view()); }
    Text(Text&& other) noexcept {
        std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
        other.m_bytes[k_inline] = 0;
    }
    Text& operator=(Text const& other) {
        if (this != &other) {
            Text copy(other);
            swap(copy);
        }
        return *this;
    }
    Text& operator=(Text&& other) noexcept {
        Text taken(std::move(other));
        swap(taken);
        return *this;
    }
    Text& operator=(std::string_view text) { return *this = Text(text); }
    ~Text() {
        if (on_heap()) {
            release();
        }
    }

    char const* data() const noexcept { return on_heap() ? heap_data() : m_bytes; }
    std::size_t size() const noexcept { return on_heap() ? heap_size() : static_cast<unsigned char>(m_bytes[k_inline]); }
    std::size_t length() const noexcept { return size(); }
    bool empty() const noexcept { return size() == 0; }
    char const* begin() const noexcept { return data(); }
    char const* end() const noexcept { return data() + size(); }
    char operator[](std::size_t at) const noexcept { return data()[at]; }
    char front() const noexcept { return data()[0]; }
    char back() const noexcept { return data()[size() - 1]; }
    std::string_view view() const noexcept {
        return on_heap() ? std::string_view(heap_data(), heap_size())
                         : std::string_view(m_bytes, static_cast<unsigned char>(m_bytes[k_inline]));
    }
    operator std::string_view() const noexcept { return view(); }
    bool starts_with(std::string_view prefix) const noexcept { return view().starts_with(prefix); }
    bool ends_with(std::string_view suffix) const noexcept { return view().ends_with(suffix); }

    void swap(Text& other) noexcept {
        char bytes[sizeof m_bytes];
        std::memcpy(bytes, m_bytes, sizeof m_bytes);
        std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
        std::memcpy(other.m_bytes, bytes, sizeof m_bytes);
    }

    friend bool operator==(Text const& left, Text const& right) noexcept { return left.view() == right.view(); }
    template <class Other>
        requires(!std::is_same_v<Other, Text> && std::is_convertible_v<Other const&, std::string_view>)
    friend bool operator==(Text const& left, Other const& right) noexcept {
        return left.view() == std::string_view(right);
    }
    friend auto operator<=>(Text const& left, Text const& right) noexcept { return left.view() <=> right.view(); }
    template <class Other>
        requires(!std::is_same_v<Other, Text> && std::is_convertible_v<Other const&, std::string_view>)
    friend auto operator<=>(Text const& left, Other const& right) noexcept {
        return left.view() <=> std::string_view(right);
    }
    friend std::ostream& operator<<(std::ostream& out, Text const& text);

private:
    // A piece's pointer is in the first eight bytes and its size in the next seven;
    // the last byte is the mark, past any inline size.
    static constexpr unsigned char k_heap_mark = 0xFF;
    static constexpr std::uint64_t k_size_mask = (std::uint64_t{1} << 56) - 1;
    static_assert(std::endian::native == std::endian::little, "the mark is the size word's last byte");

    bool on_heap() const noexcept { return static_cast<unsigned char>(m_bytes[k_inline]) == k_heap_mark; }
    char* heap_data() const noexcept {
        char* piece;
        std::memcpy(&piece, m_bytes, sizeof piece);
        return piece;
    }
    std::size_t heap_size() const noexcept {
        std::uint64_t word;
        std::memcpy(&word, m_bytes + 8, sizeof word);
        return static_cast<std::size_t>(word & k_size_mask);
    }
    void assign(std::string_view text);
    void release() noexcept;

    alignas(8) char m_bytes[16];
};

class Value;
struct ValueBuilder;
using Array = std::vector<Value, PoolAllocator<Value>>;
using Member = std::pair<Text, Value>;
// A plain list, not a map: lookups find the first member with a key. Objects that
// `parse` and `insert` build have unique keys; code that builds the list directly
// answers for its own.
using Object = std::vector<Member, PoolAllocator<Member>>;

// An integer as its decimal text (optional "-", digits; never "-0"), any size.
struct IntText {
    IntText() = default;
    explicit IntText(std::string_view digits) : text(digits) {}
    // The reader's way in: the digits are copied once, where the value stays.
    IntText(char const* digits, std::size_t size) : text(std::string_view(digits, size)) {}
    Text text;
};

class Value {
public:
    enum class Kind { Null, Bool, Int, Float, Str, Array, Object };

    Value() noexcept {}
    Value(Value const& other) { copy_from(other); }
    // The value moved from keeps its kind, emptied, as a moved std::variant does.
    Value(Value&& other) noexcept { move_from(std::move(other)); }
    Value& operator=(Value const& other) {
        if (this != &other) {
            Value copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    Value& operator=(Value&& other) noexcept {
        if (this != &other) {
            destroy();
            move_from(std::move(other));
        }
        return *this;
    }
    ~Value() { destroy(); }

    static Value null() { return Value(); }
    static Value boolean(bool value) { return made<bool>(value); }
    // `text` must be an integer's decimal text (the caller's promise).
    static Value integer(std::string_view text) { return made<IntText>(IntText{text}); }
    static Value integer(std::int64_t number) { return integer(std::to_string(number)); }
    static Value number(double value) { return made<double>(value); }
    static Value string(std::string_view text) { return made<Text>(Text(text)); }
    static Value array(Array items = {}) { return made<Array>(std::move(items)); }
    static Value object(Object members = {}) { return made<Object>(std::move(members)); }

    Kind kind() const { return static_cast<Kind>(m_kind); }

    // The value of the first member named `key` of an Object; nothing otherwise.
    Value const* get(std::string_view key) const;
    Value* get(std::string_view key);
    // On an Object: replaces the value of the member named `key` in place, or appends
    // a new member. Any other kind is left unchanged.
    void insert(std::string_view key, Value value);

    Text const* as_str() const { return kind() == Kind::Str ? &m_data.text : nullptr; }
    Object const* as_object() const { return kind() == Kind::Object ? &m_data.object : nullptr; }
    Object* as_object() { return kind() == Kind::Object ? &m_data.object : nullptr; }
    Array const* as_array() const { return kind() == Kind::Array ? &m_data.array : nullptr; }
    Array* as_array() { return kind() == Kind::Array ? &m_data.array : nullptr; }
    std::optional<bool> as_bool() const;
    std::optional<double> as_float() const;
    // An Int's text; nothing for other kinds.
    Text const* int_text() const;
    // An Int that fits a signed 64-bit number; a Float is never converted.
    std::optional<std::int64_t> as_i64() const;

    // Python's equality: objects compare as maps (first member per key), an Int equals
    // a Float of the same whole value, NaN equals nothing, a Bool never equals a number.
    friend bool operator==(Value const& left, Value const& right);

private:
    // The reader builds values in place.
    friend struct ValueBuilder;

    // A union with the kind beside it rather than a std::variant: a document's values
    // are moved and destroyed by the million, and the variant dispatches each of those
    // through a table of calls where a switch here is inlined.
    union Data {
        Data() noexcept {}
        ~Data() {}
        bool boolean;
        IntText integer;
        double number;
        Text text;
        Array array;
        Object object;
    };

    template <class T>
    static constexpr Kind kind_of() {
        if constexpr (std::is_same_v<T, bool>) return Kind::Bool;
        else if constexpr (std::is_same_v<T, IntText>) return Kind::Int;
        else if constexpr (std::is_same_v<T, double>) return Kind::Float;
        else if constexpr (std::is_same_v<T, Text>) return Kind::Str;
        else if constexpr (std::is_same_v<T, Array>) return Kind::Array;
        else {
            static_assert(std::is_same_v<T, Object>);
            return Kind::Object;
        }
    }
    template <class T>
    T* slot() {
        if constexpr (std::is_same_v<T, bool>) return &m_data.boolean;
        else if constexpr (std::is_same_v<T, IntText>) return &m_data.integer;
        else if constexpr (std::is_same_v<T, double>) return &m_data.number;
        else if constexpr (std::is_same_v<T, Text>) return &m_data.text;
        else if constexpr (std::is_same_v<T, Array>) return &m_data.array;
        else return &m_data.object;
    }
    // Makes a T over a Null value; if that throws, the value stays Null.
    template <class T, class... Arguments>
    T& construct(Arguments&&... arguments) {
        T* made = std::construct_at(slot<T>(), std::forward<Arguments>(arguments)...);
        m_kind = static_cast<std::uint8_t>(kind_of<T>());
        return *made;
    }
    // Built in place: a reader makes millions of values.
    template <class T, class Argument>
    static Value made(Argument&& argument) {
        Value value;
        value.construct<T>(std::forward<Argument>(argument));
        return value;
    }
    // Over a value that holds nothing (Null, or just destroyed).
    void copy_from(Value const& other);
    void move_from(Value&& other) noexcept {
        switch (other.kind()) {
        case Kind::Null: break;
        case Kind::Bool: m_data.boolean = other.m_data.boolean; break;
        case Kind::Int: std::construct_at(&m_data.integer, std::move(other.m_data.integer)); break;
        case Kind::Float: m_data.number = other.m_data.number; break;
        case Kind::Str: std::construct_at(&m_data.text, std::move(other.m_data.text)); break;
        case Kind::Array: std::construct_at(&m_data.array, std::move(other.m_data.array)); break;
        case Kind::Object: std::construct_at(&m_data.object, std::move(other.m_data.object)); break;
        }
        m_kind = other.m_kind;
    }
    // Leaves the value Null.
    void destroy() noexcept {
        switch (kind()) {
        case Kind::Null:
        case Kind::Bool:
        case Kind::Float: break;
        case Kind::Int: std::destroy_at(&m_data.integer); break;
        case Kind::Str: std::destroy_at(&m_data.text); break;
        case Kind::Array: std::destroy_at(&m_data.array); break;
        case Kind::Object: std::destroy_at(&m_data.object); break;
        }
        m_kind = 0;
    }

    Data m_data;
    std::uint8_t m_kind = 0;
};

// Deeper nesting is refused ("Too deeply nested at byte N"); every file preparation
// reads nests a few levels.
inline constexpr std::size_t k_max_depth = 512;

// One whole document, already known to be UTF-8. Failures: Python's message (or ours
// where Python would keep a lone surrogate), " at byte ", the 0-based byte offset.
Result<Value> parse(std::string_view text);

struct WriteOptions {
    std::optional<int> indent;
    std::string_view item_separator;
    std::string_view key_separator;
};

// json.dumps(v), json.dumps(v, separators=(",", ":")) and json.dumps(v, indent=2).
inline constexpr WriteOptions DEFAULT_STYLE{std::nullopt, ", ", ": "};
inline constexpr WriteOptions COMPACT_STYLE{std::nullopt, ",", ":"};
inline constexpr WriteOptions INDENT2_STYLE{2, ",", ": "};

// Appends the value's text at nesting `level`.
void write_value(std::string& out, Value const& value, WriteOptions const& options, int level = 0);
std::string to_string(Value const& value, WriteOptions const& options);
// One text as a quoted, ASCII-only JSON string.
void write_string(std::string& out, std::string_view text);
// Python's repr of a float: the shortest digits that read back, "1e-05", "1e+16", "NaN".
std::string float_repr(double value);

}  // namespace varneth::prepare::pyjson
