// lovidar-cli's --help text: the options, the filters with their values, the limits every
// download keeps and examples.
#include "cli/cli_usage.h"

#include <chrono>
#include <cstddef>

#include "build_settings.h"
#include "download/picture_fetch.h"
#include "net/retry_rule.h"
#include "net/transfer_limits.h"
#include "picture/picture_for_upload.h"
#include "search/search_query.h"

namespace lovidar {

namespace {

// The limits every download keeps, as --help says them.
std::string limitsText() {
    using std::chrono::duration_cast;
    // Takes a duration of any unit, so the limits can change theirs without a change here. The
    // cast drops fractions: 1500 ms would be shown as 1.
    const auto seconds = [](auto duration) {
        return std::to_string(duration_cast<std::chrono::seconds>(duration).count());
    };
    // Cuts to whole minutes in the same way: a deadline of 90 s would read as 1 minute and one of
    // 45 s as 0, so the text is exact only for deadlines of full minutes.
    const auto minutes = [](auto duration) {
        return std::to_string(duration_cast<std::chrono::minutes>(duration).count());
    };
    // Only the picture's floor is printed. That the results page has the same floor is fixed
    // wording below, where just the page's deadline is read from TransferLimits::page(); if the
    // two floors ever differ, that sentence has to change with them.
    const TransferLimits picture = TransferLimits::picture();
    // The numbers come from the constants the limits are declared with, but the sentences around
    // them are fixed. The floor is divided as an integer, so 1536 bytes per second would read as 1
    // KiB/s. The two retry delays are named one by one: a third would not show up by itself.
    // kLongestRetryAfter is printed by its bare count, without the cast the others get, so it has
    // to stay a duration in seconds for the " s" after it to be true.
    return "Limits: a picture that brings less than " +
           std::to_string(picture.floorBytesPerSecond / 1024) + " KiB/s over " +
           seconds(picture.floorWindow) +
           " s, or is not done\n"
           "after " +
           minutes(picture.deadline) +
           " minutes, fails at once and is not tried again: its result goes on to\n"
           "its next copy (at most " +
           std::to_string(PictureFetch::kCopiesTriedPerResult) +
           " copies are tried). The results page has the same floor\n"
           "and " +
           minutes(TransferLimits::page().deadline) +
           " minutes. A passing failure of a picture or a results page (no connection,\n"
           "HTTP 429 or 503, a body cut off) is tried again after " +
           seconds(RetryRule::kDelays[0]) + " s and " + seconds(RetryRule::kDelays[1]) +
           " s, or after\n"
           "the server's Retry-After of up to " +
           std::to_string(RetryRule::kLongestRetryAfter.count()) + " s.\n";
}

} // namespace

// Builds the filter lines first, because their number and width depend on the table
// searchFilters() gives, then sets them and limitsText() into the fixed text. The result ends with
// a newline, so a caller needs to add none.
std::string cliUsage() {
    std::string filters;
    // A filter added to the table with its values appears in the help without a change here, in
    // the table's order.
    for (const SearchFilter& filter : searchFilters()) {
        // A filter without listed values gets no line from this loop; its option has to be
        // described by hand in the fixed text, where --site and --recent stand.
        if (filter.values.empty())
            continue;
        std::string line = "      " + std::string(filter.option) + " VALUE";
        // Column 23 is where the descriptions of the hand-written options start as well. The six
        // spaces and " VALUE" take 12 columns, so an option of up to 10 characters leaves at least
        // one space before its first value. resize also shortens: an option of 12 characters would
        // make 24 columns and lose the last letter of VALUE.
        line.resize(23, ' ');
        const std::size_t indent = line.size();
        for (std::size_t i = 0; i < filter.values.size(); ++i) {
            // The comma belongs to the item, so the width check below counts it and a wrapped line
            // ends with a comma instead of starting with one. The last value gets none.
            const std::string item =
                std::string(filter.values[i]) + (i + 1 < filter.values.size() ? "," : "");
            // The 1 is the space put before the item. With 72 columns used, a 7-character item
            // makes exactly 80 and stays; with 73 it would make 81 and moves to the next line. The
            // first value is never moved, as that would leave the option alone on its line; a
            // single item wider than 57 characters therefore runs past column 80.
            if (i > 0 && line.size() + 1 + item.size() > 80) {
                filters += line + "\n";
                // One space short of the indent, because the append below puts a space before each
                // value but the first: 22 spaces and that one bring the value to column 23, under
                // the first.
                line = std::string(indent - 1, ' ');
            }
            line += (i > 0 ? " " : "") + item;
        }
        // The loop writes a line out only when it wraps, so the last or only line of a filter is
        // still pending here. Its newline also lets the --site line follow directly in the fixed
        // text.
        filters += line + "\n";
    }
    // Neighbouring literals are joined before any + is applied, so a line of the output ends only
    // where \n is written. The host, the size limit, the long side and limitsText() come from
    // code; other figures, such as 1 to 32 jobs, 1 to 10 digits, the 5 MiB of an upload and the
    // exit statuses, are plain words here and have to be kept in step by hand. The shift by 20
    // turns bytes into whole MiB, rounded down: 104857600 would give 100.
    return "Usage: lovidar-cli -o DIR [OPTIONS] --query TEXT\n"
           "       lovidar-cli -o DIR [OPTIONS] --like URL|FILE | --same URL|FILE\n"
           "       lovidar-cli -o DIR [OPTIONS] ADDRESS\n"
           "       lovidar-cli -o DIR [OPTIONS] --page-file FILE [ADDRESS]\n"
           "Searches the image search service, or fetches a results page, and downloads the\n"
           "pictures with five download slots (or --jobs N) into a save folder, skipping every\n"
           "address that folder's stopurls.txt already holds.\n"
           "\n"
           "What to search (one of them, or a page file):\n"
           "      --query TEXT     pictures for the words TEXT\n"
           "      --like URL       pictures like the one at URL (http:// or https://)\n"
           "      --like FILE      pictures like the one in FILE, sent to the service first\n"
           "      --same URL       the picture at URL itself as other sites have it, the\n"
           "                       largest first, then the service's thumbnails (one page)\n"
           "      --same FILE      the same for the picture in FILE\n"
           "  ADDRESS              a results page address, used as it is\n"
           "      --service BASE   the service's scheme and host for --query, --like, --same\n"
           "                       (default https://" +
           std::string(build::kSearchHost) +
           ", e.g. https://yandex.com)\n"
           "\n"
           "Filters (set in the address; one given in ADDRESS is replaced):\n" +
           filters +
           "      --site HOST      pictures from HOST only\n"
           "      --recent         pictures of the last seven days\n"
           "\n"
           "How many:\n"
           "      --limit N        go on from page to page until N pictures are handed out\n"
           "                       (with --only-urls: N new addresses written); stops early\n"
           "                       when a page brings no new address (with --page-file or\n"
           "                       --same: at most N from the one page)\n"
           "      --pages N        handle at most N results pages, stepping the page number\n"
           "                       (default 1; no bound with --limit)\n"
           "      --min-size WxH   keep no picture narrower than W or lower than H pixels:\n"
           "                       copies the page shows smaller are not fetched, others stop\n"
           "                       as soon as their header shows them too small; --limit then\n"
           "                       counts the pictures kept\n"
           "      --jobs N         download N pictures side by side, 1 to 32 (default 5)\n"
           "\n"
           "Where and how:\n"
           "  -o, --folder DIR     the save folder (required); created with its parents if "
           "missing\n"
           "      --only-urls      download nothing, collect the addresses in urls.txt\n"
           "      --unique         keep no picture twice in the folder: a picture whose\n"
           "                       bytes the folder holds already is removed again\n"
           "      --unique=near    also the same picture scaled, re-encoded or slightly\n"
           "                       cropped; of two such copies the larger stays; with\n"
           "                       either, --limit counts the pictures kept\n"
           "      --metadata       a JSON line per kept picture in lovidar-metadata.jsonl:\n"
           "                       its address, page, title, site, size and SHA-256\n"
           "      --keep-names     name files \"NN. name.ext\" instead of \"NN.ext\", name\n"
           "                       from the address's path, percent escapes decoded\n"
           "      --prefix TEXT    put TEXT in front of every file name\n"
           "      --digits N       digits of the file number, 1 to 10 (default 2)\n"
           "      --first N        number of the first picture, N >= 0 (default 1)\n"
           "      --page-file F    take the page text from F (\"-\": standard input) instead of\n"
           "                       fetching it, e.g. a page saved from a browser; the address\n"
           "                       is still written into the list files\n"
           "      --cookies F      send the cookies of F (Netscape format, as browsers' export\n"
           "                       add-ons write it) with the results-page fetch and the\n"
           "                       sending of a picture FILE (so not with --page-file)\n"
           "      --max-bytes N    keep no picture larger than N bytes (default " +
           std::to_string(TransferLimits{}.maxFileBytes) +
           ",\n"
           "                       " +
           std::to_string(TransferLimits{}.maxFileBytes >> 20) +
           " MiB): a larger one fails and leaves no file\n"
           "  -q, --quiet          no progress\n"
           "  -h, --help           show this text\n"
           "      --version        show the version\n"
           "Short options go together: -qo DIR.\n"
           "\n"
           "A picture FILE (JPEG, PNG, GIF, BMP, ICO, WebP or TIFF; a file:// address is\n"
           "taken as its path) is decoded at most " +
           std::to_string(kUploadLongSide) +
           " pixels on its long side, turned as its\n"
           "EXIF orientation says, laid on white and sent as a new JPEG under 5 MiB: nothing\n"
           "of the file but its pixels (no place, camera or name) leaves the machine. AVIF\n"
           "and HEIC pictures cannot be read here: convert them to JPEG or PNG first.\n"
           "\n"
           "Files are named NN.ext (with --keep-names NN. name.ext) from the last segment\n"
           "of the address's path, never its query; the extension is that of the format\n"
           "that arrived (.jpg, .png, .gif, .webp, .avif, ...) unless the address's own\n"
           "spells it, as the window names them too.\n"
           "\n" +
           limitsText() +
           "\n"
           "Examples:\n"
           "  lovidar-cli -o ~/Pictures/cats --query 'рыжий кот' --limit 100 --size large\n"
           "  lovidar-cli -o ~/Pictures/like --like 'https://example.com/cat.jpg' --limit 30\n"
           "  lovidar-cli -o ~/Pictures/big --same 'https://example.com/cat.jpg' --limit 1\n"
           "  lovidar-cli -o ~/Pictures/like --like ~/Pictures/cat.jpg --limit 30\n"
           "  lovidar-cli -o ~/Pictures/walls --query 'горы' --limit 40 --min-size 1920x1080 "
           "--jobs 12\n"
           "  lovidar-cli -o ~/Pictures/cats --query 'cat' --limit 50 --unique=near --metadata\n"
           "\n"
           "Exit status: 0 done (pictures that failed are said, not counted), 2 no save\n"
           "folder (or another copy of the program uses it), 3 the service answered with a\n"
           "captcha, 4 a results page could not be fetched or was not read whole (cut off,\n"
           "or its state unreadable), or a picture FILE was not taken or not read by the\n"
           "service, 5 stopurls.txt, urls.txt or lovidar-hashes.txt could not be read, or a\n"
           "file of the folder could not be saved, 64 bad options (a picture FILE missing,\n"
           "unreadable or no picture: nothing is sent), 129, 130 or 143 ended by SIGHUP,\n"
           "SIGINT (Ctrl-C) or SIGTERM, 141 progress could not be written (a closed pipe).\n";
}

} // namespace lovidar
