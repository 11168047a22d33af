/*
 * Ends the process through _exit, which leaves buffered stdio output unflushed.
 */
#include <unistd.h>

#include "platform/process_exit.h"

namespace kestro::platform {

void exitProcess(int status) {
    ::_exit(status);
}

}  // namespace kestro::platform
