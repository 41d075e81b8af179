/*
 * Checks the NBT codec by comparing exact bytes, error texts and byte offsets with values worked
 * out by hand, then with fixture files and a JSON description of one of them. Inputs are put
 * together with a small big-endian builder and fed to the reader, and documents built in memory go
 * to the writer, whose output is often read back. The table-driven tests loop over named cases
 * under a scoped trace, so a failure says which case it belongs to. The allocation test shares two
 * atomics with hooks that the sanitizer runtime calls, and the file tests work in temporary
 * folders. Fatal assertions come before the dereferences they protect, so keep that order when
 * adding checks.
 */
#include "game_files/nbt.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>
#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"

// The sanitizer runtime calls these hooks on every allocation; the test of hostile
// lengths uses them to see the largest block the reader asked for. Without a sanitizer
// the symbol is absent and that test is skipped.
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, std::size_t),
    void (*free_hook)(const volatile void*)) __attribute__((weak));

namespace varneth::core {
namespace {

std::filesystem::path fixtures() { return varneth::testing::fixture_folder() / "nbt"; }
constexpr std::uint64_t k_max = std::numeric_limits<std::uint64_t>::max();
// With the budgets for bytes, values and depth at their largest, what can still refuse a count is
// the sign of the count and the number of input bytes behind it. The allocation test compares
// `max_nodes` with `k_max` to recognise this set of limits.
constexpr NbtLimits k_unlimited{k_max, k_max, k_max};

// Big-endian bytes, written the way the tests read them.
struct Bytes {
    std::string data;
    // Keeps the low eight bits of the value and returns the builder, so calls chain. `u16` and
    // `str` lean on this cut: a `str` longer than 65,535 bytes would get a wrapped length prefix,
    // which is why the tests with such strings write length and body by hand.
    Bytes& u8(unsigned value) {
        data += static_cast<char>(value);
        return *this;
    }
    Bytes& u16(unsigned value) { return u8(value >> 8).u8(value & 0xFF); }
    Bytes& u32(std::uint32_t value) { return u16(value >> 16).u16(value & 0xFFFF); }
    Bytes& raw(std::string_view bytes) {
        data += bytes;
        return *this;
    }
    // A length-prefixed name or string of raw bytes.
    Bytes& str(std::string_view bytes) { return u16(static_cast<unsigned>(bytes.size())).raw(bytes); }
    // Serves both as filler for payloads and as a run of End tags: `zeros(3)` after three open
    // compounds closes them from the inside out.
    Bytes& zeros(std::size_t count) {
        data.append(count, '\0');
        return *this;
    }
    Bytes& repeat(std::string_view bytes, std::size_t times) {
        for (std::size_t i = 0; i < times; ++i) data += bytes;
        return *this;
    }
};

// The constructor of `NbtCompound` from entries is explicit, so a braced list cannot become a
// value directly; this helper names the type once. The entries may come in any order, because that
// constructor sorts them and keeps the last of equal keys. An empty list gives an empty compound.
NbtValue compound(std::vector<NbtEntry> entries) { return NbtCompound(std::move(entries)); }

// Stops at the first zero unit, as the text carries no length. Strings that hold U+0000 are
// therefore built with a count, as in `NbtString(2, u'\0')`.
NbtString u16(char16_t const* text) { return NbtString(text); }

std::string fixture(std::string_view name) {
    return base::read_whole_file(fixtures() / std::string(name)).value();
}

TEST(Nbt, ReaderEdgeCases) {
    struct Case {
        char const* name;
        std::string bytes;
        NbtLimits limits;
        char const* message;  // null: reads
        // For a failing case the offset at which the error is reported, for a reading case the
        // number of bytes the root took.
        std::uint64_t position_or_consumed;
    };
    // Offsets follow from the layout: one tag byte and a two-byte name length put the value of an
    // unnamed root at 3, an array's elements at 7 after its four-byte count, and a list's at 8
    // after its element tag as well. A value that does not fit is reported where it starts, so an
    // int with one byte of four fails at 3. A string that cannot be decoded is reported just past
    // its bytes: the five bytes of the bad string begin at 5, giving 10. Where budget and input
    // both run out, the byte budget is named.
    Case cases[] = {
        {"empty input", "", k_nbt_limits, "truncated input", 0},
        {"empty input, no byte budget", "", {0, 10, 10}, "byte limit exceeded", 0},
        {"End root", Bytes().u8(0).data, k_nbt_limits, nullptr, 1},
        {"empty root compound and trailing bytes", Bytes().u8(10).u16(0).u8(0).raw("junk").data,
         k_nbt_limits, nullptr, 4},
        {"unknown tag", Bytes().u8(13).u16(0).data, k_nbt_limits, "unknown tag type", 3},
        {"unknown tag inside a compound", Bytes().u8(10).u16(0).u8(99).str("k").data, k_nbt_limits,
         "unknown tag type", 7},
        {"truncated int", Bytes().u8(3).u16(0).u8(1).data, k_nbt_limits, "truncated input", 3},
        {"truncated name", Bytes().u8(3).u16(5).raw("ab").data, k_nbt_limits, "truncated input", 3},
        {"compound without its end", Bytes().u8(10).u16(0).u8(1).str("a").u8(1).data, k_nbt_limits,
         "truncated input", 8},
        {"byte budget smaller than the input", Bytes().u8(3).u16(0).u32(7).data, {5, 10, 10},
         "byte limit exceeded", 3},
        {"negative array length", Bytes().u8(11).u16(0).u32(0xFFFFFFFF).data, k_nbt_limits,
         "negative collection length", 7},
        {"int array of 10 with 39 bytes left", Bytes().u8(11).u16(0).u32(10).repeat("\1", 39).data,
         k_nbt_limits, "collection exceeds available bytes", 7},
        {"array over the byte budget", Bytes().u8(7).u16(0).u32(8).repeat("\1", 8).data, {14, 10, 10},
         "collection exceeds available bytes", 7},
        {"negative list length", Bytes().u8(9).u16(0).u8(1).u32(0x80000000).data, k_nbt_limits,
         "negative collection length", 8},
        {"list of End with one element", Bytes().u8(9).u16(0).u8(0).u32(1).data, k_nbt_limits,
         "invalid list element type", 8},
        {"list of End, empty", Bytes().u8(9).u16(0).u8(0).u32(0).data, k_nbt_limits, nullptr, 8},
        {"list of tag 13, empty", Bytes().u8(9).u16(0).u8(13).u32(0).data, k_nbt_limits, nullptr, 8},
        {"list of compounds, empty", Bytes().u8(9).u16(0).u8(10).u32(0).data, k_nbt_limits, nullptr, 8},
        {"list longer than the input", Bytes().u8(9).u16(0).u8(9).u32(2).zeros(9).data,
         k_nbt_limits, "truncated list", 8},
        {"list over the byte budget", Bytes().u8(9).u16(0).u8(4).u32(2).zeros(16).data,
         {20, 100, 10}, "byte limit exceeded", 8},
        {"list over the value budget", Bytes().u8(9).u16(0).u8(1).u32(3).zeros(3).data,
         {100, 3, 10}, "node limit exceeded", 8},
        {"string of bad modified UTF-8", Bytes().u8(8).u16(0).str("a\xF0\x9F\x98\x80").data,
         k_nbt_limits, "invalid Java modified UTF-8", 10},
        {"bad root name is taken as empty", Bytes().u8(1).str("\x80").u8(5).data, k_nbt_limits, nullptr, 5},
        {"bad key", Bytes().u8(10).u16(0).u8(1).str("\x80").u8(5).u8(0).data, k_nbt_limits,
         "invalid Java modified UTF-8", 7},
        {"a key cut short", Bytes().u8(10).u16(0).u8(1).str("\xE0\x80").u8(5).u8(0).data, k_nbt_limits,
         "invalid Java modified UTF-8", 8},
    };
    for (auto const& c : cases) {
        // The trace lives until the end of the loop body. It matters because the checks below sit
        // on the same lines for every case, and a failed ASSERT leaves the whole test, so the
        // cases after it do not run.
        SCOPED_TRACE(c.name);
        auto read = nbt_read(c.bytes, c.limits);
        if (c.message) {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error().message, c.message);
            EXPECT_EQ(read.error().position, c.position_or_consumed);
        } else {
            ASSERT_TRUE(read) << read.error().text();
            EXPECT_EQ(read->consumed, c.position_or_consumed);
        }
    }
}

TEST(Nbt, ErrorsReadAsSentences) {
    auto read = nbt_read(Bytes().u8(3).u16(0).u8(1).data, k_nbt_limits);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text(), "NBT at byte 3: truncated input");
}

