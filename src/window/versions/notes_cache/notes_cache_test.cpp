/*
 * Checks that asking again for a release returns the first parse and its measured heights.
 */
#include "window/versions/notes_cache/notes_cache.hpp"

#include <gtest/gtest.h>

namespace varneth::notes_cache {
namespace {

TEST(NotesCache, ParsesEachReleaseOnceAndKeepsItsHeights) {
    NotesCache cache;
    auto [blocks, list] = cache.get("v1.2.0", "# Notes\n\n- one\n");
    list.cell().heights = {40, 22};
    auto [again, same_list] = cache.get("v1.2.0", "ignored the second time");
    EXPECT_EQ(cache.parses(), 1u);
    EXPECT_EQ(again, blocks);
    // The heights were written through the first copy, so both copies must share one list state.
    EXPECT_EQ(same_list.cell().heights, (std::vector<float>{40, 22}));
    EXPECT_EQ(same_list.cell().estimate, k_block_estimate);
    // Empty notes still make an entry and count as a parse.
    cache.get("v1.3.0", "");
    EXPECT_EQ(cache.parses(), 2u);
}

}  // namespace
}  // namespace varneth::notes_cache
