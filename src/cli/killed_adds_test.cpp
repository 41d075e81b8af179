// The commands that copy a pack into an instance, run through the real parser and
// runner in a process killed at each step of their writes: the pack stands whole under
// its name or not at all, never cut off, and the next run sweeps what the killed one
// left staged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/files.hpp"
#include "base/staging.hpp"
#include "cli/entry.hpp"
#include "support/cut_writes.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::cli {
namespace {

namespace fs = std::filesystem;

void run(std::vector<std::string> const& words) {
    [[maybe_unused]] auto status = run_cli(words, {});
}

TEST(KilledAdds, APackOrADataPackIsWholeOrAbsent) {
    testing::TempRoot root;
    auto game = root.varneth_home();
    root.write(game / "saves/World1/level.dat", "level");
    // Stored, not deflated, and large enough that its copy takes several writes.
    std::string noise(256 * 1024, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919 + i / 13) & 0xff);
    testing::make_zip(root.path() / "Soft.zip", {{"pack.mcmeta", R"({"pack": {}})"}, {"big.bin", noise}});
    testing::make_zip(root.path() / "ores.zip",
                      {{"pack.mcmeta", R"({"pack": {"description": "Ores"}})"}, {"data/ores/big.bin", noise}});
    struct Case {
        std::vector<std::string> words;
        fs::path placed;
    };
    for (auto const& each : std::vector<Case>{
             {{"packs", "add", (root.path() / "Soft.zip").string()}, game / "resourcepacks/Soft.zip"},
             {{"worlds", "datapack-add", "World1", (root.path() / "ores.zip").string()},
              game / "saves/World1/datapacks/ores.zip"},
         }) {
        SCOPED_TRACE(each.words[0]);
        auto const source = base::read_whole_file(root.path() / each.placed.filename()).value();
        auto const folder = each.placed.parent_path();
        int left_staged = 0;
        for (int step = 1;; ++step) {
            SCOPED_TRACE(step);
            bool finished = testing::run_killed_at_step(step, [&] { run(each.words); });
            if (fs::exists(each.placed)) {
                EXPECT_EQ(base::read_whole_file(each.placed).value(), source);
            }
            std::error_code none;
            for (auto const& entry : fs::directory_iterator(folder, none)) {
                auto name = entry.path().filename().string();
                left_staged += base::is_staging_name(name) ? 1 : 0;
                EXPECT_TRUE(base::is_staging_name(name) || entry.path() == each.placed) << entry.path();
            }
            // The next run, whole, sweeps what the killed one staged.
            ASSERT_TRUE(testing::run_killed_at_step(1'000, [&] { run(each.words); }));
            for (auto const& entry : fs::directory_iterator(folder)) {
                EXPECT_FALSE(base::is_staging_name(entry.path().filename().string())) << entry.path();
            }
            fs::remove_all(folder);
            if (finished) break;
            ASSERT_LT(step, 40);
        }
        EXPECT_GT(left_staged, 0);  // some kills fell while the copy was still staged
    }
}

}  // namespace
}  // namespace varneth::cli
