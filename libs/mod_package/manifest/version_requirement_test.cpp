/*
 * Runs tables of requirement and version texts through the two parsers and `matches`, so the
 * expected answers stand as a list of the comparator rules. The second test covers the grammar:
 * broken forms have to be refused, while loose spacing and build metadata have to pass.
 */
#include "mod_package/manifest/version_requirement.hpp"

#include <gtest/gtest.h>

namespace varneth::mod_package::manifest {
namespace {

// A part left out of a comparator covers its whole range. `>1.2` therefore starts at 1.3.0 and
// refuses 1.2.5, while `<=1.2` still takes 1.2.7. `<1.0.0` refuses 1.0.0-rc.1 although it orders
// lower, because the comparator has no pre-release of its own.
TEST(VersionRequirement, MatchesAsCargoDoes) {
    struct Case {
        std::string_view requirement;
        std::string_view version;
        bool matches;
    } cases[] = {
        {"*", "0.0.1", true},
        {" x ", "9.9.9", true},
        {"1.2", "1.9.0", true},
        {"^1.2", "2.0.0", false},
        {"^1.2.3", "1.2.2", false},
        {"^0.2.3", "0.2.9", true},
        {"^0.2.3", "0.3.0", false},
        {"^0.0.3", "0.0.4", false},
        {"^0", "0.9.0", true},
        {"~1.2.3", "1.2.9", true},
        {"~1.2.3", "1.3.0", false},
        {"~1", "1.9.0", true},
        {">=1.2, <2", "1.5.0", true},
        {">=1.2, <2", "2.0.0", false},
        {">1.2", "1.2.5", false},
        {">1.2", "1.3.0", true},
        {"<=1.2", "1.2.7", true},
        {"=1.2.3", "1.2.3", true},
        {"=1.2", "1.2.8", true},
        {"1.*", "1.4.0", true},
        {"1.*", "2.0.0", false},
        {"1.2.x", "1.2.3", true},
        // Pre-releases only where a comparator names their version with a pre-release.
        {"^1.0", "1.5.0-rc.1", false},
        {">=1.0.0-beta", "1.0.0-beta.2", true},
        {">=1.0.0-beta", "1.0.1-beta", false},
        {"=1.0.0-alpha", "1.0.0-alpha", true},
        {"^1.0.0-alpha.2", "1.0.0-alpha.10", true},
        {"^1.0.0-alpha.2", "1.0.0-alpha.1", false},
        {"<1.0.0", "1.0.0-rc.1", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.requirement) + " ~ " + std::string(c.version));
        auto requirement = VersionRequirement::parse(c.requirement);
        auto version = SemanticVersion::parse(c.version);
        // ASSERT ends the whole test here, since reading `*requirement` after a failed parse would
        // be invalid.
        ASSERT_TRUE(requirement) << requirement.error();
        ASSERT_TRUE(version) << version.error();
        EXPECT_EQ(requirement->matches(*version), c.matches);
    }
}

TEST(VersionRequirement, RefusesBrokenForms) {
    for (std::string_view text : {"", "latest", "1.2.3.4", "01.2", "1.*.3", ">=", "1.2-beta", "^1.2.3-", "1.2,",
                                  ", 1", "1..2", "*, 1.0", "1.2.3 4"}) {
        SCOPED_TRACE(std::string(text));
        EXPECT_FALSE(VersionRequirement::parse(text));
    }
    EXPECT_TRUE(VersionRequirement::parse("^1.2.3-rc.1+build.5"));
    EXPECT_TRUE(VersionRequirement::parse(">= 1.2 , < 2"));
    // `*` parses to an empty comparator list, yet the empty text is refused above.
    EXPECT_EQ(VersionRequirement::parse("*")->comparators().size(), 0u);
    EXPECT_FALSE(SemanticVersion::parse("1.2"));
    EXPECT_FALSE(SemanticVersion::parse("1.2.3-01"));
}

}  // namespace
}  // namespace varneth::mod_package::manifest
