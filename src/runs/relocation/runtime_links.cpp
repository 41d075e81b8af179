/*
 * Carries the absolute links in the runtime folder across a data move in three steps. The plan is
 * read and checked against the old folder, the copy list turns it into paths to leave out, and
 * relinking builds the same links with targets under the new folder. The plan holds only names,
 * not paths, so the later steps can apply it to whichever folder they are given. Planning and
 * relinking stop at the first problem they meet.
 */
#include "runs/relocation/runtime_links.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/files.hpp"
#include "base/text.hpp"
#include "servers/hosted_servers/server_folders.hpp"
#include "runs/relocation/verified_copy.hpp"

namespace varneth::relocation {

namespace {

std::string not_made_by_us(fs::path const& path) {
    return fmt::format("{} is a link Varneth did not make; remove it, or set the servers up again, before moving data",
                       path.string());
}

using hosted_servers::is_dir_no_follow;
using hosted_servers::is_symlink_path;

// Uses stat, which follows links, so a link to a folder counts as one. Where a real folder is
// required, the plan uses is_dir_no_follow instead.
bool is_folder(fs::path const& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<fs::path> link_text(fs::path const& link) {
    std::error_code error;
    fs::path text = fs::read_symlink(link, error);
    if (error) return std::nullopt;
    return text;
}

// The target names `inner` under one of the two forms of the old folder, compared
// component by component.
bool names_either(fs::path const& target, fs::path const& validated, fs::path const& as_resolved,
                  fs::path const& inner) {
    // The four-iterator form of std::equal also compares lengths, so a target with extra or
    // missing components does not match.
    auto same = [&](fs::path const& expected) {
        return std::equal(target.begin(), target.end(), expected.begin(), expected.end());
    };
    return same(validated / inner) || same(as_resolved / inner);
}

}  // namespace

Result<ServerRuntimeLinks> server_runtime_link_plan(fs::path const& validated, fs::path const& as_resolved) {
    fs::path const runtime = validated / "server-runtime";
    // Has to come before the is_folder test below, which would follow the link and accept it.
    if (is_symlink_path(runtime)) return fail(not_made_by_us(runtime));
    ServerRuntimeLinks plan;
    // No runtime folder is not an error: the empty plan leaves nothing out of the copy and makes
    // no links.
    if (!is_folder(validated) || !is_folder(runtime)) return plan;

    fs::path const current = runtime / "current";
    if (is_symlink_path(current)) {
        auto target = link_text(current);
        std::string name = target ? target->filename().string() : std::string();
        // A target ending in a slash has an empty filename and is refused here, as are "." and
        // "..", which do not name a release.
        bool ordinary = !name.empty() && name != "." && name != ".." && base::is_valid_utf8(name);
        // The name alone proves nothing, so the full path is rebuilt from it and compared. With
        // /data as the old folder, /data/server-runtime/releases/v1 gives "v1" and matches, while
        // /other/v1 gives the same name but is refused.
        if (!target || !ordinary ||
            !names_either(*target, validated, as_resolved, fs::path("server-runtime/releases") / name) ||
            !is_dir_no_follow(runtime / "releases") || !is_dir_no_follow(runtime / "releases" / name)) {
            return fail(not_made_by_us(current));
        }
        plan.current = name;
    }

    fs::path const releases = runtime / "releases";
    if (is_folder(releases)) {
        std::error_code error;
        fs::directory_iterator entries(releases, error);
        if (error) return fail(base::path_error(releases, error.value()));
        for (; entries != fs::directory_iterator(); entries.increment(error)) {
            if (error) return fail(base::path_error(releases, error.value()));
            fs::path const release = entries->path();
            fs::path const link = release / ".local/varneth-client";
            // Entries without a client link are skipped rather than refused; only a link that
            // exists must prove where it points.
            if (!is_folder(release) || !is_folder(release / ".local") || !is_symlink_path(link)) continue;
            auto target = link_text(link);
            if (!target ||
                !names_either(*target, validated, as_resolved, "server-runtime/game-files/varneth-client") ||
                !is_dir_no_follow(runtime / "game-files") || !is_dir_no_follow(runtime / "game-files/varneth-client")) {
                return fail(not_made_by_us(link));
            }
            plan.releases.push_back(release.filename().string());
        }
        // A failed increment makes the iterator equal to the end, so the loop simply stops;
        // without this check a partial listing would pass as a full plan.
        if (error) return fail(base::path_error(releases, error.value()));
        // Directory order is unspecified; sorting gives the copy list and the relinking a stable
        // order.
        std::ranges::sort(plan.releases);
    }
    return plan;
}

std::vector<fs::path> server_runtime_copy_list(ServerRuntimeLinks const& plan, fs::path const& old_folder) {
    fs::path const runtime = old_folder / "server-runtime";
    std::vector<fs::path> links;
    for (auto const& release : plan.releases) {
        links.push_back(runtime / "releases" / release / ".local/varneth-client");
    }
    if (plan.current) links.push_back(runtime / "current");
    return links;
}

// The release folders must already exist under the new folder, and the links must not, since
// symlink does not replace an existing entry. A failure leaves the links made so far in place.
Result<void> relink_server_runtimes(ServerRuntimeLinks const& plan, fs::path const& new_folder) {
    fs::path const runtime = new_folder / "server-runtime";
    std::vector<std::pair<fs::path, fs::path>> pairs;
    for (auto const& release : plan.releases) {
        pairs.emplace_back(runtime / "releases" / release / ".local/varneth-client",
                           runtime / "game-files/varneth-client");
    }
    // Added last, so `current` appears only after every planned client link has been made and
    // checked.
    if (plan.current) pairs.emplace_back(runtime / "current", runtime / "releases" / *plan.current);

    for (auto const& [link, target] : pairs) {
        if (::symlink(target.c_str(), link.c_str()) != 0) {
            return fail("{} \u2192 {}: {}", link.string(), target.string(), base::system_error_text(errno));
        }
        fs::path parent = link.has_parent_path() ? link.parent_path() : runtime;
        // A new link is an entry in its parent folder, so it is the parent that gets flushed.
        TRY(base::sync_folder(parent));
        auto written = link_text(link);
        // symlink succeeds even when its target does not exist, so the text is read back and the
        // target itself is checked too.
        if (!written || *written != target || !is_folder(target) || !is_folder(target.parent_path())) {
            return fail("{} was not made again", link.string());
        }
    }
    return {};
}

}  // namespace varneth::relocation
