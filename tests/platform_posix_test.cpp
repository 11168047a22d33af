// The POSIX platform seam where its answers are tables: what a refused open means for the run.

#include <gtest/gtest.h>

#include <cerrno>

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

}  // namespace
}  // namespace kestro::platform
