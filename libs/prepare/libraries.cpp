/*
 * Picks the libraries of a version JSON that apply to Linux on x86-64 and maps Maven coordinates
 * to jar paths. `platform_libraries` drives the selection: an entry needs a downloadable artifact,
 * then its rules must allow it, and last its classifier must not name an ARM processor. The rules
 * compare patterns from the JSON with fixed architecture names and the running kernel's release,
 * so a pattern that does not compile fails the whole selection. The results point into the JSON
 * value, which must outlive them.
 */
#include "prepare/libraries.hpp"

#include <re2/re2.h>

#include "base/process.hpp"
#include "base/relative_path.hpp"
#include "base/text.hpp"
#include "prepare/path_checks.hpp"

namespace varneth::prepare {

namespace {

// Keeps empty parts, so "a::b" gives three parts and an empty text gives one empty part; callers
// can rely on at least one element. The parts are views into `text` and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        auto end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

std::string dots_to_slashes(std::string_view group) {
    std::string out(group);
    std::replace(out.begin(), out.end(), '.', '/');
    return out;
}

}  // namespace

// For example, "io.netty:netty-common:4.1:linux" gives
// io/netty/netty-common/4.1/netty-common-4.1-linux.jar. Only the group has its dots turned into
// slashes; the fourth part, when there is one, goes at the end of the file name.
std::optional<std::string> maven_path(std::string_view coordinate) {
    auto parts = split(coordinate, ':');
    if (parts.size() != 3 && parts.size() != 4) {
        return std::nullopt;
    }
    // The parts become folder and file names, so a separator or ".." inside one could move the
    // result to another folder, and an empty part would leave a gap in the path.
    for (auto part : parts) {
        if (part.empty() || part.find_first_of("/\\") != std::string_view::npos ||
            part.find("..") != std::string_view::npos) {
            return std::nullopt;
        }
    }
    std::string path = dots_to_slashes(parts[0]);
    path += fmt::format("/{}/{}/{}-{}", parts[1], parts[2], parts[1], parts[2]);
    if (parts.size() == 4) {
        path += fmt::format("-{}", parts[3]);
    }
    return path + ".jar";
}

// Returns copies, so the pair stays valid after the JSON is gone. A value that is not a string
// counts as missing.
Result<std::pair<std::string, std::string>> library_artifact(pyjson::Value const& artifact) {
    auto const* path = artifact.get("path");
    auto const* sha1 = artifact.get("sha1");
    if (path == nullptr || sha1 == nullptr || path->as_str() == nullptr || sha1->as_str() == nullptr) {
        return fail("A library in the version JSON has no path or sha1");
    }
    return std::pair{std::string(*path->as_str()), std::string(*sha1->as_str())};
}

// Drops the parser's error text; callers report a message of their own.
std::optional<base::RelativePath> safe_relative_path(std::string_view text) {
    auto relative = base::RelativePath::parse(text);
    if (!relative) {
        return std::nullopt;
    }
    return std::move(*relative);
}

// Tries the listed path first, then a layout where the classifier is part of the artifact name:
// "g.x:lib:1:natives" is looked up as g/x/lib-natives/1/lib-natives-1.jar. When neither is a
// regular file the direct path comes back, so the result may not exist and the caller must check
// it.
fs::path locate_library(fs::path const& libraries, std::string_view coordinate, std::string_view path) {
    auto direct = libraries / path;
    if (is_regular(direct)) {
        return direct;
    }
    auto parts = split(coordinate, ':');
    if (parts.size() == 4) {
        auto artifact = fmt::format("{}-{}", parts[1], parts[3]);
        auto folded = fmt::format("{}/{}/{}/{}-{}.jar", dots_to_slashes(parts[0]), artifact, parts[2], artifact,
                                  parts[2]);
        if (auto safe = safe_relative_path(folded); safe && is_regular(safe->under(libraries))) {
            return safe->under(libraries);
        }
    }
    return direct;
}

// Requires the classifier as a fourth part; `check_client_library` tolerates the absence of
// exactly these jars.
bool is_netty_native(std::string_view coordinate) {
    auto parts = split(coordinate, ':');
    return parts.size() >= 4 && parts[0] == "io.netty" && parts[1].starts_with("netty-transport-native-");
}

namespace {

// Names for this one architecture that a rule may use; matching any of them is enough.
constexpr std::string_view k_architectures[] = {"x86_64", "amd64", "x64"};

// Gives an empty text when uname cannot be run, and then a version rule applies only if its
// pattern also matches nothing.
std::string kernel_release() {
    auto run = base::run_capture({.program = "uname", .args = {"-r"}, .stdin_ = base::Stdio::Null,
                                  .stdout_ = base::Stdio::Pipe, .stderr_ = base::Stdio::Null});
    if (!run) {
        return "";
    }
    return std::string(base::trim_white_space(run->stdout_text));
}

std::string text_or_empty(pyjson::Value const* value) {
    auto const* text = value == nullptr ? nullptr : value->as_str();
    return text == nullptr ? std::string() : std::string(*text);
}

// The pattern's error goes back as the failure, so RE2's own logging is turned off. The object
// lives on the heap because an RE2 can be neither copied nor moved.
Result<std::unique_ptr<RE2>> compile(std::string const& pattern) {
    RE2::Options options;
    options.set_log_errors(false);
    // Patterns come from version files: RE2 matches in linear time, and this caps the
    // memory one pattern may take.
    options.set_max_mem(4 << 20);
    auto re = std::make_unique<RE2>(pattern, options);
    if (!re->ok()) {
        return fail(re->error());
    }
    return re;
}

// Decides whether a rule's features make it inapplicable. Null, false and empty strings, arrays or
// objects do not block; a number blocks whatever its value.
bool features_block(pyjson::Value const& features) {
    switch (features.kind()) {
    case pyjson::Value::Kind::Null:
        return false;
    case pyjson::Value::Kind::Bool:
        return *features.as_bool();
    case pyjson::Value::Kind::Int:
    case pyjson::Value::Kind::Float:
        return true;
    case pyjson::Value::Kind::Str:
        return !features.as_str()->empty();
    case pyjson::Value::Kind::Array:
        return !features.as_array()->empty();
    case pyjson::Value::Kind::Object:
        return !features.as_object()->empty();
    }
    return true;
}

// Each condition can only rule the rule out, so one without any applies. A missing os, or an os
// name that is not a string, counts as linux.
Result<bool> rule_applies(pyjson::Value const& rule) {
    pyjson::Value const* os = rule.get("os");
    pyjson::Value empty_object = pyjson::Value::object();
    if (os == nullptr) {
        os = &empty_object;
    }
    auto os_name = os->kind() == pyjson::Value::Kind::Object && os->get("name") && os->get("name")->as_str()
                       ? std::string(*os->get("name")->as_str())
                       : std::string("linux");
    // "linux-arm64" would need an arm64 machine, which this build never is.
    if (os_name != "linux") {
        return false;
    }
    if (auto const* arch = os->get("arch")) {
        // The group makes both anchors hold for every alternative: without it, "x86|arm" would
        // become ^x86|arm$ and match x86_64 by its beginning. With it, a plain "x86" matches none
        // of the names.
        auto re = TRY(compile("^(?:" + text_or_empty(arch) + ")$"));
        bool any = false;
        for (auto name : k_architectures) {
            any = any || RE2::PartialMatch(re2::StringPiece(name.data(), name.size()), *re);
        }
        if (!any) {
            return false;
        }
    }
    if (auto const* version = os->get("version")) {
        auto re = TRY(compile(text_or_empty(version)));
        // Unlike the architecture, the version pattern is not anchored and may match anywhere in
        // the release, so it has to bring its own anchors.
        if (!RE2::PartialMatch(kernel_release(), *re)) {
            return false;
        }
    }
    if (auto const* features = rule.get("features"); features && features_block(*features)) {
        return false;
    }
    return true;
}

// The last rule that applies decides. An allow followed by a disallow for osx stays allowed,
// because the second rule does not apply on linux.
Result<bool> rules_allow(pyjson::Value const& library) {
    auto const* rules = library.get("rules");
    if (rules == nullptr || rules->as_array() == nullptr || rules->as_array()->empty()) {
        return true;
    }
    // Starting from false means that a list whose rules all fail to apply, such as a single allow
    // for osx, excludes the library.
    bool allowed = false;
    for (auto const& rule : *rules->as_array()) {
        if (rule.kind() != pyjson::Value::Kind::Object) {
            // A malformed rule withdraws what earlier rules allowed, but a later one can still
            // allow again.
            allowed = false;
            continue;
        }
        if (TRY(rule_applies(rule))) {
            auto const* action = rule.get("action");
            allowed = action != nullptr && action->as_str() != nullptr && *action->as_str() == "allow";
        }
    }
    return allowed;
}

bool names_other_processor(std::string_view classifier) {
    for (std::string_view word : {"arm64", "aarch64", "aarch_64"}) {
        // The word must be the whole classifier or follow a hyphen at its end:
        // "natives-linux-arm64" matches, "linux-x86_64" does not. The size test keeps the index of
        // the character before the word in range.
        if (classifier == word ||
            (classifier.size() > word.size() && classifier.ends_with(word) &&
             classifier[classifier.size() - word.size() - 1] == '-')) {
            return true;
        }
    }
    return false;
}

}  // namespace

Result<std::vector<LibraryRef>> platform_libraries(pyjson::Value const& version_json) {
    auto const* libraries = version_json.get("libraries");
    if (libraries == nullptr || libraries->as_array() == nullptr) {
        return fail("The version JSON has no libraries");
    }
    std::vector<LibraryRef> selected;
    for (auto const& library : *libraries->as_array()) {
        auto const* downloads = library.get("downloads");
        auto const* artifact = downloads == nullptr ? nullptr : downloads->get("artifact");
        // Entries without an artifact are skipped before their rules are read, so a bad pattern in
        // them causes no failure.
        if (artifact == nullptr) {
            continue;
        }
        if (!TRY(rules_allow(library))) {
            continue;
        }
        auto const* name_value = library.get("name");
        std::string_view name = name_value && name_value->as_str() ? std::string_view(*name_value->as_str())
                                                                   : std::string_view();
        auto parts = split(name, ':');
        std::string_view classifier;
        // Natives come in two forms: within the artifact name of a three-part coordinate, as in
        // "lwjgl-natives-linux-arm64", or as a fourth part. A library without a name has no
        // classifier and is therefore kept.
        if (parts.size() == 3 && parts[1].find("-natives-") != std::string_view::npos) {
            classifier = parts[1];
        } else if (parts.size() >= 4) {
            classifier = parts[3];
        }
        if (names_other_processor(classifier)) {
            continue;
        }
        selected.push_back({name, artifact});
    }
    return selected;
}

}  // namespace varneth::prepare
