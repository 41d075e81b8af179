// The mixins-tool revision a build names: the built-in one without pins, a pin all the
// mods share, and a refusal for anything that is no full lower-case commit id.
#include "content/native_projects/native_build.hpp"

#include <gtest/gtest.h>

namespace varneth::native_projects {
namespace {

TEST(MixinsToolRevision, ChosenFromTheModsPins) {
    std::string const a(40, 'a');
    std::string const upper(40, 'A');
    struct Case {
        std::string what;
        std::vector<std::string> pins;
        std::string expected;
    };
    std::vector<Case> const cases{
        {"no mods", {}, std::string(k_builtin_mixins_revision)},
        {"three mods, one pin, older than the built-in one", {a, a, a}, a},
        {"upper case", {upper}, upper + " is not a varneth-mixins commit (40 hex digits)."},
        {"39 digits", {std::string(39, 'a')}, std::string(39, 'a') + " is not a varneth-mixins commit (40 hex digits)."},
        {"empty", {""}, " is not a varneth-mixins commit (40 hex digits)."},
        {"two pins, the first bad in sorted order named", {a, std::string(41, 'b'), upper},
         upper + " is not a varneth-mixins commit (40 hex digits)."},
        {"two good pins", {a, std::string(40, 'b')},
         "Choosing between the mods' varneth-mixins revisions isn't built yet."},
    };
    for (auto const& each : cases) {
        SCOPED_TRACE(each.what);
        auto chosen = mixins_tool_revision(each.pins);
        EXPECT_EQ(chosen ? *chosen : chosen.error(), each.expected);
    }
}

}  // namespace
}  // namespace varneth::native_projects
