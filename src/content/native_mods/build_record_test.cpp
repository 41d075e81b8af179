// Reading a native build's record.
#include "content/native_mods/build_record.hpp"

#include <gtest/gtest.h>

#include "game/versions/installed_versions.hpp"
#include "base/files.hpp"
#include "support/temp_root.hpp"

namespace varneth::native_mods {
namespace {

TEST(NativeBuildRecord, ReadsTheRecordOfNativeBuildsOnly) {
    testing::TempRoot root;
    auto folder = versions::versions_dir() / "native-abc";
    ASSERT_TRUE(base::create_folders(folder).has_value());
    std::string commit(40, 'c');
    ASSERT_TRUE(base::write_file_atomic(folder / "native-mods.json",
                                        R"({"base":"v0.5.0","varneth":")" + commit +
                                            R"(","target":"server","left_out":[],"mods":[]})")
                    .has_value());
    auto record = read_native_build_record("native-abc");
    ASSERT_TRUE(record.has_value()) << record.error();
    ASSERT_TRUE(record->has_value());
    EXPECT_EQ((*record)->base, "v0.5.0");
    EXPECT_EQ((*record)->target, NativeBuildRecord::Target::Server);

    EXPECT_EQ(read_native_build_record("v0.5.0").value(), std::nullopt);
    auto refusal = "Native build native-missing has a missing or invalid native-mods.json record. Rebuild it from an "
                   "installed Varneth version.";
    EXPECT_EQ(read_native_build_record("native-missing").error(), refusal);
    EXPECT_FALSE(read_native_build_record("native-../x").has_value());

    for (auto text : {R"({"base":"v","varneth":"abc","target":"client"})",
                      R"({"base":"v","varneth":"cccccccccccccccccccccccccccccccccccccccc","target":"both"})",
                      R"({"varneth":"cccccccccccccccccccccccccccccccccccccccc","target":"client"})", "[]"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_native_build_record(text).has_value());
    }
}

}  // namespace
}  // namespace varneth::native_mods
