// The mixins road's services: a revision the launcher doesn't pin is never fetched,
// and the tool and its lock live in the pin's tools folder.
#include "content/native_projects/mixin_services.hpp"

#include <gtest/gtest.h>

#include "base/digest.hpp"
#include "content/native_projects/mixins_tool.hpp"
#include "content/native_projects/native_build.hpp"
#include "support/temp_root.hpp"

namespace varneth::native_projects {
namespace {

TEST(MixinServices, AnUnpinnedRevisionIsNeverFetched) {
    testing::TempRoot root;
    std::string const other(40, 'f');
    for (bool from_source : {false, true}) {
        SCOPED_TRACE(from_source);
        set_mixins_from_source(from_source);
        auto services = standard_mixin_services(other);
        EXPECT_EQ(services.tool_folder, mixins_tools_folder(other, MixinsSources::standard().pin.patch));
        auto fetched = services.fetch_tool();
        ASSERT_FALSE(fetched);
        EXPECT_EQ(fetched.error(), "The mods ask for mixins tool revision " + other +
                                       ", which this launcher doesn't pin.");
    }
    set_mixins_from_source(false);
    // One folder per pin: 12 digits of the revision, then of the patch's digest.
    auto patch = base::digest_hex(base::DigestKind::Sha256, MixinsSources::standard().pin.patch);
    EXPECT_EQ(standard_mixin_services(std::string(k_builtin_mixins_revision)).tool_folder,
              fs::weakly_canonical(root.launcher_home()) / "native" / "tools" /
                  std::string(k_builtin_mixins_revision).substr(0, 12) / ("patched-" + patch.substr(0, 12)));
}

}  // namespace
}  // namespace varneth::native_projects
