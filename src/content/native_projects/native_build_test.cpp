// The jars a server build's mods name: gathered once per digest, in build order, and a
// digest named as two different jars refused.
#include "content/native_projects/native_build.hpp"

#include <gtest/gtest.h>

namespace varneth::native_projects {
namespace {

using native_prebuilt::PrebuiltMod;

PrebuiltMod mod_naming(std::string const& id, std::vector<mod_package::manifest::Jar> jars) {
    PrebuiltMod mod;
    mod.manifest.id = id;
    mod.manifest.jar = std::move(jars);
    return mod;
}

TEST(ServerBuildJars, OneEntryPerDigestInBuildOrder) {
    std::string const a(128, 'a');
    std::string const b(128, 'b');
    struct Case {
        char const* what;
        std::vector<PrebuiltMod> mods;
        std::vector<std::size_t> order;
        std::vector<port_pack::WantedJar> wanted;
        std::string error;
    };
    std::vector<Case> const cases{
        {"no jars", {mod_naming("x", {})}, {0}, {}, ""},
        {"one jar two mods, in build order",
         {mod_naming("x", {{"lib", "1.0", a}}), mod_naming("y", {{"lib", "1.0", std::string(128, 'A')}, {"other", "2", b}})},
         {1, 0},
         {{{"y", "x"}, {"lib", "1.0", a}}, {{"y"}, {"other", "2", b}}},
         ""},
        {"one digest, two versions",
         {mod_naming("x", {{"lib", "1.0", a}}), mod_naming("y", {{"lib", "1.1", a}})},
         {0, 1},
         {},
         "SHA-512 " + a + " names both lib 1.0 and lib 1.1."},
    };
    for (auto const& each : cases) {
        SCOPED_TRACE(each.what);
        auto jars = jars_named_by(each.mods, each.order);
        if (!each.error.empty()) {
            ASSERT_FALSE(jars);
            EXPECT_EQ(jars.error(), each.error);
            continue;
        }
        ASSERT_TRUE(jars) << jars.error();
        EXPECT_EQ(*jars, each.wanted);
    }
}

}  // namespace
}  // namespace varneth::native_projects
