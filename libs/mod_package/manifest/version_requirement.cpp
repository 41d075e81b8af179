/*
 * Parses semantic versions and comma-separated version requirements, and decides whether a version
 * meets a requirement. The parsers work on a string_view that small readers shorten from the front
 * as they accept text, so whatever is left at the end means the input is malformed. A requirement
 * is a list of comparators that must all hold; each comparator picks its matching rule by
 * operator, and a minor or patch left out stays empty and widens or narrows the match depending on
 * that rule. Pre-release versions face one more test, applied after the comparators to the
 * requirement as a whole.
 */
#include "mod_package/manifest/version_requirement.hpp"

#include <algorithm>
#include <charconv>

namespace varneth::mod_package::manifest {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), is_digit); }

void skip_spaces(std::string_view& text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
}

// A number without leading zeros that fits 64 bits.
std::optional<std::uint64_t> read_number(std::string_view& text) {
    std::size_t length = 0;
    while (length < text.size() && is_digit(text[length])) {
        ++length;
    }
    // A lone `0` is accepted but `01` is refused. On every failure `text` is left as it was,
    // because the prefix is removed only after the conversion succeeds.
    if (length == 0 || (length > 1 && text[0] == '0')) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + length, value);
    // The digits are already checked, so the error here is overflow: 18446744073709551616 is one
    // too large and is refused rather than wrapped.
    if (error != std::errc{}) {
        return std::nullopt;
    }
    text.remove_prefix(length);
    return value;
}

// Identifiers of [0-9A-Za-z-]; with `numeric_rule`, numeric ones without leading zeros.
std::optional<PreRelease> read_pre_release(std::string_view& text, bool numeric_rule) {
    PreRelease pre;
    for (;;) {
        std::size_t length = 0;
        while (length < text.size() && is_identifier_char(text[length])) {
            ++length;
        }
        std::string_view identifier = text.substr(0, length);
        // An empty identifier covers a missing first one as well as `a..b` and a trailing dot as
        // in `a.`. By then `text` may be partly consumed, so callers must give up on failure.
        if (identifier.empty() || (numeric_rule && all_digits(identifier) && identifier.size() > 1 && identifier[0] == '0')) {
            return std::nullopt;
        }
        pre.identifiers.emplace_back(identifier);
        text.remove_prefix(length);
        // Stops at the first character that is neither part of an identifier nor a dot, leaving
        // for example `+build` for the caller to handle.
        if (text.empty() || text.front() != '.') {
            return pre;
        }
        text.remove_prefix(1);
    }
}

bool is_wildcard(char c) { return c == '*' || c == 'x' || c == 'X'; }

}  // namespace

// Orders by precedence and returns exactly -1, 0 or 1. An empty pre-release ranks highest, so
// 1.0.0-rc comes before 1.0.0.
int compare(PreRelease const& a, PreRelease const& b) {
    if (a.empty() || b.empty()) {
        return a.empty() == b.empty() ? 0 : a.empty() ? 1 : -1;
    }
    for (std::size_t i = 0; i < std::min(a.identifiers.size(), b.identifiers.size()); ++i) {
        auto const& x = a.identifiers[i];
        auto const& y = b.identifiers[i];
        bool x_number = all_digits(x);
        bool y_number = all_digits(y);
        int order = 0;
        if (x_number && y_number) {
            // Numbers are compared as text so that they may exceed 64 bits. Without leading zeros
            // the longer one is larger: `9` against `10` is decided by length 1 < 2, where a plain
            // text comparison would put `10` first.
            order = x.size() != y.size() ? (x.size() < y.size() ? -1 : 1) : x.compare(y);
        } else if (x_number != y_number) {
            // A numeric identifier ranks below one with letters or hyphens, so `1` comes before
            // `alpha`.
            order = x_number ? -1 : 1;
        } else {
            order = x.compare(y);
        }
        if (order != 0) {
            return order < 0 ? -1 : 1;
        }
    }
    // With all shared identifiers equal, the shorter list is lower: `alpha` comes before
    // `alpha.1`.
    return a.identifiers.size() == b.identifiers.size() ? 0 : a.identifiers.size() < b.identifiers.size() ? -1 : 1;
}

// All three numbers are required and spaces are not skipped, so ` 1.2.3` and `1.2` both fail.
Result<SemanticVersion> SemanticVersion::parse(std::string_view text) {
    std::string_view rest = text;
    SemanticVersion version;
    auto major = read_number(rest);
    if (!major || rest.empty() || rest.front() != '.') {
        return fail("`{}` is not a semantic version", text);
    }
    rest.remove_prefix(1);
    auto minor = read_number(rest);
    if (!minor || rest.empty() || rest.front() != '.') {
        return fail("`{}` is not a semantic version", text);
    }
    rest.remove_prefix(1);
    auto patch = read_number(rest);
    if (!patch) {
        return fail("`{}` is not a semantic version", text);
    }
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    if (!rest.empty() && rest.front() == '-') {
        rest.remove_prefix(1);
        auto pre = read_pre_release(rest, true);
        if (!pre) {
            return fail("`{}` is not a semantic version", text);
        }
        version.pre = std::move(*pre);
    }
    // Build metadata is checked for form and then dropped, so 1.2.3+a and 1.2.3+b parse to equal
    // values. Leading zeros are allowed here, as in `+001`.
    if (!rest.empty() && rest.front() == '+') {
        rest.remove_prefix(1);
        if (!read_pre_release(rest, false)) {
            return fail("`{}` is not a semantic version", text);
        }
    }
    if (!rest.empty()) {
        return fail("`{}` is not a semantic version", text);
    }
    return version;
}

