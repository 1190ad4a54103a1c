// How one picture download ended, as the slot reports it to whoever shows it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lists/picture_digest.h"

namespace lovidar {

struct DownloadOutcome {
    enum class Result {
        Done,      // a whole picture is under the target name
        Failed,    // no candidate delivered one; nothing is under the target name
        Abandoned, // stopped (slot button, exit, Ctrl-C) before the picture was whole
    };
    Result result = Result::Failed;
    int copy = 0;       // Done: 0 for the entry's own address, N for its N-th other copy
    std::string fetchedFrom; // Done: the address that delivered it
    // Done: the name the picture stands under, the target name or its number with the
    // extension of the format that arrived. Empty while that name was taken: the picture
    // waits under its temporary name for the next free number with `extension`.
    std::string savedAs;
    std::string extension; // Done: the usual extension of its format; empty when unknown
    std::string reason;    // Failed: why the last copy tried failed (and how many others did)
    // Failed for a reason on this machine (no room, a name too long, the folder gone, the name
    // taken meanwhile), not the server's: another try may well deliver it.
    bool localFailure = false;
    bool tooSmall = false; // Failed: a copy showed itself below the minimum size
    // Abandoned: what it received stands under the target name (kept, as the window keeps it).
    bool leftFile = false;

    // Done, in a folder that compares pictures or records where they came from:
    std::optional<PictureDigest> digest; // its content, read once it was whole
    // Not empty: the picture was removed again, as the folder holds it already under this name.
    std::string duplicateOf;
    // Near copies with fewer pixels that it replaced: removed, their numbers left as gaps.
    std::vector<std::string> replaced;

    // Whether the download leaves a new picture in the folder.
    bool kept() const { return result == Result::Done && duplicateOf.empty(); }
};

} // namespace lovidar
