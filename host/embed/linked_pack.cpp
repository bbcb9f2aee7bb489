/*
 * Exposes the blob placed between two linked symbols as a view into the executable's image,
 * without copying it.
 */
#include "embed/pack.h"

extern "C" const char lumora_pack_begin[];
extern "C" const char lumora_pack_end[];

namespace lumora {

std::string_view linkedPack() {
  return {lumora_pack_begin, static_cast<size_t>(lumora_pack_end - lumora_pack_begin)};
}

}  // namespace lumora
