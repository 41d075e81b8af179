// The Named Binary Tag format of Minecraft: Java Edition ("level.dat", "servers.dat",
// exported worlds): big-endian numbers, strings in Java's modified UTF-8, a tag byte
// before every value.
//
// Guarantees:
// - Every read runs under hard limits on bytes, values and nesting (`NbtLimits`),
//   because the files come from game folders that the user or a game may have
//   damaged. A count taken from the input never sizes an allocation by itself: it is
//   first measured against the bytes left and the budgets, and a list reserves at most
//   4096 elements ahead. A failure is an `NbtError` naming the byte where it arose;
//   nothing of a partly read or written document survives it.
// - Strings keep their exact UTF-16 code units, unpaired surrogates included, so a
//   document read and written back keeps every string.
// - A compound keeps its keys sorted (by unsigned 16-bit code units, a prefix first),
//   not in file order; a key given twice keeps its last value. A list carries no
//   element kind of its own: lists of mixed kinds read from and write to the format's
//   wrapped form (one-entry compounds under the empty key). A negative zero reads as
//   positive zero and every NaN writes as the canonical quiet NaN.
// - `nbt_read` and `nbt_write` work on uncompressed bytes. `nbt_inflate` and
//   `nbt_deflate` handle the gzip and zlib forms the game's files use;
//   `read_nbt_file` and `write_nbt_file` join the two for whole files.
//
// Memory: a document that `nbt_read` returns keeps its strings, lists, arrays and
// compounds in an arena of its own (blocks filled in order and handed back together
// when the document goes), since a heap piece for every value cost a quarter of the
// reading and writing. A value copied out of a document owns heap memory and outlives
// the document; anything moved out of one still lives in its arena, so copy what must
// stay after the document goes. Values that callers build use the heap; put into a read
// document, they keep that memory and go with the document.
//
// Thread rule: pure functions over plain values; any number of threads may read and
// write at once, each document changed by one thread at a time (its arena is shared by
// all its values). Lookups by text key use a scratch buffer of their own thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.hpp"

namespace varneth::core {

// The tag numbers of the format; `NbtValue::tag()` gives one of them.
enum class NbtTag : std::uint8_t {
    End = 0,
    Byte = 1,
    Short = 2,
    Int = 3,
    Long = 4,
    Float = 5,
    Double = 6,
    ByteArray = 7,
    String = 8,
    List = 9,
    Compound = 10,
    IntArray = 11,
    LongArray = 12,
};

// A string as Java holds it: UTF-16 code units, unpaired surrogates allowed.
using NbtString = std::pmr::u16string;

struct NbtValue;
struct NbtEntry;
namespace detail {
struct NbtBuild;
}

// The value of an `End` tag: nothing. Only a root may hold it.
struct NbtEnd {
    bool operator==(NbtEnd const&) const = default;
};

using NbtByteArray = std::pmr::vector<std::int8_t>;
using NbtIntArray = std::pmr::vector<std::int32_t>;
using NbtLongArray = std::pmr::vector<std::int64_t>;
// Every element carries its own kind; an empty list has none.
using NbtList = std::pmr::vector<NbtValue>;

// A map from key to value, kept sorted by key with unique keys.
class NbtCompound {
public:
    NbtCompound() = default;
    // Sorts the entries; of entries with equal keys the last one stays.
    explicit NbtCompound(std::vector<NbtEntry> entries);

    // Defined below, once `NbtEntry` is complete: clang instantiates a member of a
    // vector of an incomplete type where it is written.
    std::size_t size() const;
    bool empty() const;
    // Entries in key order.
    std::pmr::vector<NbtEntry> const& entries() const { return m_entries; }
    std::pmr::vector<NbtEntry>::const_iterator begin() const;
    std::pmr::vector<NbtEntry>::const_iterator end() const;

    NbtValue const* find(std::u16string_view key) const;
    NbtValue* find(std::u16string_view key);
    // Stores the value under the key, replacing what was there.
    NbtValue& insert_or_assign(NbtString key, NbtValue value);
    // Whether the key was there.
    bool erase(std::u16string_view key);

    bool operator==(NbtCompound const& other) const;

private:
    friend struct detail::NbtBuild;
    // Sorts the entries by key; of equal keys the last one stays.
    void put_in_order();

    std::pmr::vector<NbtEntry> m_entries;
};

// One value; the variant's index is the tag number.
struct NbtValue {
    using Variant = std::variant<NbtEnd, std::int8_t, std::int16_t, std::int32_t, std::int64_t,
                                 float, double, NbtByteArray, NbtString, NbtList, NbtCompound,
                                 NbtIntArray, NbtLongArray>;

    Variant data;

    NbtValue() = default;
    // From any alternative: `NbtValue(std::int16_t{3})`, `NbtValue(NbtCompound{})`.
    template <class T>
        requires(!std::is_same_v<std::remove_cvref_t<T>, NbtValue> &&
                 std::is_constructible_v<Variant, T &&>)
    NbtValue(T&& value) : data(std::forward<T>(value)) {}

    NbtTag tag() const { return static_cast<NbtTag>(data.index()); }

    template <class T>
    bool is() const {
        return std::holds_alternative<T>(data);
    }
    template <class T>
    T const* get_if() const {
        return std::get_if<T>(&data);
    }
    template <class T>
    T* get_if() {
        return std::get_if<T>(&data);
    }

