// A build without its own Wayland client: no compositor is ever found, and
// Wayland sessions are served through XWayland.
#include "WaylandClient.h"

namespace wayland {

std::unique_ptr<Client> Client::Connect(const std::string& /*programName*/) { return nullptr; }

}  // namespace wayland
