// The system's standard streams as the interface the records layer writes through, and the
// streams in use.

#include "platform/standard_streams.h"

namespace kestro::platform {
namespace {

// Each call goes straight to the function that does it.
class SystemStandardStreams final : public StandardStreams {
  public:
    void guard() override { guardStandardStreams(); }
    int writeOutput(std::string_view bytes) override { return writeStandardOutput(bytes); }
    void writeError(std::string_view bytes) override { writeStandardError(bytes); }
};

SystemStandardStreams gSystem;
StandardStreams* gInUse = &gSystem;

}  // namespace

StandardStreams& systemStandardStreams() {
    return gSystem;
}

StandardStreams& standardStreams() {
    return *gInUse;
}

void useStandardStreams(StandardStreams& streams) {
    gInUse = &streams;
}

}  // namespace kestro::platform
