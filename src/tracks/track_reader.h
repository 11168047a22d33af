// Loading one track file into the TrackSet.
//
// A track file holds four free-form header items, then data records: a record whose column 1
// is "H" starts a track, one that begins "T  N" is the next point of the current track, and
// every other record is passed over. Point records are kept whole as 120-column text.
#pragma once

#include <cstdint>
#include <string_view>

#include "tracks/track_set.h"

namespace kestro {

// The three limits of a track file.
enum class TrackLimit { tracksPerFile, pointsPerTrack, recordsPerFile };

// What the reader does when a file reaches a limit; must not return. The run prints the limit
// report on the console and stops; a check unwinds to its own report of the entry.
using LimitAction = void (*)(TrackLimit limit);

// What a check wants to know of a track file besides its tracks.
struct TrackFileFacts {
    // A header item took a record whose column 1 is "H" or which begins "T  N": a track or a
    // point that the data records lack.
    bool headerTookDataRecord = false;
};

// What the reader made of one record of a track file.
enum class RecordClass : std::uint8_t {
    headerItem,        // taken by one of the four header items
    trackStart,        // column 1 is "H": starts the next track
    point,             // begins "T  N" and is kept as the next point of the current track
    pointBeforeTrack,  // begins "T  N" ahead of the file's first "H": no track to keep it
    passedOver,        // any other data record
};

// Told of every record of a track file, in file order, as the reader takes it. `line` counts
// the file's records from 1, header items included; `record` is the whole record as it stood
// in the file (not cut to 120 columns, without its line end), valid during the call only.
class TrackFileWatcher {
  public:
    virtual void recordRead(int line, RecordClass kind, std::string_view record) = 0;

  protected:
    ~TrackFileWatcher() = default;
};

// Reads the track file named by the 80-column `listName` through unit 20 into `tracks`:
// trackCount, maxPointCount, and per track its points, pointCount, firstPoint and lastPoint.
// A track without points gets NUL records as its first and last points, so that it fits
// only other tracks without points.
// Ends the run when the file cannot be opened or read and when it ends inside its header. At
// the file's 2000th track, a track's 2000th point or the file's 99,999th data record it calls
// `atLimit`, or without one prints the limit report on the console and stops the run.
// `watcher`, when given, is told of every record; a run gives none and reads as fast without.
TrackFileFacts loadTrackFile(std::string_view listName, TrackSet& tracks,
                             LimitAction atLimit = nullptr, TrackFileWatcher* watcher = nullptr);

}  // namespace kestro
