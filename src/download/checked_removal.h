// The removal of a picture that the folder's records describe, and of nothing else: a near copy
// is removed only while its bytes are those the record knows and its name names the file read.
#pragma once

#include <string>

namespace lovidar {

// Reads the file at `path` through one open descriptor and removes it only when its bytes have
// the SHA-256 `sha256` (lower-case hex), it did not change while it was read, and `path` still
// names it just before the removal. False when it stays.
bool removeIfBytesMatch(const std::string& path, const std::string& sha256);

} // namespace lovidar
