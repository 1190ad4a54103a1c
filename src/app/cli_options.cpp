// Reading lovidar-cli's options.
#include "app/cli_options.h"

#include <charconv>

namespace lovidar {

// Turns the argument strings into one CliOptions value, or into an error text when something is
// refused. parseCliOptions walks the list once, splits each option into a name and an optional
// attached value, and hands numeric texts to readNumber. The first bad argument ends the parse, so
// a result carries either options or an error, not both. The limits and defaults named in the
// usage text are plain words here: a change to one in the parser or in CliOptions has to be
// repeated in them.
const char* const kCliUsage =
    "Usage: lovidar-cli [OPTIONS] [ADDRESS]\n"
    "Fetches a results page of the image search service and downloads its pictures with five\n"
    "download slots into a save folder, skipping every address that folder's stopurls.txt\n"
    "already holds.\n"
    "\n"
    "  ADDRESS            the results page address (default: the first address template)\n"
    "  -o, --folder DIR   the save folder (required); created with its parents if missing\n"
    "      --page-file F  take the page text from F (\"-\": standard input) instead of\n"
    "                     fetching ADDRESS; ADDRESS is still written into the list files\n"
    "      --only-urls    download nothing, collect the addresses in urls.txt\n"
    "      --keep-names   name files \"NN. name.ext\" instead of \"NN.ext\"\n"
    "      --prefix TEXT  put TEXT in front of every file name\n"
    "      --digits N     digits of the file number, 1 to 10 (default 2)\n"
    "      --first N      number of the first picture, N >= 0 (default 1)\n"
    "      --pages N      handle N results pages, stepping the page number (default 1)\n"
    "  -q, --quiet        no progress\n"
    "  -h, --help         show this text\n"
    "\n"
    "Exit status: 0 every page handled, 2 no save folder (or another copy of the program\n"
    "uses it), 3 the service answered with a captcha, 5 stopurls.txt or urls.txt could not\n"
    "be saved, 64 bad options, 130 interrupted.\n";

namespace {

// Accepts the text only if from_chars consumes all of it, in base 10 and without a sign: "007"
// gives 7, while "", "+7", "-7", "7x" and a number too large for T give nothing. Narrower ranges
// are left to the caller.
template <typename T> std::optional<T> readNumber(const std::string& text) {
    T value{};
    if (text.empty() || text.front() == '+' || text.front() == '-')
        return std::nullopt;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

// A repeated option overwrites its earlier value, whereas a second address is refused.
CliParse parseCliOptions(const std::vector<std::string>& args) {
    CliOptions options;
    bool haveFolder = false;
    bool optionsEnded = false;
    auto fail = [](std::string message) { return CliParse{std::nullopt, std::move(message)}; };

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" or an empty argument is too short to be an option and counts as the address.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            if (options.address)
                return fail("more than one address: " + arg);
            options.address = arg;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> inlineValue;
        if (arg.starts_with("--")) {
            // Only the first '=' splits, so "--prefix=a=b" gives the value "a=b", and "--prefix="
            // gives an empty value rather than none.
            if (auto eq = arg.find('='); eq != std::string::npos) {
                name = arg.substr(0, eq);
                inlineValue = arg.substr(eq + 1);
            }
        } else if (arg.size() > 2) { // -oDIR
            // Everything behind the letter is its value: "-qh" is -q with the value "h", which is
            // refused, and not -q together with -h.
            name = arg.substr(0, 2);
            inlineValue = arg.substr(2);
        }
        // May move i on to the next argument, so an option must call it only once. That argument
        // is taken whatever it looks like: "-o -q" makes "-q" the folder.
        auto value = [&]() -> std::optional<std::string> {
            if (inlineValue)
                return inlineValue;
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };
        auto flag = [&](bool& target) {
            // A switch with an attached value, such as "--quiet=1", is refused and its target
            // keeps its old value.
            if (inlineValue)
                return false;
            target = true;
            return true;
        };

        if (name == "-o" || name == "--folder") {
            auto v = value();
            if (!v)
                return fail(name + " needs a folder");
            options.folder = *v;
            haveFolder = true;
        } else if (name == "--page-file") {
            auto v = value();
            if (!v || v->empty())
                return fail("--page-file needs a file name");
            options.pageFile = *v;
        } else if (name == "--prefix") {
            auto v = value();
            if (!v)
                return fail("--prefix needs a text");
            // The prefix is part of a file name: it cannot lead anywhere else.
            if (v->find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) {
                // The explicit length 3 in the search set keeps the NUL in it, so a prefix holding
                // one ends here as well.
                CliParse refused = fail("--prefix must not hold \"/\" or \"\\\": " + *v);
                refused.showUsage = false;
                return refused;
            }
            options.prefix = *v;
        } else if (name == "--digits") {
            auto v = value();
            auto n = v ? readNumber<int>(*v) : std::nullopt;
            if (!n || *n < 1 || *n > 10)
                return fail("--digits needs a number from 1 to 10");
            options.digits = *n;
        } else if (name == "--first") {
            auto v = value();
            auto n = v ? readNumber<std::int64_t>(*v) : std::nullopt;
            // No range check is needed: readNumber has already refused a minus sign.
            if (!n)
                return fail("--first needs a number of 0 or more");
            options.first = *n;
        } else if (name == "--pages") {
            auto v = value();
            auto n = v ? readNumber<int>(*v) : std::nullopt;
            if (!n || *n < 1)
                return fail("--pages needs a number of 1 or more");
            options.pages = *n;
        } else if (name == "--only-urls") {
            if (!flag(options.onlyUrls))
                return fail("--only-urls takes no value");
        } else if (name == "--keep-names") {
            if (!flag(options.keepNames))
                return fail("--keep-names takes no value");
        } else if (name == "-q" || name == "--quiet") {
            if (!flag(options.quiet))
                return fail(name + " takes no value");
        } else if (name == "-h" || name == "--help") {
            if (!flag(options.help))
                return fail(name + " takes no value");
        } else {
            return fail("unknown option: " + arg);
        }
    }
    // Help needs no folder, but it is looked at only after all arguments were read: "--help
    // --digits 0" still fails.
    if (options.help)
        return CliParse{options, {}};
    if (!haveFolder)
        return fail("the save folder (-o DIR) is required");
    return CliParse{options, {}};
}

} // namespace lovidar
