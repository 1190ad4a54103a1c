// Tells from the leading bytes of a body whether it is a picture, so that an error page or
// any other text is never kept under a picture's name.
#pragma once

#include <string_view>

namespace lovidar {

enum class PictureSignature {
    Picture,    // the bytes start as one of the known picture formats
    NotPicture, // they cannot be the start of one
    NeedMore,   // too few bytes to tell yet
};

// The formats: JPEG, PNG, GIF, WebP, BMP, TIFF, ICO, AVIF/HEIF (an ISO media "ftyp" box with an
// image brand), JPEG XL (code stream or container), and SVG (text that reaches "<svg" after
// white space, a byte order mark, an XML declaration, comments and a document type).
// `complete`: `leading` is the whole body, so NeedMore is never answered.
PictureSignature pictureSignature(std::string_view leading, bool complete);

// Bytes that always suffice to decide; a body whose start is still undecided after them (a
// text of endless comments) is not a picture.
inline constexpr std::size_t kPictureSignatureLimit = 64 * 1024;

} // namespace lovidar
