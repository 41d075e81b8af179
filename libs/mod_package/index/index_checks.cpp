/*
 * Checks index entries field by field and reports the first broken rule as a message. The public
 * checks for projects and versions wrap the messages of the smaller checks with the project id,
 * and for versions the version too, so the smaller ones return bare text. check_version looks at
 * native binaries before the version's main file and doesn't call check_project, so a caller that
 * needs both must run both. Keys and signatures are only decoded here to see that they are well
 * formed; no signature is verified against file contents.
 */
#include "mod_package/index/index_checks.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "base/minisign.hpp"
#include "base/text.hpp"

namespace varneth::mod_package::index {

namespace {

// The refusal message in check_project spells this limit out as 8, so the two must change
// together.
constexpr std::size_t k_max_screenshots = 8;
// 67,108,864 bytes, for main files and native binaries alike; check_version's message states it as
// 64 MiB.
constexpr std::uint64_t k_max_file_size = 64ull * 1024 * 1024;

// Text without white space is exactly one word as long as the text itself. "a b" gives two words,
// and in "a " the word is shorter than the text.
bool has_white_space(std::string_view text) {
    auto words = base::split_white_space(text);
    return words.size() != 1 || words.front().size() != text.size();
}

// The allowed characters include no slash, so a name stays a single path component, and refusing a
// leading dot rules out "." and "..".
bool is_plain_file_name(std::string_view name) {
    if (name.empty() || name.size() > 128 || name.front() == '.') {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
               c == '.' || c == '_';
    });
}

std::string_view kind_extension(PackageKind const& kind) {
    switch (kind.value) {
        case PackageKind::Mod:
        case PackageKind::NativeMod: return ".vmod";
        case PackageKind::Modpack: return ".vpack";
        case PackageKind::Shader: return ".vshader";
        case PackageKind::Resourcepack:
        case PackageKind::Shaderpack:
        case PackageKind::Datapack: return ".zip";
        case PackageKind::Other: break;
    }
    // Every name ends with the empty string, so for an unknown kind the extension test in
    // check_version passes and only the plain-name rule applies.
    return "";
}

// A version file's address: the address rule, or "file:///..." for an index read from
// a local file.
Result<void> check_file_address(std::string_view address, bool local_source) {
    if (local_source && address.size() >= 8 && address.starts_with("file:///")) {
        return {};
    }
    return check_address(address);
}

// Splits at hyphens and wants three or more parts: "x86_64-unknown-linux-gnu" has four and passes,
// "linux-gnu" has two and fails.
bool is_canonical_target(std::string_view target) {
    std::size_t parts = 0;
    std::size_t start = 0;
    while (true) {
        auto end = target.find('-', start);
        auto part = target.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Catches an empty target and leading, doubled or trailing hyphens. For "a-b-" the last
        // start is 4, the text's length, where substr still gives an empty view instead of
        // throwing.
        if (part.empty()) {
            return false;
        }
        bool plain = std::all_of(part.begin(), part.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
        });
        if (!plain) {
            return false;
        }
        ++parts;
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return parts >= 3;
}

// Spaces inside the text are allowed, as are bytes from 0x80 up, so UTF-8 passes.
bool is_plain_build(std::string_view build) {
    if (build.empty() || build.size() > 128 || base::trim_white_space(build).size() != build.size()) {
        return false;
    }
    return std::none_of(build.begin(), build.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up would be negative and wrongly count as control
        // characters.
        auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

Result<void> check_native_binaries(Project const& project, Version const& version, bool local_source) {
    auto refuse = [&](std::string_view message) { return fail(version_refusal_text(project.id, version.version, message)); };
    // The views point into `version`, which outlives this list.
    std::vector<std::pair<std::string_view, std::string_view>> seen;
    for (auto const& binary : version.native_binaries) {
        if (!is_plain_build(binary.build) || !is_canonical_target(binary.target)) {
            return refuse("invalid native build or canonical target triple");
        }
        std::pair<std::string_view, std::string_view> pair{binary.build, binary.target};
        // Only the pair must be unique; one build may list several targets.
        if (std::find(seen.begin(), seen.end(), pair) != seen.end()) {
            return refuse("duplicate native build and target");
        }
        seen.push_back(pair);
        auto const& file = binary.file;
        if (!is_plain_file_name(file.name) || file.size == 0 || file.size > k_max_file_size) {
            return refuse("invalid native binary file");
        }
        if (auto address = check_file_address(file.url, local_source); !address) {
            return refuse(address.error());
        }
        if (auto digest = check_sha256_text(file.sha256); !digest) {
            return refuse(digest.error());
        }
        // Required whether or not the project has a key, unlike the signature of the version's
        // main file.
        if (!file.signature) {
            return refuse("native binary needs a signature");
        }
        if (auto signature = base::MinisignSignature::decode(*file.signature); !signature) {
            return refuse("native signature: " + signature.error());
        }
    }
    return {};
}

}  // namespace

bool is_valid_project_id(std::string_view id) {
    return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

Result<void> check_address(std::string_view address) {
    if (address.size() <= 8 || !address.starts_with("https://") || has_white_space(address)) {
        return fail("{} is not an https:// address", base::quoted_text(address));
    }
    return {};
}

Result<void> check_sha256_text(std::string_view digest) {
    // Upper-case hex is refused here, although find_withdrawal compares digests ignoring case.
    bool hex = digest.size() == 64 && std::all_of(digest.begin(), digest.end(), [](char c) {
                   return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
               });
    if (!hex) {
        return fail("{} is not a lowercase hex SHA-256", base::quoted_text(digest));
    }
    return {};
}

std::string refusal_text(std::string_view id, std::string_view message) { return fmt::format("{}: {}", id, message); }

std::string version_refusal_text(std::string_view id, std::string_view version, std::string_view message) {
    return fmt::format("{} {}: {}", id, version, message);
}

Result<void> check_project(Project const& project) {
    auto refuse = [&](std::string_view message) { return fail(refusal_text(project.id, message)); };
    if (!is_valid_project_id(project.id)) {
        // The id itself is bad, so it is quoted in the message and not used as a prefix. The
        // doubled braces are fmt's escape and print as {1,64}.
        return fail("project id {} is not [a-z0-9_]{{1,64}}", base::quoted_text(project.id));
    }
    if (base::trim_white_space(project.name).empty() || base::trim_white_space(project.license).empty()) {
        return refuse("needs a name and a licence");
    }
    if (auto address = check_address(project.source); !address) {
        return refuse(address.error());
    }
    if (project.icon) {
        if (auto address = check_address(*project.icon); !address) {
            return refuse(address.error());
        }
    }
    if (project.screenshots.size() > k_max_screenshots) {
        return refuse(fmt::format("{} screenshots, at most 8", project.screenshots.size()));
    }
    for (auto const& screenshot : project.screenshots) {
        if (auto address = check_address(screenshot); !address) {
            return refuse(address.error());
        }
    }
    if (project.key) {
        if (auto key = base::MinisignPublicKey::decode(base::trim_white_space(*project.key)); !key) {
            return refuse("key: " + key.error());
        }
    }
    return {};
}

Result<void> check_version(Project const& project, Version const& version, bool local_source) {
    auto refuse = [&](std::string_view message) { return fail(version_refusal_text(project.id, version.version, message)); };
    if (base::trim_white_space(version.version).empty()) {
        return refuse("empty or repeated version");
    }
    // An error from here already carries the id and version, so it is returned as it is and not
    // passed through `refuse`.
    TRY(check_native_binaries(project, version, local_source));

    auto const& file = version.file;
    if (!is_plain_file_name(file.name) || !file.name.ends_with(kind_extension(project.kind))) {
        return refuse(fmt::format("{} is not a plain file name for a {}", base::quoted_text(file.name),
                                  kind_name(project.kind)));
    }
    if (auto address = check_file_address(file.url, local_source); !address) {
        return refuse(address.error());
    }
    if (auto digest = check_sha256_text(file.sha256); !digest) {
        return refuse(digest.error());
    }
    if (file.size == 0 || file.size > k_max_file_size) {
        return refuse(fmt::format("size {} is not 1 byte to 64 MiB", file.size));
    }
    // Key and signature must come together. Past these two tests, a signature implies that the
    // project has a key.
    if (!project.key && file.signature) {
        return refuse("signed, but the project has no key");
    }
    if (project.key && !file.signature) {
        return refuse("unsigned, but the project has a key");
    }
    if (file.signature) {
        if (auto signature = base::MinisignSignature::decode(*file.signature); !signature) {
            return refuse("signature: " + signature.error());
        }
    }
    return {};
}

Result<void> check_withdrawal(Revoked const& withdrawal) {
    // Without a digest the withdrawal covers the whole project, so there is no text to check.
    if (withdrawal.sha256) {
        if (auto digest = check_sha256_text(*withdrawal.sha256); !digest) {
            return fail("revoked {}: {}", withdrawal.id, digest.error());
        }
    }
    return {};
}

}  // namespace varneth::mod_package::index
