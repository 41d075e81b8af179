// The mixins-tool revision a build names: the built-in one without pins, a pin all the
// mods share, a refusal for anything that is no full lower-case commit id, and the
// newest by commit date when the mods pin different ones.
#include "content/native_projects/mixins_revision.hpp"

#include <gtest/gtest.h>

#include <map>

#include "base/files.hpp"
#include "content/native_mods/build_log.hpp"
#include "support/canned_server.hpp"
#include "support/temp_root.hpp"

namespace varneth::native_projects {
namespace {

// Two well-formed ids whose text order is known: a sorts before b, and both sort before the
// built-in revision, which starts with e. The expected lookup counts and the tie at the end of the
// first test rely on this.
std::string const s_a(40, 'a');
std::string const s_b(40, 'b');
std::string const s_builtin(k_builtin_mixins_revision);

TEST(MixinsToolRevision, ChosenFromTheModsPins) {
    std::string const upper(40, 'A');
    std::map<std::string, std::string> dates{{s_a, "2026-03-01T10:00:00Z"},
                                             {s_b, "2026-03-01T12:00:00+03:00"},
                                             {s_builtin, "2026-01-01T00:00:00Z"}};
    struct Case {
        std::string what;
        std::vector<std::string> pins;
        // Holds the chosen revision or the error text, whichever the case should end in.
        std::string expected;
        // How many dates may be looked up. Zero proves that the answer came from the pins alone.
        std::size_t asked;
    };
    // In the case of the first bad pin, upper case sorts before lower case, so the A pin is named
    // and the 41-digit one isn't. Two good pins cost 3 lookups because the built-in revision joins
    // them. With the undated c pin it is 2: a is answered, c fails, and the built-in one is not
    // reached.
    std::vector<Case> const cases{
        {"no mods", {}, s_builtin, 0},
        {"three mods, one pin, older than the built-in one", {s_a, s_a, s_a}, s_a, 0},
        {"upper case", {upper}, upper + " is not a varneth-mixins commit (40 hex digits).", 0},
        {"39 digits", {std::string(39, 'a')}, std::string(39, 'a') + " is not a varneth-mixins commit (40 hex digits).", 0},
        {"empty", {""}, " is not a varneth-mixins commit (40 hex digits).", 0},
        {"two pins, the first bad in sorted order named", {s_a, std::string(41, 'b'), upper},
         upper + " is not a varneth-mixins commit (40 hex digits).", 0},
        // 12:00 at +03:00 is 09:00 UTC, before a's 10:00 though its text sorts later.
        {"two pins, dates compared as instants", {s_b, s_a}, s_a, 3},
        {"a pin without a date", {s_a, std::string(40, 'c')},
         "Can't tell which of the mods' varneth-mixins revisions is newest: no date", 2},
    };
    for (auto const& each : cases) {
        SCOPED_TRACE(each.what);
        std::size_t asked = 0;
        // Answers from the map above and counts its calls, so no code host is involved.
        auto chosen = mixins_tool_revision(each.pins, [&](std::string const& revision) -> Result<std::string> {
            ++asked;
            auto found = dates.find(revision);
            if (found == dates.end()) {
                return fail("no date");
            }
            return found->second;
        });
        EXPECT_EQ(chosen ? *chosen : chosen.error(), each.expected);
        EXPECT_EQ(asked, each.asked);
    }
    // "d" can't be read as a date and is the same in both pairs, so the revision text decides and
    // b beats a.
    EXPECT_EQ(newest_dated_revision({{"d", s_a}, {"d", s_b}}).second, s_b);
}

TEST(MixinsToolRevision, CommitDatesAreAskedOnceAndKept) {
    testing::TempRoot root;
    testing::CannedServer server;
    // The path must match the address commit_date puts together from the host, the repository and
    // the revision.
    server.reply("/repos/varneth-labs/varneth-mixins/commits/" + s_a,
                 R"({"sha": ")" + s_a + R"(", "commit": {"committer": {"date": "2026-03-01T10:00:00Z"}}})");
    releases::CodeHost host{server.base_url(), server.base_url(), server.base_url(), {}};
    EXPECT_EQ(commit_date(host, k_mixins_repository, s_a).value(), "2026-03-01T10:00:00Z");
    // Compares the whole text, which fixes the key format, the indent of two and the missing line
    // end.
    EXPECT_EQ(base::read_whole_file(native_mods::native_folder() / "commit-dates.json").value(),
              "{\n  \"varneth-labs/varneth-mixins@" + s_a + "\": \"2026-03-01T10:00:00Z\"\n}");
    // This host is not the canned server, so the date can only come from the file written by the
    // call before.
    releases::CodeHost gone{"http://127.0.0.1:9", "http://127.0.0.1:9", "http://127.0.0.1:9", {}};
    EXPECT_EQ(commit_date(gone, k_mixins_repository, s_a).value(), "2026-03-01T10:00:00Z");
    EXPECT_EQ(server.times_asked("/repos/varneth-labs/varneth-mixins/commits/" + s_a), 1u);
    // An answer without a committer date names the repository and the commit.
    server.reply("/repos/varneth-labs/varneth-mixins/commits/" + s_b, R"({"sha": ")" + s_b + R"(", "commit": {}})");
    // The walk finds "commit" but no "committer" in it, which gives the same error as an answer
    // without any commit.
    EXPECT_EQ(commit_date(host, k_mixins_repository, s_b).error(),
              "GitHub doesn't know varneth-labs/varneth-mixins commit " + s_b + ".");
}

}  // namespace
}  // namespace varneth::native_projects
