// Semantic versions and the requirements mods write on each other's versions, in the
// comparator syntax Cargo uses: `^1.2`, `~1.2.3`, `>=1.2, <2`, `=1.0.0-beta.1`, `1.*`,
// and `*` for every version. A bare version means `^`.
//
// A pre-release version (`1.2.0-beta`) meets a requirement only when, beside meeting
// every comparator, some comparator names the same major.minor.patch with a
// pre-release of its own, so `^1.0` never picks `2.0.0-alpha` nor `1.5.0-rc.1`.
//
// Thread rule: plain values and pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace varneth::mod_package::manifest {

// Dot-separated identifiers after the hyphen; empty for a release. Orders as semantic
// versioning says: a release above any of its pre-releases, numbers below words.
struct PreRelease {
    std::vector<std::string> identifiers;

    bool empty() const { return identifiers.empty(); }
    friend bool operator==(PreRelease const&, PreRelease const&) = default;
};

int compare(PreRelease const& a, PreRelease const& b);

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    PreRelease pre;

    // `1.2.3`, `1.2.3-rc.1`, build metadata after `+` accepted and dropped.
    static Result<SemanticVersion> parse(std::string_view text);
    friend bool operator==(SemanticVersion const&, SemanticVersion const&) = default;
};

struct Comparator {
    enum class Op { Exact, Greater, GreaterEq, Less, LessEq, Tilde, Caret, Wildcard };

    Op op = Op::Caret;
    std::uint64_t major = 0;
    // Absent when written as a wildcard or left out.
    std::optional<std::uint64_t> minor;
    std::optional<std::uint64_t> patch;
    PreRelease pre;

    bool matches(SemanticVersion const& version) const;
    // The canonical form: `^1.2`, `>=1.0.0-rc.1`, `1.*`.
    std::string text() const;
    friend bool operator==(Comparator const&, Comparator const&) = default;
};

class VersionRequirement {
public:
    // The empty requirement, written `*`: every version meets it.
    VersionRequirement() = default;

    static Result<VersionRequirement> parse(std::string_view text);

    bool matches(SemanticVersion const& version) const;
    std::vector<Comparator> const& comparators() const { return m_comparators; }
    // The comparators' canonical forms joined by ", "; `*` for the empty requirement.
    std::string text() const;

    friend bool operator==(VersionRequirement const&, VersionRequirement const&) = default;

private:
    std::vector<Comparator> m_comparators;
};

}  // namespace varneth::mod_package::manifest
