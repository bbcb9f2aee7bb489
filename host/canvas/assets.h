// The generated-image store: files named by the SHA-1 of their bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "canvas/common.h"
#include "platform/http_client.h"

namespace lumora {

// 40 lower-case hex digits.
std::string sha1Hex(std::string_view bytes);

// Standard Base64 with "=" padding; line breaks are skipped. Nothing when the
// text is not valid Base64.
std::optional<std::string> decodeBase64(std::string_view text);

// The extension (without dot) for a "Content-Type" value: among the extensions
// the media-type table registers for its type, the first in sorted order that is
// also served as that type; "png" when the header is missing, unparsable or unknown.
std::string extensionForContentType(std::string_view contentType);

// The file name a request path under "/assets/" asks for: its last element, "/"
// and "\" both separating. Nothing when that name is not allowed.
std::optional<std::string> assetNameFromPath(std::string_view rest);

// Stores `bytes` as "<sha1>.<ext>" and returns that name.
Result<std::string> saveAsset(std::string_view bytes, std::string_view ext);
// Downloads `url` and stores it under the extension its media type calls for.
Result<std::string> saveAssetFromURL(const platform::HttpClient& client, const std::string& url);

}  // namespace lumora
