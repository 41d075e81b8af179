// The process entry. One executable plays several roles; the entry decides which, in
// a fixed order, before anything else is loaded, and turns each role's answer into the
// exit status. Roles that are not the window end the process with their own status.
// Thread rule: the main thread, once.
#pragma once

namespace varneth::startup {

int run_entry(int argc, char** argv);

}  // namespace varneth::startup
