/*
 * Worker questions cross to the UI thread and come back as a bool. On the worker side, a function
 * builds a request around a fresh Reply, keeps that reply's future, sends the request through a
 * MessageSender and blocks on the future. On the UI side, an overload of handle_prompt_message
 * turns the request into the single optional Prompt, and answer_prompt or dismiss_prompt later
 * sends through its reply, which wakes the worker. All functions that change the Prompt share one
 * order: settle the old reply, change the slot, then redraw.
 */
#include "window/root/launcher/prompts.hpp"

#include <future>

#include "services/i18n/i18n.hpp"

namespace varneth::launcher {

std::string jar_download_title(std::size_t count) {
    return i18n::tr_with("Download {count} original Java jars from Modrinth?", {{"count", std::to_string(count)}});
}

namespace {

// The fixed sentence, then a paragraph per jar.
std::string jar_paragraphs(std::vector<std::string> const& jars) {
    std::string detail(i18n::tr("Only assets and data are used; Java code is never run. Each file is checked against the "
                                "manifest's SHA-512."));
    // The blank line goes before each jar, so an empty list yields the sentence alone and the text
    // never ends in a separator.
    for (auto const& jar : jars) {
        detail += "\n\n";
        detail += jar;
    }
    return detail;
}

}  // namespace

std::string jar_download_detail(std::vector<JarToDownload> const& jars) {
    std::vector<std::string> paragraphs;
    for (auto const& jar : jars) {
        paragraphs.push_back(
            i18n::tr_with("{id} {version}\nSHA-512: {hash}", {{"id", jar.id}, {"version", jar.version}, {"hash", jar.sha512}}));
    }
    return jar_paragraphs(paragraphs);
}

bool ask_server_question_and_wait(MessageSender const& sender, std::string question, std::vector<std::string> const& jars) {
    // The caller's question becomes the title as it stands, and its strings are used directly as
    // paragraphs, unlike jar_download_detail, which formats its own from the jar records.
    return ask_window_and_wait(sender, std::move(question), jar_paragraphs(jars), std::string(i18n::tr("Download jars")));
}

void prompt_jar_download(std::optional<Prompt>& prompt, Redraw const& redraw, std::vector<JarToDownload> const& jars, Reply reply) {
    // A prompt still open is answered no: one question at a time stands on screen.
    if (prompt) prompt->reply.send(false);
    // The order of the labels carries meaning: "Cancel" is index 0 and the confirming label comes
    // last, which is the position answer_prompt reads as yes.
    prompt = Prompt{jar_download_title(jars.size()), jar_download_detail(jars),
                             {std::string(i18n::tr("Cancel")), std::string(i18n::tr("Download jars"))}, std::move(reply)};
    // An empty std::function throws when called, so a caller without a redraw may pass an empty
    // one.
    if (redraw) redraw();
}

bool ask_jar_download_and_wait(MessageSender const& sender, std::vector<JarToDownload> jars) {
    std::future<bool> answer;
    {
        // As for every worker's question, the message holds the only reply, so a request
        // the window drops answers no.
        Reply reply;
        // The future has to be taken here, before the reply is moved into the request.
        answer = reply.answer();
        if (!sender.send(JarDownloadRequest{std::move(jars), std::move(reply)})) return false;
    }
    // This blocks with no timeout, so it must not run on the UI thread, which is the one that has
    // to deliver the answer.
    return answer.get();
}

void prompt_confirm(std::optional<Prompt>& prompt, Redraw const& redraw, ConfirmRequest& request) {
    // Must come before the assignment below, which overwrites the old reply.
    if (prompt) prompt->reply.send(false);
    // Title, detail, label and reply are moved out, so the caller must not read the request
    // afterwards.
    prompt = Prompt{std::move(request.title), std::move(request.detail),
                             {std::string(i18n::tr("Cancel")), std::move(request.confirm)}, std::move(request.reply)};
    if (redraw) redraw();
}

bool ask_window_and_wait(MessageSender const& sender, std::string title, std::string detail, std::string confirm) {
    std::future<bool> answer;
    {
        // The message carries the only copy of the reply, so a question the window drops
        // unanswered (or never receives) answers no instead of leaving this worker waiting.
        Reply reply;
        answer = reply.answer();
        if (!sender.send(ConfirmRequest{std::move(title), std::move(detail), std::move(confirm), std::move(reply)})) return false;
    }
    return answer.get();
}

bool PackUpdateConfirm::operator()(std::string const& version, std::string const& detail) const {
    return ask_window_and_wait(sender,
                               i18n::tr_with("Update {pack} to {version} in {instance}?",
                                             {{"pack", pack}, {"version", version}, {"instance", instance}}),
                               detail, std::string(i18n::tr("Update")));
}

PackUpdateConfirm confirm_pack_update(std::string pack, std::string instance, MessageSender sender) {
    return PackUpdateConfirm{std::move(pack), std::move(instance), std::move(sender)};
}

bool confirm_install(MessageSender const& sender, std::string const& pack, std::string const& version,
                     std::string const& instance, std::string detail) {
    return ask_window_and_wait(sender,
                               i18n::tr_with("Install {pack} {version} in {instance}?",
                                             {{"pack", pack}, {"version", version}, {"instance", instance}}),
                               std::move(detail), std::string(i18n::tr("Install")));
}

void answer_prompt(std::optional<Prompt>& prompt, Redraw const& redraw, std::size_t answer) {
    // With nothing open, no reply is sent and no redraw happens, so a repeated answer to the same
    // prompt does nothing.
    if (!prompt) return;
    // With two labels, answer 1 gives 1 + 1 == 2, yes, while 0 or a stray 5 gives no. Adding to
    // the index instead of subtracting from the size avoids unsigned wraparound when there are no
    // labels.
    prompt->reply.send(answer + 1 == prompt->answers.size());
    // The reply lives inside the prompt, so it is sent before the reset, and the redraw that
    // follows already sees an empty slot.
    prompt.reset();
    if (redraw) redraw();
}

void dismiss_prompt(std::optional<Prompt>& prompt, Redraw const& redraw) {
    if (!prompt) return;
    prompt->reply.send(false);
    prompt.reset();
    if (redraw) redraw();
}

void handle_prompt_message(std::optional<Prompt>& prompt, Redraw const& redraw, JarDownloadRequest& message) {
    prompt_jar_download(prompt, redraw, message.jars, message.reply);
}

void handle_prompt_message(std::optional<Prompt>& prompt, Redraw const& redraw, ConfirmRequest& message) {
    prompt_confirm(prompt, redraw, message);
}

std::string registry_consent_title(std::size_t count) {
    return i18n::tr_with("Native mod adds {count} registry crates", {{"count", std::to_string(count)}});
}

std::string registry_consent_detail(std::vector<std::string> const& build_scripts,
                                    std::vector<std::string> const& proc_macros) {
    // The separator is added only once something is in the result, so crates a and b become "a, b"
    // and a single crate stands alone.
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

void show_registry_consent(std::optional<Prompt>& prompt, Redraw const& redraw, NativeRegistryConsentRequest request) {
    if (prompt) prompt->reply.send(false);
    // The title's number comes from the request's own count, not from the lengths of the two lists
    // shown in the detail.
    prompt = Prompt{registry_consent_title(request.count),
                             registry_consent_detail(request.build_scripts, request.proc_macros),
                             {std::string(i18n::tr("Cancel")), std::string(i18n::tr("Allow native mods"))},
                             std::move(request.reply)};
    if (redraw) redraw();
}

void handle_prompt_message(std::optional<Prompt>& prompt, Redraw const& redraw, NativeRegistryConsentRequest& message) {
    show_registry_consent(prompt, redraw, std::move(message));
}

}  // namespace varneth::launcher
