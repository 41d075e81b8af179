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
// Memory: a value is 16 bytes, as is a text (up to fifteen bytes inline), so an
// object's member is 32: a document's pages are mostly these. Longer texts and lists
// of values come from blocks of 64 KiB that each thread fills in order (a document of
// thousands of entries would otherwise ask malloc for three pieces per entry); a block goes back to the heap once all its pieces are gone, on whichever
// thread they go, so one piece kept long keeps its block. A thread counts its frees
// into a few blocks and hands a block's count on when it frees into others or ends,
// so an emptied block can wait for that. A thread keeps up to 2 MiB of emptied blocks for
// its next values and frees them when it ends. The pages of a new block, and of a list
// over 64 KiB, are asked of the system in one call instead of faulting in one at a
// time.
#pragma once

#include <algorithm>
#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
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
// of its sixteen bytes tells which: an inline text's size in its low four bits, or a
// piece when its high bit is set. A value that holds a text marks its kind in the
// bits between, which the text leaves alone. Read it as a std::string_view.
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
    std::size_t size() const noexcept { return on_heap() ? heap_size() : inline_size(); }
    std::size_t length() const noexcept { return size(); }
    bool empty() const noexcept { return size() == 0; }
    char const* begin() const noexcept { return data(); }
    char const* end() const noexcept { return data() + size(); }
    char operator[](std::size_t at) const noexcept { return data()[at]; }
    char front() const noexcept { return data()[0]; }
    char back() const noexcept { return data()[size() - 1]; }
    std::string_view view() const noexcept {
        return on_heap() ? std::string_view(heap_data(), heap_size()) : std::string_view(m_bytes, inline_size());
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

    // The last byte's bits: what a text reads (size, piece) and what it leaves to the
    // value holding it.
    static constexpr unsigned char k_size_bits = 0x0F;
    static constexpr unsigned char k_piece_bit = 0x80;
    static constexpr unsigned char k_heap_mark = 0xFF;

private:
    // A piece's pointer is in the first eight bytes and its size in the next seven;
    // the last byte is the mark.
    static constexpr std::uint64_t k_size_mask = (std::uint64_t{1} << 56) - 1;
    static_assert(std::endian::native == std::endian::little, "the mark is the size word's last byte");

    bool on_heap() const noexcept { return (static_cast<unsigned char>(m_bytes[k_inline]) & k_piece_bit) != 0; }
    std::size_t inline_size() const noexcept { return static_cast<unsigned char>(m_bytes[k_inline]) & k_size_bits; }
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
    [[gnu::noinline]] void assign_piece(std::string_view text);
    static void copy_short(char* piece, char const* from, std::size_t size) noexcept;
    void set_piece(char* piece, std::size_t size) noexcept;
    void release() noexcept;

    alignas(8) char m_bytes[16];
};

// The list of the value type: a std::vector's ways in sixteen bytes whose last byte
// it never reads or writes, so that a value holding a list keeps its kind there. Its
// items come from the pool; its capacity is kept as a 16-bit count of a power of two
// (exact up to 65,535 items, rounded up by at most one part in 32,768 above), and it
// holds at most 65,535 x 65,536 items.
template <class T>
class List {
public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = T const&;
    using pointer = T*;
    using const_pointer = T const*;
    using iterator = T*;
    using const_iterator = T const*;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;
    using allocator_type = PoolAllocator<T>;

    List() noexcept {}
    List(std::initializer_list<T> items) : List(items.begin(), items.end()) {}
    // In one piece of the exact size where the distance is known up front (the
    // reader's lists, copies).
    template <std::input_iterator Iterator>
    List(Iterator first, Iterator last) {
        if constexpr (std::sized_sentinel_for<Iterator, Iterator>) {
            auto count = static_cast<std::size_t>(last - first);
            if (count == 0) {
                return;
            }
            allocate_exactly(count);
            try {
                std::uninitialized_copy(first, last, m_data);
            } catch (...) {
                free_items();
                throw;
            }
            m_size = static_cast<std::uint32_t>(count);
        } else {
            for (; first != last; ++first) {
                emplace_back(*first);
            }
        }
    }
    List(List const& other) : List(other.begin(), other.end()) {}
    List(List&& other) noexcept { take(other); }
    List& operator=(List const& other) {
        if (this != &other) {
            List copy(other);
            swap(copy);
        }
        return *this;
    }
    List& operator=(List&& other) noexcept {
        if (this != &other) {
            drop();
            take(other);
        }
        return *this;
    }
    List& operator=(std::initializer_list<T> items) { return *this = List(items); }
    ~List() { drop(); }

