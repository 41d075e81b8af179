// Reading a native build's record.
#include "content/native_mods/build_record.hpp"

#include <gtest/gtest.h>

#include "game/versions/installed_versions.hpp"
#include "base/files.hpp"
#include "support/temp_root.hpp"

namespace varneth::native_mods {
namespace {

// Goes from a good server build's record on disk to a version that is no native build, to native
// names without a readable record, and last to texts the parser has to refuse.
TEST(NativeBuildRecord, ReadsTheRecordOfNativeBuildsOnly) {
    testing::TempRoot root;
    auto folder = versions::versions_dir() / "native-abc";
    ASSERT_TRUE(base::create_folders(folder).has_value());
    // Exactly 40 characters, and 'c' is itself a lower-case hexadecimal digit, so the commit
    // passes the form check.
    std::string commit(40, 'c');
    ASSERT_TRUE(base::write_file_atomic(folder / "native-mods.json",
                                        R"({"base":"v0.5.0","varneth":")" + commit +
                                            R"(","target":"server","left_out":[],"mods":[]})")
                    .has_value());
    auto record = read_native_build_record("native-abc");
    ASSERT_TRUE(record.has_value()) << record.error();
    ASSERT_TRUE(record->has_value());
    EXPECT_EQ((*record)->base, "v0.5.0");
    EXPECT_EQ((*record)->commit, commit);
    EXPECT_TRUE((*record)->server);

    // Success holding an empty optional, not an error: without the "native-" prefix there is no
    // record to ask for.
    EXPECT_EQ(read_native_build_record("v0.5.0").value(), std::nullopt);
    auto refusal = "Native build native-missing has a missing or invalid native-mods.json record. Rebuild it from an "
                   "installed Varneth version.";
    // The prefix is there but no such folder was made, so this is an error that names the version.
    EXPECT_EQ(read_native_build_record("native-missing").error(), refusal);
    EXPECT_FALSE(read_native_build_record("native-../x").has_value());

    // Refused in turn for a commit of three digits, an unknown target, a target in the wrong case,
    // an upper-case digit in the commit, no base, and a list in place of the record.
    for (auto text : {R"({"base":"v","varneth":"abc","target":"client"})",
                      R"({"base":"v","varneth":"cccccccccccccccccccccccccccccccccccccccc","target":"both"})",
                      R"({"base":"v","varneth":"cccccccccccccccccccccccccccccccccccccccc","target":"Server"})",
                      R"({"base":"v","varneth":"Cccccccccccccccccccccccccccccccccccccccc","target":"client"})",
                      R"({"varneth":"cccccccccccccccccccccccccccccccccccccccc","target":"client"})", "[]"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_native_build_record(text).has_value());
    }
}

// The left-out mods are read for what they can say: a list that is no list, or an entry
// that doesn't read, costs those entries and never the build its record.
TEST(NativeBuildRecord, LeftOutThatDoesNotReadLeavesTheRecord) {
    // Stops right after the "left_out" key, so each case supplies the value and the closing brace
    // is added to it.
    std::string const head = R"({"base":"v1","varneth":")" + std::string(40, 'a') + R"(","target":"client","left_out":)";
    struct Case {
        char const* left_out;
        std::vector<std::string> ids;
    };
    Case const cases[] = {
        {R"({"id":"a"})", {}},
        {R"("none")", {}},
        {"7", {}},
        {R"([{"id":"a","version":"1","why":"clash"},{"id":"b","version":"2","why":"gone"}])", {"b"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.left_out);
        auto record = parse_native_build_record(head + c.left_out + "}");
        // The record has to read in every case; the comparison below then looks only at which
        // entries were kept.
        ASSERT_TRUE(record) << record.error();
        std::vector<std::string> ids;
        for (auto const& entry : record->left_out) ids.push_back(entry.id);
        EXPECT_EQ(ids, c.ids);
    }
    auto other = parse_native_build_record(head + R"([{"id":"b","version":"2","why":"gone"}]})").value();
    EXPECT_EQ(other.left_out.front().reason, LeftOutReason::OtherVersion);
}

}  // namespace
}  // namespace varneth::native_mods
