// The run over the list file "trklist.txt": one job per record, one after the other.
#pragma once

#include "app/run_tables.h"
#include "records/units.h"
#include "tracks/chaining.h"
#include "tracks/track_reader.h"

namespace kestro {

// How one list entry runs: where its console records go, what a track file at one of its
// limits does, and who else sees the chains it writes. A run shows its records on the console
// and stops at a limit; a check runs the same entry silently, hands the limit to its own action
// and watches the records and the chains it writes.
struct EntryRunMode {
    int console = kConsoleUnit;
    LimitAction atLimit = nullptr;              // nullptr: the limit report, then the stop
    ChainSink* chainWatcher = nullptr;          // also handed each chain, after the output file
    TrackFileWatcher* recordWatcher = nullptr;  // told of every record of the track file
};

// What an entry's run found, filled as it goes, so that what was found before a failure stays.
struct EntryFacts {
    TrackFileFacts file;
    bool loaded = false;  // the track file was read to its end
    int chainCount = 0;   // chains written to the output file
};

// Shows that the run reads on, then reads the next list record into run.names.listName;
// false at the end of the list. `cutOff` tells whether the record went on after its 80 columns.
bool readListEntry(RunTables& run, const EntryRunMode& mode, bool& cutOff);

// Runs the entry readListEntry read: shows its name, loads its track file, shows what it holds,
// and joins its tracks into its output file. Any failure ends the run inside, through the
// failure report.
void runListEntry(RunTables& run, const EntryRunMode& mode, EntryFacts& facts);

// Handles every entry of the list file in the working directory, chaining with `joins`, and
// closes it; returns at the end of the list or after kMaxListEntries entries (run_tables.h). Any
// failure ends the run inside.
void runBatch(ChainJoins joins);

}  // namespace kestro