    std::size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    std::size_t capacity() const noexcept { return std::size_t{m_capacity_count} << m_capacity_shift; }
    // The largest capacity the fields can say, so a list's size never passes its capacity.
    static constexpr std::size_t max_size() noexcept { return std::size_t{0xFFFF} << 16; }
    T* data() noexcept { return m_data; }
    T const* data() const noexcept { return m_data; }
    iterator begin() noexcept { return m_data; }
    iterator end() noexcept { return m_data + m_size; }
    const_iterator begin() const noexcept { return m_data; }
    const_iterator end() const noexcept { return m_data + m_size; }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
    reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }
    T& operator[](std::size_t at) noexcept { return m_data[at]; }
    T const& operator[](std::size_t at) const noexcept { return m_data[at]; }
    T& at(std::size_t at) {
        if (at >= m_size) {
            throw std::out_of_range("pyjson::List::at");
        }
        return m_data[at];
    }
    T const& at(std::size_t at) const { return const_cast<List*>(this)->at(at); }
    T& front() noexcept { return m_data[0]; }
    T const& front() const noexcept { return m_data[0]; }
    T& back() noexcept { return m_data[m_size - 1]; }
    T const& back() const noexcept { return m_data[m_size - 1]; }

    void reserve(std::size_t count) {
        if (count > capacity()) {
            move_to(count, [](T*) {});
        }
    }
    void clear() noexcept {
        std::destroy(begin(), end());
        m_size = 0;
    }
    template <class... Arguments>
    T& emplace_back(Arguments&&... arguments) {
        if (m_size == capacity()) {
            // Built in the new items before the old move, as an argument may be one
            // of them.
            move_to(grown(m_size + 1), [&](T* slot) { std::construct_at(slot, std::forward<Arguments>(arguments)...); });
        } else {
            std::construct_at(m_data + m_size, std::forward<Arguments>(arguments)...);
        }
        return m_data[m_size++];
    }
    void push_back(T const& item) { emplace_back(item); }
    void push_back(T&& item) { emplace_back(std::move(item)); }
    void pop_back() noexcept { std::destroy_at(m_data + --m_size); }
    void resize(std::size_t count) {
        while (m_size > count) {
            pop_back();
        }
        reserve(count);
        while (m_size < count) {
            emplace_back();
        }
    }
    template <class... Arguments>
    iterator emplace(const_iterator position, Arguments&&... arguments) {
        auto at = position - begin();
        emplace_back(std::forward<Arguments>(arguments)...);
        std::rotate(begin() + at, end() - 1, end());
        return begin() + at;
    }
    iterator insert(const_iterator position, T const& item) { return emplace(position, item); }
    iterator insert(const_iterator position, T&& item) { return emplace(position, std::move(item)); }
    // Copied aside first, as the range may be this list's own items.
    template <std::input_iterator Iterator>
    iterator insert(const_iterator position, Iterator first, Iterator last) {
        auto at = position - begin();
        auto old_size = static_cast<std::ptrdiff_t>(m_size);
        List added(first, last);
        reserve(m_size + added.size());
        for (auto& item : added) {
            emplace_back(std::move(item));
        }
        std::rotate(begin() + at, begin() + old_size, end());
        return begin() + at;
    }
    iterator erase(const_iterator position) { return erase(position, position + 1); }
    iterator erase(const_iterator first, const_iterator last) {
        auto* from = const_cast<T*>(first);
        auto* to = const_cast<T*>(last);
        if (from != to) {
            auto* kept_end = std::move(to, end(), from);
            std::destroy(kept_end, end());
            m_size = static_cast<std::uint32_t>(kept_end - m_data);
        }
        return from;
    }
    void swap(List& other) noexcept {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity_count, other.m_capacity_count);
        std::swap(m_capacity_shift, other.m_capacity_shift);
    }
    friend void swap(List& left, List& right) noexcept { left.swap(right); }

    friend bool operator==(List const& left, List const& right) {
        return std::equal(left.begin(), left.end(), right.begin(), right.end());
    }