// One compound gathers the rules that change or keep a value on reading, so its keys are given out
// of order and "b" appears twice, first as an int and later as a string.
TEST(Nbt, ReaderValueRules) {
    // The root name is dropped when it cannot be decoded; inside, keys sort and the
    // later of two equal keys wins.
    auto read = nbt_read(Bytes()
                             .u8(10).str("\xFF")
                             .u8(3).str("b").u32(1)
                             .u8(3).str("a").u32(2)
                             .u8(8).str("b").str("second")
                             .u8(6).str("nz").u32(0x80000000).u32(0)
                             .u8(5).str("nan").u32(0x7F800001)
                             .u8(8).str("nul").str(std::string("\xC0\x80\0", 3))
                             .u8(8).str("surrogate").str("\xED\xA0\x80")
                             .u8(9).str("wrapped").u8(10).u32(3)
                                 .u8(3).str("").u32(5).u8(0)
                                 .u8(3).str("x").u32(1).u8(0)
                                 .u8(10).str("").u8(1).str("").u8(7).u8(0).u8(0)
                             .u8(0)
                             .data,
                         k_nbt_limits);
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_TRUE(read->document.name.empty());
    auto const& root = *read->document.value.get_if<NbtCompound>();
    std::vector<NbtString> keys;
    for (auto const& entry : root) keys.push_back(entry.key);
    EXPECT_EQ(keys, (std::vector<NbtString>{u"a", u"b", u"nan", u"nul", u"nz", u"surrogate", u"wrapped"}));
    // The two tags named "b" differ in kind as well as in value, so this also shows that the later
    // one replaces the earlier one whole.
    EXPECT_EQ(*root.find(u"b"), NbtValue(u16(u"second")));
    double nz = *nbt_get(read->document.value, "nz")->get_if<double>();
    // The sign bit is asked for because -0.0 compares equal to +0.0, and a plain comparison would
    // accept either.
    EXPECT_FALSE(std::signbit(nz));
    // Compared as bits, since a NaN is unequal to itself. The reader keeps the payload 0x7F800001;
    // it is the writer that replaces NaNs with the canonical one.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(*nbt_get(read->document.value, "nan")->get_if<float>()), 0x7F800001u);
    // The input holds C0 80 followed by a raw 00. Both spell U+0000, so three bytes give two
    // units.
    EXPECT_EQ(*nbt_get(read->document.value, "nul"), NbtValue(NbtString(2, u'\0')));
    auto const& surrogate = *nbt_get(read->document.value, "surrogate")->get_if<NbtString>();
    // ED A0 80 carries the bits D, 20 and 00 (hex), and 0xD << 12 | 0x20 << 6 | 0 is 0xD800. The
    // lone surrogate survives in the string and turns into U+FFFD (EF BF BD) when converted to
    // text.
    EXPECT_EQ(surrogate, NbtString(1, char16_t(0xD800)));
    EXPECT_EQ(nbt_string_to_text(surrogate), "\xEF\xBF\xBD");
    // One layer of wrapping comes off each element; a wrapped wrapper stays a compound.
    EXPECT_EQ(*nbt_get(read->document.value, "wrapped"),
              NbtValue(NbtList{NbtValue(std::int32_t{5}), compound({{u"x", NbtValue(std::int32_t{1})}}),
                               compound({{u"", NbtValue(std::int8_t{7})}})}));
}

// Small compounds and large ones are put in order by different sorts; both keep the
// last of equal keys and order keys by UTF-16 units, a prefix first.
TEST(Nbt, CompoundsOfEverySizeSortAndKeepTheLastOfEqualKeys) {
    // The number counts distinct keys, and the repeated ones come on top: size 16 writes 22 tags,
    // because the keys for 0, 3, 6, 9, 12 and 15 are given twice.
    for (int size : {2, 16, 17, 40}) {
        SCOPED_TRACE(size);
        Bytes bytes;
        bytes.u8(10).u16(0);
        std::map<NbtString, std::int32_t> expected;
        // Keys given from the last to the first, every third one twice; "k" comes
        // before each of its longer keys and "\xC3\xA9" (U+00E9) after all of them.
        for (int i = size - 1; i >= 0; --i) {
            std::string key = i == 0 ? "k" : i == 1 ? "\xC3\xA9" : "k" + std::to_string(i);
            int times = i % 3 == 0 ? 2 : 1;
            for (int t = 0; t < times; ++t) {
                // The value tells both the key and the occurrence apart. Key "k3" is written with
                // 30 and then 31, and 31 must remain.
                bytes.u8(3).str(key).u32(static_cast<std::uint32_t>(i * 10 + t));
                NbtString units;
                ASSERT_TRUE(decode_modified_utf8(key, units));
                // The map supplies the expected result without the codec's own sorting: it orders
                // keys by UTF-16 units with a prefix first, and assigning through the index
                // operator lets the later value win.
                expected[units] = i * 10 + t;
            }
        }
        auto read = nbt_read(bytes.u8(0).data, k_nbt_limits);
        ASSERT_TRUE(read) << read.error().text();
        auto const& root = *read->document.value.get_if<NbtCompound>();
        std::vector<std::pair<NbtString, std::int32_t>> got;
        for (auto const& entry : root) got.emplace_back(entry.key, *entry.value.get_if<std::int32_t>());
        EXPECT_EQ(got, (std::vector<std::pair<NbtString, std::int32_t>>(expected.begin(), expected.end())));
    }
}

