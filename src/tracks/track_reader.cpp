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

// Notes a header item that took a record the data records would have kept, and counts the
// records the header takes: the data records' lines follow them.
class HeaderWatch final : public RecordWatch {
  public:
    explicit HeaderWatch(TrackFileWatcher* watcher) : watcher_(watcher) {}
    void recordTaken(std::string_view record) override {
        facts.headerTookDataRecord |= isTrackHeader(record) || isPointRecord(record);
        ++records;
        if (watcher_ != nullptr) {
            watcher_->recordRead(records, RecordClass::headerItem, record);
        }
    }
    TrackFileFacts facts;
    int records = 0;

  private:
    TrackFileWatcher* watcher_;
};

// How the data records are taken when nobody watches: into the field alone, as fast as can be.
struct Unwatched {
    ReadResult read(PointRecord& record) { return readField(kTrackUnit, record); }
    void tell(int /*recordCounter*/, RecordClass /*kind*/) {}
};

// How they are taken for a watcher: the whole record too, told with its line.
struct Watched {
    ReadResult read(PointRecord& record) { return readFieldAndRecord(kTrackUnit, record, whole); }
    void tell(int recordCounter, RecordClass kind) {
        watcher.recordRead(headerRecords + recordCounter, kind, whole);
    }
    TrackFileWatcher& watcher;
    int headerRecords;
    std::string_view whole{};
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
// Inlined into the loop of each way of reading, as it was when there was one: it is the run's
// work per point.
[[gnu::always_inline]] inline void keepPoint(TrackSet& tracks, const PointRecord& record,
                                             LimitAction atLimit) {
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

// The data records after the header, up to the end of the file or a limit. A run takes them
// Unwatched; the watcher's work is compiled in only where one watches.
template <typename Reads>
void loadDataRecords(TrackSet& tracks, LimitAction atLimit, Reads reads) {
    for (int recordCounter = 1;;) {
        PointRecord& record = tracks.points[tracks.storedPoints];
        if (reads.read(record) == ReadResult::endOfFile) {
            break;
        }
        if (isTrackHeader(asText(record))) {
            startTrack(tracks, atLimit);
            reads.tell(recordCounter, RecordClass::trackStart);
        } else if (isPointRecord(asText(record))) {
            if (tracks.trackCount > 0) {
                keepPoint(tracks, record, atLimit);
                reads.tell(recordCounter, RecordClass::point);
            } else {
                // A point record ahead of the file's first "H" record belongs to no track and
                // is passed over like any other record.
                reads.tell(recordCounter, RecordClass::pointBeforeTrack);
            }
        } else {
            reads.tell(recordCounter, RecordClass::passedOver);
        }
        if (++recordCounter >= kRecordCounterLimit) {
            reachLimit(atLimit, TrackLimit::recordsPerFile);
        }
    }
}

}  // namespace

TrackFileFacts loadTrackFile(std::string_view listName, TrackSet& tracks, LimitAction atLimit,
                             TrackFileWatcher* watcher) {
    if (atLimit == nullptr) {
        atLimit = reportLimitAndStop;
    }
    openUnit(kTrackUnit, listName);
    HeaderWatch header(watcher);
    PointRecord headerItem;
    for (int item = 0; item < kHeaderItems; ++item) {
        readFreeItem(kTrackUnit, headerItem, &header);
    }
    tracks.trackCount = 0;
    tracks.maxPointCount = 0;
    tracks.storedPoints = 0;
    if (watcher == nullptr) {
        loadDataRecords(tracks, atLimit, Unwatched{});
    } else {
        loadDataRecords(tracks, atLimit, Watched{*watcher, header.records});
    }
    closeUnit(kTrackUnit);
    return header.facts;
}

}  // namespace kestro
