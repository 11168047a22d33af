// The end of the process.
#pragma once

namespace kestro::platform {

// Ends the process at once with `status`, from any thread, without running the destructors of
// static objects: the run's files are closed by then, and the other thread may still use them.
[[noreturn]] void exitProcess(int status);

}  // namespace kestro::platform
