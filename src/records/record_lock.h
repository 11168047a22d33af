// The lock that every record operation and the end of the run hold. Not for use outside
// src/records.
#pragma once

#include <mutex>

namespace kestro::detail {

// Every record operation and the closing of the units hold this lock, so that a console
// interrupt never closes the units half-way through a record and the closing runs once. It is
// timed: an interrupt waits only so long for a record whose write is stuck (a console pipe
// that nobody reads).
using RecordMutex = std::recursive_timed_mutex;
using RecordGuard = std::unique_lock<RecordMutex>;
RecordMutex& recordLock();

}  // namespace kestro::detail
