// Table checks of a reader that gives a Result: whether each text reads. A refusal of a
// text that should have read is printed with the failure, so the table says why.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace varneth::testing {

template <class Read>
void expect_readable(Read read, std::vector<std::pair<std::string, bool>> const& cases) {
    for (auto const& [text, readable] : cases) {
        SCOPED_TRACE(text);
        auto result = read(text);
        EXPECT_EQ(bool(result), readable) << (result ? "" : result.error());
    }
}

}  // namespace varneth::testing
