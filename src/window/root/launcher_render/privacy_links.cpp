/*
 * Lends the privacy settings two ways to change the launcher: one submits a changed report choice
 * as the player's answer, the other only replaces the consent held.
 */
#include "window/root/launcher_render/render.hpp"

namespace varneth::launcher_render {

settings_page::privacy::PrivacyWindow privacy_window(LauncherHandle const& handle) {
    return {
        .set_report_choice =
            [handle](bool shown, bool telemetry::Choices::*flag) {
                // The consent is read when the switch is used, so the new choices build on the
                // current one.
                best_effort(handle.update([&](Launcher& l) {
                    l.answer_data_collection(settings_page::privacy::report_choices(l.first_run.data_collection.consent, shown, flag));
                }));
            },
        .adopt_consent = [](Launcher& l, telemetry::Consent consent) { l.first_run.data_collection.consent = std::move(consent); },
    };
}

}  // namespace varneth::launcher_render
