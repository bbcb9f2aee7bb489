#include "desktop/desktop.h"

namespace lumora {
void migrateIndexedDB() {}
}  // namespace lumora
