#include "desktop/desktop.h"

namespace lumora {
void handleSavePath(Exchange& ex) { writeErr(ex, 501, "尚未实现"); }
}  // namespace lumora
