#include "bench/bench_inputs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace kestro::bench {
namespace {

constexpr int kLargeTracks = 1999;
constexpr int kTracksPerPath = 8;
// Point numbers of the shared end points start here, above every inner point.
constexpr int kEndPointBase = 500000;

// Closes the file when it goes out of scope; any failure to write ends the program, since a
// benchmark on a partial file would time the wrong thing.
class TrackFileWriter {
  public:
    explicit TrackFileWriter(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {
        if (file_ == nullptr) {
            std::perror(path.c_str());
            std::exit(1);
        }
        header(path);
    }
    ~TrackFileWriter() {
        if (std::fclose(file_) != 0) {
            std::perror("close");
            std::exit(1);
        }
    }
    TrackFileWriter(const TrackFileWriter&) = delete;
    TrackFileWriter& operator=(const TrackFileWriter&) = delete;

    void trackRecord(int t) { line("H  TRACK %d", t); }

    // Point number n as a record: its own latitude and longitude, height and time.
    void pointRecord(int n) {
        line("T  N%8.5f E%9.5f %8.1f 2024/05/04 %02d:%02d:%02d", 30.0 + (n / 1000) * 0.001,
             130.0 + (n % 1000) * 0.001, 1000.0 + (n % 977) * 0.1, (n / 3600) % 24, (n / 60) % 60,
             n % 60);
    }

    // A point record written as it is given.
    void rawRecord(const std::string& text) { line("%s", text.c_str()); }

  private:
    void header(const std::string& path) {
        line("TRACKFILE");
        line("VERSION 2");
        line("'%s'", path.substr(path.find_last_of('/') + 1).c_str());
        line("WGS84");
    }

    template <typename... Values>
    void line(const char* format, Values... values) {
        if (std::fprintf(file_, format, values...) < 0 || std::fputs("\r\n", file_) < 0) {
            std::perror("write");
            std::exit(1);
        }
    }

    std::FILE* file_;
};

// End points a and b and the inner points of one track, written in the given direction.
void writeTrack(TrackFileWriter& file, int t, int a, int b, int innerFrom, int innerCount,
                bool backwards) {
    file.trackRecord(t);
    file.pointRecord(backwards ? b : a);
    for (int i = 0; i < innerCount; ++i) {
        file.pointRecord(backwards ? innerFrom + innerCount - 1 - i : innerFrom + i);
    }
    file.pointRecord(backwards ? a : b);
}

void writeList(const std::string& folder, const std::string& list) {
    const std::string path = folder + "/trklist.txt";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fputs(list.c_str(), file) < 0 || std::fclose(file) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

// A point record of the look of pointRecord, the same for every point.
std::string basePointRecord() {
    return "T  N30.12345 E130.12345   1234.5 2024/05/04 12:34:56 ABCDEFGHIJKLMNOPQRST";
}

// End e of the near file: the base record, blank-padded to 120 columns, with one column of
// 5..120 changed to a character the base does not have there; two ends differ in one or two
// columns. Every block of the columns is equal for nearly every pair, the most work for a
// search by blocks.
std::string allNearEnd(int e) {
    static constexpr char kValues[] = "abcdefghijklmnopqrstuvwxyz!#$%&*+?=";
    constexpr int kColumns = 116;
    std::string text = basePointRecord();
    text.resize(120, ' ');
    if (e / kColumns >= static_cast<int>(sizeof kValues) - 1) {
        std::fputs("too many ends\n", stderr);
        std::exit(1);
    }
    text[static_cast<std::size_t>(4 + e % kColumns)] = kValues[e / kColumns];
    return text;
}

// End e of the failing file: five columns equal for all ends but the last one, then 40
// columns (e mod 67) + c * (e / 67) mod 67, which two ends share in at most one column c.
std::string failingEnd(int e, bool odd) {
    std::string text = "T  N" + std::string(41, ' ');
    text += odd ? "?????" : "=====";
    for (int c = 0; c < 40; ++c) {
        text += static_cast<char>('0' + (e % 67 + c * (e / 67)) % 67);
    }
    return text + " 2024/05/04";
}

}  // namespace

void writeFindingsTrackFile(const std::string& path, FindingsWorstCase which) {
    TrackFileWriter file(path);
    for (int t = 1; t <= kLargeTracks; ++t) {
        file.trackRecord(t);
        const int first = 2 * (t - 1);
        switch (which) {
            case FindingsWorstCase::allNear:
                file.rawRecord(allNearEnd(first));
                file.rawRecord(allNearEnd(first + 1));
                break;
            case FindingsWorstCase::allTouching:
                // Inside, the ends of the next 23 tracks: 48 points a track, as many as the
                // record limit leaves room for.
                file.pointRecord(kEndPointBase + first);
                for (int k = 1; k <= 23; ++k) {
                    const int other = (t - 1 + k) % kLargeTracks;
                    file.pointRecord(kEndPointBase + 2 * other);
                    file.pointRecord(kEndPointBase + 2 * other + 1);
                }
                file.pointRecord(kEndPointBase + first + 1);
                break;
            case FindingsWorstCase::allCandidatesFail:
                file.rawRecord(failingEnd(first, false));
                file.rawRecord(failingEnd(first + 1, t == kLargeTracks));
                break;
        }
    }
}

void writeFindingsTrackList(const std::string& folder, const std::string& name,
                            FindingsWorstCase which) {
    writeFindingsTrackFile(folder + "/" + name, which);
    writeList(folder, name + "\r\n");
}

void writeLargeTrackFile(const std::string& path, PieceDirections directions) {
    // Track k of the file is link order[k] of the paths: link l runs from end point l + l /
    // kTracksPerPath to the next one, so the links of one path share their end points.
    std::vector<int> order(kLargeTracks);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(20240504));
    const int pointRecords = kLargeFileDataRecords - kLargeTracks;
    TrackFileWriter file(path);
    int nextInner = 0;
    for (int k = 0; k < kLargeTracks; ++k) {
        const int points = pointRecords / kLargeTracks + (k < pointRecords % kLargeTracks ? 1 : 0);
        const int l = order[static_cast<std::size_t>(k)];
        const int a = kEndPointBase + l + l / kTracksPerPath;
        const bool backwards = directions == PieceDirections::mixed && k % 3 == 0;
        writeTrack(file, k + 1, a, a + 1, nextInner, points - 2, backwards);
        nextInner += points - 2;
    }
}

void writeSmallTrackFile(const std::string& path, int n, PieceDirections directions) {
    const int base = n * 16;
    TrackFileWriter file(path);
    writeTrack(file, 1, base, base + 1, base + 2, 1 + n % 2, false);
    // Backwards, track 2 begins where track 1 ends.
    const bool backwards = directions == PieceDirections::forward || n % 2 == 0;
    writeTrack(file, 2, base + 5, base + 1, base + 6, n % 3, backwards);
    writeTrack(file, 3, base + 10, base + 11, base + 12, 1, false);
}

void writeSmallTrackList(const std::string& folder, int count, PieceDirections directions) {
    std::string list;
    for (int n = 1; n <= count; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "s%05d.trk", n);
        writeSmallTrackFile(folder + "/" + name, n, directions);
        list += name;
        list += "\r\n";
    }
    writeList(folder, list);
}

void writeLargeTrackList(const std::string& folder, PieceDirections directions) {
    writeLargeTrackFile(folder + "/large.trk", directions);
    writeList(folder, "large.trk\r\n");
}

}  // namespace kestro::bench
