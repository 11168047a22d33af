// The last step of the tracks layer's record hashes.
#pragma once

#include <cstdint>

namespace kestro {

// Hash tables take the low bits of a hash, which multiplications alone fill only from the low
// bytes of each word: this mixes every bit down, so that records that differ only in their last
// columns (point numbers, times) still spread over the table.
inline std::uint64_t mixDown(std::uint64_t hash) {
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDULL;
    hash ^= hash >> 33;
    hash *= 0xC4CEB9FE1A85EC53ULL;
    hash ^= hash >> 33;
    return hash;
}

}  // namespace kestro
