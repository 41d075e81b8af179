#include "services/desktop/opener.hpp"

#include <fmt/core.h>

#include <thread>

namespace varneth::desktop {

namespace {

constexpr std::string_view k_opener = "xdg-open";

Result<base::Child, OpenFailure> start_opener(std::string argument) {
    base::ChildSpec spec{.program = std::string(k_opener), .args = {std::move(argument)}};
    spec.stdin_ = base::Stdio::Null;
    spec.stdout_ = base::Stdio::Null;
    spec.stderr_ = base::Stdio::Null;
    auto started = base::spawn(spec);
    if (started) return std::move(*started);
    auto kind = base::find_program(k_opener) ? OpenFailure::Kind::NotStarted : OpenFailure::Kind::NoOpener;
    return tl::unexpected(OpenFailure{kind, std::move(started).error()});
}

// The opener hands its argument to the desktop and ends; waiting for it on a thread
// keeps the caller (the window's UI thread) from blocking and leaves no zombie behind.
void reap(base::Child child) {
    std::thread([child = std::move(child)]() mutable { best_effort(child.wait()); }).detach();
}

}  // namespace

Result<base::Child, OpenFailure> start_desktop_opener(std::filesystem::path const& path) {
    std::error_code error;
    auto absolute = std::filesystem::absolute(path, error);
    if (error) absolute = path;
    return start_opener(absolute.string());
}

Result<void, OpenFailure> open_with_desktop(std::filesystem::path const& path) {
    reap(TRY(start_desktop_opener(path)));
    return {};
}

Result<void, OpenFailure> open_link(std::string_view url) {
    if (!url.starts_with("https://") || url.size() == 8) {
        return tl::unexpected(OpenFailure{OpenFailure::Kind::NotHttps, fmt::format("Only https links are opened: {}", url)});
    }
    reap(TRY(start_opener(std::string(url))));
    return {};
}

}  // namespace varneth::desktop
