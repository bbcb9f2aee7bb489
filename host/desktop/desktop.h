// Desktop services of the studio: save folders, media export, folder picker,
// file manager, and the one-time browser profile migration.
#pragma once

#include "http/reply.h"

namespace lumora {

void handleSavePath(Exchange& ex);
void handleSaveMedia(Exchange& ex);
void handlePickFolder(Exchange& ex);
void handleOpenFolder(Exchange& ex);

// Copies the earlier build's IndexedDB folders into the window's profile once.
void migrateIndexedDB();

}  // namespace lumora