    // Plain value comparison: NaN differs from itself, -0.0 equals +0.0.
    bool operator==(NbtValue const& other) const = default;
};

struct NbtEntry {
    NbtString key;
    NbtValue value;
    bool operator==(NbtEntry const& other) const = default;
};

inline std::size_t NbtCompound::size() const {
    return m_entries.size();
}
inline bool NbtCompound::empty() const {
    return m_entries.empty();
}
inline std::pmr::vector<NbtEntry>::const_iterator NbtCompound::begin() const {
    return m_entries.begin();
}
inline std::pmr::vector<NbtEntry>::const_iterator NbtCompound::end() const {
    return m_entries.end();
}

// A root: the name and the value of the outermost tag. A copy owns heap memory of its
// own; a move takes the arena along.
struct NbtDocument {
    NbtDocument() = default;
    NbtDocument(NbtString name_, NbtValue value_) : name(std::move(name_)), value(std::move(value_)) {}
    NbtDocument(NbtDocument const& other)
        : m_size_hint(other.m_size_hint), name(other.name), value(other.value) {}
    NbtDocument(NbtDocument&& other) noexcept = default;
    NbtDocument& operator=(NbtDocument&& other) noexcept;
    ~NbtDocument() = default;

private:
    friend struct detail::NbtBuild;
    // Where the reader put the values; declared first, so it goes after them.
    std::unique_ptr<std::pmr::memory_resource> m_arena;
    // The bytes it was read from: the writer's first guess of its size, which spares it
    // a walk over every value (0: none).
    std::uint64_t m_size_hint = 0;

public:
    NbtString name;
    NbtValue value;

    bool operator==(NbtDocument const& other) const { return name == other.name && value == other.value; }
};

struct NbtLimits {
    // The most bytes the reader may consume or the writer may produce.
    std::uint64_t max_bytes = 0;
    // The most values read or written, the root included (keys do not count).
    std::uint64_t max_nodes = 0;
    // A list or compound may start only at a depth below this; the root is at 0.
    std::uint64_t max_depth = 0;
};

// The limits every reader and writer in the launcher passes: 64 MiB, 1,000,000
// values, depth 512.
inline constexpr NbtLimits k_nbt_limits{67'108'864, 1'000'000, 512};

struct NbtError {
    // One of the codec's fixed texts, such as "truncated input".
    std::string message;
    // Byte offset into the input (reading) or the output (writing).
    std::uint64_t position = 0;

    // "NBT at byte {position}: {message}"
    std::string text() const;
    bool operator==(NbtError const& other) const = default;
};

struct NbtRead {
    NbtDocument document;
    // Bytes of the input the root took; what follows it is not examined.
    std::uint64_t consumed = 0;
};

// Reads one root from the start of `bytes`.
Result<NbtRead, NbtError> nbt_read(std::string_view bytes, NbtLimits const& limits);

// The document's bytes, uncompressed. A string longer than 65,535 encoded bytes is
// written as the empty string.
Result<std::string, NbtError> nbt_write(NbtDocument const& document, NbtLimits const& limits);

// The compound's value under a key given as UTF-8 text; nothing when the value is no
// compound or the key is absent.
NbtValue const* nbt_get(NbtValue const& value, std::string_view key);
NbtValue* nbt_get_mut(NbtValue& value, std::string_view key);

// UTF-8 text of a string; an unpaired surrogate becomes U+FFFD.
std::string nbt_string_to_text(NbtString const& string);
// The UTF-16 form of UTF-8 text; an invalid byte becomes U+FFFD.
NbtString nbt_string_from_text(std::string_view text);

// Java's modified UTF-8: C0 80 or a raw 00 for U+0000, each surrogate on its own,
// overlong forms accepted. False on bytes that are no such encoding.
bool decode_modified_utf8(std::string_view bytes, NbtString& out);

// Compression of whole files. Game files are gzip ("level.dat") or uncompressed
// ("servers.dat"); region chunks use zlib.
enum class NbtCompression { None, Gzip, Zlib };

// Gzip when the bytes open with 1F 8B, zlib when they open with a valid zlib header
// (78 01, 78 5E, 78 9C, 78 DA and the like), else none. A tag byte is never either.
NbtCompression nbt_compression_of(std::string_view bytes);

// The inflated bytes of a gzip or zlib stream, at most `max_bytes` of them (a stream
// that inflates to more fails instead of growing without end); uncompressed bytes
// come back as they are, under the same cap. Failures are sentences such as
// "the compressed data is damaged".
Result<std::string> nbt_inflate(std::string_view bytes, std::uint64_t max_bytes);

// The bytes compressed as asked (unchanged for None).
Result<std::string> nbt_deflate(std::string_view bytes, NbtCompression compression);

struct NbtFile {
    NbtDocument document;
    // What the file was stored as, so a rewrite can keep it.
    NbtCompression compression = NbtCompression::None;
};

// Reads a whole NBT file, inflating it first when it is compressed; its top level must
// be a compound, as in every file the game writes. Failures read "{path}: {why}", for
// example "{path}: NBT at byte 7: truncated input", "{path}: not a game data file:
// its top level is not a compound" or, for a file over `limits.max_bytes`, which is
// never read, "{path}: larger than {max_bytes} bytes".
Result<NbtFile> read_nbt_file(std::filesystem::path const& path, NbtLimits const& limits);

// Writes the document whole (through a temporary sibling and a rename), compressed as
// asked. Failures read "{path}: {why}".
Result<void> write_nbt_file(std::filesystem::path const& path, NbtDocument const& document,
                            NbtCompression compression, NbtLimits const& limits);

}  // namespace varneth::core
