/*
 * Runs native_dependency_features over a table of Cargo manifests and requests, and compares
 * either the edited manifest or the error with one expected string. Each case parses its own
 * manifest, so no edit carries over to the next case. A last check looks at the returned names
 * instead of the text.
 */
#include "mod_package/native/native_features.hpp"

#include <gtest/gtest.h>

namespace varneth::mod_package::native {
namespace {

// A request without a crate stands for a mod that was not found: the cases expect an empty feature
// when it is optional and an error when it is required.
WiringRequest request(std::string id, bool optional, std::optional<std::string> crate) {
    WiringRequest wiring;
    wiring.dependency.id = std::move(id);
    wiring.dependency.optional = optional;
    wiring.crate = std::move(crate);
    return wiring;
}

TEST(NativeDependencyFeatures, WiresOrRefuses) {
    struct Case {
        std::string name;
        std::string manifest;
        std::vector<WiringRequest> requests;
        std::string result;  // the edited text, or the error
    };
    // The expected texts have sorted tables and single quotes, because the comparison is with the
    // manifest as written out again and not with this input.
    std::string const package = "[package]\nname = \"mine\"\n";
    std::vector<Case> cases = {
        {"required with a crate", package, {request("other-mod", false, "other-crate")},
         "[dependencies]\nother_mod = { package = 'other-crate', path = '../other_mod' }\n\n[package]\nname = 'mine'"},
        {"optional with a crate", package, {request("x", true, "x-crate")},
         "[dependencies]\nx = { optional = true, package = 'x-crate', path = '../x' }\n\n[features]\nx = [ 'dep:x' ]\n\n"
         "[package]\nname = 'mine'"},
        {"optional without a crate", package, {request("x", true, std::nullopt)},
         "[dependencies]\n\n[features]\nx = []\n\n[package]\nname = 'mine'"},
        {"required without a crate", package, {request("x", false, std::nullopt)}, "mine requires missing mod x"},
        {"key with a dash already there", package + "[dependencies]\nother-mod = \"1\"\n",
         {request("other_mod", false, "c")}, "mine: dependency other_mod conflicts with its Cargo manifest"},
        {"feature names it", package + "[features]\nextra = [\"other_mod?/extra\"]\n",
         {request("other_mod", true, "c")}, "mine: dependency other_mod conflicts with its Cargo manifest"},
        {"dependencies no table", "dependencies = 1\n", {request("x", false, "c")},
         "mine: dependency x conflicts with its Cargo manifest"},
        {"second fails, nothing changes", package, {request("a", false, "a"), request("b", false, std::nullopt)},
         "mine requires missing mod b"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto cargo = CargoManifest::parse(c.manifest).value();
        // Kept so that a refusal can be shown to leave the manifest as it was, even where an
        // earlier request in the list could have been wired, as with a before b.
        auto before = cargo.text();
        auto wired = native_dependency_features("mine", cargo, c.requests);
        if (wired) {
            EXPECT_EQ(cargo.text(), c.result);
        } else {
            EXPECT_EQ(wired.error().text, c.result);
            EXPECT_EQ(cargo.text(), before);
        }
    }
    auto cargo = CargoManifest::parse(package).value();
    auto wired = native_dependency_features("mine", cargo, {request("a", true, "a"), request("b", true, std::nullopt)});
    // b is optional and has no crate, so it is accepted but not returned; a has a crate and is.
    EXPECT_EQ(wired.value(), std::vector<std::string>{"a"});
}

}  // namespace
}  // namespace varneth::mod_package::native