namespace {

// Parts left out match any value, but the pre-release must be identical: `=1.2` accepts 1.2.7 and
// refuses 1.2.7-beta.
bool matches_exact(Comparator const& c, SemanticVersion const& v) {
    return v.major == c.major && (!c.minor || v.minor == *c.minor) && (!c.patch || v.patch == *c.patch) &&
           v.pre == c.pre;
}

bool matches_greater(Comparator const& c, SemanticVersion const& v) {
    if (v.major != c.major) {
        return v.major > c.major;
    }
    // A missing part stands for the whole range beneath it, so nothing inside that range is
    // greater: `>1.2` refuses 1.2.9 and accepts 1.3.0. For `>=`, the range itself is let in by
    // matches_exact.
    if (!c.minor) {
        return false;
    }
    if (v.minor != *c.minor) {
        return v.minor > *c.minor;
    }
    if (!c.patch) {
        return false;
    }
    if (v.patch != *c.patch) {
        return v.patch > *c.patch;
    }
    return compare(v.pre, c.pre) > 0;
}

bool matches_less(Comparator const& c, SemanticVersion const& v) {
    if (v.major != c.major) {
        return v.major < c.major;
    }
    // Likewise, `<1.2` refuses all of 1.2.x, while `<=1.2` accepts 1.2.9 through matches_exact.
    if (!c.minor) {
        return false;
    }
    if (v.minor != *c.minor) {
        return v.minor < *c.minor;
    }
    if (!c.patch) {
        return false;
    }
    if (v.patch != *c.patch) {
        return v.patch < *c.patch;
    }
    return compare(v.pre, c.pre) < 0;
}

// Only the last written part may grow, and patch may always do so: `~1.2.3` accepts 1.2.9 but not
// 1.3.0, and `~1` accepts any 1.x.
bool matches_tilde(Comparator const& c, SemanticVersion const& v) {
    if (v.major != c.major || (c.minor && v.minor != *c.minor)) {
        return false;
    }
    if (c.patch && v.patch != *c.patch) {
        return v.patch > *c.patch;
    }
    return compare(v.pre, c.pre) >= 0;
}

// The leftmost nonzero part is fixed and those after it may grow: `^1.2.3` accepts 1.9.0, `^0.2.3`
// accepts 0.2.9 but not 0.3.0, and `^0.0.3` accepts only patch 3.
bool matches_caret(Comparator const& c, SemanticVersion const& v) {
    if (v.major != c.major) {
        return false;
    }
    if (!c.minor) {
        return true;
    }
    std::uint64_t minor = *c.minor;
    // With no patch written, `^0.0` still accepts every 0.0.x patch, unlike `^0.0.3`.
    if (!c.patch) {
        return c.major > 0 ? v.minor >= minor : v.minor == minor;
    }
    std::uint64_t patch = *c.patch;
    if (c.major > 0) {
        if (v.minor != minor) {
            return v.minor > minor;
        }
        if (v.patch != patch) {
            return v.patch > patch;
        }
    } else if (minor > 0) {
        if (v.minor != minor) {
            return false;
        }
        if (v.patch != patch) {
            return v.patch > patch;
        }
    } else if (v.minor != minor || v.patch != patch) {
        return false;
    }
    return compare(v.pre, c.pre) >= 0;
}

Result<Comparator> parse_comparator(std::string_view text) {
    std::string_view rest = text;
    skip_spaces(rest);
    Comparator c;
    bool written_op = true;
    // Two-character operators are tested before their one-character prefixes; otherwise `>=1`
    // would be read as `>` and fail at the `=`.
    if (rest.starts_with(">=")) {
        c.op = Comparator::Op::GreaterEq;
        rest.remove_prefix(2);
    } else if (rest.starts_with("<=")) {
        c.op = Comparator::Op::LessEq;
        rest.remove_prefix(2);
    } else if (rest.starts_with(">")) {
        c.op = Comparator::Op::Greater;
        rest.remove_prefix(1);
    } else if (rest.starts_with("<")) {
        c.op = Comparator::Op::Less;
        rest.remove_prefix(1);
    } else if (rest.starts_with("=")) {
        c.op = Comparator::Op::Exact;
        rest.remove_prefix(1);
    } else if (rest.starts_with("~")) {
        c.op = Comparator::Op::Tilde;
        rest.remove_prefix(1);
    } else if (rest.starts_with("^")) {
        c.op = Comparator::Op::Caret;
        rest.remove_prefix(1);
    } else {
        written_op = false;
    }
    skip_spaces(rest);
    auto bad = [&] { return fail("`{}` is not a version requirement", text); };
    auto major = read_number(rest);
    if (!major) {
        return bad();
    }
    c.major = *major;
    bool wildcard = false;
    for (auto* part : {&c.minor, &c.patch}) {
        if (rest.empty() || rest.front() != '.') {
            break;
        }
        rest.remove_prefix(1);
        // A wildcard leaves its part empty, just as if it were not written. Once one is seen, only
        // another may follow: `1.*.*` is accepted and `1.*.3` is refused.
        if (!rest.empty() && is_wildcard(rest.front())) {
            rest.remove_prefix(1);
            wildcard = true;
            continue;
        }
        if (wildcard) {
            return bad();
        }
        auto number = read_number(rest);
        if (!number) {
            return bad();
        }
        *part = *number;
    }
    if (!rest.empty() && rest.front() == '-') {
        // A pre-release needs a full version before it, so a comparator with a missing part always
        // has an empty `pre`.
        if (!c.patch) {
            return bad();
        }
        rest.remove_prefix(1);
        auto pre = read_pre_release(rest, true);
        if (!pre) {
            return bad();
        }
        c.pre = std::move(*pre);
    }
    if (!rest.empty() && rest.front() == '+') {
        rest.remove_prefix(1);
        if (!read_pre_release(rest, false)) {
            return bad();
        }
    }
    skip_spaces(rest);
    if (!rest.empty()) {
        return bad();
    }
    // Only a bare `1.*` becomes Wildcard. With an operator the operator wins, so `>=1.*` behaves
    // as `>=1`.
    if (wildcard && !written_op) {
        c.op = Comparator::Op::Wildcard;
    }
    return c;
}

}  // namespace

