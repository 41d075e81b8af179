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
// Memory: texts and lists of values come from blocks of 64 KiB that each thread fills in
// order (a document of thousands of entries would otherwise ask malloc for three pieces
// per entry); a block goes back to the system once all its pieces are gone, on whichever
// thread they go, so one piece kept long keeps its block. A thread keeps up to 2 MiB
// of emptied blocks for its next values and frees them when it ends. The pages of a new
// block, and of a list over 64 KiB, are asked of the system in one call instead of
// faulting in one at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.hpp"

namespace varneth::prepare::pyjson {

namespace detail {
// Pieces up to this size come from the thread's block; larger ones from the heap.
inline constexpr std::size_t k_pooled_limit = 4096;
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
        if (alignof(T) > alignof(std::max_align_t)) {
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
        if (alignof(T) > alignof(std::max_align_t)) {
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

// A text of the value type: a std::string whose bytes come from the pool.
using Text = std::basic_string<char, std::char_traits<char>, PoolAllocator<char>>;
// Found by argument lookup (the allocator is ours), so a Text compares with a plain
// string as one string with another.
inline bool operator==(Text const& left, std::string const& right) {
    return std::string_view(left) == std::string_view(right);
}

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
    explicit IntText(std::string digits) : text(std::move(digits)) {}
    // The reader's way in: the digits are copied once, where the value stays.
    IntText(char const* digits, std::size_t size) : text(digits, size) {}
    std::string text;
};

class Value {
public:
    enum class Kind { Null, Bool, Int, Float, Str, Array, Object };

    Value() = default;
    static Value null() { return Value(); }
    static Value boolean(bool value) { return made<bool>(value); }
    // `text` must be an integer's decimal text (the caller's promise).
    static Value integer(std::string text) { return made<IntText>(IntText{std::move(text)}); }
    static Value integer(std::int64_t number) { return integer(std::to_string(number)); }
    static Value number(double value) { return made<double>(value); }
    static Value string(std::string_view text) { return made<Text>(text); }
    static Value array(Array items = {}) { return made<Array>(std::move(items)); }
    static Value object(Object members = {}) { return made<Object>(std::move(members)); }

    Kind kind() const { return static_cast<Kind>(m_data.index()); }

    // The value of the first member named `key` of an Object; nothing otherwise.
    Value const* get(std::string_view key) const;
    Value* get(std::string_view key);
    // On an Object: replaces the value of the member named `key` in place, or appends
    // a new member. Any other kind is left unchanged.
    void insert(std::string_view key, Value value);

    Text const* as_str() const { return std::get_if<Text>(&m_data); }
    Object const* as_object() const { return std::get_if<Object>(&m_data); }
    Object* as_object() { return std::get_if<Object>(&m_data); }
    Array const* as_array() const { return std::get_if<Array>(&m_data); }
    Array* as_array() { return std::get_if<Array>(&m_data); }
    std::optional<bool> as_bool() const;
    std::optional<double> as_float() const;
    // An Int's text; nothing for other kinds.
    std::string const* int_text() const;
    // An Int that fits a signed 64-bit number; a Float is never converted.
    std::optional<std::int64_t> as_i64() const;

    // Python's equality: objects compare as maps (first member per key), an Int equals
    // a Float of the same whole value, NaN equals nothing, a Bool never equals a number.
    friend bool operator==(Value const& left, Value const& right);

private:
    // The reader builds values in place.
    friend struct ValueBuilder;
    using Data = std::variant<std::monostate, bool, IntText, double, Text, Array, Object>;
    // Built in place: a reader makes millions of values, and a variant moved from a
    // temporary costs a visit each time.
    template <class T, class Argument>
    static Value made(Argument&& argument) {
        Value value;
        value.m_data.template emplace<T>(std::forward<Argument>(argument));
        return value;
    }
    Data m_data;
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
