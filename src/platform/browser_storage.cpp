#include "platform/browser_storage.hpp"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace ht {

void FlushToBrowserStorage() {
#ifdef __EMSCRIPTEN__
  // The page's script (web/pre.js) owns the mount; a program without it (node) has none.
  EM_ASM({
    if (Module["htPersist"]) Module["htPersist"]();
  });
#endif
}

}  // namespace ht
