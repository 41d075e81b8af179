// Lowering the priority of a child process before its program starts, so long builds
// (the build tool, the compiler) leave the desktop responsive.
// Thread rule: run in the new child, after it is created and before the program starts.
#pragma once

namespace varneth::base {

// Nice 19 and the lowest best-effort I/O level. A refused change is ignored: the
// child always starts.
void lower_child_priority();

}  // namespace varneth::base
