// A relative path taken from outside (an archive entry, a manifest, a URL, the user),
// checked before it is joined under a folder. The only way in refuses absolute paths,
// `..` components, backslashes and NUL bytes, so a joined path never leaves its folder.
// Empty and `.` components are dropped. Modules whose records fix a stricter rule or
// their own refusal text check that first; this is the floor under all of them.
// Thread rule: a plain value.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace varneth::base {

class RelativePath {
public:
    // Refuses with "Unsafe path {text}: {why}".
    static Result<RelativePath> parse(std::string_view text);

    // The path joined under `root`; it never names anything outside `root`.
    std::filesystem::path under(std::filesystem::path const& root) const;

    // The normalised text: components joined by "/".
    std::string const& text() const { return m_text; }

private:
    explicit RelativePath(std::string text) : m_text(std::move(text)) {}
    std::string m_text;
};

// Whether `path`, every link resolved, lies in `root` (resolved too) or is `root`: the
// question a copy asks of a link before it follows one. False when either can't be
// resolved (a link to nothing).
bool resolves_inside(std::filesystem::path const& path, std::filesystem::path const& root);

// Whether a name from outside may name exactly one entry of a folder: not empty, not "."
// or "..", and no "/", backslash or NUL. A backslash is refused although Linux allows
// it, so a name means the same folder on every system the data folder travels to.
bool is_single_folder_name(std::string_view name);

}  // namespace varneth::base
