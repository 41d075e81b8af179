// Asking the player whether registry dependencies of native mods may be compiled. Their
// build scripts and procedural macros are native code that runs during the build, so
// the build waits for a yes: from the window through a relay that blocks the build's
// worker thread until the window answers, or on the command line through a notice that
// says what will run and agrees.
// Thread rule: `ask_registry_approval` on the build's worker thread, never the window's;
// a `ReplySender` may move to any thread and answers once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace varneth::native_mods {

// What the registry build would compile: the crates with build scripts and those with
// procedural macros (name → version), and how many registry crates the mods add.
struct RegistryPlan {
    std::map<std::string, std::string> build_scripts;
    std::map<std::string, std::string> proc_macros;
    std::size_t crate_count = 0;
    bool operator==(RegistryPlan const&) const = default;
};

namespace detail {
struct ReplySlot {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<bool> answer;
    bool sender_gone = false;
};
}  // namespace detail

// The sending end of a one-answer reply channel. Dropping it without answering closes
// the channel, which the asker reads as no.
class ReplySender {
public:
    explicit ReplySender(std::shared_ptr<detail::ReplySlot> slot) : m_slot(std::move(slot)) {}
    ReplySender(ReplySender&&) noexcept = default;
    ReplySender& operator=(ReplySender&&) noexcept;
    ReplySender(ReplySender const&) = delete;
    ReplySender& operator=(ReplySender const&) = delete;
    ~ReplySender();

    // Never blocks; a second answer is ignored.
    void send(bool approved);

private:
    void close();
    std::shared_ptr<detail::ReplySlot> m_slot;
};

// The question the window receives: the plan and where to answer.
struct RegistryApprovalRequest {
    RegistryPlan plan;
    ReplySender reply;
};

// Hands a request to the window; false when the window no longer receives messages
// (the request, with its reply end, is then dropped).
using ApprovalSender = std::function<bool(RegistryApprovalRequest)>;

// Sends a copy of the plan with a fresh reply channel and waits, without a time limit,
// for the answer. No, when the send fails or the channel closes unanswered.
bool ask_registry_approval(RegistryPlan const& plan, ApprovalSender const& send);

// The command line's answer: the notice on standard error, then yes.
bool answer_registry_consent_cli(RegistryPlan const& plan);

// The notice's heading and body ("{heading}\n{body}\n" on standard error).
std::string registry_crates_notice(RegistryPlan const& plan);

}  // namespace varneth::native_mods
