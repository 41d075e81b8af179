// Entries of archives from outside read under caps: bombs and lying sizes are refused
// with the one refusal, other failures stay apart from it.
#include "port_pack/archive_entries.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "archives/zip_intake.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::port_pack {
namespace {

TEST(ArchiveEntries, SizeRefusal) {
    // The limits stand on both sides of the change of unit: 1,048,575 is one byte short of 1 MiB
    // and is written in bytes. 1,572,864 is one and a half MiB, and the integer division makes it
    // 1.
    for (auto [limit, text] : {std::pair<std::uint64_t, char const*>{1'048'575, "1048575 bytes"},
                               {1'048'576, "1 MiB"},
                               {536'870'912, "512 MiB"},
                               {1'572'864, "1 MiB"}}) {
        auto refusal = entry_size_refusal(limit);
        EXPECT_EQ(refusal.text, fmt::format("an entry unpacks to more than {}: refused", text));
        EXPECT_TRUE(is_entry_size_refusal(refusal));
    }
    // Each of these two meets one half of the test: the first has the right kind without the
    // phrase, the second has the phrase under the wrong kind.
    EXPECT_FALSE(is_entry_size_refusal({EntryError::Kind::InvalidData, "invalid local header"}));
    EXPECT_FALSE(is_entry_size_refusal({EntryError::Kind::Other, "it unpacks to more than we like"}));
}

TEST(ArchiveEntries, CappedReads) {
    testing::TempRoot root;
    auto path = root.path() / "a.zip";
    // Two MiB of zeros, twice the 1 MiB cap used below.
    std::string zeros(2u << 20, '\0');
    testing::make_zip_entries(path, {
                                        {"bomb", zeros, {}, 10, true},
                                        {"declared", "small", {}, 5u << 20},
                                        {"plain", "12345"},
                                        {"latin", "\xff"},
                                        {"liar", zeros, {}, 100'000, true},
                                    });
    auto archive = archives::open_zip_checked(path).value();
    // An index is the entry's place in the list above. Entry 2 holds five bytes: a cap of 5 lets
    // it through, since a size equal to the limit is allowed, and a cap of 4 refuses it.
    struct Case {
        std::size_t index;
        std::uint64_t cap;
        std::string result;
    } cases[] = {
        {0, 1u << 20, "an entry unpacks to more than 1 MiB: refused"},
        {1, 1u << 20, "an entry unpacks to more than 1 MiB: refused"},
        {2, 5, "12345"},
        {2, 4, "an entry unpacks to more than 4 bytes: refused"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.index);
        // A fresh 1 GiB budget for each case, far above the caps, so that the cap decides.
        std::uint64_t budget = 1ull << 30;
        auto bytes = read_entry_capped(*archive, c.index, c.cap, budget);
        EXPECT_EQ(bytes ? *bytes : bytes.error().text, c.result);
    }
    // Here the budget decides instead: 7 less the five bytes read leaves 2, too little to read the
    // same entry again.
    std::uint64_t budget = 7;
    EXPECT_EQ(read_entry_capped(*archive, 2, 100, budget).value(), "12345");
    EXPECT_EQ(budget, 2U);
    EXPECT_EQ(read_entry_capped(*archive, 2, 100, budget).error().text, "an entry unpacks to more than 2 bytes: refused");
    budget = 100;
    // The single byte 0xFF can't occur in UTF-8, so the read itself succeeds and the text check
    // refuses it.
    EXPECT_EQ(read_entry_text_capped(*archive, 3, 100, budget).error().kind, EntryError::Kind::InvalidData);
    // An entry that unpacks past what it declares is refused, and what it unpacked is
    // still taken from the scan's budget.
    budget = 1ull << 30;
    EXPECT_EQ(read_entry_capped(*archive, 4, 1u << 20, budget).error().text, "an entry unpacks to more than 1 MiB: refused");
    EXPECT_LT(budget, 1ull << 30);
}

TEST(ArchiveEntries, JsonEntries) {
    testing::TempRoot root;
    auto path = root.path() / "a.zip";
    // The first entry starts with two byte order marks, so skipping just one would not do. The
    // second has a trailing comma, which is not JSON.
    testing::make_zip(path, {{"ok.json", "\xEF\xBB\xBF\xEF\xBB\xBF{\"a\": 1}"}, {"bad.json", "{\"a\": 1,}"}});
    auto archive = archives::open_zip_checked(path).value();
    nlohmann::ordered_json value;
    EXPECT_TRUE(read_archive_json(*archive, "ok.json", value).value());
    EXPECT_EQ(value["a"], 1);
    // A missing entry is a successful result holding false, which is why value() can be called on
    // it.
    EXPECT_FALSE(read_archive_json(*archive, "none.json", value).value());
    // Finding the prefix at position 0 checks that the message starts with the entry's name,
    // without fixing the parser's own words.
    EXPECT_EQ(read_archive_json(*archive, "bad.json", value).error().rfind("bad.json: ", 0), 0U);
}

}  // namespace
}  // namespace varneth::port_pack
