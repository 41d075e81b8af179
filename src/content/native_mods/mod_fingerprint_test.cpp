// The fingerprint of a mod's inputs: what changes it and what doesn't.
#include "content/native_mods/mod_fingerprint.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"

namespace varneth::native_mods {
namespace {

// Each comparison changes one thing against `first`, and all calls share one folder.
TEST(ModFingerprint, LengthsCountAndTheTopUsesFileDoesNot) {
    testing::TempRoot root;
    // Each call writes the same three paths again, so a digest must be taken before the next call
    // changes the files.
    auto inputs = [&](std::string const& a, std::string const& b, std::string const& uses) {
        return std::map<std::string, std::filesystem::path>{{"src/a.rs", root.write("m/src/a.rs", a)},
                                                            {"src/b.rs", root.write("m/src/b.rs", b)},
                                                            {"uses.json", root.write("m/uses.json", uses)}};
    };
    auto first = hash_mod_inputs(inputs("ab", "c", "{}"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), 64u);
    EXPECT_EQ(hash_mod_inputs(inputs("ab", "c", R"({"uses":[1]})")), first);
    // Joined, both pairs read "abc"; the paths and lengths between them tell them apart.
    EXPECT_NE(hash_mod_inputs(inputs("a", "bc", "{}")), first);
    auto deeper = inputs("ab", "c", "{}");
    deeper["src/uses.json"] = root.write("m/src/uses.json", "{}");
    EXPECT_NE(hash_mod_inputs(deeper), first);
    // This path is added to the map but not written, so opening it fails and the call gives
    // nothing.
    deeper["src/gone.rs"] = root.path() / "m/src/gone.rs";
    EXPECT_EQ(hash_mod_inputs(deeper), std::nullopt);
}

}  // namespace
}  // namespace varneth::native_mods
