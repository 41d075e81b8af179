/*
 * Shows yes or no questions in the launcher's single prompt slot and returns each answer through
 * the reply that came with the request. Both kinds of request become a `Prompt` whose agreeing
 * answer stands last, and `answer_prompt` relies on that position. A question pushed out by a
 * newer one is answered no first, so its asker isn't left waiting.
 */
#include "window/launcher/prompts.hpp"

#include "services/i18n/i18n.hpp"
#include "window/launcher/handlers.hpp"

namespace varneth::launcher {

std::string jar_download_title(std::size_t count) {
    return i18n::tr_with("Download {count} original Java jars from Modrinth?", {{"count", std::to_string(count)}});
}

std::string jar_download_detail(std::vector<JarToDownload> const& jars) {
    std::string detail(i18n::tr("Only assets and data are used; Java code is never run. Each file is checked against the "
                                "manifest's SHA-512."));
    for (auto const& jar : jars) {
        detail += "\n\n";
        detail += i18n::tr_with("{id} {version}\nSHA-512: {hash}", {{"id", jar.id}, {"version", jar.version}, {"hash", jar.sha512}});
    }
    return detail;
}

void prompt_jar_download(Launcher& launcher, std::vector<JarToDownload> const& jars, Reply reply) {
    // A prompt still open is answered no: one question at a time stands on screen.
    if (launcher.prompt) launcher.prompt->reply.send(false);
    launcher.prompt = Prompt{jar_download_title(jars.size()), jar_download_detail(jars),
                             {std::string(i18n::tr("Cancel")), std::string(i18n::tr("Download jars"))}, std::move(reply)};
    launcher.context.redraw();
}

void answer_prompt(Launcher& launcher, std::size_t answer) {
    // Without an open prompt there is no reply to send, as when a second answer follows the one
    // that closed it.
    if (!launcher.prompt) return;
    // Only the last answer means yes: with two answers, index 0 gives 1 == 2 and sends false,
    // index 1 gives 2 == 2 and sends true. An answer added after the agreeing one would take over
    // its meaning.
    launcher.prompt->reply.send(answer + 1 == launcher.prompt->answers.size());
    launcher.prompt.reset();
    launcher.context.redraw();
}

void handle_prompt_message(Launcher& launcher, JarDownloadRequest& message) {
    prompt_jar_download(launcher, message.jars, message.reply);
}

// The count comes with the request and isn't worked out from the two lists in the detail.
std::string registry_consent_title(std::size_t count) {
    return i18n::tr_with("Native mod adds {count} registry crates", {{"count", std::to_string(count)}});
}

std::string registry_consent_detail(std::vector<std::string> const& build_scripts,
                                    std::vector<std::string> const& proc_macros) {
    // Joins names as "a, b"; an empty list reads "None", so the line doesn't stop at its colon.
    auto listed = [](std::vector<std::string> const& crates) {
        if (crates.empty()) return std::string(i18n::tr("None"));
        std::string out;
        for (auto const& name : crates) out += (out.empty() ? "" : ", ") + name;
        return out;
    };
    return std::string(i18n::tr("Registry dependencies are native code. Their build scripts and proc macros run during "
                                "compilation, before the game starts.")) +
           "\n\n" + i18n::tr_with("Build scripts: {crates}", {{"crates", listed(build_scripts)}}) + "\n\n" +
           i18n::tr_with("Proc macros: {crates}", {{"crates", listed(proc_macros)}});
}

void prompt_registry_consent(Launcher& launcher, NativeRegistryConsentRequest request) {
    // Must come before the assignment below, which replaces the old prompt together with its
    // reply.
    if (launcher.prompt) launcher.prompt->reply.send(false);
    launcher.prompt = Prompt{registry_consent_title(request.count),
                             registry_consent_detail(request.build_scripts, request.proc_macros),
                             {std::string(i18n::tr("Cancel")), std::string(i18n::tr("Allow native mods"))},
                             std::move(request.reply)};
    launcher.context.redraw();
}

void handle_prompt_message(Launcher& launcher, NativeRegistryConsentRequest& message) {
    prompt_registry_consent(launcher, std::move(message));
}

}  // namespace varneth::launcher
