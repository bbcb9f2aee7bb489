#include "canvas/canvas.h"

namespace lumora {
void handleGenerate(Exchange& ex) { writeErr(ex, 501, "尚未实现"); }
}  // namespace lumora
