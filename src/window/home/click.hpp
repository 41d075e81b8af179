// The click handler the pages not yet lent a state of their own give their controls: it
// changes the `Launcher` through the window's weak handle and asks for a frame; once
// the window has gone it does nothing. Only the callers, which know the `Launcher`,
// make one.
// Thread rule: the UI thread.
#pragma once

#include <type_traits>

#include "ui/entity.hpp"
#include "ui/window.hpp"

namespace varneth::launcher {
struct Launcher;
}  // namespace varneth::launcher

namespace varneth::home {

// `body` takes the `Launcher`, and the click too when it wants it.
template <class F>
auto click_handler(ui::WeakEntity<launcher::Launcher> handle, F body) {
    return [handle = std::move(handle), body](ui::ClickEvent const& click, ui::EventContext& context) {
        best_effort(handle.update([&](launcher::Launcher& l) {
            if constexpr (std::is_invocable_v<F, launcher::Launcher&, ui::ClickEvent const&>) {
                body(l, click);
            } else {
                body(l);
            }
        }));
        context.window().refresh();
    };
}

}  // namespace varneth::home
