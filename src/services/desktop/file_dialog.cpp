/*
 * Runs zenity to its end, captures what it prints and turns that into a chosen path, no choice, or
 * a failure when the program can't be run.
 */
#include "services/desktop/file_dialog.hpp"

#include <string>

#include "base/process.hpp"
#include "base/text.hpp"

namespace varneth::desktop {

Result<std::optional<std::filesystem::path>> choose_path(std::string_view prompt, bool folder) {
    base::ChildSpec spec{.program = "zenity", .args = {"--file-selection", "--title=" + std::string(prompt)}};
    if (folder) spec.args.push_back("--directory");
    spec.stdin_ = base::Stdio::Null;
    auto ran = base::run_capture(spec, FailureText::ReasonOnly);
    if (!ran) return fail("Choosing a file needs zenity: {}", ran.error());
    // A closed or cancelled dialog ends with a non-zero status and prints nothing.
    if (!ran->status.succeeded()) return std::optional<std::filesystem::path>();
    std::optional<std::filesystem::path> chosen;
    std::string_view rest = ran->stdout_text;
    while (!rest.empty()) {
        auto end = rest.find('\n');
        auto line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Trimming only decides whether the line is blank; the path keeps its own spaces. For
        // "/a.zip\n/b.zip\n" the second pass overwrites /a.zip with /b.zip.
        if (!base::trim_white_space(line).empty()) chosen = std::filesystem::path(std::string(line));
    }
    if (chosen && !chosen->is_absolute()) return std::optional<std::filesystem::path>();
    return chosen;
}

}  // namespace varneth::desktop
