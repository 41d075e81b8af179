/*
 * Pins down which JSON forms the link, origin, left-out, report and server readers accept, and
 * what they make of them. Tables of texts go through one helper that asks only whether a text
 * reads, while separate comparisons check the exact values. The only thing shared between tests is
 * a constant text of link fields, which each case completes for itself.
 */
#include "services/records/small_records.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "services/records/left_out.hpp"
#include "services/records/link_records.hpp"

namespace varneth::records {
namespace {

// Whether each text reads, for a reader that gives a Result.
template <class Read>
void expect_readable(Read read, std::vector<std::pair<std::string, bool>> const& cases) {
    for (auto const& [text, readable] : cases) {
        // The trace names the failing text, since the loop carries on after a failed expectation.
        SCOPED_TRACE(text);
        auto result = read(text);
        // The error is fetched only when there is no value, so a wrongly accepted text prints an
        // empty message.
        EXPECT_EQ(bool(result), readable) << (result ? "" : result.error());
    }
}

// The braces are left off so that a case can add a key before the closing one or text after it.
// The empty roadmap is deliberate: an empty text still counts as present.
std::string const k_links = R"("discord": "d", "sponsor": "s", "website": "w", "roadmap": "", "docs": "x",
    "official_server": "play.example", "official_server_previous": [])";

TEST(LinkRecords, Links) {
    auto links = read_links("{" + k_links + "}").value();
    EXPECT_EQ(links.roadmap, "");
    EXPECT_TRUE(links.official_server_previous.empty());
    EXPECT_FALSE(links.min_launcher);
    // The refused objects lack "roadmap", give a text for the list, or hide a number inside it. In
    // array form exactly seven values read: six or eight are refused, and so is a trailing comma.
    // A second value after the first and a bare text fail as well.
    expect_readable(read_links, {
        {R"({"discord": "d", "sponsor": "s", "website": "w", "docs": "x", "official_server": "o", "official_server_previous": []})", false},
        {R"({"discord": "d", "sponsor": "s", "website": "w", "roadmap": "", "docs": "x", "official_server": "o", "official_server_previous": "p"})", false},
        {R"({"discord": "d", "sponsor": "s", "website": "w", "roadmap": "", "docs": "x", "official_server": "o", "official_server_previous": ["p", 1]})", false},
        {R"(["d", "s", "w", "", "x", "o", ["old"]])", true},
        {R"(["d", "s", "w", "", "x", "o"])", false},
        {R"(["d", "s", "w", "", "x", "o", [], "extra"])", false},
        {R"(["d", "s", "w", "", "x", "o", [],])", false},
        {"{" + k_links + R"(, "min_launcher": "launcher@0.3.0"})", true},
        {"{" + k_links + "} {}", false},
        {R"("d")", false},
    });
    // The prefix is optional and a group may have several digits, as in 0.3.10. Two groups, a
    // letter in a group and a JSON number each give nothing.
    EXPECT_EQ(min_launcher_of("{" + k_links + R"(, "min_launcher": "launcher@0.3.0"})"), "0.3.0");
    EXPECT_EQ(min_launcher_of(R"({"min_launcher": "0.3.10"})"), "0.3.10");
    EXPECT_FALSE(min_launcher_of(R"({"min_launcher": "launcher@0.3"})"));
    EXPECT_FALSE(min_launcher_of(R"({"min_launcher": "launcher@0.3.x"})"));
    EXPECT_FALSE(min_launcher_of(R"({"min_launcher": 3})"));
}

TEST(LinkRecords, Origin) {
    // "sha256" is missing here, so each case either adds it or tests its absence.
    std::string const required = R"("id": "m", "version": "1", "owner": "o", "repo": "r", "commit": "c")";
    auto origin = read_origin("{" + required + R"(, "sha256": "h"})").value();
    EXPECT_FALSE(origin.tag);
    EXPECT_FALSE(origin.asset);
    // Null and absent must read as the same origin for the optional fields.
    EXPECT_EQ(read_origin("{" + required + R"(, "tag": null, "asset": null, "sha256": "h"})").value(), origin);
    // A repeated "commit" is refused even though both values are equal. The array form needs all
    // eight places, with null holding the place of an absent tag.
    expect_readable(read_origin, {
        {"{" + required + "}", false},
        {"{" + required + R"(, "commit": "c", "sha256": "h"})", false},
        {R"(["m", "1", "o", "r", null, "c", "a.zip", "h"])", true},
        {R"(["m", "1", "o", "r", null, "c", "a.zip"])", false},
    });
    // With the tag set and the asset absent, the round trip covers both ways of writing an
    // optional field.
    origin.tag = "v1";
    EXPECT_EQ(read_origin(write_origin(origin)).value(), origin);
}

TEST(LeftOutRecords, ReadsEntriesOrNothing) {
    using Json = nlohmann::ordered_json;
    // An empty `expected` means the entry is refused. A clash must name its partner, a
    // "did-not-build" entry drops the partner it was given, and an unknown reason becomes
    // `OtherVersion`. A wrongly typed "version" or "with" refuses the entry, as does the array
    // form.
    struct Case {
        char const* json;
        std::optional<LeftOut> expected;
    } cases[] = {
        {R"({"id": "a", "version": "1", "why": "clash"})", std::nullopt},
        {R"({"id": "a", "version": "1", "why": "clash", "with": "b"})", LeftOut{"a", "1", LeftOutKind::Clash, "b"}},
        {R"({"id": "a", "version": "1", "why": "did-not-build", "with": "b"})",
         LeftOut{"a", "1", LeftOutKind::DidNotBuild, std::nullopt}},
        {R"({"id": "a", "version": "1", "why": "mystery"})", LeftOut{"a", "1", LeftOutKind::OtherVersion, std::nullopt}},
        {R"({"id": "a", "version": 1, "why": "newer", "with": "b"})", std::nullopt},
        {R"({"id": "a", "version": "1", "why": "needs", "with": 2})", std::nullopt},
        {R"(["a", "1", "clash", "b"])", std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(read_left_out(Json::parse(c.json)), c.expected);
    }
}

TEST(SmallRecords, Report) {
    // State words are case-sensitive, so "Available" fails. A state may also be an object with the
    // word as its key and null as its value, and "detail" is required even when it would be empty.
    expect_readable(read_report, {
        {R"({})", false},
        {R"({"files": {"a": {"state": "Available", "detail": ""}}})", false},
        {R"({"files": {"a": {"state": {"failed": null}, "detail": ""}}})", true},
        {R"({"files": {"a": {"state": "missing"}}})", false},
        {R"({"files": {"a": ["conflict", "x"]}})", true},
    });
    // The second "b" wins, and "Z" is written before "b" because capitals come first in byte
    // order.
    auto report = read_report(R"({"files": {"b": {"state": "missing", "detail": "1"},
        "b": {"state": "unsupported", "detail": "2"}, "Z": ["available", ""]}})").value();
    EXPECT_EQ(report.files.at("b"), (Outcome{OutcomeState::Unsupported, "2"}));
    EXPECT_EQ(write_report(report), R"({
  "files": {
    "Z": {
      "state": "available",
      "detail": ""
    },
    "b": {
      "state": "unsupported",
      "detail": "2"
    }
  }
})");
    // An empty report must still write an object for "files", since the reader refuses a text
    // without that key.
    EXPECT_EQ(write_report(Report{}), "{\n  \"files\": {}\n}");
    EXPECT_TRUE(read_report(R"({"files": {}})")->files.empty());
}

