/*
 * Checks the choice of a release on a list built by hand, without any fetch.
 */
#include "game/release_notes/release_notes.hpp"

#include <gtest/gtest.h>

namespace varneth::release_notes {
namespace {

using release_selection::ReleaseRecord;

TEST(ReleaseNotes, ChoosesTheTaggedOrNewestRelease) {
    // The order stands for newest first; the dates are not compared.
    std::vector<ReleaseRecord> releases(3);
    releases[0].tag = "nightly-2026-10-20-abc1234";
    // Only this release has a code host's tag that differs from its local label. Asking for
    // "nightly" must find it and still return the local label.
    releases[0].source_tag = "nightly";
    releases[0].title = "Nightly";
    releases[0].notes = "newest";
    releases[0].date = "2026-10-20";
    releases[1].tag = "v0.3.2";
    releases[1].title = "";
    releases[1].notes = "- fixed";
    releases[1].date = "2026-10-12";
    releases[2].tag = "v0.3.1";

    struct Case {
        std::string name;
        std::vector<ReleaseRecord> list;
        std::optional<std::string_view> tag;
        // The chosen tag and notes, or "error: " and the refusal.
        std::string expected;
    };
    for (auto const& each : std::vector<Case>{
             {"newest", releases, std::nullopt, "nightly-2026-10-20-abc1234: newest"},
             {"by tag", releases, "v0.3.2", "v0.3.2: - fixed"},
             {"by the code host's tag", releases, "nightly", "nightly-2026-10-20-abc1234: newest"},
             {"unknown tag", releases, "v9", "error: No Varneth release is tagged v9."},
             {"empty list", {}, std::nullopt, "error: No release is published yet."},
             {"empty list with a tag", {}, "v0.3.2", "error: No Varneth release is tagged v0.3.2."},
         }) {
        SCOPED_TRACE(each.name);
        auto notes = notes_of_release(each.list, each.tag);
        // Success and refusal become one string, so a single comparison covers both kinds of case.
        EXPECT_EQ(notes ? notes->tag + ": " + notes->notes : "error: " + notes.error(), each.expected);
    }
    // An empty title stays empty and is not replaced by the tag.
    auto kept = notes_of_release(releases, "v0.3.2").value();
    EXPECT_EQ(kept.name, "");
    EXPECT_EQ(kept.date, "2026-10-12");
}

}  // namespace
}  // namespace varneth::release_notes