TEST(Nbt, ValueAndDepthLimitsMeetExactly) {
    auto byte_list = [](std::uint32_t count) {
        return Bytes().u8(9).u16(0).u8(1).u32(count).repeat("\1", count).data;
    };
    // The root list counts as a value too, so 999,999 elements reach exactly 1,000,000, and one
    // more element goes over.
    EXPECT_TRUE(nbt_read(byte_list(999'999), k_nbt_limits));
    auto refused = nbt_read(byte_list(1'000'000), k_nbt_limits);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "node limit exceeded");

    // Opens the root and `levels - 1` compounds inside it, then closes them with one zero byte
    // each. The innermost sits at depth `levels - 1`: 511 for 512 levels, which is still below the
    // limit, and 512 for 513 levels, which is not.
    auto nested = [](int levels) {
        Bytes bytes;
        bytes.u8(10).u16(0);
        for (int i = 1; i < levels; ++i) bytes.u8(10).str("c");
        return bytes.zeros(levels).data;
    };
    auto deep = nbt_read(nested(512), k_nbt_limits);
    ASSERT_TRUE(deep) << deep.error().text();
    auto deeper = nbt_read(nested(513), k_nbt_limits);
    ASSERT_FALSE(deeper);
    EXPECT_EQ(deeper.error().message, "depth limit exceeded");

    // The same 512 levels write; a mixed list in the innermost compound would need
    // wrappers one level further down, which the depth limit refuses.
    NbtValue inner = compound({{u"ints", NbtList{NbtValue(std::int32_t{1}), NbtValue(std::int32_t{2})}}});
    // Puts the value `times` levels deeper, so what was the root ends at depth `times`. The
    // argument is built from the old value before the assignment stores the new one, which makes
    // moving out of `value` and back into it sound.
    auto wrap = [](NbtValue value, int times) {
        for (int i = 0; i < times; ++i) value = compound({{u"c", std::move(value)}});
        return value;
    };
    // With 510 layers around it, `inner` is at depth 510 and its list at 511, the last depth at
    // which a container may start. The line after it puts an empty compound at that same depth.
    EXPECT_TRUE(nbt_write({u"", wrap(inner, 510)}, k_nbt_limits));
    EXPECT_TRUE(nbt_write({u"", wrap(compound({}), 511)}, k_nbt_limits));
    NbtValue mixed = compound({{u"mixed", NbtList{NbtValue(std::int32_t{1}), NbtValue(u16(u"a"))}}});
    // The list again starts at 511, but an int beside a string forces wrapper compounds, which
    // would start at 512.
    auto too_deep = nbt_write({u"", wrap(mixed, 510)}, k_nbt_limits);
    ASSERT_FALSE(too_deep);
    EXPECT_EQ(too_deep.error().message, "depth limit exceeded");
}

// Atomics, because the hooks run on whichever thread allocates while the flag is set. The flag
// limits the measurement to the read itself, and the maximum is reset before a measurement starts.
std::atomic<bool> s_watching{false};
std::atomic<std::size_t> s_largest{0};

// Runs inside the allocator, so it must not allocate itself; it touches nothing but the two
// atomics. The loop raises the maximum: a failed exchange reloads `seen` with the current value,
// and the loop ends once the exchange succeeds or another thread has stored a size at least as
// large.
void note_allocation(const volatile void*, std::size_t size) {
    if (!s_watching.load(std::memory_order_relaxed)) return;
    std::size_t seen = s_largest.load(std::memory_order_relaxed);
    while (size > seen && !s_largest.compare_exchange_weak(seen, size)) {
    }
}
// The installer takes a pair of hooks. Frees do not matter here, as the largest single block is
// measured and not the memory in use.
void note_free(const volatile void*) {}

TEST(Nbt, HostileLengthsAreRefusedWithoutLargeAllocations) {
    // The weak symbol's address is null when no sanitizer is linked in, so it is tested before the
    // call. The result is static, so running the test again in the same process does not install
    // the hooks a second time.
    static bool const installed = __sanitizer_install_malloc_and_free_hooks &&
                                  __sanitizer_install_malloc_and_free_hooks(note_allocation, note_free);
    if (!installed) GTEST_SKIP() << "no allocation hooks in this build";
    // Two messages are needed because the value budget is checked before the input's length. 2^31
    // - 1 compounds exceed 1,000,000 values under the launcher's limits; without limits, the same
    // count fails because 64 bytes cannot hold that many compounds of at least one byte. The 4096
    // lists pass the value budget either way, but a list takes at least five bytes, and 4096 * 5 =
    // 20,480 is more than the 20,000 given.
    struct Case {
        char const* name;
        std::string bytes;
        char const* message;            // under the launcher's limits
        char const* message_unlimited;  // with every limit at its largest
    } cases[] = {
        {"byte array of 2^31 - 1", Bytes().u8(7).u16(0).u32(0x7FFFFFFF).repeat("\1", 64).data,
         "collection exceeds available bytes", "collection exceeds available bytes"},
        {"long array of 2^31 - 1", Bytes().u8(12).u16(0).u32(0x7FFFFFFF).repeat("\1", 64).data,
         "collection exceeds available bytes", "collection exceeds available bytes"},
        {"int array of -2^31", Bytes().u8(11).u16(0).u32(0x80000000).data, "negative collection length",
         "negative collection length"},
        {"list of 2^31 - 1 compounds", Bytes().u8(9).u16(0).u8(10).u32(0x7FFFFFFF).zeros(64).data,
         "node limit exceeded", "truncated list"},
        {"list of 2^31 - 1 lists", Bytes().u8(9).u16(0).u8(9).u32(0x7FFFFFFF).data, "node limit exceeded",
         "truncated list"},
        {"list of 4096 lists in 20 KiB", Bytes().u8(9).u16(0).u8(9).u32(4096).zeros(20'000).data,
         "truncated list", "truncated list"},
        {"string of 65,535 bytes in 3", Bytes().u8(8).u16(0).u16(0xFFFF).raw("abc").data, "truncated input",
         "truncated input"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        for (NbtLimits const& limits : {k_nbt_limits, k_unlimited}) {
            s_largest = 0;
            // Switched on after the case and its bytes exist and off before the checks, so the
            // test's own strings and any failure text do not count towards the maximum.
            s_watching = true;
            auto read = nbt_read(c.bytes, limits);
            s_watching = false;
            // The bound holds for the counts near 2^31 and for the modest ones alike, which would
            // fail if a count reserved memory before it was measured against the input.
            EXPECT_LT(s_largest.load(), std::size_t{64 * 1024});
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error().message, limits.max_nodes == k_max ? c.message_unlimited : c.message);
        }
    }
    // The hooks do see what a reader would have asked for.
    s_largest = 0;
    s_watching = true;
    auto legitimate = nbt_read(Bytes().u8(7).u16(0).u32(100'000).zeros(100'000).data, k_nbt_limits);
    s_watching = false;
    ASSERT_TRUE(legitimate);
    EXPECT_GE(s_largest.load(), std::size_t{100'000});
}

TEST(Nbt, WriterEdgeCases) {
    std::string const nothing;
    struct Case {
        char const* name;
        NbtDocument document;
        NbtLimits limits;
        std::string bytes;         // when it writes
        char const* message;       // when it fails
        std::uint64_t position;
        // False for the NaN cases, as a NaN does not equal the one read back. Negative zero can
        // stay true: it is written with its sign and reads as +0.0, which compares equal.
        bool reads_back_the_same = true;
    };
    // U+0800 is the first unit that takes three bytes (E0 A0 80), so 21,845 of them fill 65,535
    // bytes, the most a 16-bit length can state. One unit more makes 65,538.
    NbtString long_units(21'845, char16_t(0x800));
    NbtString too_long_units(21'846, char16_t(0x800));
    // The message quotes the first 40 units of the name, then dots. The text must outlive the
    // table below, which keeps a bare pointer into it.
    std::string const long_name_error = "the tag name \"" + std::string(40, 'a') + "...\" is over 65,535 bytes";
    // Positions are offsets in the output. For "LevelName", three bytes of root, one tag byte, a
    // two-byte length and nine letters put the string at 15. Wrappers use up the value budget:
    // with 2 allowed, root and first wrapper pass, and the int inside is refused at 11, after the
    // list's eight bytes, its tag and its empty key. Under a budget of 15, two ints end at 7 + 8 =
    // 15, so the third is named there. Under 7, "a" ends at 6 and the three-byte unit after it
    // does not fit.
    Case cases[] = {
        {"no byte budget", {u"", NbtValue()}, {0, 10, 10}, nothing, "byte limit exceeded", 0},
        {"End root", {u"ignored", NbtValue()}, k_nbt_limits, Bytes().u8(0).data, nullptr, 0},
        {"empty compound", {u"", compound({})}, k_nbt_limits, Bytes().u8(10).u16(0).u8(0).data, nullptr, 0},
        {"empty list, whatever its past", {u"", NbtList{}}, k_nbt_limits, Bytes().u8(9).u16(0).u8(0).u32(0).data,
         nullptr, 0},
        {"mixed list is wrapped", {u"", NbtList{NbtValue(std::int32_t{1}), NbtValue(u16(u"a"))}}, k_nbt_limits,
         Bytes().u8(9).u16(0).u8(10).u32(2)
             .u8(3).u16(0).u32(1).u8(0)
             .u8(8).u16(0).str("a").u8(0).data,
         nullptr, 0},
        {"only the compound that looks like a wrapper is wrapped",
         {u"", NbtList{compound({{u"", NbtValue(std::int8_t{1})}}), compound({{u"x", NbtValue(std::int8_t{2})}})}},
         k_nbt_limits,
         Bytes().u8(9).u16(0).u8(10).u32(2)
             .u8(10).u16(0).u8(1).u16(0).u8(1).u8(0).u8(0)
             .u8(1).str("x").u8(2).u8(0).data,
         nullptr, 0},
        {"U+0000 in a key", {u"", compound({{NbtString(1, u'\0'), NbtValue(std::int8_t{1})}})}, k_nbt_limits,
         Bytes().u8(10).u16(0).u8(1).str("\xC0\x80").u8(1).u8(0).data, nullptr, 0},
        {"float NaN with a payload", {u"", NbtValue(std::bit_cast<float>(0xFFC01234u))}, k_nbt_limits,
         Bytes().u8(5).u16(0).u32(0x7FC00000).data, nullptr, 0, false},
        {"double NaN", {u"", NbtValue(std::numeric_limits<double>::quiet_NaN())}, k_nbt_limits,
         Bytes().u8(6).u16(0).u32(0x7FF80000).u32(0).data, nullptr, 0, false},
        {"negative zero stays", {u"", NbtValue(-0.0f)}, k_nbt_limits, Bytes().u8(5).u16(0).u32(0x80000000).data,
         nullptr, 0},
        {"longest string", {u"", NbtValue(long_units)}, k_nbt_limits,
         Bytes().u8(8).u16(0).u16(65'535).repeat("\xE0\xA0\x80", 21'845).data, nullptr, 0},
        {"too long a string is refused, not written empty",
         {u"", compound({{u"LevelName", NbtValue(too_long_units)}})}, k_nbt_limits, nothing,
         "the string of tag \"LevelName\" is over 65,535 bytes", 15},
        {"too long a string in a list names the list", {u"", compound({{u"pages", NbtList{NbtValue(too_long_units)}}})},
         k_nbt_limits, nothing, "the string of tag \"pages\" is over 65,535 bytes", 16},
        {"too long a tag name is refused", {u"", compound({{NbtString(70'000, u'a'), NbtValue(std::int8_t{1})}})},
         k_nbt_limits, nothing, long_name_error.c_str(), 4},
        {"End in a compound",
         {u"", compound({{u"a", NbtValue(std::int8_t{1})}, {u"b", NbtValue()}, {u"c", NbtValue(std::int8_t{3})}})},
         k_nbt_limits, nothing, "End cannot be a named value", 8},
        {"End in a list", {u"", NbtList{NbtValue(std::int8_t{1}), NbtValue()}}, k_nbt_limits, nothing,
         "End cannot be a list element", 3},
        {"too many values", {u"", NbtList{NbtValue(std::int8_t{1}), NbtValue(std::int8_t{2})}}, {100, 2, 10},
         nothing, "node limit exceeded", 9},
        {"wrappers count as values", {u"", NbtList{NbtValue(std::int8_t{1}), NbtValue(u16(u"a"))}}, {100, 2, 10},
         nothing, "node limit exceeded", 11},
        {"array past the budget names the element that does not fit",
         {u"", NbtIntArray{1, 2, 3}}, {15, 10, 10}, nothing, "byte limit exceeded", 15},
        {"string past the budget names the group that does not fit",
         {u"", NbtValue(u16(u"a\u0800"))}, {7, 10, 10}, nothing, "byte limit exceeded", 6},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto written = nbt_write(c.document, c.limits);
        if (c.message) {
            ASSERT_FALSE(written);
            EXPECT_EQ(written.error().message, c.message);
            EXPECT_EQ(written.error().position, c.position);
            continue;
        }
        ASSERT_TRUE(written) << written.error().text();
        EXPECT_EQ(*written, c.bytes);
        // What is written reads back as the same values, NaN payloads and strings too
        // long for the format aside.
        auto read = nbt_read(*written, k_nbt_limits);
        ASSERT_TRUE(read) << read.error().text();
        // The values are compared without the names, because an End root is written as a single
        // byte and its name is not kept.
        if (c.reads_back_the_same) {
            EXPECT_EQ(read->document.value, c.document.value);
        }
    }
}

// Raw 00 bytes read as U+0000, which the writer must encode in two bytes each: a
// string that read fine can be too long to write, and then writing fails rather than
// losing it.
TEST(Nbt, ARoundTripNeverLosesALongString) {
    // 40,000 raw zero bytes fit the 16-bit length, but written as C0 80 they need 80,000. The
    // error points at 4, past the tag byte, the two-byte name length and "s".
    auto raw = Bytes().u8(8).str("s").u16(40'000).data + std::string(40'000, '\0');
    auto read = nbt_read(raw, k_nbt_limits);
    ASSERT_TRUE(read) << read.error().text();
    auto written = nbt_write(read->document, k_nbt_limits);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().text(), "NBT at byte 4: the string of tag \"s\" is over 65,535 bytes");

    // The other side of the bound: 65,535 plain letters keep one byte per unit, so the longest
    // string that can be read is written back unchanged.
    auto longest = Bytes().u8(8).str("s").u16(65'535).data + std::string(65'535, 'x');
    auto again = nbt_write(nbt_read(longest, k_nbt_limits).value().document, k_nbt_limits);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, longest);
}

// Strings are copied in blocks while they are plain ASCII; a unit of another kind at
// any place, in strings of every length around the block sizes, must come out as the
// one-unit-at-a-time encoding and read back the same, a raw 00 byte included.
TEST(Nbt, StringsOfEveryLengthKeepEveryUnitWhereverTheOddOneIs) {
    // Plain reference encoder that takes one unit at a time. Zero is excluded from the one-byte
    // branch and falls into the two-byte one as C0 80; surrogates get three bytes each like other
    // units above 0x7FF. For example 0xE9 gives 0xC0 | 3 and 0x80 | 0x29, that is C3 A9.
    auto encode = [](NbtString const& text) {
        std::string bytes;
        for (char16_t unit : text) {
            if (unit >= 0x01 && unit <= 0x7F) {
                bytes += static_cast<char>(unit);
            } else if (unit <= 0x7FF) {
                bytes += static_cast<char>(0xC0 | (unit >> 6));
                bytes += static_cast<char>(0x80 | (unit & 0x3F));
            } else {
                bytes += static_cast<char>(0xE0 | (unit >> 12));
                bytes += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
                bytes += static_cast<char>(0x80 | (unit & 0x3F));
            }
        }
        return bytes;
    };
    // The units sit on the edges between encoded lengths: 0x7F is the last of one byte, 0x80 and
    // 0x7FF the first and last of two, 0x800 the first of three. Zero and the lone surrogate are
    // the special cases, and `z` is an ordinary letter for comparison.
    char16_t const odd_units[] = {u'z', 0x0000, 0x007F, 0x0080, 0x07FF, 0x0800, 0xD800, 0xFFFF};
    for (std::size_t length = 0; length <= 40; ++length) {
        for (char16_t odd : odd_units) {
            // Position `length` stands for a string of plain ASCII only.
            for (std::size_t at = 0; at <= length; ++at) {
                SCOPED_TRACE(::testing::Message() << "length " << length << ", unit " << unsigned(odd) << " at " << at);
                NbtString text;
                for (std::size_t i = 0; i < length; ++i) text += static_cast<char16_t>(u'a' + i % 26);
                if (at < length) text[at] = odd;
                std::string encoded = encode(text);
                std::string bytes = Bytes().u8(8).str("s").str(encoded).data;
                auto written = nbt_write({u"s", NbtValue(text)}, k_nbt_limits);
                ASSERT_TRUE(written) << written.error().text();
                EXPECT_EQ(*written, bytes);
                auto read = nbt_read(bytes, k_nbt_limits);
                ASSERT_TRUE(read) << read.error().text();
                EXPECT_EQ(read->document.value, NbtValue(text));
                if (odd == 0x0000 && at < length) {
                    std::string raw = encoded;
                    // The units before `at` are ASCII with one byte each, so the unit index is
                    // also the byte index. The two bytes C0 80 there become a single 00, which
                    // must read as the same string.
                    raw.replace(at, 2, 1, '\0');
                    auto raw_read = nbt_read(Bytes().u8(8).str("s").str(raw).data, k_nbt_limits);
                    ASSERT_TRUE(raw_read) << raw_read.error().text();
                    EXPECT_EQ(raw_read->document.value, NbtValue(text));
                }
            }
        }
    }
}

// Arrays are turned between byte orders in blocks; every length around the block sizes
// must read each element and write back the same bytes.
TEST(Nbt, ArraysOfEveryLengthReadAndWriteEveryElement) {
    for (std::uint32_t length = 0; length <= 40; ++length) {
        SCOPED_TRACE(length);
        Bytes bytes;
        bytes.u8(10).u16(0);
        // Element i of each array holds the bytes i*8+1, i*8+2, ... in the file's order.
        auto element = [](std::uint32_t i, int size, int byte) { return static_cast<unsigned>((i * 8 + 1 + byte) & 0xFF) | (byte == 0 && size > 1 ? 0x80 : 0); };
        // The keys b, i and l are already in sorted order. The writer puts out compounds in key
        // order, so another order here would break the byte comparison below.
        for (auto [tag, size, key] : {std::tuple{7, 1, "b"}, std::tuple{11, 4, "i"}, std::tuple{12, 8, "l"}}) {
            bytes.u8(tag).str(key).u32(length);
            for (std::uint32_t i = 0; i < length; ++i) {
                for (int b = 0; b < size; ++b) bytes.u8(element(i, size, b));
            }
        }
        bytes.u8(0);
        auto read = nbt_read(bytes.data, k_nbt_limits);
        ASSERT_TRUE(read) << read.error().text();
        // Joins the same bytes with the first as the most significant. The result is unsigned, so
        // the values read are cast to the unsigned type of their width before they are compared.
        auto expected = [&](std::uint32_t i, int size) {
            std::uint64_t value = 0;
            for (int b = 0; b < size; ++b) value = (value << 8) | element(i, size, b);
            return value;
        };
        auto const& bytes_read = *nbt_get(read->document.value, "b")->get_if<NbtByteArray>();
        auto const& ints = *nbt_get(read->document.value, "i")->get_if<NbtIntArray>();
        auto const& longs = *nbt_get(read->document.value, "l")->get_if<NbtLongArray>();
        ASSERT_EQ(bytes_read.size(), length);
        ASSERT_EQ(ints.size(), length);
        ASSERT_EQ(longs.size(), length);
        for (std::uint32_t i = 0; i < length; ++i) {
            EXPECT_EQ(static_cast<std::uint8_t>(bytes_read[i]), expected(i, 1));
            EXPECT_EQ(static_cast<std::uint32_t>(ints[i]), expected(i, 4));
            EXPECT_EQ(static_cast<std::uint64_t>(longs[i]), expected(i, 8));
        }
        EXPECT_EQ(nbt_write(read->document, k_nbt_limits).value(), bytes.data);
        // The arrays are copied out of the read document into heap memory, and a document built
        // this way has no size hint. It must write the same bytes as the one that was read.
        NbtDocument built{u"", compound({{u"b", NbtValue(bytes_read)}, {u"i", NbtValue(ints)}, {u"l", NbtValue(longs)}})};
        EXPECT_EQ(nbt_write(built, k_nbt_limits).value(), bytes.data);
    }
}

// The writer fills a piece of a few hundred KiB at a time; strings and arrays that end,
// start or straddle a piece's end, and a budget that ends exactly with the document,
// must give the same bytes as a document that fits one piece.
TEST(Nbt, DocumentsLargerThanTheWritersPieceKeepEveryByte) {
    Bytes bytes;
    bytes.u8(10).u16(0).u8(11).str("i").u32(100'000);
    // The multiplication wraps modulo 2^32. As the factor is odd, different indexes give different
    // values, so a lost, repeated or swapped element changes the output.
    for (std::uint32_t i = 0; i < 100'000; ++i) bytes.u32(i * 2'654'435'761u);
    bytes.u8(9).str("l").u8(8).u32(3000);
    for (std::uint32_t i = 0; i < 3000; ++i) {
        // Lengths run from 0 to 299 and start over ten times, so string boundaries fall at
        // shifting offsets. Together with the 400,000 bytes of ints the document comes to about
        // 855,000 bytes, above the 786,432 demanded below.
        std::string text(i % 300, static_cast<char>('a' + i % 26));
        // Every seventh string has a unit of two bytes, which takes the writer's slow path.
        if (i % 7 == 0) text += "\xC3\xA9";
        bytes.str(text);
    }
    bytes.u8(0);
    ASSERT_GT(bytes.data.size(), 3u * 256 * 1024);
    auto read = nbt_read(bytes.data, k_nbt_limits);
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_EQ(nbt_write(read->document, k_nbt_limits).value(), bytes.data);
    // A copy keeps the size hint but owns heap memory, so the same bytes are written from values
    // laid out differently.
    NbtDocument copied = read->document;
    EXPECT_EQ(nbt_write(copied, k_nbt_limits).value(), bytes.data);
    // The byte limit is inclusive: a budget equal to the document's size is enough. With one byte
    // less, what does not fit is the root's closing End tag, so the error stands at size - 1.
    NbtLimits exact{bytes.data.size(), 1'000'000, 512};
    EXPECT_EQ(nbt_write(read->document, exact).value(), bytes.data);
    NbtLimits short_by_one{bytes.data.size() - 1, 1'000'000, 512};
    EXPECT_EQ(nbt_write(read->document, short_by_one).error(), (NbtError{"byte limit exceeded", bytes.data.size() - 1}));
}

TEST(Nbt, LookupsAndTextConversions) {
    NbtValue value = compound({{u"LevelName", NbtValue(u16(u"World"))}, {u"ключ", NbtValue(std::int8_t{1})}});
    ASSERT_NE(nbt_get(value, "ключ"), nullptr);
    EXPECT_EQ(*nbt_get(value, "LevelName"), NbtValue(u16(u"World")));
    // A key that is merely a prefix of a stored one must not match.
    EXPECT_EQ(nbt_get(value, "Level"), nullptr);
    EXPECT_EQ(nbt_get(NbtValue(std::int8_t{1}), "LevelName"), nullptr);
    *nbt_get_mut(value, "LevelName") = NbtValue(u16(u"Copy"));
    EXPECT_EQ(*nbt_get(value, "LevelName"), NbtValue(u16(u"Copy")));

    auto& map = *value.get_if<NbtCompound>();
    // "A" sorts before "LevelName", so the entry must land at the front although it was added
    // last; the check on `entries().front()` below depends on this.
    map.insert_or_assign(u"A", NbtValue(std::int8_t{2}));
    EXPECT_TRUE(map.erase(u"ключ"));
    EXPECT_FALSE(map.erase(u"ключ"));
    EXPECT_EQ(map.entries().front().key, u"A");

    // F0 9F 98 80 is U+1F600. Less 0x10000 that is 0xF600, whose upper ten bits 0x3D give 0xD83D
    // and whose lower ten bits 0x200 give 0xDE00. The invalid FF becomes one U+FFFD.
    EXPECT_EQ(nbt_string_from_text("a\xF0\x9F\x98\x80\xFF"), (NbtString{u'a', 0xD83D, 0xDE00, 0xFFFD}));
    // The first two surrogates form a pair and become one four-byte character. The low one after
    // them and the high one at the end have no partner, so each becomes its own EF BF BD.
    EXPECT_EQ(nbt_string_to_text(NbtString{u'a', 0xD83D, 0xDE00, 0xDC00, 0xD800}),
              "a\xF0\x9F\x98\x80\xEF\xBF\xBD\xEF\xBF\xBD");
}

// A read document keeps its values in an arena of its own; what is copied out of it, or
// put into it, must behave as if every value had its own memory.
TEST(Nbt, ValuesOfAReadDocumentOutliveItWhenCopiedAndTakeInWhatIsPutIn) {
    // Compounds inside compounds, each with more entries than fit one stack slot block,
    // unsorted, with a key given twice whose first value is a compound of its own.
    auto level = [](Bytes& bytes, int count, std::string const& prefix) {
        for (int i = count - 1; i >= 0; --i) bytes.u8(3).str(prefix + std::to_string(i)).u32(static_cast<std::uint32_t>(i));
    };
    Bytes bytes;
    bytes.u8(10).str("root");
    bytes.u8(10).str("twice");
    level(bytes, 70, "dropped");
    bytes.u8(0);
    bytes.u8(10).str("outer");
    level(bytes, 40, "o");
    bytes.u8(10).str("inner");
    level(bytes, 40, "i");
    bytes.u8(8).str("text").str("a string longer than any short-string buffer");
    bytes.u8(0);
    level(bytes, 30, "p");
    bytes.u8(0);
    bytes.u8(8).str("twice").str("kept");
    bytes.u8(0);

    // Declared outside the block, so the read document and its arena are gone before these are
    // looked at. Assigning into them copies the contents into memory of their own; a pointer or a
    // moved value would not do here.
    NbtValue copied;
    NbtString name;
    std::string written;
    {
        auto read = nbt_read(bytes.data, k_nbt_limits);
        ASSERT_TRUE(read) << read.error().text();
        copied = *nbt_get(read->document.value, "outer");
        name = read->document.name;
        written = nbt_write(read->document, k_nbt_limits).value();
    }
    EXPECT_EQ(nbt_string_to_text(name), "root");
    auto const& outer = *copied.get_if<NbtCompound>();
    // 40 keys with "o", 30 with "p" and the compound "inner". The inner one has 41: 40 with "i"
    // and "text".
    ASSERT_EQ(outer.size(), 71u);
    EXPECT_EQ(*outer.find(u"o39"), NbtValue(std::int32_t{39}));
    auto const& inner = *outer.find(u"inner")->get_if<NbtCompound>();
    ASSERT_EQ(inner.size(), 41u);
    EXPECT_EQ(*inner.find(u"i0"), NbtValue(std::int32_t{0}));
    EXPECT_EQ(*inner.find(u"text"), NbtValue(u16(u"a string longer than any short-string buffer")));

    // The same document built value by value writes the same bytes.
    std::vector<NbtEntry> inner_entries, outer_entries;
    // Entries are added in numeric order, which is not key order ("i10" sorts before "i2"), so
    // building the compound has to sort them as reading does.
    for (int i = 0; i < 40; ++i) inner_entries.push_back({nbt_string_from_text("i" + std::to_string(i)), NbtValue(std::int32_t{i})});
    inner_entries.push_back({u"text", NbtValue(u16(u"a string longer than any short-string buffer"))});
    for (int i = 0; i < 40; ++i) outer_entries.push_back({nbt_string_from_text("o" + std::to_string(i)), NbtValue(std::int32_t{i})});
    outer_entries.push_back({u"inner", compound(std::move(inner_entries))});
    for (int i = 0; i < 30; ++i) outer_entries.push_back({nbt_string_from_text("p" + std::to_string(i)), NbtValue(std::int32_t{i})});
    NbtDocument built{u"root", compound({{u"outer", compound(std::move(outer_entries))}, {u"twice", NbtValue(u16(u"kept"))}})};
    // `written` comes from a document where "twice" was first a compound of 70 entries. Equal
    // bytes show that nothing of the replaced value is left.
    EXPECT_EQ(nbt_write(built, k_nbt_limits).value(), written);

    // Values put into a read document, moved and copied documents, and a document that
    // grew or shrank far from the size it was read at all write what they hold.
    auto read = nbt_read(written, k_nbt_limits).value();
    // The move takes the arena along with the values. `root` below refers into this document and
    // is valid until the document is assigned anew.
    NbtDocument document = std::move(read.document);
    auto& root = *document.value.get_if<NbtCompound>();
    NbtString key = u"a key longer than any short-string buffer";
    root.insert_or_assign(key, NbtValue(NbtByteArray(100'000, 7)));
    *nbt_get_mut(document.value, "twice") = copied;
    NbtDocument copy = document;
    // Drops the document that owned the arena before the copy is moved in. The copy must stand on
    // its own, including the parts that were put in after reading.
    document = NbtDocument();
    document = std::move(copy);
    auto& expected = *built.value.get_if<NbtCompound>();
    expected.insert_or_assign(key, NbtValue(NbtByteArray(100'000, 7)));
    *nbt_get_mut(built.value, "twice") = copied;
    // The document has grown by more than 100,000 bytes since it was read, so the size remembered
    // from reading is far too small as a first guess, and the output must not depend on it.
    EXPECT_EQ(nbt_write(document, k_nbt_limits).value(), nbt_write(built, k_nbt_limits).value());
    EXPECT_EQ(document, built);

    auto again = nbt_read(written, k_nbt_limits).value();
    again.document.value = NbtValue(std::int8_t{1});
    // Here the remembered size is far too large: the document shrank to eight bytes, made of the
    // tag, the length, four letters of name and the value.
    EXPECT_EQ(nbt_write(again.document, k_nbt_limits).value(), Bytes().u8(1).str("root").u8(1).data);
}

// --- Files written by another implementation (tests/fixtures/nbt/make-fixtures.js) ---

NbtTag tag_named(std::string const& name) {
    static std::pair<char const*, NbtTag> const names[] = {
        {"byte", NbtTag::Byte},     {"short", NbtTag::Short},         {"int", NbtTag::Int},
        {"long", NbtTag::Long},     {"float", NbtTag::Float},         {"double", NbtTag::Double},
        {"byteArray", NbtTag::ByteArray}, {"string", NbtTag::String}, {"list", NbtTag::List},
        {"compound", NbtTag::Compound}, {"intArray", NbtTag::IntArray}, {"longArray", NbtTag::LongArray},
    };
    for (auto const& [text, tag] : names) {
        if (name == text) return tag;
    }
    // A non-fatal failure, because the fatal kind needs a function that returns void. The End tag
    // returned afterwards lets the caller go on to its own comparison of tags.
    ADD_FAILURE() << "unknown kind " << name;
    return NbtTag::End;
}

// Compares a value with prismarine-nbt's typed reading of the same file, applying the
// codec's own rules: negative zero reads as +0, an empty list has no kind, and a list
// element wrapped under the empty key reads as the value inside.
void expect_matches(nlohmann::json const& expected, NbtValue const& actual, std::string const& where) {
    SCOPED_TRACE(where);
    NbtTag tag = tag_named(expected.at("type").get<std::string>());
    // Must stay fatal and ahead of the switch: the branches dereference `get_if` without a check,
    // which is sound once the kinds agree.
    ASSERT_EQ(actual.tag(), tag);
    auto const& v = expected.at("value");
    switch (tag) {
    case NbtTag::Byte: EXPECT_EQ(*actual.get_if<std::int8_t>(), v.get<int>()); break;
    case NbtTag::Short: EXPECT_EQ(*actual.get_if<std::int16_t>(), v.get<int>()); break;
    case NbtTag::Int: EXPECT_EQ(*actual.get_if<std::int32_t>(), v.get<std::int32_t>()); break;
    // The JSON holds longs as decimal strings, since a double cannot represent each integer past
    // 2^53. Long arrays are compared as texts in the same way.
    case NbtTag::Long: EXPECT_EQ(std::to_string(*actual.get_if<std::int64_t>()), v.get<std::string>()); break;
    case NbtTag::Float: {
        // The expected number is given as the hex digits of its bits, so NaN payloads can be
        // compared. Negative zero is mapped to 0 because the reader drops its sign.
        auto bits = static_cast<std::uint32_t>(std::stoul(v.get<std::string>(), nullptr, 16));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(*actual.get_if<float>()), bits == 0x80000000u ? 0u : bits);
        break;
    }
    case NbtTag::Double: {
        auto bits = std::stoull(v.get<std::string>(), nullptr, 16);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*actual.get_if<double>()),
                  bits == 0x8000000000000000ull ? 0ull : bits);
        break;
    }
    case NbtTag::String: EXPECT_EQ(nbt_string_to_text(*actual.get_if<NbtString>()), v.get<std::string>()); break;
    case NbtTag::ByteArray: EXPECT_EQ(*actual.get_if<NbtByteArray>(), v.get<NbtByteArray>()); break;
    case NbtTag::IntArray: EXPECT_EQ(*actual.get_if<NbtIntArray>(), v.get<NbtIntArray>()); break;
    case NbtTag::LongArray: {
        std::vector<std::string> texts;
        for (auto number : *actual.get_if<NbtLongArray>()) texts.push_back(std::to_string(number));
        EXPECT_EQ(texts, v.get<std::vector<std::string>>());
        break;
    }
    case NbtTag::List: {
        auto const& list = *actual.get_if<NbtList>();
        ASSERT_EQ(list.size(), v.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            nlohmann::json const* element = &v[i];
            auto const& inner = element->at("value");
            // Mirrors the reader's unwrapping and takes off a single layer. The compound must have
            // exactly one entry, and that under the empty key; the type is tested first so that
            // `contains` is asked of a compound's entries.
            if (element->at("type") == "compound" && inner.size() == 1 && inner.contains("")) {
                element = &inner.at("");
            }
            expect_matches(*element, list[i], where + "[" + std::to_string(i) + "]");
        }
        break;
    }
    case NbtTag::Compound: {
        auto const& map = *actual.get_if<NbtCompound>();
        // Equal sizes and every expected key being found together mean that the key sets are the
        // same, with no extra entry in the value.
        ASSERT_EQ(map.size(), v.size());
        for (auto const& [key, value] : v.items()) {
            NbtValue const* found = nbt_get(actual, key);
            ASSERT_NE(found, nullptr) << key;
            expect_matches(value, *found, where + "." + key);
        }
        break;
    }
    case NbtTag::End: break;
    }
}

TEST(NbtFixtures, ReadsAnotherImplementationsFileValueForValue) {
    auto description = nlohmann::json::parse(fixture("values.json"));
    std::string bytes = fixture("values.nbt");
    // The appended text must be left alone, which the consumed count proves. The joined string is
    // a temporary that ends with this statement, while the document is used below, so the document
    // must not refer to the input.
    auto read = nbt_read(bytes + "trailing", k_nbt_limits);
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_EQ(read->consumed, bytes.size());
    EXPECT_EQ(nbt_string_to_text(read->document.name), description.at("name").get<std::string>());
    expect_matches(description.at("root"), read->document.value, "root");
}

TEST(NbtFixtures, WritesWhatTheOtherImplementationReadsBack) {
    // values.varneth.nbt is this codec's rewrite of values.nbt, which the fixture
    // script reads back with prismarine-nbt; pinning it here keeps that check true.
    auto read = nbt_read(fixture("values.nbt"), k_nbt_limits);
    ASSERT_TRUE(read) << read.error().text();
    auto written = nbt_write(read->document, k_nbt_limits);
    ASSERT_TRUE(written) << written.error().text();
    EXPECT_EQ(*written, fixture("values.varneth.nbt"));
}

TEST(NbtFixtures, SortedFileRoundTripsByteForByte) {
    // The bytes can come back unchanged because this file's keys are already in the writer's
    // order; a file with unsorted keys would be rewritten in another order.
    std::string bytes = fixture("sorted.nbt");
    auto read = nbt_read(bytes, k_nbt_limits);
    ASSERT_TRUE(read) << read.error().text();
    auto written = nbt_write(read->document, k_nbt_limits);
    ASSERT_TRUE(written) << written.error().text();
    EXPECT_EQ(*written, bytes);
}

TEST(NbtFixtures, CompressedFilesReadAndWriteBack) {
    auto plain = nbt_read(fixture("values.nbt"), k_nbt_limits).value().document;
    testing::TempRoot root;
    struct Case {
        char const* file;
        NbtCompression compression;
    } cases[] = {
        {"values.nbt", NbtCompression::None},
        {"values.nbt.gz", NbtCompression::Gzip},
        {"values.nbt.zlib", NbtCompression::Zlib},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.file);
        auto file = read_nbt_file(fixtures() / c.file, k_nbt_limits);
        ASSERT_TRUE(file) << file.error();
        EXPECT_EQ(file->compression, c.compression);
        // Documents are compared through their written bytes, as one that holds a NaN would not
        // equal itself.
        ASSERT_TRUE(nbt_write(file->document, k_nbt_limits).value() == nbt_write(plain, k_nbt_limits).value());

        auto copy = root.path() / c.file;
        ASSERT_TRUE(write_nbt_file(copy, file->document, c.compression, k_nbt_limits));
        auto again = read_nbt_file(copy, k_nbt_limits);
        ASSERT_TRUE(again) << again.error();
        EXPECT_EQ(again->compression, c.compression);
        EXPECT_EQ(nbt_write(again->document, k_nbt_limits).value(), nbt_write(plain, k_nbt_limits).value());
    }
}

TEST(NbtFixtures, DamagedCompressedFilesAreRefused) {
    std::string gzip = fixture("values.nbt.gz");
    std::string zeros(1 << 20, '\0');
    // A mebibyte of zeros packs into a tiny stream, so the cap of 4096 can be hit by the inflated
    // size alone.
    std::string bomb = nbt_deflate(zeros, NbtCompression::Gzip).value();
    std::string damaged = gzip;
    // Flips bits in two neighbouring bytes in the middle. Which fault the inflater meets first
    // depends on the stream, so the table gives no message for this case and asks just for a
    // failure.
    damaged[damaged.size() / 2] ^= 0x55;
    damaged[damaged.size() / 2 + 1] ^= 0x55;
    struct Case {
        char const* name;
        std::string bytes;
        std::uint64_t max_bytes;
        char const* message;
    } cases[] = {
        {"cut short", gzip.substr(0, gzip.size() / 2), k_nbt_limits.max_bytes, "the compressed data ends early"},
        {"inflates past the cap", bomb, 4096, "the file inflates to more than 4096 bytes"},
        {"damaged", damaged, k_nbt_limits.max_bytes, nullptr},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto inflated = nbt_inflate(c.bytes, c.max_bytes);
        ASSERT_FALSE(inflated);
        if (c.message) {
            EXPECT_EQ(inflated.error(), c.message);
        }
    }
    // The cap is inclusive: a stream that inflates to exactly `max_bytes` is accepted.
    EXPECT_EQ(nbt_inflate(bomb, zeros.size()).value(), zeros);

    testing::TempRoot root;
    // Twenty bytes keep the opening 1F 8B, so the file is still recognised as gzip and fails while
    // inflating, not as a malformed uncompressed document.
    auto path = root.write("level.dat", gzip.substr(0, 20));
    auto file = read_nbt_file(path, k_nbt_limits);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error(), path.string() + ": the compressed data ends early");
    // An uncompressed root compound that stops right after the key of an int: 3 + 1 + 2 + 1 bytes,
    // so the missing value is reported at 7.
    path = root.write("servers.dat", Bytes().u8(10).u16(0).u8(3).str("a").data);
    file = read_nbt_file(path, k_nbt_limits);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error(), path.string() + ": NBT at byte 7: truncated input");
    // A well-formed document whose top level is no compound is no game file.
    for (auto compression : {NbtCompression::None, NbtCompression::Gzip}) {
        SCOPED_TRACE(static_cast<int>(compression));
        // A root int is valid for `nbt_read` and `nbt_write`; the demand for a compound belongs to
        // `read_nbt_file` and must hold whether or not the file was compressed.
        auto not_compound = nbt_write(NbtDocument{u"", NbtValue(std::int32_t{7})}, k_nbt_limits).value();
        path = root.write("level.dat", nbt_deflate(not_compound, compression).value());
        file = read_nbt_file(path, k_nbt_limits);
        ASSERT_FALSE(file);
        EXPECT_EQ(file.error(), path.string() + ": not a game data file: its top level is not a compound");
    }
    // A file past the limit holds nothing the reader would take, and is not read into
    // memory to find that out (this one is a gibibyte of nothing on disk).
    path = root.write("servers.dat", "");
    // Extends the empty file to 2^30 bytes without writing them. The limit is 2^26, so the refusal
    // has to come from the file's size.
    std::filesystem::resize_file(path, std::uint64_t{1} << 30);
    file = read_nbt_file(path, k_nbt_limits);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error(), path.string() + ": larger than 67108864 bytes");
}

}  // namespace
}  // namespace varneth::core
