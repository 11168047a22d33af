// Track files for the benchmarks: one as large as a track file may be, and many small ones
// like the bundled examples. Point records look like the examples' (latitude, longitude,
// height, date and time) and every file is the same from run to run.
#pragma once

#include <string>

namespace kestro::bench {

// The data records of the large file: one short of the record limit.
inline constexpr int kLargeFileDataRecords = 99998;

// How the pieces of the large and the small files run: some of them backwards, so that a
// run turns them around; or every one from the end where its chain comes in to the end where
// it goes on, so that a run with --directed makes the chains a run makes.
enum class PieceDirections { mixed, forward };

// Writes a track file of kLargeFileDataRecords data records: 1999 tracks of 49 or 50
// points. The tracks form paths of eight tracks through shared end points; the tracks of a
// path stand apart in the file and, when `directions` is mixed, a third of them run backwards.
void writeLargeTrackFile(const std::string& path,
                         PieceDirections directions = PieceDirections::mixed);

// Writes the small track file number `n` (from 1): three tracks of two to four points, of
// which two meet at one end; when `directions` is mixed, in every other file those two meet
// at their last points.
void writeSmallTrackFile(const std::string& path, int n,
                         PieceDirections directions = PieceDirections::mixed);

// Writes `folder`/trklist.txt naming the files s00001.trk, s00002.trk, ... and writes them.
void writeSmallTrackList(const std::string& folder, int count,
                         PieceDirections directions = PieceDirections::mixed);

// Writes `folder`/trklist.txt naming large.trk and writes it.
void writeLargeTrackList(const std::string& folder,
                         PieceDirections directions = PieceDirections::mixed);

// The worst-case files of a check's findings, each of 1,999 tracks that a run leaves apart.
enum class FindingsWorstCase {
    // Every chain end within 2 columns of every other (one column changed from one record),
    // all of them different: every pair is a near miss.
    allNear,
    // Tracks of 48 points whose inside points are all ends of other tracks.
    allTouching,
    // Every pair of chain ends equal in one block of the columns in which they differ and
    // apart in 39 or more of the others: every pair a candidate, none a near miss.
    allCandidatesFail,
};

// Writes the worst-case track file of `which`.
void writeFindingsTrackFile(const std::string& path, FindingsWorstCase which);

// Writes `folder`/trklist.txt naming `name` and writes that file.
void writeFindingsTrackList(const std::string& folder, const std::string& name,
                            FindingsWorstCase which);

}  // namespace kestro::bench
