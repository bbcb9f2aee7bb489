// Outgoing HTTP requests (the images endpoint of the canvas back end).
#pragma once

namespace lumora::platform {
}  // namespace lumora::platform
