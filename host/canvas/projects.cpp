#include "canvas/canvas.h"

namespace lumora {
void handleProjects(Exchange& ex) { writeErr(ex, 501, "尚未实现"); }
void handleProjectByID(Exchange& ex) { writeErr(ex, 501, "尚未实现"); }
}  // namespace lumora
