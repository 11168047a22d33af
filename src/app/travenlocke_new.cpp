// travenlocke_new: joins the pieces of tracks of every track file listed in "trklist.txt".

#include <span>

#include "app/batch_driver.h"
#include "app/check_driver.h"
#include "app/command_line.h"
#include "diag/call_stack.h"
#include "diag/console_interrupts.h"
#include "records/failure_report.h"
#include "records/run_end.h"
#include "records/units.h"

// Settles the command line first, then sets up failure handling, and only then does the work of a
// check or a run.
int main(int argc, char* argv[]) {
    kestro::guardStandardStreams();
    const kestro::CommandLine commandLine =
        kestro::parseCommandLine(std::span<const char* const>(argv + 1, argv + argc));
    const bool check = commandLine.action == kestro::CommandAction::check;
    // A refused command line enters no folder; everything else is done in the folder of -C.
    if (commandLine.action != kestro::CommandAction::refuse) {
        kestro::enterFolders(commandLine);
    }
    // answerCommandLine must not return: control would go on from here and start a batch that was
    // not asked for.
    if (commandLine.action != kestro::CommandAction::run && !check) {
        kestro::answerCommandLine(commandLine);
    }
    kestro::installConsoleInterruptHandler();
    // Primed before the appender is set, so that the stack has been walked once before a failure
    // report can ask for a listing.
    kestro::primeCallStackListing();
    kestro::setListingAppender(kestro::appendCallStackListing);
    // Check and run get the same choice, so that both chain by the same rule.
    const kestro::ChainJoins joins =
        commandLine.directed ? kestro::ChainJoins::directed : kestro::ChainJoins::turning;
    if (check) {
        // finishCheck must end the process too, or the batch below would follow the check.
        kestro::finishCheck(kestro::runCheck({.verbose = commandLine.verbose,
                                              .nearColumns = commandLine.nearColumns,
                                              .json = commandLine.json,
                                              .chains = commandLine.chains,
                                              .joins = joins}));
    }
    kestro::runBatch(joins);
    kestro::finishRun();
}
