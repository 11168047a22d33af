// Console events: Ctrl-C, Ctrl-Break and the console closing, as the system delivers them
// (POSIX: SIGINT, SIGQUIT and SIGHUP taken by a thread of the tool's own; Windows: the console
// control handler, on a thread the system starts).
#pragma once

namespace kestro::platform {

enum class ConsoleEvent { controlC, controlBreak, windowClose };

// Called once per event, never in signal context, on a thread that is not the run's. Must not
// return: it ends the process.
using ConsoleEventHandler = void (*)(ConsoleEvent event);

// To be called first, before any other thread exists. From then on every console event that
// the run was not started with set to be ignored goes to `handler`; the events the run
// inherited as ignored stay ignored. Log-off and shut-down keep the system's default. Also
// makes a closed console pipe, and a file that reaches the process's size limit, a refused
// write instead of a silent death.
void watchConsoleEvents(ConsoleEventHandler handler);

// True from the moment a console event is sent until the run has ended.
bool consoleEventArriving();

// How the process ends after `event` once its units are closed: by the event itself where the
// system's callers expect that (POSIX ends by SIGINT after Ctrl-C, so that a shell loop stops),
// otherwise (nullptr) by the event's exit status.
using EventEnder = void (*)(int status);
EventEnder enderAfter(ConsoleEvent event);

}  // namespace kestro::platform
