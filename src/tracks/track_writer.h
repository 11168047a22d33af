// Writing joined tracks: each chain as one track of the output file on unit 30.
#pragma once

#include <span>

#include "tracks/chaining.h"
#include "tracks/track_set.h"

namespace kestro {

// The title of the list entry: columns 1..d-1 hold the base of the list name; the number
// text goes from column d on (column 1 when d is 0).
struct EntryTitle {
    std::span<char> title;
    int d;
};

// Fills the title's number text, as writeChain does before each chain. A base too long to
// leave it 7 columns ends the run with failure 66.
void fillNumberText(const EntryTitle& title);

// Writes one chain block to unit 30: an empty record, "H  " with the 80-column title, an
// empty record, then the chain's points in travel order, each point where two members meet
// written once. Fills the title's number text first; a base too long to leave it 7 columns
// ends the run with failure 66 before anything is written.
void writeChain(const TrackSet& tracks, const Chain& chain, const EntryTitle& title);

// Hands every chain to writeChain as soon as it is complete.
class ChainWriter final : public ChainSink {
  public:
    ChainWriter(const TrackSet& tracks, const EntryTitle& title) : tracks_(tracks), title_(title) {}
    void chainComplete(const Chain& chain) override { writeChain(tracks_, chain, title_); }

  private:
    const TrackSet& tracks_;
    EntryTitle title_;
};

}  // namespace kestro
