// Record input over arbitrary bytes: readField must hand out exactly the records of the file,
// each as its first columns blank-padded to the field's width, then meet the end of the file
// and keep meeting it. The first input byte is the field's width; the rest is the file.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "records/record_input.h"
#include "records/units.h"

namespace {

using namespace kestro;
using namespace kestro::fuzzing;

std::string asField(std::string_view record, std::size_t width) {
    std::string field(record.substr(0, width));
    field.resize(width, ' ');
    return field;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    prepareInProcessRuns();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t width = data[0];
    static const std::string path = scratchPath("records.trk");
    const std::string_view bytes = asBytes(data + 1, size - 1);
    writeFile(path, bytes);
    const std::vector<std::string_view> expected = recordsOf(bytes);

    const int status = runUntilEnd([&] {
        openUnit(kTrackUnit, path);
        std::string field(width, '?');
        for (const std::string_view record : expected) {
            require(readField(kTrackUnit, field) == ReadResult::done, "a record is missing");
            require(field == asField(record, width), "a field differs from its record");
        }
        const std::string last = field;
        for (int again = 0; again < 2; ++again) {
            require(readField(kTrackUnit, field) == ReadResult::endOfFile, "a record too many");
            require(field == last, "the end of the file changed the field");
        }
    });
    require(status == kRunGoesOn, "reading records ended the run");
    return 0;
}
