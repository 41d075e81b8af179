// The storage section of the settings page, in both looks: what the launcher's caches
// hold by category, counted again on request, and the clean-up of one category or of
// all after a question in the section itself. The count and the clean-up run on a
// worker thread under the storage lock (the same operation as `varneth-launcher
// storage`); the answer comes back as a window task, so the page never waits on disk.
// Thread rule: the UI thread; the worker only holds the window's sender.
#pragma once

#include <cstdint>
#include <string>

#include "ui/element.hpp"
#include "window/launcher/launcher.hpp"

namespace varneth::settings_page::storage_section {

using launcher::Launcher;
using LauncherHandle = ui::WeakEntity<Launcher>;

inline constexpr std::uint8_t k_all = 255;
inline constexpr std::uint8_t k_no_question = 254;

// Starts a count (`category` 255, `all` false), or a clean-up of one category (0-4) or
// of all (255 with `all`). Nothing while a job runs; a refused thread becomes the notice.
void start_storage_job(Launcher& launcher, std::uint8_t category, bool all);
// The first count when the page shows and nothing is counted or under way.
void count_when_needed(Launcher& launcher);
// "Clear" in the question: the question closes and the clean-up it asked about starts.
void confirm_clearing(Launcher& launcher);

// A category's or the total's size label: the size, "Calculating…" during the first
// count, else "Not counted".
std::string size_label(Launcher const& launcher, std::optional<std::uint64_t> bytes);

ui::Element storage_rows(Launcher const& launcher, LauncherHandle const& handle);

}  // namespace varneth::settings_page::storage_section
