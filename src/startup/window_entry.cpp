// The entry of the window's shared object: the one symbol the executable looks up.
#include "startup/window_roles.hpp"
#include "window/root/move_window/move_window.hpp"
#include "window/root/window_root/window_root.hpp"

extern "C" __attribute__((visibility("default")))
varneth::startup::WindowRoles const varneth_window_roles{
    .run_window = varneth::window_root::run_window,
    .run_move_with_window = varneth::move_window::run_move_with_window,
};
