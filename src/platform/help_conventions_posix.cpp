/*
 * Gives the manual command to cite and no system-specific help argument.
 */
#include "platform/help_conventions.h"

namespace kestro::platform {

std::string_view manualReference() {
    return "man travenlocke_new";
}

std::string_view systemHelpArgument() {
    return {};
}

}  // namespace kestro::platform
