// Results of operations that can fail: a value, or the finished sentence the user
// reads. Every fallible function returns Result; nothing throws across module edges.
// Thread rule: plain values, no shared state.
#pragma once

#include <fmt/core.h>

#include <string>
#include <tl/expected.hpp>
#include <type_traits>
#include <utility>

namespace varneth {

// A thin class over tl::expected rather than an alias, so that it can carry
// [[nodiscard]]: a dropped failure is a compile error under -Werror=unused-result.
template <class T, class E = std::string>
class [[nodiscard]] Result : public tl::expected<T, E> {
public:
    using Base = tl::expected<T, E>;
    using Base::Base;
    Result(Base other) : Base(std::move(other)) {}
};

// `return fail("{}: {}", path, why);`
template <class... Args>
tl::unexpected<std::string> fail(fmt::format_string<Args...> format, Args&&... args) {
    return tl::unexpected<std::string>(fmt::format(format, std::forward<Args>(args)...));
}

inline tl::unexpected<std::string> fail(std::string text) {
    return tl::unexpected<std::string>(std::move(text));
}

// How a lower function words a failure: the whole sentence, which names what it worked
// on ("{path}: {error}", "Cannot start {program}: {error}"), or the reason alone, for a
// caller whose own sentence names that subject another way. So nobody takes another
// module's sentence apart to re-word it.
enum class FailureText { Whole, ReasonOnly };

// Drops the outcome of a step whose failure the user need not hear of, where a bare
// `(void)` would hide that a failure is dropped at all: a courtesy (flushing a folder,
// reaping a child), a clean-up behind a failure that is already being reported, or a
// step its caller documents as never stopping the work. Say why beside the call.
template <class T, class E>
void best_effort(Result<T, E> const& /*outcome*/) {}

namespace detail {

// The value of a successful result; nothing for Result<void>.
template <class R>
auto take_value(R&& result) {
    using Value = typename std::remove_cvref_t<R>::value_type;
    if constexpr (std::is_void_v<Value>) {
        return;
    } else {
        return std::move(*result);
    }
}

}  // namespace detail

}  // namespace varneth

// Passes a failure up in one word and otherwise yields the value:
//   auto text = TRY(read_whole_file(path));
// A GNU statement expression; g++ is the compiler of this project.
#define TRY(...)                                                              \
    ({                                                                        \
        auto&& varneth_try_result = (__VA_ARGS__);                            \
        if (!varneth_try_result) {                                            \
            return ::tl::unexpected(std::move(varneth_try_result).error());   \
        }                                                                     \
        ::varneth::detail::take_value(varneth_try_result);                    \
    })
