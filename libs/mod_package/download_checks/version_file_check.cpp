/*
 * Takes a downloaded file through checks that stop at the first failure, comparing size and digest
 * before anything interprets the content. The digest computed on the way also serves the
 * withdrawal lookup. The declared facts then come from one of two readers, the full check or the
 * shader manifest alone, and both end in the same comparison with the index.
 */
#include "mod_package/download_checks/version_file_check.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "base/files.hpp"
#include "mod_package/download_checks/downloaded_file_check.hpp"
#include "mod_package/download_checks/file_verification.hpp"
#include "shader_api/pack_files.hpp"

namespace varneth::mod_package::download_checks {

using index::PackageKind;

Result<CheckedVersionFile> verify_version_file_with_apis(index::Index const& index,
                                                         index::Project const& project,
                                                         index::Version const& version,
                                                         std::filesystem::path const& path,
                                                         std::vector<std::string> const& accepted_shader_apis) {
    // The size comes first, so a short or long download is refused without reading it.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return fail(base::path_error(path, errno));
    }
    if (static_cast<std::uint64_t>(info.st_size) != version.file.size) {
        return fail("{} bytes, the index lists {}", info.st_size, version.file.size);
    }

    auto digest = TRY(file_sha256(path));
    // Compared byte for byte with lower-case digits, so a listing in capitals is refused.
    if (digest != version.file.sha256) {
        return fail("its SHA-256 isn't the one the index lists: nothing was installed");
    }

    // Comes before the signature, so a withdrawn file is refused even when its signature is good.
    if (auto const* withdrawal = index::find_withdrawal(index, project.id, digest)) {
        return fail("{} was taken down: {}", project.name, withdrawal->reason);
    }

    CheckedVersionFile checked;
    // Refusing one without the other keeps a keyed project whose listing lacks a signature from
    // passing as unsigned.
    if (project.key.has_value() != version.file.signature.has_value()) {
        return fail("its signature and the project's key don't go together");
    }
    if (project.key) {
        TRY(verify_file_signature(*project.key, *version.file.signature, path));
        checked.is_unsigned = false;
    }

    if (project.kind.value == index::PackageKind::Other) {
        return fail("this Varneth can't install a {} yet", index::kind_name(project.kind));
    }
    // A shader made for a newer shader API than this launcher checks is one the game
    // that runs it will check: what the file says it is must still match the index.
    bool newer_accepted_api = project.kind.value == index::PackageKind::Shader && version.api != "0.2" &&
                              std::ranges::find(accepted_shader_apis, version.api) != accepted_shader_apis.end();
    PackageFacts facts;
    // With version.api "0.3" and "0.3" accepted, only the manifest is read; "0.2" takes the full
    // check even if the caller lists it.
    if (newer_accepted_api) {
        auto declared = TRY(shader_api::find_pack_manifest(path));
        facts.api = declared.api;
        facts.id = declared.id;
        facts.version = declared.version;
    } else {
        facts = TRY(check_downloaded_file(project.kind, path));
    }

    // The branch was chosen by the api the index lists; this is where the file's own api has to
    // agree with it.
    TRY(compare_with_index(facts, project, version));
    return checked;
}

Result<CheckedVersionFile> verify_version_file(index::Index const& index, index::Project const& project,
                                               index::Version const& version, std::filesystem::path const& path) {
    // With an empty list no newer API counts as accepted, so shaders take the full check.
    return verify_version_file_with_apis(index, project, version, path, {});
}

}  // namespace varneth::mod_package::download_checks
