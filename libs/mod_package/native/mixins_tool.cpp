#include "mod_package/native/mixins_tool.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <vector>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "base/text.hpp"
#include "mod_package/holder/run_root.hpp"

namespace varneth::mod_package::native {

namespace fs = std::filesystem;

std::string patch_digest(std::string_view patch) { return base::digest_hex(base::DigestKind::Sha256, patch); }

std::string prebuilt_tool_archive_name(std::string_view target) {
    return "varneth-mixins-" + std::string(target) + ".tar.gz";
}

std::string tool_identity_text(std::string_view patch, std::string_view target) {
    return "rev = " + std::string(k_mixins_tool_rev) + "\npatch = " + patch_digest(patch) + "\ntarget = " +
           std::string(target) + "\n";
}

namespace {

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool leaves_root(std::string_view path) {
    if (path.empty() || path.starts_with('/') || path.find_first_of("\\:") != std::string_view::npos) {
        return true;
    }
    for (auto const& part : fs::path(std::string(path))) {
        if (part == "..") {
            return true;
        }
    }
    return false;
}

// The folder holding `relative` below the root handle, opened one component at a
// time without following a link; the final name in `name`.
Result<base::UniqueFd> open_parent_beneath(int root, std::string_view relative, std::string& name) {
    std::size_t slash = relative.rfind('/');
    name = std::string(slash == std::string_view::npos ? relative : relative.substr(slash + 1));
    base::UniqueFd folder(::fcntl(root, F_DUPFD_CLOEXEC, 3));
    if (!folder) {
        return fail(base::system_error_text(errno));
    }
    if (slash == std::string_view::npos) {
        return folder;
    }
    for (auto const& part : fs::path(std::string(relative.substr(0, slash)))) {
        if (part.empty() || part == ".") {
            continue;
        }
        base::UniqueFd next(::openat(folder.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            return fail(base::system_error_text(errno));
        }
        folder = std::move(next);
    }
    return folder;
}

Result<std::string> read_beneath(int root, std::string_view relative) {
    std::string name;
    auto folder = TRY(open_parent_beneath(root, relative, name));
    base::UniqueFd file(::openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!file) {
        return fail(base::system_error_text(errno));
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return fail("not a regular file");
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(base::system_error_text(errno));
        }
        if (got == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    if (!base::is_valid_utf8(text)) {
        return fail("stream did not contain valid UTF-8");
    }
    return text;
}

Result<void> write_beneath(int root, std::string_view relative, std::string_view text) {
    std::string name;
    auto folder = TRY(open_parent_beneath(root, relative, name));
    base::UniqueFd file(::openat(folder.get(), name.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
    if (!file) {
        return fail(base::system_error_text(errno));
    }
    return base::write_all_and_sync(file.get(), text, fs::path(std::string(relative)));
}

struct Patched {
    std::string path;
    std::string text;
};

}  // namespace

Result<void> apply_patch(fs::path const& root, std::string_view patch) {
    auto root_handle = holder::open_dir_handle(fs::absolute(root));
    if (!root_handle) {
        return fail("{}: cannot be opened without following links", root.string());
    }
    auto lines = split_lines(patch);
    std::vector<Patched> results;
    std::size_t at = 0;
    while (at < lines.size()) {
        std::string_view line = lines[at++];
        if (!line.starts_with("+++ b/")) {
            continue;
        }
        std::string path(line.substr(6));
        if (leaves_root(path)) {
            return fail("{}: the patch names a path outside its root", path);
        }
        auto text = read_beneath(root_handle->get(), path);
        if (!text) {
            return fail("{}: {}", path, text.error());
        }
        bool final_newline = text->ends_with('\n');
        std::vector<std::string_view> old = split_lines(*text);
        std::vector<std::string> out;
        std::size_t position = 0;
        while (at < lines.size() && lines[at].starts_with("@@ ")) {
            std::string_view header = lines[at++];
            auto bad_header = [&] { return fail("{}: bad hunk header `{}`", path, header); };
            if (!header.starts_with("@@ -")) {
                return bad_header();
            }
            std::string_view rest = header.substr(4);
            if (rest.starts_with('+')) {
                rest.remove_prefix(1);
            }
            std::size_t digits = 0;
            while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
                ++digits;
            }
            std::uint64_t start = 0;
            auto [end, error] = std::from_chars(rest.data(), rest.data() + digits, start);
            bool ended = digits == rest.size() || rest[digits] == ',' || rest[digits] == ' ';
            if (digits == 0 || error != std::errc{} || !ended) {
                return bad_header();
            }
            std::size_t target = start == 0 ? 0 : static_cast<std::size_t>(start - 1);
            if (target < position) {
                return fail("{}: hunks out of order at `{}`", path, header);
            }
            while (position < target && position < old.size()) {
                out.emplace_back(old[position++]);
            }
            position = std::max(position, std::min(target, old.size()));
            while (at < lines.size()) {
                std::string_view body = lines[at];
                bool is_body = body.empty() || body.starts_with(' ') || body.starts_with('+') || body.starts_with('-');
                if (!is_body || body.starts_with("--- ") || body.starts_with("+++ ")) {
                    break;
                }
                ++at;
                char kind = body.empty() ? ' ' : body[0];
                std::string_view rest_of_line = body.empty() ? body : body.substr(1);
                if (kind == '+') {
                    out.emplace_back(rest_of_line);
                    continue;
                }
                if (position >= old.size() || old[position] != rest_of_line) {
                    return fail("{}: line {} differs at `{}`", path, position + 1, header);
                }
                if (kind == ' ') {
                    out.emplace_back(old[position]);
                }
                ++position;
            }
        }
        while (position < old.size()) {
            out.emplace_back(old[position++]);
        }
        std::string joined;
        for (std::size_t i = 0; i < out.size(); ++i) {
            joined += (i == 0 ? "" : "\n") + out[i];
        }
        if (final_newline) {
            joined += '\n';
        }
        results.push_back({path, std::move(joined)});
    }
    if (results.empty()) {
        return fail("the patch changes no file");
    }
    for (auto const& result : results) {
        auto written = write_beneath(root_handle->get(), result.path, result.text);
        if (!written) {
            return fail("{}: {}", (root / result.path).string(), written.error());
        }
    }
    return {};
}

}  // namespace varneth::mod_package::native