private:
    // The smallest capacity of at least `count` the two fields can say.
    void set_capacity(std::size_t count) {
        if (count > max_size()) {
            throw std::length_error("pyjson::List");
        }
        std::uint8_t shift = 0;
        while (count > 0xFFFF) {
            count = (count + 1) >> 1;
            ++shift;
        }
        m_capacity_count = static_cast<std::uint16_t>(count);
        m_capacity_shift = shift;
    }
    void allocate_exactly(std::size_t count) {
        set_capacity(count);
        m_data = PoolAllocator<T>().allocate(capacity());
    }
    std::size_t grown(std::size_t needed) const {
        if (needed > max_size()) {
            throw std::length_error("pyjson::List");
        }
        return std::max(needed, std::min(capacity() * 2, max_size()));
    }
    // Moves the items into a new piece of at least `count` places, after `build` made
    // the item at the old size there.
    template <class Build>
    void move_to(std::size_t count, Build const& build) {
        List grown_list;
        grown_list.allocate_exactly(count);
        build(grown_list.m_data + m_size);
        static_assert(std::is_nothrow_move_constructible_v<T>);
        std::uninitialized_move(begin(), end(), grown_list.m_data);
        grown_list.m_size = m_size;
        std::swap(m_data, grown_list.m_data);
        std::swap(m_capacity_count, grown_list.m_capacity_count);
        std::swap(m_capacity_shift, grown_list.m_capacity_shift);
        // The old items were moved out: what they keep is dropped with the old piece.
    }
    void take(List& other) noexcept {
        m_data = other.m_data;
        m_size = other.m_size;
        m_capacity_count = other.m_capacity_count;
        m_capacity_shift = other.m_capacity_shift;
        other.m_data = nullptr;
        other.m_size = 0;
        other.m_capacity_count = 0;
        other.m_capacity_shift = 0;
    }
    void free_items() noexcept {
        PoolAllocator<T>().deallocate(m_data, capacity());
        m_data = nullptr;
        m_capacity_count = 0;
        m_capacity_shift = 0;
    }
    void drop() noexcept {
        if (m_data != nullptr) {
            std::destroy(begin(), end());
            free_items();
            m_size = 0;
        }
    }

    T* m_data = nullptr;
    std::uint32_t m_size = 0;
    std::uint16_t m_capacity_count = 0;
    std::uint8_t m_capacity_shift = 0;
    // The holder's byte (see above): left unread and unwritten here.
    [[maybe_unused]] std::uint8_t m_holder_byte;
};

// std::erase_if's way for a list.
template <class T, class Predicate>
std::size_t erase_if(List<T>& list, Predicate predicate) {
    auto kept_end = std::remove_if(list.begin(), list.end(), predicate);
    auto erased = static_cast<std::size_t>(list.end() - kept_end);
    list.erase(kept_end, list.end());
    return erased;
}

class Value;
struct ValueBuilder;
using Array = List<Value>;
using Member = std::pair<Text, Value>;
// A plain list, not a map: lookups find the first member with a key. Objects that
// `parse` and `insert` build have unique keys; code that builds the list directly
// answers for its own.
using Object = List<Member>;

// Sixteen bytes: the payload (a text, a list, a number) with the kind in the last
// byte, inside a text's size byte or in the list's spare byte.
class Value {
public:
    enum class Kind { Null, Bool, Int, Float, Str, Array, Object };

    Value() noexcept { set_tag(k_null_tag); }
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
    static Value boolean(bool value) {
        Value made;
        made.m_data.boolean = value;
        made.set_tag(tag_of(Kind::Bool));
        return made;
    }
    // `text` must be an integer's decimal text (the caller's promise).
    static Value integer(std::string_view text) {
        Value made;
        made.construct_int(text);
        return made;
    }
    static Value integer(std::int64_t number) { return integer(std::to_string(number)); }
    static Value number(double value) {
        Value made;
        made.m_data.number = value;
        made.set_tag(tag_of(Kind::Float));
        return made;
    }
    static Value string(std::string_view text) {
        Value made;
        made.construct_str(text);
        return made;
    }
    static Value array(Array items = {}) {
        Value made;
        made.construct_list<Kind::Array>(std::move(items));
        return made;
    }
    static Value object(Object members = {}) {
        Value made;
        made.construct_list<Kind::Object>(std::move(members));
        return made;
    }

