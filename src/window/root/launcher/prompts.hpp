// Questions background work asks the player halfway: a prompt with a title, a detail
// and its answers, held by the window until answered (the one open prompt, which the
// functions here are handed with the window's redraw). The worker waits on the
// reply; every prompt ends with exactly one answer, and a prompt that goes away
// unanswered (the window closed, a newer prompt) answers no.
// Thread rule: the UI thread.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "window/root/launcher/messages.hpp"

namespace varneth::launcher {

struct Prompt {
    std::string title;
    std::string detail;
    // Labels, already translated, in their order; the last one says yes.
    std::vector<std::string> answers;
    Reply reply;
};

// The window's redraw, asked for once the prompt changed.
using Redraw = std::function<void()>;

// "Download {count} original Java jars from Modrinth?"
std::string jar_download_title(std::size_t count);
// The fixed sentence, then a paragraph per jar: "{id} {version}" and "SHA-512: {hash}".
std::string jar_download_detail(std::vector<JarToDownload> const& jars);
// Puts the launch's jar question on screen; "Cancel" or no answer is no.
void prompt_jar_download(std::optional<Prompt>& prompt, Redraw const& redraw, std::vector<JarToDownload> const& jars, Reply reply);
// From the launch's worker: asks the jar question and blocks until the answer, true
// only for "Download jars"; false at once when the window is gone.
bool ask_jar_download_and_wait(MessageSender const& sender, std::vector<JarToDownload> jars);
// From a server command's worker: its question, whether the Java jars of the server's
// ported mods may be downloaded, with a paragraph per jar; "Download jars" says yes.
// Blocks until the answer; false at once when the window is gone.
bool ask_server_question_and_wait(MessageSender const& sender, std::string question, std::vector<std::string> const& jars);
// Puts a worker's question on screen with "Cancel" and its confirming label; a prompt
// still open is answered no first.
void prompt_confirm(std::optional<Prompt>& prompt, Redraw const& redraw, ConfirmRequest& request);
// From a worker: asks the window and blocks until the answer. True only for the
// confirming answer; false at once when the window is gone, and false when the
// question goes away unanswered.
bool ask_window_and_wait(MessageSender const& sender, std::string title, std::string detail, std::string confirm);
// The pack updater's question before an update that may leave features without their
// optional Java mods: "Update {pack} to {version} in {instance}?" with the updater's
// detail and "Update". Made for one update job; called on its worker.
struct PackUpdateConfirm {
    std::string pack;
    std::string instance;
    MessageSender sender;
    bool operator()(std::string const& version, std::string const& detail) const;
};
PackUpdateConfirm confirm_pack_update(std::string pack, std::string instance, MessageSender sender);
// The installer's question before a pack that may leave features out (its optional Java
// mods): "Install {pack} {version} in {instance}?" with the plan's note and "Install".
// Called on the install job's worker; blocks until the answer.
bool confirm_install(MessageSender const& sender, std::string const& pack, std::string const& version,
                     std::string const& instance, std::string detail);
// "Native mod adds {count} registry crates"
std::string registry_consent_title(std::size_t count);
// Why it asks, then "Build scripts: {crates}" and "Proc macros: {crates}" ("None" for none).
std::string registry_consent_detail(std::vector<std::string> const& build_scripts,
                                    std::vector<std::string> const& proc_macros);
// Puts the registry build's question on screen; only "Allow native mods" says yes, and
// the answer is never kept: the next build that needs it asks again.
void show_registry_consent(std::optional<Prompt>& prompt, Redraw const& redraw, NativeRegistryConsentRequest request);
// The prompt's answer by position: yes only for the last one.
void answer_prompt(std::optional<Prompt>& prompt, Redraw const& redraw, std::size_t answer);
// Closes the prompt without an answer, which is no.
void dismiss_prompt(std::optional<Prompt>& prompt, Redraw const& redraw);
// The drain's workers' questions put on screen, a newer one answering the open one no.
void handle_prompt_message(std::optional<Prompt>& prompt, Redraw const& redraw, JarDownloadRequest& message);
void handle_prompt_message(std::optional<Prompt>& prompt, Redraw const& redraw, ConfirmRequest& message);
void handle_prompt_message(std::optional<Prompt>& prompt, Redraw const& redraw, NativeRegistryConsentRequest& message);

}  // namespace varneth::launcher
