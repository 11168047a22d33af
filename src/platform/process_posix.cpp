/*
 * Ends the process through _exit, so no atexit handlers run, and supplies POSIX help wording.
 */
#include <unistd.h>

#include "platform/process.h"

namespace kestro::platform {

void exitProcess(int status) {
    ::_exit(status);
}

std::string_view manualReference() {
    return "man travenlocke_new";
}

std::string_view systemHelpArgument() {
    return {};
}

}  // namespace kestro::platform
