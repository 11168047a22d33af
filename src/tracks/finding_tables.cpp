#include "tracks/finding_tables.h"

#include "tracks/hash_mix.h"

namespace kestro::findings {

// Two lanes take the words in turn, so that their multiplications overlap: every inside point
// of a file is hashed once for the touches.
std::uint64_t hashBytes(const char* bytes, std::size_t length) {
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
    std::uint64_t even = 0x243F6A8885A308D3ULL ^ length;
    std::uint64_t odd = 0x13198A2E03707344ULL;
    std::size_t at = 0;
    const auto take = [&](const std::uint64_t(&words)[2]) {
        even = (even ^ words[0]) * kMultiplier;
        odd = (odd ^ words[1]) * kMultiplier;
        even ^= even >> 29;
        odd ^= odd >> 29;
    };
    for (; at + 2 * kWord <= length; at += 2 * kWord) {
        std::uint64_t words[2];
        std::memcpy(words, bytes + at, sizeof words);
        take(words);
    }
    if (at < length) {
        std::uint64_t words[2] = {};
        std::memcpy(words, bytes + at, length - at);
        take(words);
    }
    return mixDown(even ^ ((odd << 31) | (odd >> 33)));
}

GroupedEnds::GroupedEnds()
    : end_(std::make_unique_for_overwrite<TrackEnd[]>(kMaxEnds)),
      key_(std::make_unique_for_overwrite<std::int32_t[]>(kMaxEnds)),
      start_(std::make_unique_for_overwrite<std::int32_t[]>(kMaxEnds + 1)),
      fill_(std::make_unique_for_overwrite<std::int32_t[]>(kMaxEnds + 1)),
      members_(std::make_unique_for_overwrite<std::int32_t[]>(kMaxEnds)) {}

// Counted first, then filled.
void GroupedEnds::group(int keyCount) {
    std::fill_n(start_.get(), keyCount + 1, 0);
    for (int e = 0; e < count_; ++e) {
        ++start_[key_[e] + 1];
    }
    for (int k = 0; k < keyCount; ++k) {
        start_[k + 1] += start_[k];
        fill_[k] = start_[k];
    }
    for (int e = 0; e < count_; ++e) {
        members_[fill_[key_[e]]++] = e;
    }
}

LentTables::LentTables() : keys_(kMaxEnds) {}

ChainEndRecords::ChainEndRecords() : rows_(kMaxEnds) {}

namespace {

// Whether the end at `index` of the chain ends exists, and as which end of its track (`end`):
// ChainEnds names them as the members give them, and only the track set knows the point counts.
bool existingEnd(const TrackSet& tracks, const ChainEnds& chainEnds, std::size_t index,
                 TrackEnd& end) {
    const std::span<const TrackEnd> ends = chainEnds.ends();
    end = ends[index];
    const int points = tracks.pointCount[end.track];
    if (points == 0) {
        return false;
    }
    if (points == 1) {
        end.last = false;
        // A chain of one one-point track starts and ends on its one end.
        if (index > 0 && chainEnds.chainOf(index - 1) == chainEnds.chainOf(index) &&
            ends[index - 1].track == end.track) {
            return false;
        }
    }
    return true;
}

}  // namespace

const ChainEndRecords& ChainEndRecords::collect(const TrackSet& tracks, const ChainEnds& chainEnds,
                                                ChainEndLoan loan) {
    slots_ = &loan.slots;
    slots_->clear();
    const std::size_t endCount = chainEnds.ends().size();
    rows_.reset(static_cast<int>(endCount), kRecordColumns);
    for (std::size_t index = 0; index < endCount; ++index) {
        TrackEnd end{};
        if (existingEnd(tracks, chainEnds, index, end)) {
            slots_->add(end, rows_.keyOf(recordBytes(tracks, end)));
        }
    }
    slots_->group(rows_.count());
    return *this;
}

}  // namespace kestro::findings
