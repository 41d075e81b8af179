// Decimal size texts at every unit boundary and rounding edge.
#include "runs/storage/size_format.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace varneth::storage {
namespace {

TEST(SizeFormat, DecimalUnits) {
    struct Case {
        std::uint64_t bytes;
        char const* text;
    };
    // The two middle MB cases look like equal ties but are not. 1.25 is exact in binary, so the
    // tie goes to the even digit, 1.2; the double nearest to 1.05 lies slightly above it and gives
    // 1.1. In kB, (999,999 + 999) / 1,000 is 1000 in whole numbers.
    for (auto const& each : std::vector<Case>{
             {0, "0 kB"},
             {1, "1 kB"},
             {1'000, "1 kB"},
             {1'001, "2 kB"},
             {999'999, "1000 kB"},
             {1'000'000, "1.0 MB"},
             {1'050'000, "1.1 MB"},
             {1'250'000, "1.2 MB"},
             {999'999'999, "1000.0 MB"},
             {1'000'000'000, "1.00 GB"},
             {1'234'567'890, "1.23 GB"},
             {std::numeric_limits<std::uint64_t>::max(), "18446744073.71 GB"},
         }) {
        SCOPED_TRACE(each.bytes);
        EXPECT_EQ(format_decimal_size(each.bytes), each.text);
    }
}

}  // namespace
}  // namespace varneth::storage