    Kind kind() const noexcept {
        auto tag = this->tag();
        if (tag < k_null_tag) {
            return tag < k_int_inline ? Kind::Str : Kind::Int;
        }
        if (tag >= k_int_piece) {
            return tag == Text::k_heap_mark ? Kind::Str : Kind::Int;
        }
        return static_cast<Kind>(tag - k_null_tag);
    }

    // The value of the first member named `key` of an Object; nothing otherwise.
    Value const* get(std::string_view key) const;
    Value* get(std::string_view key);
    // On an Object: replaces the value of the member named `key` in place, or appends
    // a new member. Any other kind is left unchanged.
    void insert(std::string_view key, Value value);

    Text const* as_str() const { return kind() == Kind::Str ? &m_data.text : nullptr; }
    Object const* as_object() const { return tag() == tag_of(Kind::Object) ? &m_data.object : nullptr; }
    Object* as_object() { return tag() == tag_of(Kind::Object) ? &m_data.object : nullptr; }
    Array const* as_array() const { return tag() == tag_of(Kind::Array) ? &m_data.array : nullptr; }
    Array* as_array() { return tag() == tag_of(Kind::Array) ? &m_data.array : nullptr; }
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

    // The last byte: a text's (its size in the low bits, 0x80 for a piece) marked
    // 0x10 for an Int, else 0x20 plus the kind.
    static constexpr unsigned char k_int_inline = 0x10;
    static constexpr unsigned char k_null_tag = 0x20;
    static constexpr unsigned char k_int_piece = Text::k_heap_mark - 1;
    static constexpr unsigned char tag_of(Kind kind) { return static_cast<unsigned char>(k_null_tag + static_cast<int>(kind)); }

    union Data {
        Data() noexcept {}
        ~Data() {}
        bool boolean;
        double number;
        Text text;
        Array array;
        Object object;
    };

    unsigned char tag() const noexcept { return reinterpret_cast<unsigned char const*>(&m_data)[15]; }
    void set_tag(unsigned char tag) noexcept { reinterpret_cast<unsigned char*>(&m_data)[15] = tag; }
    bool holds_piece() const noexcept { return tag() >= k_int_piece; }
    bool holds_list() const noexcept { return tag() == tag_of(Kind::Array) || tag() == tag_of(Kind::Object); }

    // Each over a Null value; if building throws, the value stays Null.
    void construct_str(std::string_view text) { std::construct_at(&m_data.text, text); }
    void construct_int(std::string_view text) {
        std::construct_at(&m_data.text, text);
        set_tag(holds_piece() ? k_int_piece : static_cast<unsigned char>(tag() | k_int_inline));
    }
    template <Kind kind, class... Arguments>
    void construct_list(Arguments&&... arguments) {
        if constexpr (kind == Kind::Array) {
            std::construct_at(&m_data.array, std::forward<Arguments>(arguments)...);
        } else {
            std::construct_at(&m_data.object, std::forward<Arguments>(arguments)...);
        }
        set_tag(tag_of(kind));
    }
    // Over a value that holds nothing (Null, or just destroyed).
    void copy_from(Value const& other);
    void move_from(Value&& other) noexcept {
        std::memcpy(static_cast<void*>(&m_data), &other.m_data, sizeof m_data);
        if (other.holds_piece()) {
            // Emptied, inline, of the same kind.
            other.set_tag(other.tag() == Text::k_heap_mark ? 0 : k_int_inline);
        } else if (other.holds_list()) {
            std::memset(static_cast<void*>(&other.m_data), 0, 15);
        }
    }
    // Leaves the value Null.
    void destroy() noexcept {
        if (holds_piece()) {
            std::destroy_at(&m_data.text);
        } else if (tag() == tag_of(Kind::Array)) {
            std::destroy_at(&m_data.array);
        } else if (tag() == tag_of(Kind::Object)) {
            std::destroy_at(&m_data.object);
        }
        set_tag(k_null_tag);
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
inline constexpr WriteOptions k_default_style{std::nullopt, ", ", ": "};
inline constexpr WriteOptions k_compact_style{std::nullopt, ",", ":"};
inline constexpr WriteOptions k_indent2_style{2, ",", ": "};

// Appends the value's text at nesting `level`.
void write_value(std::string& out, Value const& value, WriteOptions const& options, int level = 0);
std::string to_string(Value const& value, WriteOptions const& options);
// Python's repr of a float: the shortest digits that read back, "1e-05", "1e+16", "NaN".
std::string float_repr(double value);

}  // namespace varneth::prepare::pyjson
