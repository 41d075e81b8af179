/*
 * Writes a float as plain decimal text by taking the shortest digits in scientific form and moving
 * the point by hand. Both public overloads go through one template, so the digits are chosen for
 * the width of the argument: a float widened to double first would get longer digits.
 */
#include "base/float_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace varneth::base {

namespace {

// The shortest round-trip digits come from to_chars in scientific form ("3e-01",
// "1.25e+02"); they are then placed around the decimal point by hand.
template <class Float>
std::string plain_text(Float value, WholeFloat whole) {
    // NaN and the infinities have no exponent to take apart, so they leave before the digits are
    // read.
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    std::string result;
    if (text.front() == '-') {
        result.push_back('-');
        text.remove_prefix(1);
    }
    auto e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e)) {
        if (c != '.') digits.push_back(c);
    }
    int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    // The digits are d.ddd × 10^exponent: the point falls after `point` digits.
    int point = exponent + 1;
    int count = static_cast<int>(digits.size());
    if (digits == "0") {
        result += "0";
    } else if (point <= 0) {
        // 0.0625 arrives as "6.25e-02": digits 625, point -1, so one zero goes between "0." and
        // the digits.
        result += "0.";
        result.append(static_cast<std::size_t>(-point), '0');
        result += digits;
        return result;
    } else if (point >= count) {
        // 1e20 has one digit and point 21, so 20 zeros follow it.
        result += digits;
        result.append(static_cast<std::size_t>(point - count), '0');
    } else {
        result += digits.substr(0, static_cast<std::size_t>(point));
        result += '.';
        result += digits.substr(static_cast<std::size_t>(point));
        return result;
    }
    // Reached by whole values alone, as both branches that write a fraction have returned.
    if (whole == WholeFloat::KeepPoint) {
        result += ".0";
    }
    return result;
}

}  // namespace

std::string float_text(float value, WholeFloat whole) {
    return plain_text(value, whole);
}

std::string float_text(double value, WholeFloat whole) {
    return plain_text(value, whole);
}

}  // namespace varneth::base
