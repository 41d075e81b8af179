// A failure of the WGSL front end: one message, the spans it points at with a text
// each, and the chain of causes it grew from ("the function `f` is invalid", caused
// by "the expression [3] is invalid", caused by ...).
// Thread rule: plain values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace varneth::shader_api::wgsl {

// Bytes [start, end) of the source.
struct Span {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    bool empty() const { return start == 0 && end == 0; }
    bool operator==(Span const&) const = default;
};

struct Label {
    Span span;
    std::string text;
};

struct Error {
    std::string message;
    std::vector<Label> labels;
    std::vector<std::string> causes;

    // The message followed by ": {cause}" for each cause, in order.
    std::string full_message() const;
};

}  // namespace varneth::shader_api::wgsl
