// The POSIX platform seam where its answers are tables or walks of the process itself: what a
// refused open means for the run, and the frames the call-stack listing is made of.

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/call_frames.h"
#include "platform/system_errors.h"

namespace kestro::platform {
namespace {

TEST(OpenRefusalTest, EachErrorOfAnOpenMeansItsFailure) {
    struct Case {
        int error;
        const char* name;
        OpenFault fault;
        bool retriedForReading;
    };
    const Case cases[] = {
        {ENOENT, "ENOENT", OpenFault::fileNotFound, false},
        {ENAMETOOLONG, "ENAMETOOLONG", OpenFault::nameError, false},
        {EACCES, "EACCES", OpenFault::permissionDenied, true},
        {EPERM, "EPERM", OpenFault::permissionDenied, true},
        // A file system mounted read-only refuses a write as a refusal of permission: an
        // existing file is still read, and a missing one cannot be created (9, not 30).
        {EROFS, "EROFS", OpenFault::permissionDenied, true},
        {ENXIO, "ENXIO", OpenFault::noSuchDevice, false},
        {ENODEV, "ENODEV", OpenFault::noSuchDevice, false},
        {EISDIR, "EISDIR", OpenFault::openFailure, false},
        {ENOTDIR, "ENOTDIR", OpenFault::openFailure, false},
        {ELOOP, "ELOOP", OpenFault::openFailure, false},
        {EMFILE, "EMFILE", OpenFault::openFailure, false},
        {ETXTBSY, "ETXTBSY", OpenFault::openFailure, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classifyOpenRefusal(c.error, "/any/name"), c.fault) << c.name;
        EXPECT_EQ(isPermissionRefusal(c.error), c.retriedForReading) << c.name;
        EXPECT_EQ(isMissingFile(c.error), c.error == ENOENT) << c.name;
    }
}

struct Frame {
    std::string module;
    std::uintptr_t address;
};

void collectFrame(void* context, std::string_view module, std::uintptr_t address) {
    static_cast<std::vector<Frame>*>(context)->push_back({std::string(module), address});
}

// Walks from inside itself; returns where it will return to in its caller.
[[gnu::noinline]] std::uintptr_t walkFromHere(std::vector<Frame>& frames) {
    walkCallFrames(8, collectFrame, &frames);
    // Keeps the walk a call of its own, not a jump that would leave this frame out.
    asm volatile("" ::: "memory");
    return reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
}

std::uintptr_t moduleBaseOf(std::uintptr_t address) {
    Dl_info module{};
    EXPECT_NE(dladdr(reinterpret_cast<void*>(address), &module), 0);
    return reinterpret_cast<std::uintptr_t>(module.dli_fbase);
}

// The listing begins with the routine that asked for it, not with the walker, and gives each
// code address as an offset in its module, which stays the same from run to run wherever the
// system loads the module.
TEST(CallFramesTest, FirstFrameIsTheCallersAndAddressesAreModuleOffsets) {
    std::vector<Frame> frames;
    const std::uintptr_t returnAddress = walkFromHere(frames);
    ASSERT_GE(frames.size(), 2U);
    const std::uintptr_t base = moduleBaseOf(returnAddress);
    const auto here = reinterpret_cast<std::uintptr_t>(&walkFromHere);
    EXPECT_EQ(frames[0].module, "unit_tests");
    // The first frame's address lies inside walkFromHere, a routine of a few dozen bytes.
    EXPECT_GT(frames[0].address + base, here);
    EXPECT_LT(frames[0].address + base, here + 256) << std::hex << frames[0].address;
    // The second is where walkFromHere returns to, in this test.
    EXPECT_EQ(frames[1].module, "unit_tests");
    EXPECT_EQ(frames[1].address, returnAddress - base) << std::hex << frames[1].address;
}

}  // namespace
}  // namespace kestro::platform
