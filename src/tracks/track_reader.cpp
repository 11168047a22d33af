#include "tracks/track_reader.h"

#include "records/record_input.h"
#include "records/record_output.h"
#include "records/run_end.h"
#include "records/units.h"

namespace kestro {
namespace {

constexpr int kHeaderItems = 4;
constexpr std::string_view kTrackMark = "H";
constexpr std::string_view kPointMark = "T  N";

// The limit reports. Each begins with a record break: the console line that shows the list
// name is still open, and the report starts on a line of its own.
constexpr FormatItem kRecordsOverFormat[] = {recordBreak(), literal("LINES OVER "),
                                             integerField(8)};
constexpr FormatItem kTracksOverFormat[] = {recordBreak(), literal("DATA OVER "), integerField(8)};
constexpr FormatItem kPointsOverFormat[] = {recordBreak(), literal("POINT OVER "), integerField(8)};
constexpr FormatItem kDivideFileFormat[] = {literal("THE FILE MUST BE DIVIDED.")};
constexpr FormatItem kReviseNnlFormat[] = {literal("PARAMETER(NNL) MUST BE REVISED "), noAdvance()};
constexpr FormatItem kReviseNnlEndFormat[] = {literal("IN TRAVENLOCKE_NEW.")};

// The record limit is reported as the count the record counter reaches, not the records read.
constexpr int kRecordCounterLimit = kRecordLimit + 1;

[[noreturn]] void reportLimit(OutputFormat firstLine, int limit, OutputFormat secondLine) {
    const OutputValue value[] = {integerValue(limit)};
    writeRecord(kConsoleUnit, firstLine, value);
    writeRecord(kConsoleUnit, secondLine);
    stopRun();
}

[[noreturn]] void reportPointLimit() {
    const OutputValue value[] = {integerValue(NNL)};
    writeRecord(kConsoleUnit, kPointsOverFormat, value);
    writeRecord(kConsoleUnit, kReviseNnlFormat);
    writeRecord(kConsoleUnit, kReviseNnlEndFormat);
    stopRun();
}

bool startsWith(const PointRecord& record, std::string_view mark) {
    return asText(record).starts_with(mark);
}

void startTrack(TrackSet& tracks) {
    const int t = ++tracks.trackCount;
    tracks.pointCount[t] = 0;
    tracks.pointOffset[t] = tracks.storedPoints;
    tracks.firstPoint[t].fill('\0');
    tracks.lastPoint[t].fill('\0');
    if (tracks.trackCount >= kTrackCapacity) {
        reportLimit(kTracksOverFormat, kTrackCapacity, kDivideFileFormat);
    }
}

// The record was read straight into the next free slot of the pool; keeping it is counting it.
void keepPoint(TrackSet& tracks, const PointRecord& record) {
    const int t = tracks.trackCount;
    const int p = ++tracks.pointCount[t];
    if (p > tracks.maxPointCount) {
        tracks.maxPointCount = p;
    }
    if (p >= NNL) {
        reportPointLimit();
    }
    ++tracks.storedPoints;
    if (p == 1) {
        tracks.firstPoint[t] = record;
    }
    tracks.lastPoint[t] = record;
}

}  // namespace

void loadTrackFile(std::string_view listName, TrackSet& tracks) {
    openUnit(kTrackUnit, listName);
    PointRecord headerItem;
    for (int item = 0; item < kHeaderItems; ++item) {
        readFreeItem(kTrackUnit, headerItem);
    }
    tracks.trackCount = 0;
    tracks.maxPointCount = 0;
    tracks.storedPoints = 0;
    for (int recordCounter = 1;;) {
        PointRecord& record = tracks.points[tracks.storedPoints];
        if (readField(kTrackUnit, record) == ReadResult::endOfFile) {
            break;
        }
        if (startsWith(record, kTrackMark)) {
            startTrack(tracks);
        } else if (startsWith(record, kPointMark) && tracks.trackCount > 0) {
            // A point record ahead of the file's first "H" record belongs to no track and is
            // passed over like any other record.
            keepPoint(tracks, record);
        }
        if (++recordCounter >= kRecordCounterLimit) {
            reportLimit(kRecordsOverFormat, kRecordCounterLimit, kDivideFileFormat);
        }
    }
    closeUnit(kTrackUnit);
}

}  // namespace kestro