std::string Comparator::text() const {
    // Indexed by the numeric value of `op`, so the entries must stay in the order of the Op
    // enumerators. Wildcard has no prefix and is shown by `.*` instead.
    static constexpr char const* ops[] = {"=", ">", ">=", "<", "<=", "~", "^", ""};
    std::string out = ops[static_cast<int>(op)] + std::to_string(major);
    if (minor) {
        out += "." + std::to_string(*minor);
        if (patch) {
            out += "." + std::to_string(*patch);
            if (!pre.empty()) {
                out += "-";
                for (std::size_t i = 0; i < pre.identifiers.size(); ++i) {
                    out += (i ? "." : "") + pre.identifiers[i];
                }
            }
        } else if (op == Op::Wildcard) {
            out += ".*";
        }
    } else if (op == Op::Wildcard) {
        out += ".*";
    }
    return out;
}

std::string VersionRequirement::text() const {
    // `*` is what parse turns into an empty list, so the text reads back as the same requirement.
    if (m_comparators.empty()) {
        return "*";
    }
    std::string out;
    for (auto const& comparator : m_comparators) {
        out += (out.empty() ? "" : ", ") + comparator.text();
    }
    return out;
}

bool Comparator::matches(SemanticVersion const& v) const {
    switch (op) {
    case Op::Exact:
    case Op::Wildcard: return matches_exact(*this, v);
    case Op::Greater: return matches_greater(*this, v);
    case Op::GreaterEq: return matches_exact(*this, v) || matches_greater(*this, v);
    case Op::Less: return matches_less(*this, v);
    case Op::LessEq: return matches_exact(*this, v) || matches_less(*this, v);
    case Op::Tilde: return matches_tilde(*this, v);
    case Op::Caret: return matches_caret(*this, v);
    }
    return false;
}

Result<VersionRequirement> VersionRequirement::parse(std::string_view text) {
    std::string_view trimmed = text;
    skip_spaces(trimmed);
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) {
        trimmed.remove_suffix(1);
    }
    VersionRequirement requirement;
    // A lone wildcard is handled here because parse_comparator insists on a major number; for the
    // same reason `*, 1.0` is refused.
    if (trimmed.size() == 1 && is_wildcard(trimmed[0])) {
        return requirement;
    }
    if (trimmed.empty()) {
        return fail("an empty text is not a version requirement");
    }
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = trimmed.find(',', start);
        // A trailing or doubled comma gives an empty part, which parse_comparator rejects for lack
        // of a major number.
        auto part = trimmed.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        requirement.m_comparators.push_back(TRY(parse_comparator(part)));
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    return requirement;
}

bool VersionRequirement::matches(SemanticVersion const& version) const {
    for (auto const& comparator : m_comparators) {
        if (!comparator.matches(version)) {
            return false;
        }
    }
    if (version.pre.empty()) {
        return true;
    }
    // A pre-release version is accepted only if some comparator names a pre-release of the same
    // major, minor and patch. `>=1.2.3-beta` accepts 1.2.3-rc but refuses 1.2.4-alpha, although
    // the comparator alone matches it. With no comparators any_of is false, so `*` refuses every
    // pre-release.
    return std::any_of(m_comparators.begin(), m_comparators.end(), [&](Comparator const& c) {
        return c.major == version.major && c.minor == version.minor && c.patch == version.patch && !c.pre.empty();
    });
}

}  // namespace varneth::mod_package::manifest
