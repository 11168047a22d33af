/*
 * Passes both texts through from the platform layer unchanged, holding no state itself.
 */
#include "records/system_help.h"

#include "platform/help_conventions.h"

namespace kestro {

std::string_view manualReference() {
    return platform::manualReference();
}

std::string_view systemHelpArgument() {
    return platform::systemHelpArgument();
}

}  // namespace kestro
