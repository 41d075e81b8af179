/*
 * Builds translated sentences for the results of installing packs and porting modpacks. The
 * functions share no state and touch no files: each takes values the caller has gathered, picks
 * the template that fits, and passes numbers and names through i18n as placeholders. When there is
 * nothing to tell, the jar summary comes back as nullopt and the coverage lines as an empty list,
 * so a caller can leave that part out.
 */
#include "content/mod_browser/install_texts.hpp"

#include <algorithm>
#include <array>

#include "services/i18n/i18n.hpp"

namespace varneth::mod_browser {

std::string installed_pack_message(ContentKind kind, ContentSource source, std::string const& names) {
    if (kind == ContentKind::ShaderPack && source == ContentSource::Modrinth) {
        return i18n::tr_with("Installed {mods}, checksums checked. Turn it on in the game under Options > Video "
                             "Settings > Shaders > Shader Packs.",
                             {{"mods", names}});
    }
    return i18n::tr_with("Installed {mods}, checksums checked. Turn it on in the game: Options > Resource Packs.",
                         {{"mods", names}});
}

void capability_lines(std::span<Capability const> capabilities, std::vector<std::string>& lines) {
    for (auto capability : capabilities) {
        // There is no default, so a capability added to the enum gives no line until it gets a
        // case here.
        switch (capability) {
            case Capability::Registries:
                lines.push_back(i18n::tr_with(
                    "May {what}", {{"what", i18n::tr("add blocks, items, mob effects and entity types to your worlds")}}));
                break;
        }
    }
}

std::optional<std::string> modpack_jar_summary(std::span<port_pack::FetchOutcome const> outcomes) {
    if (outcomes.empty()) {
        return std::nullopt;
    }
    struct Label {
        JarOutcome outcome;
        char const* text;
    };
    // This order is the order of the summary, whatever order the outcomes came in. The texts are
    // translation keys, and a kind without a row would go uncounted.
    constexpr std::array<Label, 6> k_labels{{
        {JarOutcome::Downloaded, "downloaded"},
        {JarOutcome::Local, "copied from your folder"},
        {JarOutcome::Present, "already here"},
        {JarOutcome::NeedsKey,
         "only on CurseForge (CurseForge downloads coming soon: choose your installed instance instead)"},
        {JarOutcome::NotFound, "not found"},
        {JarOutcome::Failed, "failed"},
    }};
    std::string summary;
    for (auto const& label : k_labels) {
        auto count = port_pack::count_fetch_outcomes(outcomes, label.outcome);
        if (count != 0) {
            // The separator goes before every part but the first: three Downloaded and one Present
            // give 3 downloaded, then a comma, then 1 already here.
            summary += summary.empty() ? "" : ", ";
            summary += std::to_string(count) + " " + std::string(i18n::tr(label.text));
        }
    }
    return i18n::tr_with("Jars: {summary}.", {{"summary", summary}});
}

std::vector<std::string> port_coverage_lines(CoverageCounts const& counts) {
    std::vector<std::string> lines;
    if (counts.total == 0) {
        return lines;
    }
    auto carried = std::to_string(counts.carried);
    auto total = std::to_string(counts.total);
    lines.push_back(i18n::tr_with("{carried} of {total} mods that need porting come over as content (blocks, items "
                                  "and structures); their own code does not run.",
                                  {{"carried", carried}, {"total", total}}));
    // The counts are unsigned, so none cancels another. With ready 2 and the others 0 the whole
    // line is shown, zeros included.
    if (counts.ready + counts.blocked + counts.later != 0) {
        auto ready = std::to_string(counts.ready);
        auto blocked = std::to_string(counts.blocked);
        auto later = std::to_string(counts.later);
        lines.push_back(i18n::tr_with(
            "Not yet: {ready} are content mods Port can carry over, {blocked} need mod support Varneth does not have "
            "yet (machines, menus, behaviour, mobs, dimensions, client features), {later} are not sorted yet (not "
            "identified, or waiting on other mods or other work).",
            {{"ready", ready}, {"blocked", blocked}, {"later", later}}));
    }
    if (counts.partial != 0) {
        lines.emplace_back(i18n::tr("Partial means part of a mod came over, but something is left out, differs from "
                                    "the original or has not been checked yet."));
    }
    return lines;
}

std::function<void(float)> checking_progress(ProgressReporter reporter, std::string name) {
    // The callback owns the reporter and the name, so it may outlive this call; what the reporter
    // itself refers to must last as long as the callback. An empty reporter makes the call throw.
    return [reporter = std::move(reporter), name = std::move(name)](float fraction) {
        reporter(i18n::tr_with("Checking {name}", {{"name", name}}), fraction);
    };
}

}  // namespace varneth::mod_browser
