#include "platform/help_conventions.h"

namespace kestro::platform {

// The zip holds no manual page: the same page rendered as text, beside the exe.
std::string_view manualReference() {
    return "travenlocke_new.txt";
}

std::string_view systemHelpArgument() {
    return "/?";
}

}  // namespace kestro::platform
