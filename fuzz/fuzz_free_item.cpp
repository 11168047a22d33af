// The free-form header items over arbitrary bytes: four readFreeItem calls, as a track file's
// header takes them, then readField to the end of the file. The run may end only with the
// end-of-file (24) or syntax (59) report; otherwise the records after the items are read to
// the end.

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "records/record_input.h"
#include "records/run_end.h"
#include "records/text_field.h"
#include "records/units.h"

namespace {

using namespace kestro;
using namespace kestro::fuzzing;

constexpr int kHeaderItems = 4;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    prepareInProcessRuns();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = scratchPath("header.trk");
    writeFile(path, asBytes(data, size));
    const int status = runUntilEnd([] {
        openUnit(kTrackUnit, path);
        RecordField item;
        item.fill('?');
        for (int i = 0; i < kHeaderItems; ++i) {
            readFreeItem(kTrackUnit, item);
        }
        RecordField record;
        while (readField(kTrackUnit, record) == ReadResult::done) {
        }
    });
    require(
        status == kRunGoesOn || status == kEndOfFileDuringRead || status == kListInputSyntaxError,
        "the header items ended the run with an unexpected report");
    return 0;
}
