#include "desktop/desktop.h"

namespace lumora {
void handleSaveMedia(Exchange& ex) { writeErr(ex, 501, "尚未实现"); }
}  // namespace lumora
