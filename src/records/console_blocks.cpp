#include "records/console_blocks.h"

#include <algorithm>
#include <cstddef>

#include "platform/standard_streams.h"

namespace kestro::detail {
namespace {

// Large enough for a few hundred entry lines, small enough that a long check shows its lines
// as it goes.
constexpr std::size_t kBlockBytes = 1 << 15;

char gBlock[kBlockBytes];
std::size_t gBlockUsed = 0;
bool gGathering = false;

}  // namespace

int writeConsoleBytes(std::string_view bytes) {
    if (!gGathering) {
        return platform::standardStreams().writeOutput(bytes);
    }
    if (kBlockBytes - gBlockUsed < bytes.size()) {
        if (const int error = flushConsoleBlock(); error != 0) {
            return error;
        }
        if (bytes.size() > kBlockBytes) {
            return platform::standardStreams().writeOutput(bytes);
        }
    }
    std::copy_n(bytes.data(), bytes.size(), gBlock + gBlockUsed);
    gBlockUsed += bytes.size();
    return 0;
}

int gatherConsoleBytes(bool gather) {
    gGathering = gather;
    return gather ? 0 : flushConsoleBlock();
}

int flushConsoleBlock() {
    const std::string_view block(gBlock, gBlockUsed);
    gBlockUsed = 0;
    return block.empty() ? 0 : platform::standardStreams().writeOutput(block);
}

}  // namespace kestro::detail
