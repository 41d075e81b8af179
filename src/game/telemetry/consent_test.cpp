/*
 * Drives the consent file through `read_consent` and `save_choices` in a fresh temporary root for
 * each test. The reading test writes texts by hand and looks only at whether they count as
 * answered. The storing test saves twice in one root, so the second save meets the file the first
 * one left.
 */
#include "game/telemetry/choices.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/temp_root.hpp"

namespace varneth::telemetry {
namespace {

TEST(Consent, ReadsNeverAnsweredForMissingOrBrokenFiles) {
    testing::TempRoot root;
    EXPECT_FALSE(read_consent(root.path()).is_answered());
    ASSERT_TRUE(base::create_folders(root.path() / "telemetry"));
    struct Case {
        char const* text;
        bool answered;
    };
    Case const cases[] = {
        {R"({"version": 2, "version": 2})", false},
        {R"({"version": 1, "choices": {"performance": true}})", false},
        {R"({"version": 2, "answered": 5, "extra": 1})", true},
        {"not json", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(base::write_file_atomic(consent_path(root.path()), c.text));
        EXPECT_EQ(read_consent(root.path()).is_answered(), c.answered);
    }
}

TEST(Consent, StoresTheAnswerAndKeepsTheInstallId) {
    testing::TempRoot root;
    auto first = save_choices(root.path(), {.performance = true});
    ASSERT_TRUE(first) << first.error();
    EXPECT_TRUE(is_install_id(first->install_id));
    EXPECT_TRUE(first->gate_open(ReportKind::Perf));
    EXPECT_FALSE(first->gate_open(ReportKind::Crash));
    // An empty set of choices still counts as an answer: it turns performance off again, and the
    // install id must survive the change.
    auto off = save_choices(root.path(), {});
    ASSERT_TRUE(off);
    EXPECT_EQ(off->install_id, first->install_id);
    auto text = base::read_whole_file(consent_path(root.path()));
    ASSERT_TRUE(text);
    // `rfind` from position 0 matches only at the start, which leaves the value after "answered"
    // open.
    EXPECT_EQ(text->rfind("{\n  \"version\": 2,\n  \"answered\": ", 0), 0u);
    EXPECT_NE(text->find("\"choices\": {\n    \"performance\": false,\n    \"crashes\": false,\n    \"bugs\": false,\n    \"benchmarks\": false\n  }"), std::string::npos);
    EXPECT_EQ(read_consent(root.path()), *off);
    EXPECT_FALSE(is_install_id(std::string(31, 'a')));
    EXPECT_FALSE(is_install_id(std::string(32, 'A')));
}

}  // namespace
}  // namespace varneth::telemetry
