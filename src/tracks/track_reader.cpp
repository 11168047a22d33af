#include "tracks/track_reader.h"

#include <cstdlib>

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

// The run's action at a limit: the report, then the stop.
[[noreturn]] void reportLimitAndStop(TrackLimit limit) {
    switch (limit) {
        case TrackLimit::tracksPerFile:
            reportLimit(kTracksOverFormat, kTrackCapacity, kDivideFileFormat);
        case TrackLimit::pointsPerTrack:
            reportPointLimit();
        case TrackLimit::recordsPerFile:
            reportLimit(kRecordsOverFormat, kRecordCounterLimit, kDivideFileFormat);
    }
    std::abort();
}

[[noreturn]] void reachLimit(LimitAction atLimit, TrackLimit limit) {
    atLimit(limit);
    std::abort();  // a limit action must not return
}

bool isTrackHeader(std::string_view record) {
    return record.starts_with(kTrackMark);
}

bool isPointRecord(std::string_view record) {
    return record.starts_with(kPointMark);
}

// Notes a header item that took a record the data records would have kept.
class HeaderWatch final : public RecordWatch {
  public:
    void recordTaken(std::string_view record) override {
        facts.headerTookDataRecord |= isTrackHeader(record) || isPointRecord(record);
    }
    TrackFileFacts facts;
};

void startTrack(TrackSet& tracks, LimitAction atLimit) {
    const int t = ++tracks.trackCount;
    tracks.pointCount[t] = 0;
    tracks.pointOffset[t] = tracks.storedPoints;
    tracks.firstPoint[t].fill('\0');
    tracks.lastPoint[t].fill('\0');
    if (tracks.trackCount >= kTrackCapacity) {
        reachLimit(atLimit, TrackLimit::tracksPerFile);
    }
}

// The record was read straight into the next free slot of the pool; keeping it is counting it.
void keepPoint(TrackSet& tracks, const PointRecord& record, LimitAction atLimit) {
    const int t = tracks.trackCount;
    const int p = ++tracks.pointCount[t];
    if (p > tracks.maxPointCount) {
        tracks.maxPointCount = p;
    }
    if (p >= NNL) {
        reachLimit(atLimit, TrackLimit::pointsPerTrack);
    }
    ++tracks.storedPoints;
    if (p == 1) {
        tracks.firstPoint[t] = record;
    }
    tracks.lastPoint[t] = record;
}

}  // namespace

TrackFileFacts loadTrackFile(std::string_view listName, TrackSet& tracks, LimitAction atLimit) {
    if (atLimit == nullptr) {
        atLimit = reportLimitAndStop;
    }
    openUnit(kTrackUnit, listName);
    HeaderWatch header;
    PointRecord headerItem;
    for (int item = 0; item < kHeaderItems; ++item) {
        readFreeItem(kTrackUnit, headerItem, &header);
    }
    tracks.trackCount = 0;
    tracks.maxPointCount = 0;
    tracks.storedPoints = 0;
    for (int recordCounter = 1;;) {
        PointRecord& record = tracks.points[tracks.storedPoints];
        if (readField(kTrackUnit, record) == ReadResult::endOfFile) {
            break;
        }
        if (isTrackHeader(asText(record))) {
            startTrack(tracks, atLimit);
        } else if (isPointRecord(asText(record)) && tracks.trackCount > 0) {
            // A point record ahead of the file's first "H" record belongs to no track and is
            // passed over like any other record.
            keepPoint(tracks, record, atLimit);
        }
        if (++recordCounter >= kRecordCounterLimit) {
            reachLimit(atLimit, TrackLimit::recordsPerFile);
        }
    }
    closeUnit(kTrackUnit);
    return header.facts;
}

}  // namespace kestro
