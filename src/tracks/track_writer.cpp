#include "tracks/track_writer.h"

#include <cstdlib>

#include "records/record_output.h"
#include "records/units.h"

namespace kestro {
namespace {

// The number text is the same for every chain: every title record of a file is alike.
constexpr std::int32_t kTitleNumber = 0;
constexpr FormatItem kNumberTextFormat[] = {literal("("), integerField(5, 5), literal(")")};
constexpr FormatItem kTitleGroupFormat[] = {recordBreak(), literal("H  "), textField(kNameColumns),
                                            recordBreak()};
constexpr FormatItem kPointFormat[] = {textField(kRecordColumns)};

void writePoint(const PointRecord& record) {
    const OutputValue value[] = {textValue(asText(record))};
    writeRecord(kOutputUnit, kPointFormat, value);
}

// Member 1 writes all its points; every later member leaves out its entry point, which the
// member before it has just written as its exit point.
void writeMemberPoints(const TrackSet& tracks, std::int32_t member, bool isFirst) {
    const int t = std::abs(member);
    const int n = tracks.pointCount[t];
    const int skip = isFirst ? 0 : 1;
    if (member > 0) {
        for (int p = 1 + skip; p <= n; ++p) {
            writePoint(tracks.point(t, p));
        }
    } else {
        for (int p = n - skip; p >= 1; --p) {
            writePoint(tracks.point(t, p));
        }
    }
}

}  // namespace

void fillNumberText(const EntryTitle& title) {
    const int from = title.d == 0 ? 1 : title.d;
    const OutputValue number[] = {integerValue(kTitleNumber)};
    writeToText(title.title.subspan(static_cast<std::size_t>(from - 1)), kNumberTextFormat, number);
}

void writeChain(const TrackSet& tracks, const Chain& chain, const EntryTitle& title) {
    fillNumberText(title);
    const OutputValue titleValue[] = {textValue(asText(title.title))};
    writeRecord(kOutputUnit, kTitleGroupFormat, titleValue);
    bool isFirst = true;
    for (const std::int32_t member : chain.members) {
        writeMemberPoints(tracks, member, isFirst);
        isFirst = false;
    }
}

}  // namespace kestro
