/*
 * Checks the exact text for both widths, for whole values with and without ".0", and for zero,
 * very large, very small and non-finite values.
 */
#include "base/float_text.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace varneth::base {
namespace {

TEST(FloatText, ShortestDigitsOfTheOwnWidthInPlainDecimal) {
    struct Case {
        double value;
        // The value is kept as a double and narrowed to float just before the call when this is
        // set, so one table serves both overloads.
        bool single;
        WholeFloat whole;
        char const* text;
    };
    Case const cases[] = {
        {90.0, true, WholeFloat::Plain, "90"},
        {90.0, true, WholeFloat::KeepPoint, "90.0"},
        {0.3, true, WholeFloat::Plain, "0.3"},
        {0.3, false, WholeFloat::Plain, "0.3"},
        {90.5, true, WholeFloat::Plain, "90.5"},
        {-90.0, false, WholeFloat::KeepPoint, "-90.0"},
        {0.0625, true, WholeFloat::Plain, "0.0625"},
        {6.25, false, WholeFloat::Plain, "6.25"},
        {1e20, false, WholeFloat::Plain, "100000000000000000000"},
        {1e-6, true, WholeFloat::KeepPoint, "0.000001"},
        {0.0, true, WholeFloat::KeepPoint, "0.0"},
        {-0.0, false, WholeFloat::Plain, "-0"},
        {512.0, false, WholeFloat::KeepPoint, "512.0"},
        {1.5e-45, true, WholeFloat::Plain, "0.000000000000000000000000000000000000000000001"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        // Narrowing matters for 1.5e-45: it becomes the smallest float above zero, whose shortest
        // digits are "1e-45", so the text shows a 1 and not 1.5.
        auto text = c.single ? float_text(static_cast<float>(c.value), c.whole) : float_text(c.value, c.whole);
        EXPECT_EQ(text, c.text);
    }
    // A 32-bit value keeps its own digits, not those of its 64-bit widening.
    EXPECT_EQ(float_text(static_cast<double>(0.3f)), "0.30000001192092896");
}

TEST(FloatText, SpecialValues) {
    EXPECT_EQ(float_text(std::numeric_limits<float>::infinity()), "inf");
    EXPECT_EQ(float_text(-std::numeric_limits<double>::infinity()), "-inf");
    // A NaN equals nothing, itself included, so the text is the simplest thing to compare.
    EXPECT_EQ(float_text(std::numeric_limits<double>::quiet_NaN()), "NaN");
}

}  // namespace
}  // namespace varneth::base
