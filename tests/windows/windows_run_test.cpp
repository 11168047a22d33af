// Runs that only the Windows build has, end to end under Wine.

#include <gtest/gtest.h>

#include "support/tool_run.h"

namespace kestro::testing {
namespace {}  // namespace
}  // namespace kestro::testing
