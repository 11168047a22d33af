// The records layer's file identity made from the platform's. Not for use outside src/records.
#pragma once

#include "platform/file_facts.h"
#include "records/file_identity.h"

namespace kestro::detail {

FileKind fileKindOf(platform::FileKind kind);
FileKey fileKeyOf(const platform::FileKey& key);

}  // namespace kestro::detail
