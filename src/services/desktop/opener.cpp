#include "services/desktop/opener.hpp"

#include <thread>

namespace varneth::desktop {

namespace {

Result<base::Child> start_opener(std::string const& target) {
    base::ChildSpec spec{.program = "xdg-open", .args = {target}};
    spec.stdin_ = base::Stdio::Null;
    spec.stdout_ = base::Stdio::Null;
    spec.stderr_ = base::Stdio::Null;
    return base::spawn(spec);
}

void reap_later(base::Child child) {
    // The opener hands the target to the desktop and ends; waiting for it here keeps
    // the caller (the window's UI thread) from blocking and leaves no zombie behind.
    std::thread([child = std::move(child)]() mutable { best_effort(child.wait()); }).detach();
}

}  // namespace

Result<base::Child> start_desktop_opener(std::filesystem::path const& path) {
    std::error_code error;
    auto absolute = std::filesystem::absolute(path, error);
    if (error) absolute = path;
    return start_opener(absolute.string());
}


Result<void> open_link(std::string const& url) {
    if (!url.starts_with("https://")) return fail("not an https link");
    reap_later(TRY(start_opener(url)));
    return {};
}

Result<void> open_with_desktop(std::filesystem::path const& path) {
    reap_later(TRY(start_desktop_opener(path)));
    return {};
}

}  // namespace varneth::desktop
