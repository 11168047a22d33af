/*
 * Holds the one record lock, constructed at its first use.
 */
#include "records/record_lock.h"

namespace kestro::detail {

RecordMutex& recordLock() {
    static RecordMutex lock;
    return lock;
}

}  // namespace kestro::detail
