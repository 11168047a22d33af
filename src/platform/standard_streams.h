// The standard output (the console records) and the standard error (failure reports), written
// as bytes: the tool itself ends every record with CR LF and turns the standard error's LF
// into CR LF, so no layer below may translate again.
//
// The functions here are the system's streams. The records layer writes through the streams in
// use (standardStreams()), chosen once when the program starts: the system's for the tool, the
// ones held in memory for the fault injection and the fuzz targets.
#pragma once

#include <string_view>

namespace kestro::platform {

// Puts the null device in place of a standard input, output or error the run was started
// without, so that records and reports never go into a file the run opens later. To be called
// first, before any file is opened.
void guardStandardStreams();

// Writes all of `bytes` to the standard output. Returns 0, or the system's error code.
int writeStandardOutput(std::string_view bytes);

// Writes all of `bytes` to the standard error, in one request where the system allows. A
// failure is dropped: there is nowhere left to report it.
void writeStandardError(std::string_view bytes);

// The three functions above as calls on one set of streams; each answers as its function does.
class StandardStreams {
  public:
    virtual ~StandardStreams() = default;

    virtual void guard() = 0;
    virtual int writeOutput(std::string_view bytes) = 0;
    virtual void writeError(std::string_view bytes) = 0;

  protected:
    StandardStreams() = default;
    StandardStreams(const StandardStreams&) = default;
    StandardStreams& operator=(const StandardStreams&) = default;
};

// The streams of the process, as the system holds them.
StandardStreams& systemStandardStreams();

// The streams in use: the system's until useStandardStreams picks others.
StandardStreams& standardStreams();

// Picks the streams every later write goes to. Made once, before the run starts.
void useStandardStreams(StandardStreams& streams);

}  // namespace kestro::platform
