// The canvas back end: settings, projects, the image generation proxy and the
// generated-image store.
#pragma once

#include "http/reply.h"

namespace lumora {

void handleConfig(Exchange& ex);
void handleProjects(Exchange& ex);
void handleProjectByID(Exchange& ex);
void handleGenerate(Exchange& ex);
// Serves "/assets/<name>" from the generated-image store.
void serveGeneratedAsset(Exchange& ex);

}  // namespace lumora
