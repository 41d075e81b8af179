// Process entry: the roles are told apart and the work handed over in startup/entry.
#include "startup/entry.hpp"

int main(int argc, char** argv) {
    return varneth::startup::run_entry(argc, argv);
}
