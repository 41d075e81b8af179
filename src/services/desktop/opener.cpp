#include "services/desktop/opener.hpp"

#include <thread>

namespace varneth::desktop {

Result<base::Child> start_desktop_opener(std::filesystem::path const& path) {
    std::error_code error;
    auto absolute = std::filesystem::absolute(path, error);
    if (error) absolute = path;
    base::ChildSpec spec{.program = "xdg-open", .args = {absolute.string()}};
    spec.stdin_ = base::Stdio::Null;
    spec.stdout_ = base::Stdio::Null;
    spec.stderr_ = base::Stdio::Null;
    return base::spawn(spec);
}

Result<void> open_with_desktop(std::filesystem::path const& path) {
    auto child = TRY(start_desktop_opener(path));
    // The opener hands the path to the desktop and ends; waiting for it here keeps the
    // caller (the window's UI thread) from blocking and leaves no zombie behind.
    std::thread([child = std::move(child)]() mutable { best_effort(child.wait()); }).detach();
    return {};
}

}  // namespace varneth::desktop
