// Reads what the folder keeps of a picture's content: the SHA-256 of its bytes and, where Qt
// can decode it, its size and a 64-bit difference hash of it decoded small (9x8 grey).
#pragma once

#include <string>
#include <utility>

#include "lists/picture_digest.h"

namespace lovidar {

// Finds Qt's image format plugins now, on the calling thread; called on the main thread before
// any worker reads a picture.
void preparePictureReaders();

// An unreadable file (gone, no regular file) gives an empty sha256; one that cannot be decoded
// gives no dhash and no size. Safe on any thread.
PictureDigest digestPictureFile(const std::string& path);

// The width and height from the picture's header, (0, 0) when it cannot be read.
std::pair<int, int> pictureFileSize(const std::string& path);

// The difference hash of a grey 9x8 picture: bit (8 * row + column), counted from the top,
// is set when that pixel is brighter than its right-hand neighbour.
std::uint64_t differenceHash(const unsigned char (&grey)[8][9]);

} // namespace lovidar
