#include "app/run_tables.h"

#include <new>

#include "records/run_end.h"

namespace kestro {

// Allocated once, at the start of the first run, and never given back: the run ends by
// exiting. A process that runs the batch again (a fuzz target) reuses them, as every list
// entry does, so that they stay reachable and are never allocated twice.
RunTables& allocateRunTables() {
    static RunTables* tables = nullptr;
    if (tables == nullptr) {
        try {
            tables = new RunTables;
        } catch (const std::bad_alloc&) {
            reportFailure(kInsufficientMemory, 0, 0);
        }
    }
    return *tables;
}

}  // namespace kestro
