// Reading lovidar-cli's options.
#include "cli/cli_options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstddef>

#include "build_settings.h"
#include "cli/terminal_text.h"
#include "extract/percent_decode.h"
#include "net/wire_address.h"
#include "search/search_query.h"
#include "text/ascii_case.h"

namespace lovidar {

// Turns the command line's arguments into one checked set of options, or into the text of one
// error. The parser walks a copy of the arguments once; each branch checks its own option's value,
// and the rules on which options go together run after the walk, so they hold in whatever order
// the options came. Only then is the address built from the words, the picture's address or the
// plain ADDRESS. The two members are for later, on parsed options: one says how many pages a run
// may take, the other adds the filters to the address.
int CliOptions::pageCap() const {
    if (pages)
        return *pages;
    // With --limit alone the page count stops being the bound: "--limit 50" gives INT_MAX here. A
    // page file and --same have a single page to read, so a limit does not raise their 1.
    return limit && !pageFile && !samePicture ? INT_MAX : 1;
}

namespace {

// Reads a plain decimal number that fills the whole text and fits T; anything else gives none, so
// callers need to check only their own range.
template <typename T> std::optional<T> readNumber(const std::string& text) {
    T value{};
    // from_chars would take "-5" for a signed type. Refusing signs here is what lets --first ask
    // for 0 or more without a range check of its own.
    if (text.empty() || text.front() == '+' || text.front() == '-')
        return std::nullopt;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "12x" stops at the x with 12 read, and is refused for the rest left over; a number too large
    // for T comes back as an error in ec.
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// "https://h:x": the service base would do but for its port, which is no number.
bool badPortOnly(const std::string& text) {
    const std::size_t hostStart = text.find("://");
    const std::size_t colon = text.rfind(':');
    return hostStart != std::string::npos && colon != std::string::npos && colon > hostStart + 3 &&
           serviceBase(text.substr(0, colon)).has_value();
}

// "800x600": both at least 1.
std::optional<PictureSize> readSize(const std::string& text) {
    // The split is at the first x, so "800x600x2" leaves "600x2" for the height, which readNumber
    // refuses. "x600" and "800x" leave an empty side and fail the same way.
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string::npos)
        return std::nullopt;
    const auto width = readNumber<std::uint32_t>(text.substr(0, x));
    const auto height = readNumber<std::uint32_t>(text.substr(x + 1));
    if (!width || !height || *width == 0 || *height == 0)
        return std::nullopt;
    return PictureSize{*width, *height};
}

// Arguments are repeated in error lines through this, so control bytes in them reach the terminal
// escaped.
std::string quoted(const std::string& value) {
    return "'" + escapeControlBytes(value) + "'";
}

// The path of a local picture given to --like or --same: a file:// address of this machine
// (its escapes decoded; "+" is a plus there), or any text that names no address. None for an
// address of another kind, or an http(s) one that is no web address.
std::optional<std::string> picturePath(const std::string& text) {
    if (startsWithNoCase(text, "file://")) {
        std::string path = text.substr(7);
        // Nine characters go, not ten: the slash after the host stays as the root of the path,
        // "localhost/pics/a.jpg" becoming "/pics/a.jpg".
        if (startsWithNoCase(path, "localhost/"))
            path.erase(0, 9);
        if (!path.starts_with('/'))
            return std::nullopt; // another machine's file
#ifdef _WIN32
        if (path.size() >= 3 && path[2] == ':')
            path.erase(0, 1); // file:///C:/pics/cat.jpg
#endif
        // Each plus is escaped first so that the decoding gives it back as a plus: "/a+b%20c"
        // becomes "/a%2Bb%20c" and then "/a+b c".
        std::string plusKept;
        for (const char c : path)
            plusKept += c == '+' ? std::string("%2B") : std::string(1, c);
        return percentDecode(plusKept);
    }
    // The caller asks only after isWebAddress has said no, so an http text here is a malformed
    // address; without this test it would be taken for a file name.
    if (text.empty() || startsWithNoCase(text, "http:") || startsWithNoCase(text, "https:"))
        return std::nullopt;
    // "ftp://h/a.jpg": a scheme of two or more letters (one is a Windows drive) and "//".
    const std::size_t colon = text.find("://");
    const bool scheme =
        colon != std::string::npos && colon >= 2 &&
        std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
        });
    if (scheme)
        return std::nullopt;
    return text;
}

} // namespace

