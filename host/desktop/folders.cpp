#include "desktop/desktop.h"

namespace lumora {
void handlePickFolder(Exchange& ex) { writeErr(ex, 501, "尚未实现"); }
void handleOpenFolder(Exchange& ex) { writeErr(ex, 501, "尚未实现"); }
}  // namespace lumora
