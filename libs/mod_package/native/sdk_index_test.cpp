/*
 * Checks reading sdk.json and taking asset file names apart, from the outside through the public
 * functions. document() builds a valid description; the cases each damage a fresh one in one place
 * and compare the resulting message. The name tests call parse_asset_name directly, and a last
 * check covers the layout of an error with details.
 */
#include "mod_package/native/sdk_index.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace varneth::mod_package::native {
namespace {

using Json = nlohmann::ordered_json;

// Used both in the document and as the expected commit, so that they match unless a case changes
// one.
std::string const s_commit(40, 'c');

// Besides the needed fields it has unknown ones ("extra" and surface.unknown), a null nightly, an
// empty route and no `members`, so an "ok" shows that all of these are accepted.
Json document() {
    return Json::parse(R"({
      "schema": 1, "extra": {"anything": [1, 2]},
      "build": {"commit": ")" + s_commit + R"(", "game": "1.21", "date": "2026-01-01", "nightly": null},
      "package_format": 6,
      "toolchain": {"rust": "1.99.1"},
      "content_api": "0.2",
      "surface": {"hash": "h", "notes": [{"ids": ["a"], "why": "w"}], "unknown": 1},
      "mixins": {"rev": "r", "patch": "p"},
      "assets": {
        "surface.json": {"sha256": "x", "size": 3, "kind": "surface", "codec": "none"},
        "runtime-x86_64-unknown-linux-gnu.tar.xz": {"sha256": "x", "size": 3, "kind": "runtime", "codec": "xz",
                                                    "target": "x86_64-unknown-linux-gnu", "side": "client"}
      },
      "inputs": {"routes": {"api": {"sdk": ["runtime", "api"]}, "engine": {}}, "how": {}}
    })");
}

// Folds success and failure into one string, which lets a case state its outcome as plain text.
std::string index_outcome(Json const& json) {
    auto index = read_sdk_index(json.dump(), s_commit);
    return index ? "ok" : index.error().text();
}

TEST(SdkIndex, ReadsAndChecksTheDescription) {
    EXPECT_EQ(index_outcome(document()), "ok");
    auto index = read_sdk_index(document().dump(), s_commit).value();
    EXPECT_EQ(index.assets.size(), 2u);
    EXPECT_EQ(index.inputs.routes.at("api").sdk, (std::vector<AssetKind>{AssetKind::Runtime, AssetKind::Api}));
    EXPECT_FALSE(index.build.nightly);

    struct Case {
        // Edits the document in place. The first case replaces it whole, leaving just the schema,
        // to show that the schema is judged before missing fields.
        std::function<void(Json&)> change;
        std::string expected;
    } cases[] = {
        {[](Json& j) { j = Json{{"schema", 2}}; },
         "sdk.json has schema 2; this program reads schema 1. Update it to use this SDK"},
        {[](Json& j) { j["schema"] = "1"; }, "sdk.json is not a valid SDK index: invalid type: string \"1\", expected u64"},
        {[](Json& j) { j["package_format"] = 5; },
         "sdk.json has package format 5; this program reads format 6. Update it to use this SDK"},
        {[](Json& j) { j["build"]["commit"] = std::string(40, 'C'); },
         "sdk.json is for build " + std::string(40, 'C') + ", not " + s_commit},
        {[](Json& j) { j["surface"]["changes"] = nullptr; }, "invalid"},
        {[](Json& j) { j["inputs"]["routes"]["api"]["sdk"] = Json::array({"client"}); }, "invalid"},
        {[](Json& j) { j["assets"]["surface.json"]["codec"] = "xz"; }, "\"surface.json\" is not a valid SDK asset name"},
        {[](Json& j) { j["assets"]["surface.json"]["kind"] = "Surface"; }, "surface.json: unknown asset kind \"Surface\""},
        {[](Json& j) { j["assets"]["surface.json"]["codec"] = "XZ"; }, "surface.json: unknown codec \"XZ\""},
        {[](Json& j) { j["assets"]["runtime-x86_64-unknown-linux-gnu.tar.xz"].erase("side"); },
         "\"runtime-x86_64-unknown-linux-gnu.tar.xz\" is not a valid SDK asset name"},
    };
    for (auto const& c : cases) {
        auto json = document();
        c.change(json);
        SCOPED_TRACE(json.dump());
        auto text = index_outcome(json);
        // "invalid" stands for an InvalidIndex error whose exact reason is not pinned down, as the
        // wording after the colon comes from the shared JSON readers.
        if (c.expected == "invalid") {
            EXPECT_TRUE(text.starts_with("sdk.json is not a valid SDK index: ")) << text;
        } else {
            EXPECT_EQ(text, c.expected);
        }
    }
    // Schema 1 passes the first pass, so this failure comes from the second one, at the missing
    // `build`.
    EXPECT_TRUE(read_sdk_index(R"({"schema": 1})", s_commit).error().text().starts_with("sdk.json is not a valid SDK index"));
    EXPECT_EQ(read_sdk_build(document().dump())->commit, s_commit);
}

TEST(SdkIndex, AssetNames) {
    EXPECT_EQ(parse_asset_name("runtime-x86_64-unknown-linux-gnu-server.tar.xz"),
              (AssetName{AssetKind::Runtime, Codec::Xz, "x86_64-unknown-linux-gnu", AssetSide::Server}));
    // One letter more than "api-source" makes it an ordinary api- name with the target "sourcex".
    EXPECT_EQ(parse_asset_name("api-sourcex.tar.xz"), (AssetName{AssetKind::Api, Codec::Xz, "sourcex", AssetSide::Client}));
    EXPECT_EQ(parse_asset_name("api-source.tar.xz"), (AssetName{AssetKind::ApiSource, Codec::Xz, std::nullopt, std::nullopt}));
    // In turn: no target, no target once the side is taken off, a capital letter, the wrong
    // ending, and an unknown prefix.
    for (std::string_view name : {"api-.tar.xz", "api--server.tar.xz", "runtime-X86.tar.xz", "surface.tar.gz", "other.tar.xz"}) {
        EXPECT_FALSE(parse_asset_name(name)) << name;
    }
    EXPECT_EQ((SdkError{SdkError::Kind::MissingInputs, {"a", "b"}, {"x", "y"}}.text()),
              "missing required inputs: a, b\n  x\n  y");
}

}  // namespace
}  // namespace varneth::mod_package::native