CliParse parseCliOptions(const std::vector<std::string>& arguments) {
    CliOptions options;
    bool haveFolder = false;
    bool optionsEnded = false;
    // These are held apart from the options until the walk is over, because which of them were
    // given decides both the allowed combinations and how the address is made.
    std::optional<std::string> given, query, like, same, service;
    auto fail = [](std::string message) { return CliParse{std::nullopt, std::move(message)}; };

    // Short options that take no value go together with the next one: "-qo DIR" is "-q -o DIR".
    std::vector<std::string> args = arguments;
    // The size is read anew on each pass, since splitting grouped short options makes the list
    // longer.
    for (std::size_t i = 0; i < args.size(); ++i) {
        // A copy, not a reference: the insertion below may move the strings of the list, and the
        // text is still needed for error messages.
        const std::string arg = args[i];
        // A lone "-" and an empty argument are too short to be options and count as the address,
        // as does everything after "--".
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            if (given)
                return fail("more than one address: " + quoted(arg));
            given = arg;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> inlineValue;
        if (arg.starts_with("--")) {
            // Only the first "=" splits, so "--query=a=b" searches for "a=b". "--prefix=" gives an
            // empty value, which is not the same as none.
            if (auto eq = arg.find('='); eq != std::string::npos) {
                name = arg.substr(0, eq);
                inlineValue = arg.substr(eq + 1);
            }
        } else if (arg.size() > 2 && (arg[1] == 'q' || arg[1] == 'h')) {
            name = arg.substr(0, 2);
            // For "-qo" this puts "-o" right behind the current place. The next pass reads it as
            // an argument of its own, and it finds DIR after it as usual.
            args.insert(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, "-" + arg.substr(2));
        } else if (arg.size() > 2) { // -oDIR
            name = arg.substr(0, 2);
            inlineValue = arg.substr(2);
        }
        // Takes the value written with the option, or else uses up the next argument by moving i,
        // even one that begins with a dash. A branch must therefore call it once at most.
        auto value = [&]() -> std::optional<std::string> {
            if (inlineValue)
                return inlineValue;
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };
        // Refuses a value such as "--quiet=yes" and then leaves the target as it was.
        auto flag = [&](bool& target) {
            if (inlineValue)
                return false;
            target = true;
            return true;
        };
        // "--digits needs a number from 1 to 10, not 'x'"
        auto needs = [&](const std::string& what, const std::optional<std::string>& v) {
            return fail(name + " needs " + what + (v ? ", not " + quoted(*v) : std::string()));
        };

        if (name == "-o" || name == "--folder") {
            auto v = value();
            if (!v)
                return needs("a folder", v);
            options.folder = *v;
            // Kept apart from the text because an empty folder counts as given; the check after
            // the walk could not tell it from a missing option.
            haveFolder = true;
        } else if (name == "--query") {
            auto v = value();
            if (!v || v->empty())
                return needs("words", std::nullopt);
            query = *v;
        } else if (name == "--like" || name == "--same") {
            auto v = value();
            std::optional<std::string> path;
            if (!v || (!isWebAddress(*v) && !(path = picturePath(*v))))
                return needs("a picture's http:// or https:// address or a picture file", v);
            // Set also when the value is a web address, where path is none: a later "--like URL"
            // thus clears the file of an earlier "--like FILE".
            options.pictureFile = path;
            (name == "--like" ? like : same) = *v;
        } else if (name == "--service") {
            auto v = value();
            auto base = v ? serviceBase(*v) : std::nullopt;
            // Asked before the general refusal, so that a host with a bad port gets the message
            // about the port.
            if (!base && v && badPortOnly(*v))
                return needs("a port number after the host", v);
            if (!base)
                return needs("http:// or https:// and a host only, such as https://yandex.com", v);
            service = *base;
        } else if (const SearchFilter* filter = findSearchFilter(name)) {
            auto v = value();
            // A filter without a list of values takes free text as its host; one with a list takes
            // exactly those values, and the refusal names them all.
            if (filter->values.empty()) {
                if (!v || v->empty())
                    return needs("a host", std::nullopt);
            } else if (!v || std::find(filter->values.begin(), filter->values.end(), *v) ==
                                 filter->values.end()) {
                std::string allowed;
                for (std::string_view one : filter->values)
                    allowed += (allowed.empty() ? "" : ", ") + std::string(one);
                return needs("one of " + allowed, v);
            }
            options.filters.emplace_back(filter->parameter, *v);
        } else if (name == "--recent") {
            // A throwaway target: the flag is kept as a filter entry, and the call only serves to
            // refuse a value.
            bool recent = false;
            if (!flag(recent))
                return fail(name + " takes no value");
            options.filters.emplace_back("recent", "7D");
        } else if (name == "--page-file") {
            auto v = value();
            if (!v || v->empty())
                return needs("a file name", std::nullopt);
            options.pageFile = *v;
        } else if (name == "--cookies") {
            auto v = value();
            if (!v || v->empty())
                return needs("a file name", std::nullopt);
            options.cookies = *v;
        } else if (name == "--prefix") {
            auto v = value();
            // An empty prefix is allowed. The check below gives its length of 3 outright, so that
            // the zero byte belongs to the forbidden set instead of ending it.
            if (!v)
                return needs("a text", v);
            // The prefix is part of a file name: it cannot lead anywhere else.
            if (v->find_first_of(std::string_view("/\\\0", 3)) != std::string::npos)
                return fail("--prefix must not hold \"/\" or \"\\\": " + quoted(*v));
            options.prefix = *v;
        } else if (name == "--digits") {
            auto v = value();
            auto n = v ? readNumber<int>(*v) : std::nullopt;
            if (!n || *n < 1 || *n > 10)
                return needs("a number from 1 to 10", v);
            options.digits = *n;
        } else if (name == "--first") {
            auto v = value();
            auto n = v ? readNumber<std::int64_t>(*v) : std::nullopt;
            if (!n)
                return needs("a number of 0 or more", v);
            options.first = *n;
        } else if (name == "--pages") {
            auto v = value();
            auto n = v ? readNumber<int>(*v) : std::nullopt;
            if (!n || *n < 1)
                return needs("a number of 1 or more", v);
            options.pages = *n;
        } else if (name == "--jobs") {
            auto v = value();
            auto n = v ? readNumber<int>(*v) : std::nullopt;
            if (!n || *n < 1 || *n > 32)
                return needs("a number from 1 to 32", v);
            options.jobs = *n;
        } else if (name == "--min-size") {
            auto v = value();
            auto size = v ? readSize(*v) : std::nullopt;
            if (!size)
                return needs("a width and a height in pixels, as 800x600", v);
            options.minSize = size;
        } else if (name == "--limit") {
            auto v = value();
            auto n = v ? readNumber<long long>(*v) : std::nullopt;
            if (!n || *n < 1)
                return needs("a number of 1 or more", v);
            options.limit = *n;
        } else if (name == "--unique") {
            // The mode is read only from "=near". A separate word after --unique is left in the
            // list and becomes the address.
            if (inlineValue && *inlineValue != "near")
                return fail("--unique takes no value but =near: " + quoted(arg));
            options.unique = inlineValue ? UniqueMode::Near : UniqueMode::Bytes;
        } else if (name == "--metadata") {
            if (!flag(options.metadata))
                return fail(name + " takes no value");
        } else if (name == "--max-bytes") {
            auto v = value();
            auto n = v ? readNumber<std::uint64_t>(*v) : std::nullopt;
            if (!n || *n < 1)
                return needs("a number of bytes of 1 or more", v);
            options.maxBytes = *n;
        } else if (name == "--only-urls") {
            if (!flag(options.onlyUrls))
                return fail(name + " takes no value");
        } else if (name == "--keep-names") {
            if (!flag(options.keepNames))
                return fail(name + " takes no value");
        } else if (name == "-q" || name == "--quiet") {
            if (!flag(options.quiet))
                return fail(name + " takes no value");
        } else if (name == "-h" || name == "--help") {
            if (!flag(options.help))
                return fail(name + " takes no value");
        } else if (name == "--version") {
            if (!flag(options.version))
                return fail(name + " takes no value");
        } else {
            return fail("unknown option " + quoted(arg));
        }
    }
    // This comes after the walk and before the combination rules: "--help" works without a folder,
    // but "--help --bogus" still reports the unknown option.
    if (options.help || options.version)
        return CliParse{options, {}};
    if (int(given.has_value()) + int(query.has_value()) + int(like.has_value()) +
            int(same.has_value()) >
        1)
        return fail("give only one of ADDRESS, --query, --like and --same");
    if (service && !query && !like && !same)
        return fail("--service goes with --query, --like or --same");
    if (!haveFolder)
        return fail("the save folder (-o DIR) is required");
    // A page file is enough by itself. The address then stays empty, and resultsAddress falls back
    // on the template it is handed.
    if (!given && !query && !like && !same && !options.pageFile)
        return fail("nothing to search: give --query TEXT, --like URL, --same URL, ADDRESS or "
                    "--page-file FILE");
    if (same && options.pageFile)
        return fail("--same fetches its page: it cannot take --page-file");
    // --same with a page file has been refused just above, so this is reached with a file given to
    // --like.
    if (options.pictureFile && options.pageFile)
        return fail("a picture file is sent to the service for its page: it cannot go with "
                    "--page-file");
    if (options.pageFile && options.cookies)
        return fail("--cookies goes with a fetched page, not with --page-file");
    if (options.pageFile && options.pages && *options.pages > 1)
        return fail("--page-file holds one page: --pages cannot be more than 1");
    if (same && options.pages && *options.pages > 1)
        return fail("--same reads one page: --pages cannot be more than 1");
    if (options.onlyUrls && (options.unique || options.metadata))
        return fail(std::string(options.unique ? "--unique" : "--metadata") +
                    " looks at pictures: --only-urls downloads none");

    // For a picture file neither search address is built here: options.address stays empty, as no
    // ADDRESS can stand beside --like or --same, and main fills it in once the service has
    // answered the upload.
    const std::string base = service.value_or("https://" + std::string(build::kSearchHost));
    options.service = base;
    if (query)
        options.address = textSearchAddress(base, *query);
    else if ((like || same) && !options.pictureFile)
        options.address = pictureSearchAddress(base, like ? *like : *same);
    else
        options.address = given;
    options.samePicture = same.has_value();
    // The address is line 1 of the list files: a line break in it would split that line.
    if (options.address &&
        std::any_of(options.address->begin(), options.address->end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
        return fail("the address holds control bytes: " + quoted(*options.address));
    return CliParse{options, {}};
}

// To be called when the address is final: the filters go onto whatever it holds then, be it a
// search, a plain ADDRESS or the results address that came back for a sent picture.
std::string CliOptions::resultsAddress(const std::string& firstTemplate) const {
    std::string text = address.value_or(firstTemplate);
    // The filters are applied in the order they were given, each to the text the one before it
    // left.
    for (const auto& [name, value] : filters)
        text = withParameter(text, name, value);
    return text;
}

} // namespace lovidar
