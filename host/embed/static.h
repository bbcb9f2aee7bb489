// Serving the embedded trees.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "embed/pack.h"
#include "http/reply.h"

namespace lumora {

// Content type for a file name or path, from its lower-cased extension.
std::string_view mimeFor(std::string_view name);

// Resolves a request path to a file of the tree, falling back to the tree's
// index.html for extensionless paths (in-page routes). Nothing when not found.
std::optional<EmbeddedFile> openWebFile(const EmbeddedTree& tree, std::string_view requestPath);

// Cleans a slash-separated path: collapses repeated slashes, drops "." elements and
// resolves ".." without climbing above the root. Keeps a trailing slash when asked.
std::string cleanSlashPath(std::string_view path, bool keepTrailingSlash = false);

Handler newStaticHandler(EmbeddedTree tree);

// "/assets/": the studio's own files first, then the generated-image store.
Handler assetsHandler(EmbeddedTree webTree, Handler generatedImages);

}  // namespace lumora
