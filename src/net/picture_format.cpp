// Formats told by their signatures, and the spellings of their extensions.
#include "net/picture_format.h"

#include <algorithm>
#include <array>

#include "net/picture_signature.h"
#include "text/ascii_case.h"

namespace lovidar {

namespace {

using namespace std::string_view_literals;

// Needs four bytes from `at` on, which the caller checks. The cast to unsigned char keeps a byte
// above 0x7F from sign-extending over the bytes already shifted in.
std::size_t bigEndian32(std::string_view b, std::size_t at) {
    std::size_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<unsigned char>(b[at + i]);
    return value;
}

// The brands of an ISO media "ftyp" box decide: AVIF wherever it is named (an AVIF file may
// carry "mif1" as its major brand), then HEVC-coded HEIF, then HEIF of any coding.
std::string_view isoExtension(std::string_view b) {
    if (b.size() < 16 || b.substr(4, 4) != "ftyp")
        return {};
    // The box may declare more than the leading bytes hold, so the walk stops at whichever ends
    // first.
    const std::size_t boxEnd = std::min(bigEndian32(b, 0), b.size());
    bool heic = false, heif = false;
    // The step of 8 passes over the minor version at offset 12: a box of 24 bytes has its brands
    // read at 8, 16 and 20.
    for (std::size_t at = 8; at + 4 <= boxEnd; at += at == 8 ? 8 : 4) {
        const std::string_view brand = b.substr(at, 4);
        if (brand == "avif" || brand == "avis")
            return "avif";
        // Only noted, not returned, since an AVIF brand may still follow in the list.
        for (std::string_view hevc : {"heic"sv, "heix"sv, "heim"sv, "heis"sv, "hevc"sv, "hevx"sv})
            heic = heic || brand == hevc;
        heif = heif || brand == "mif1" || brand == "msf1";
    }
    return heic ? "heic" : heif ? "heif" : std::string_view();
}

} // namespace

std::string_view pictureExtension(std::string_view b) {
    if (pictureSignature(b, true) != PictureSignature::Picture)
        return {};
    // The signatures need their sv suffix: as plain C strings they would end at the first NUL, and
    // "\0\0\1\0" would be empty and match everything.
    const auto starts = [&](std::string_view signature) { return b.starts_with(signature); };
    if (starts("\xFF\xD8\xFF"sv))
        return "jpg";
    if (starts("\x89PNG\r\n\x1A\n"sv))
        return "png";
    if (starts("GIF87a"sv) || starts("GIF89a"sv))
        return "gif";
    if (starts("RIFF"sv) && b.size() >= 12 && b.substr(8, 4) == "WEBP")
        return "webp";
    if (starts("BM"sv))
        return "bmp";
    if (starts("II*\0"sv) || starts("MM\0*"sv))
        return "tif";
    if (starts("\0\0\1\0"sv))
        return "ico";
    if (starts("\xFF\x0A"sv) || starts("\0\0\0\x0CJXL \r\n\x87\n"sv))
        return "jxl";
    if (const std::string_view iso = isoExtension(b); !iso.empty())
        return iso;
    return "svg"; // the one format left that the signature takes
}

bool spellsFormat(std::string_view extension, std::string_view usual) {
    struct Spellings {
        std::string_view usual;
        std::array<std::string_view, 4> others;
    };
    // Unfilled places stay empty views, which same() refuses, so an empty extension matches none
    // of them.
    static constexpr std::array<Spellings, 5> kOthers{{
        {"jpg", {"jpeg", "jpe", "jfif", "jif"}},
        {"tif", {"tiff"}},
        {"bmp", {"dib"}},
        {"heic", {"heif", "hif"}},
        {"heif", {"heic", "hif"}},
    }};
    // Equal sizes turn the prefix test into a whole-word one: "jpe" does not pass for "jpeg".
    const auto same = [&](std::string_view other) {
        return !other.empty() && other.size() == extension.size() &&
               startsWithNoCase(extension, other);
    };
    // An unknown format has no spellings, not even an empty one.
    if (usual.empty() || same(usual))
        return !usual.empty();
    for (const Spellings& format : kOthers)
        if (format.usual == usual)
            for (std::string_view other : format.others)
                if (same(other))
                    return true;
    return false;
}

} // namespace lovidar
