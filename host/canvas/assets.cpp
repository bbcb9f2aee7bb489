#include "canvas/canvas.h"

namespace lumora {
void serveGeneratedAsset(Exchange& ex) {
  ex.res.status = 404;
  ex.res.set_content("Not found", "text/plain; charset=utf-8");
}
}  // namespace lumora
