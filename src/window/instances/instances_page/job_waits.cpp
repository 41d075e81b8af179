// A form job's waits for another program's lock, told in its dialog instead of on the
// window's standard error, and Cancel for the form whose job waits.
#include <charconv>
#include <string_view>

#include "services/i18n/i18n.hpp"
#include "window/instances/instances_page/instances_page.hpp"

namespace varneth::instances_page {

namespace {

namespace form_ns = instance_form;

// The command line's sentence in the player's language; one this window doesn't know
// as it was told.
std::string waiting_sentence(std::string const& told) {
    if (told == base::lock_wait_sentence(std::nullopt)) {
        return std::string(i18n::tr("Waiting for another launcher to finish …"));
    }
    constexpr std::string_view k_process = "(process ";
    if (auto at = told.find(k_process); at != std::string::npos) {
        int holder = 0;
        auto const* digits = told.data() + at + k_process.size();
        auto [end, error] = std::from_chars(digits, told.data() + told.size(), holder);
        if (error == std::errc() && told == base::lock_wait_sentence(holder)) {
            return i18n::tr_with("Waiting for another launcher (process {process}) to finish …",
                                 {{"process", std::string_view(digits, static_cast<std::size_t>(end - digits))}});
        }
    }
    return told;
}

// Sets what the form whose job is `job` shows of the wait; nothing for another form, a
// form closed meanwhile, or one whose Cancel stopped it already.
void show_wait(WeakParts const& weak, std::stop_source const& job, std::optional<form_ns::InstanceForm::Wait> wait) {
    auto parts = weak.upgrade();
    if (!parts) return;
    parts->form.update([&](std::optional<form_ns::InstanceForm>& form) {
        if (form && form->saving && form->job == job && !form->cancelled) form->waiting = std::move(wait);
    });
    parts->page.redraw();
}

}  // namespace

FormJobWaits::FormJobWaits(WeakParts const& weak, FormWindow::Answer const& answer, std::stop_source const& job,
                           bool stoppable)
    : m_reporter(
          [weak, answer, job, stoppable](std::string const& told) {
              answer([weak, job, wait = form_ns::InstanceForm::Wait{waiting_sentence(told), stoppable}](JobWindow const&) {
                  show_wait(weak, job, wait);
              });
          },
          stoppable ? job.get_token() : std::stop_token(),
          [weak, answer, job] { answer([weak, job](JobWindow const&) { show_wait(weak, job, std::nullopt); }); }) {}

void cancel_instance_form(form_ns::FormEntity& form) {
    auto const& open = form.read();
    if (!open) return;
    if (!open->saving) {
        form.update([](std::optional<form_ns::InstanceForm>& closed) { closed.reset(); });
        return;
    }
    if (!open->waiting || !open->waiting->stoppable) return;
    form.update([](std::optional<form_ns::InstanceForm>& stopping) {
        stopping->job.request_stop();
        stopping->cancelled = true;
        stopping->waiting.reset();
    });
}

}  // namespace varneth::instances_page
