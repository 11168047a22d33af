// travenlocke_new: joins the pieces of tracks of every track file listed in "trklist.txt".

#include "app/batch_driver.h"
#include "diag/call_stack.h"
#include "diag/console_interrupts.h"
#include "records/run_end.h"
#include "records/units.h"

int main() {
    kestro::guardStandardStreams();
    kestro::installConsoleInterruptHandler();
    kestro::primeCallStackListing();
    kestro::setListingAppender(kestro::appendCallStackListing);
    kestro::runBatch();
    kestro::finishRun();
}
