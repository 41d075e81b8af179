// Floats as the sentences of this system write them: the shortest digits that read
// back to the same value of the float's own width (a 32-bit float keeps its 32-bit
// digits: 0.3f is "0.3", not "0.30000001192092896"), always in plain decimal, never
// with an exponent ("100000000000000000000", "0.000001").
// Thread rule: pure functions.
#pragma once

#include <string>

namespace varneth::base {

// Whether a whole value keeps its ".0": ranges, colours and written floats keep it
// ("32.0..=512.0", "floating point `1.0`"); plain numbers drop it ("90").
enum class WholeFloat { Plain, KeepPoint };

// Infinities are "inf" and "-inf", a NaN is "NaN"; negative zero keeps its sign.
std::string float_text(float value, WholeFloat whole = WholeFloat::Plain);
std::string float_text(double value, WholeFloat whole = WholeFloat::Plain);

}  // namespace varneth::base
