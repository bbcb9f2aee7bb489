#include "canvas/canvas.h"

namespace lumora {
void handleConfig(Exchange& ex) { writeErr(ex, 501, "尚未实现"); }
}  // namespace lumora