TEST(SmallRecords, ServerAnswersAndEntries) {
    // Absence is fine for all three fields, so an empty object and an empty array both give the
    // defaults.
    EXPECT_EQ(read_applied("{}").value(), Applied{});
    EXPECT_EQ(read_applied("[]").value(), Applied{});
    // The unknown key "x" is passed over, nested arrays included.
    EXPECT_EQ(read_applied(R"({"applied": ["a"], "restart": ["b"], "running": true, "x": {"y": [[]]}})").value(),
              (Applied{{"a"}, {"b"}, true}));
    // Null is not the same as absent for these fields.
    expect_readable(read_applied, {{R"({"running": null})", false}, {R"({"applied": null})", false}});

    // An array may stop early when only an optional field is left.
    EXPECT_EQ(read_backups(R"([["b", 12]])").value(), (std::vector<Backup>{{"b", 12, std::nullopt}}));
    // The last case has one good and one bad element, and the good one does not save the list.
    expect_readable(read_backups, {
        {R"([{"name": "b", "bytes": 1, "modified": null}])", true},
        {R"([{"name": "b", "bytes": -1}])", false},
        {R"([{"name": "b", "bytes": 1.5}])", false},
        {R"([{"name": "b"}])", false},
        {R"([{"name": "b", "bytes": 1}, {"name": "c"}])", false},
    });

    EXPECT_EQ(read_server_entries(R"([["s", "/srv"]])").value(),
              (std::vector<ServerEntry>{{"s", "/srv", std::nullopt}}));
    // Two different values for "dir" are refused rather than one being picked, and a lone entry
    // outside an array is no list.
    expect_readable(read_server_entries, {
        {R"([{"name": "s", "dir": "/a", "dir": "/b"}])", false},
        {R"([{"name": "s", "dir": "/a", "host": "h"}])", true},
        {R"({"name": "s", "dir": "/a"})", false},
    });
}

}  // namespace
}  // namespace varneth::records
