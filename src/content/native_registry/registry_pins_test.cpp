// The pins of a registry build: what the mods' own locks must pin, their conflicts, and
// how a failed resolution is explained.
#include "content/native_registry/registry_pins.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/temp_root.hpp"

namespace varneth::native_registry {
namespace {

// Builds one lock entry. The digit fills the whole 64-character checksum, so two calls with
// different digits give the same version conflicting checksums.
std::string pinned(std::string const& name, std::string const& version, char digit = 'a') {
    return "[[package]]\nname = \"" + name + "\"\nversion = \"" + version + "\"\nsource = \"" +
           std::string(k_crates_io_source) + "\"\nchecksum = \"" + std::string(64, digit) + "\"\n";
}

// The text is copied rather than moved into the field because the parse after it still reads it.
RegistryRequirement wants(std::string mod, std::string package, std::string written) {
    return {std::move(mod), std::move(package), written,
            mod_package::manifest::VersionRequirement::parse(written).value()};
}

TEST(RegistryPins, ModLocksMustPinWhatTheyDeclare) {
    testing::TempRoot root;
    auto game = pinned("serde", "1.0.0") + pinned("serde", "1.0.5");
    root.write("a/Cargo.lock", pinned("serde", "1.0.5") + pinned("itoa", "1.0.1"));
    root.write("b/Cargo.lock", pinned("itoa", "1.0.1", 'b'));
    // Mod c's folder gets no Cargo.lock, so reading it would fail; the cases pass only while
    // undeclared mods are skipped.
    std::vector<PinnedMod> mods{{"a", "a-mod", root.path() / "a"}, {"b", "b-mod", root.path() / "b"},
                                {"c", "c-mod", root.path() / "no-lock"}};
    struct Case {
        char const* what;
        std::vector<RegistryRequirement> declarations;
        std::string error;
    };
    // Mod a pins serde 1.0.5, which is below 1.1, and has no log entry. In the last case a's itoa
    // merges first, then b's arrives with the other checksum.
    std::vector<Case> const cases{
        {"a requirement no pinned version meets", {wants("a", "serde", ">=1.1, <2")},
         "a: Cargo.lock does not pin serde >=1.1, <2"},
        {"a package the lock lacks", {wants("a", "log", "0.4")}, "a: Cargo.lock does not pin log 0.4"},
        {"two locks pinning one version with two checksums", {wants("a", "itoa", "1"), wants("b", "itoa", "1")},
         "Cargo.lock: conflicting pins for itoa 1.0.1"},
    };
    for (auto const& each : cases) {
        SCOPED_TRACE(each.what);
        auto pins = collect_registry_pins(game, mods, each.declarations);
        ASSERT_FALSE(pins);
        EXPECT_EQ(pins.error(), each.error);
    }
    // A mod that declares nothing has no pins and its lock is never read.
    auto pins = collect_registry_pins(game, mods, {wants("a", "serde", "1")});
    ASSERT_TRUE(pins) << pins.error();
    // Mods b and c contribute their root names below but no pins.
    ASSERT_EQ(pins->mods.size(), 1u);
    EXPECT_EQ(pins->mods[0].mod, "a");
    EXPECT_EQ(pins->mod_names, (std::set<std::string>{"a-mod", "b-mod", "c-mod"}));
    // The game's serde 1.0.0 and 1.0.5 plus a's itoa 1.0.1; a's serde 1.0.5 has the same checksum
    // as the game's and merges into that entry.
    EXPECT_EQ(pins->pinned_graph.registry.size(), 3u);

    // An update failure names what a mod pins against what the game locks.
    std::string failure = "failed to select a version for `serde`";
    // itoa is pinned as well but gets no line, because the failure doesn't mention it.
    EXPECT_EQ(explain_update_failure(*pins, failure),
              failure + "\n\nserde: game locks [1.0.0], mod locks 1.0.5; the game graph must not move");
    // No mod pins rand, so the text passes through untouched.
    EXPECT_EQ(explain_update_failure(*pins, "no matching package named `rand`"), "no matching package named `rand`");
}

}  // namespace
}  // namespace varneth::native_registry
