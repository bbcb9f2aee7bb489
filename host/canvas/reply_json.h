// A JSON reader for large provider replies: the same values the general reader
// gives, but strings are scanned in bulk, so multi-megabyte Base64 images parse
// in milliseconds instead of hundreds of them.
#pragma once

#include <optional>
#include <string_view>

#include "http/json.h"

namespace lumora {

// The one JSON value `text` holds (white space around it allowed, nothing else).
// Nothing when it is not valid JSON or nests deeper than 512 levels. Invalid
// UTF-8 inside strings is kept as it is.
std::optional<json> parseReplyJSON(std::string_view text);

}  // namespace lumora
