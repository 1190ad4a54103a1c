// Speed of the results page parser on a large generated results page, beside a bare scan
// that only counts the result block start markers with memmem; and of today's layout: a page
// whose results state stands behind large other states, beside an old-layout page of the
// same size, and a state of 160 000 results; a search by picture's landing page beside an
// old-layout page of its size; and the time and peak memory of a page whose one result
// carries a million copies.
#include "extract/results_parser.h"
#include "extract/serp_state.h"
#include "extract/serp_state_fixture.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// The big page is 50 000 blocks in 20 MiB (20 971 520 bytes), which leaves 20 971 520 / 50 000 =
// 419 bytes for a block.
constexpr int kBlocks = 50'000;
constexpr std::size_t kPageBytes = 20u << 20;
// The marker is written exactly as resultMarkup puts it into a block, once per block, so the bare
// scan should count kBlocks of them. If one of the two texts changes, the other has to follow.
constexpr std::string_view kBlockStart = R"(data-bem='{"serp-item":)";

// One result as the page markup carries it: a div whose data-bem attribute holds the
// result's JSON, with the image address in "img_href" among the other fields.
std::string resultMarkup(int n, std::size_t padding) {
    // The number goes into the block eight times, so each further digit makes the block eight
    // bytes longer. Code that sizes a page from one sample block has to allow for that.
    const std::string id = std::to_string(n);
    std::string s;
    s += R"(<div class="serp-item serp-item_pos_)" + id +
         R"( i-bem" data-bem='{"serp-item":{"reqid":"1718000000123-)" + id +
         R"(","preview":[{"url":"https://img.example.org/p/)" + id +
         R"(.jpg","w":1280,"h":960}],"snippet":{"title":"Cats )" + id + R"(","text":")";
    // The padding stands inside the JSON string "text", before "img_href", so a parser has to get
    // through it to reach the address. A plain letter needs no escaping in JSON or in the
    // attribute, so `padding` bytes asked for are exactly `padding` bytes added.
    s.append(padding, 'x');
    s += R"("},"img_href":"https://img.example.org/pics/cat%20)" + id + R"(+big.jpg","pos":)" + id +
         R"(}}'><a class="serp-item__link" href="/images/search?pos=)" + id +
         R"("><img src="//im0-tub.example/i?id=)" + id + R"("></a></div>)" + "\n";
    return s;
}

// The text is built on the first call and kept for the rest of the process, so the parser and the
// bare scan read the very same bytes and their times can be divided.
const std::string& page() {
    static const std::string text = [] {
        // The sample block has the number 25 000 because most blocks have five digits too: 40 000
        // of the 50 000, from 10 000 up. Blocks with shorter numbers come out a little smaller, so
        // the page ends slightly below its nominal size.
        const std::size_t bare = resultMarkup(kBlocks / 2, 0).size();
        const std::size_t perBlock = kPageBytes / kBlocks;
        // The sizes are unsigned. Without the comparison, a block that is already longer than its
        // share would wrap round to a huge padding.
        const std::size_t padding = perBlock > bare ? perBlock - bare : 0;
        std::string p = "<html><body><div class=\"serp-list\">\n";
        p.reserve(kPageBytes + 4096);
        for (int n = 0; n < kBlocks; ++n) {
            p += resultMarkup(n, padding);
        }
        p += "</div></body></html>\n";
        return p;
    }();
    return text;
}

// The page is fetched before the loop, so building it is not timed. The count starts again in each
// iteration, and the counter therefore shows the addresses of one parse, not the sum of them all.
void BM_ParseResultsPage(benchmark::State& state) {
    const std::string& text = page();
    std::size_t addresses = 0;
    for (auto _ : state) {
        std::size_t count = 0;
        lovidar::parseResultsPage(text, [&count](std::string address) {
            // Only addresses that are not empty are counted, so a parser that delivers blank ones
            // shows up as a lower figure. Handing the data pointer to DoNotOptimize keeps the
            // compiler from dropping the string as unused.
            count += !address.empty();
            benchmark::DoNotOptimize(address.data());
        });
        addresses = count;
    }
    state.counters["addresses"] = static_cast<double>(addresses);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// This is the yardstick for the parser: the least work that still finds every block. Main divides
// the parser's time by this one.
void BM_BareMemmemScan(benchmark::State& state) {
    const std::string& text = page();
    std::size_t markers = 0;
    for (auto _ : state) {
        std::size_t count = 0;
        const char* at = text.data();
        const char* const end = text.data() + text.size();
        // The search resumes behind the marker just found, so no byte of a hit is looked at twice.
        // At the end of the text the remaining length holds no further marker, memmem returns null
        // and the loop ends.
        while (const void* hit = memmem(at, static_cast<std::size_t>(end - at), kBlockStart.data(),
                                        kBlockStart.size())) {
            ++count;
            at = static_cast<const char*>(hit) + kBlockStart.size();
        }
        benchmark::DoNotOptimize(count);
        markers = count;
    }
    state.counters["markers"] = static_cast<double>(markers);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The function name becomes the benchmark's name, by which main looks up the times. Renaming the
// function without changing the text in main makes the ratio line vanish silently.
BENCHMARK(BM_ParseResultsPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareMemmemScan)->Unit(benchmark::kMillisecond);

constexpr int kTodayResults = 30;
constexpr std::size_t kTodayPageBytes = 2u << 20;

// Another element's state, as its escaped attribute, about `bytes` long: a long list of
// cards with pictures, as headers, footers and related-query blocks carry them; it never
// mentions the results list.
std::string otherStateElement(const std::string& name, std::size_t bytes) {
    using lovidar::testing::htmlEscape;
    // The text is escaped piece by piece while it grows, so the length checked in the loop is that
    // of the escaped attribute. The result runs over `bytes` by at most one card and the closing
    // part; with 0 bytes the card list stays empty.
    std::string s = "<div data-state=\"" + htmlEscape("{\"" + name + R"(":{"cards":[)");
    for (int n = 0; s.size() < bytes; ++n) {
        const std::string id = std::to_string(n);
        s +=
            htmlEscape((n ? "," : "") + std::string(R"({"id":")") + id + R"(","title":"Related )" +
                       id + R"(","img_href":"https://img.example.org/rel/)" + id +
                       R"(.jpg","thumb":{"url":"//avatars.example/i?id=)" + id +
                       R"(","w":320,"h":240},"href":"/images/search?text=related+)" + id + R"("})");
    }
    return s + htmlEscape("]}}") + "\"></div>\n";
}

// Each result carries one main address, two copies and two previews, so the parser has several
// pictures to weigh for every entry. The id is "r" and the number, and the key list in todayPage
// must spell it the same way.
lovidar::testing::Result todayResult(int n) {
    const std::string id = std::to_string(n);
    return {.id = "r" + id,
            .imgHref = "https://img.example.org/pics/cat" + id + ".jpg",
            .origUrl = "https://img.example.org/pics/cat" + id + ".jpg",
            .dups = {{"https://mirror.example.net/cat" + id + ".jpg", 1280, 960},
                     {"https://cdn.example.com/c/" + id + "/800.jpg", 800, 600}},
            .preview = {{"https://img.example.org/pics/cat" + id + "-m.jpg", 640, 480},
                        {"https://img.example.org/pics/cat" + id + "-s.jpg", 320, 240}},
            .image = "//avatars.mds.yandex.net/i?id=" + id + "&n=13",
            .thumbUrl = "//avatars.mds.yandex.net/i?id=" + id + "&n=13"};
}

// Today's page: the results state behind two large other states and before a third.
const std::string& todayPage() {
    static const std::string text = [] {
        std::vector<lovidar::testing::Result> results;
        // The key list names the results in the order they were made: ["r0","r1", and so on to
        // "r29"]. The closing bracket is added only where the list is handed over.
        std::string keys = "[";
        for (int n = 0; n < kTodayResults; ++n) {
            results.push_back(todayResult(n));
            keys += (n ? ",\"r" : "\"r") + std::to_string(n) + "\"";
        }
        const std::string state =
            "<div class=\"Root\" data-state=\"" +
            lovidar::testing::htmlEscape(lovidar::testing::todayState(results, keys + "]")) +
            "\"></div>\n";
        // What the results state leaves of the 2 MiB is shared equally among the three other
        // states, so the results begin roughly two thirds of the way into the page. The
        // subtraction is unsigned, so the state has to stay smaller than the page.
        const std::size_t fill = (kTodayPageBytes - state.size()) / 3;
        return "<!DOCTYPE html><html><body>\n" + otherStateElement("header", fill) +
               otherStateElement("related", fill) + state + otherStateElement("footer", fill) +
               "</body></html>\n";
    }();
    return text;
}

// An old-layout page of the same size as today's: with as many results, or with results as
// dense as on the large page above.
const std::string& oldPageOfTodaysSize(bool dense) {
    // The padding makes up the size: with 30 results each block gets about 2 MiB / 30, or some 69
    // 900 bytes, nearly all of it filler. The sample block has a one-digit number, so longer
    // numbers add a little to the total; the page_bytes counter shows the real length.
    static const auto build = [](int results) {
        const std::size_t target = todayPage().size();
        const std::size_t bare = resultMarkup(0, 0).size();
        const std::size_t each = target / static_cast<std::size_t>(results);
        std::string p = "<html><body><div class=\"serp-list\">\n";
        for (int n = 0; n < results; ++n) {
            p += resultMarkup(n, each > bare ? each - bare : 0);
        }
        p += "</div></body></html>\n";
        return p;
    };
    static const std::string sparse = build(kTodayResults);
    // The number of results is scaled down with the page: a tenth of the 20 MiB gives about 50 000
    // / 10 = 5 000 results. Both pages are built on the first call, whichever one is asked for.
    static const std::string denseText =
        build(static_cast<int>(static_cast<double>(kBlocks) * todayPage().size() / kPageBytes));
    return dense ? denseText : sparse;
}

// This is the shared loop for the pages compared by size. Callers pass the page as an argument, so
// its one-time building is over before timing starts. Here every delivered address counts, even an
// empty one.
void parsePage(benchmark::State& state, const std::string& text) {
    std::size_t addresses = 0;
    for (auto _ : state) {
        std::size_t count = 0;
        lovidar::parseResultsPage(text, [&count](std::string address) {
            ++count;
            benchmark::DoNotOptimize(address.data());
        });
        addresses = count;
    }
    state.counters["addresses"] = static_cast<double>(addresses);
    state.counters["page_bytes"] = static_cast<double>(text.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_TodayLayoutPage(benchmark::State& state) {
    parsePage(state, todayPage());
}

// Argument 0: 30 results; 1: as dense as the 20 MB page.
void BM_OldLayoutPageOfTheSameSize(benchmark::State& state) {
    parsePage(state, oldPageOfTodaysSize(state.range(0) != 0));
}

// 160 000 small results; with keys (argument 1) they are shown in reverse order.
void BM_StateOf160000Results(benchmark::State& state) {
    constexpr int kResults = 160'000;
    // Ids are hexadecimal without leading zeros, from "0" to "270ff" for 159 999, so 16 characters
    // are ample and no two results share an id.
    const auto id = [](int n) {
        char text[16];
        std::snprintf(text, sizeof text, "%x", n);
        return std::string(text);
    };
    std::string entities;
    std::string keys;
    for (int n = 0; n < kResults; ++n) {
        entities += (n ? ",\"" : "\"") + id(n) + R"(":{"image":"//t/)" + id(n) + R"("})";
        // Key n names result 159 999 - n, so the list begins with "270ff" and ends with "0". A
        // reader that follows the keys must look up entries far from where it stands in the
        // entities.
        keys += (n ? ",\"" : "\"") + id(kResults - 1 - n) + "\"";
    }
    // The reader gets this JSON directly, not wrapped in a page, so neither finding the attribute
    // nor undoing its escapes is part of the time.
    const std::string json = R"({"initialState":{"serpList":{"items":{)" +
                             (state.range(0) ? R"("keys":[)" + keys + "]," : std::string()) +
                             R"("entities":{)" + entities + "}}}}}";
    std::size_t results = 0;
    for (auto _ : state) {
        const std::optional<lovidar::SerpState> read = lovidar::readSerpState(json);
        // A state that cannot be read gives 0 results, so a failure is visible in the counter
        // instead of passing as a fast run.
        results = read ? read->images.size() : 0;
        benchmark::DoNotOptimize(results);
    }
    state.counters["results"] = static_cast<double>(results);
    state.counters["state_bytes"] = static_cast<double>(json.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
}

constexpr std::size_t kByPicturePageBytes = 445 * 1024;

// A search by picture's landing page as the service serves it, 445 KB: styles and scripts in
// the head, the root element's state with the empty results list, 40 similar pictures, 119
// sites and related searches, and small other states.
const std::string& byPicturePage() {
    static const std::string text = [] {
        using namespace lovidar::testing;
        std::vector<Similar> similar;
        for (int n = 0; n < 40; ++n) {
            const std::string id = std::to_string(n);
            // The month digit is n % 9 + 1, which runs from 1 to 9, so with the "0" before it the
            // folder is always 01 to 09. The Cyrillic file name puts characters of more than one
            // byte into the state.
            similar.push_back({"https://img" + id + ".example.ru/wp-content/uploads/2024/0" +
                                   std::to_string(n % 9 + 1) + "/рыжий-кот-" + id + ".jpg",
                               "//avatars.mds.yandex.net/i?id=8f2c" + id + "a91d_l&n=13"});
        }
        std::vector<Site> sites;
        for (int n = 0; n < 119; ++n) {
            const std::string id = std::to_string(n);
            // The multiplications spread the two numbers without a random generator, so the page
            // is the same in every run: the first lies in 400 to 3999, the second in 300 to 2699.
            // Site 1 gets 400 + 7919 % 3600 = 1119 and 300 + 104729 % 2400 = 1829.
            sites.push_back({"https://site" + id + ".example.com/images/cats/ginger-" + id + ".jpg",
                             400 + (n * 7919) % 3600, 300 + (n * 104729) % 2400,
                             "//avatars.mds.yandex.net/i?id=c0ffee" + id + "_l&n=13"});
        }
        std::string state = byPictureState(similar, sites, {sites[3], sites[9], sites[27]});
        std::string texts = R"("tags":[)";
        for (int n = 0; n < 100; ++n) {
            texts += (n ? "," : "") + std::string(R"({"text":"рыжий кот )") + std::to_string(n) +
                     R"(","url":"/images/search?text=%D1%80%D1%8B%D0%B6%D0%B8%D0%B9&tag=)" +
                     std::to_string(n) + R"("})";
        }
        texts += "],";
        // The tags end in a comma and go in just before the "serpList" key, which keeps the object
        // well formed. The key has to be present in the state: otherwise find returns npos and
        // insert throws.
        state.insert(state.find(R"("serpList")"), texts);
        const std::string root = "<div class=\"Root\" id=\"ImagesApp-r1\" data-state=\"" +
                                 htmlEscape(state) + "\"></div>\n";
        std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>";
        const std::string head = otherStateElement("header", 8 * 1024);
        const std::string foot = otherStateElement("footer", 8 * 1024);
        // The filler gets what the finished elements leave of the 445 KB, so the root, header and
        // footer are built first and measured. They must together stay below that size, as the
        // subtraction is unsigned.
        const std::size_t rest = kByPicturePageBytes - root.size() - head.size() - foot.size();
        for (int n = 0; page.size() < rest / 2; ++n) {
            page += ".serp-item_pos_" + std::to_string(n) + "{margin:0 4px;background:#fff}";
        }
        page += "</style><script>";
        // Styles fill the first half of the remainder and scripts the second. The 40 bytes held
        // back cover the closing tags still to come, which take 38, so the page misses its size by
        // no more than a few dozen bytes.
        for (int n = 0; page.size() < rest - 40; ++n) {
            page += "window.Ya&&Ya.define(\"m" + std::to_string(n) + "\",function(){return 1});";
        }
        page += "</script></head><body>\n";
        page += head + root + foot + "</body></html>\n";
        return page;
    }();
    return text;
}

void BM_ByPicturePage(benchmark::State& state) {
    parsePage(state, byPicturePage());
}

// An old-layout page of the by-picture page's size with as many results.
void BM_OldLayoutPageOfByPictureSize(benchmark::State& state) {
    static const std::string page = [] {
        const std::size_t bare = resultMarkup(0, 0).size();
        // The share of a block is about 455 680 / 40, or some 11 400 bytes, most of it padding.
        // The size is taken from the finished by-picture page, which is built here if no benchmark
        // has asked for it yet.
        const std::size_t each = byPicturePage().size() / 40;
        std::string p = "<html><body><div class=\"serp-list\">\n";
        for (int n = 0; n < 40; ++n) {
            p += resultMarkup(n, each > bare ? each - bare : 0);
        }
        return p + "</div></body></html>\n";
    }();
    parsePage(state, page);
}

// A page of today's layout whose one result carries a million copies of various sizes, the
// first one a result of its own before it.
const std::string& pageWithAMillionCopies() {
    static const std::string text = [] {
        constexpr int kCopies = 1'000'000;
        std::string copies;
        copies.reserve(std::size_t{kCopies} * 48);
        for (int n = 0; n < kCopies; ++n) {
            // Widths repeat after 1000 copies and heights after 777, which have no common divisor,
            // so a pair of sizes returns only after 777 000 copies. Copy 0 is 100 by 100, copy
            // 1000 is 100 by 323.
            copies += (n ? ",{" : "{") + std::string(R"("url":"//m.example/)") + std::to_string(n) +
                      R"(.jpg","w":)" + std::to_string(100 + n % 1000) + R"(,"h":)" +
                      std::to_string(100 + n % 777) + "}";
        }
        const std::string state =
            R"({"initialState":{"serpList":{"items":{"entities":{"1":{"origUrl":"https://o/1.jpg"},)"
            R"("2":{"origUrl":"https://o/2.jpg","viewerData":{"dups":[)" +
            copies + "]}}}}}}}";
        return "<!DOCTYPE html><html><body><div class=\"Root\" data-state=\"" +
               lovidar::testing::htmlEscape(state) + "\"></div></body></html>\n";
    }();
    return text;
}

// The field is given with its colon, as in "VmRSS:", and must start the line. stol skips the
// blanks after it and stops at the unit. Nothing is returned if the file cannot be read or has no
// such line.
std::optional<long> statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field)) {
            return std::stol(line.substr(std::strlen(field)));
        }
    }
    return std::nullopt;
}

// How far this process's peak resident memory rises above what it holds while `work` runs,
// in MiB; the peak is reset first (Linux), so that earlier benchmarks do not hide it. -1 where
// it cannot be told.
double peakGrowthMiB(const std::function<void()>& work) {
    const std::optional<long> before = statusKiB("VmRSS:");
    // Writing 5 to clear_refs sets the peak, VmHWM, back to the present resident size. The stream
    // is a temporary, so its destructor sends the buffered digit at the end of this statement,
    // before the work starts.
    const bool reset = static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5");
    work();
    const std::optional<long> peak = statusKiB("VmHWM:");
    // Both figures are in KiB, so a rise of 204 800 comes out as 200 MiB. The work has been run
    // even when the answer is -1.
    return reset && before && peak ? static_cast<double>(*peak - *before) / 1024 : -1;
}

void BM_ResultWithAMillionCopies(benchmark::State& state) {
    // The page is built before the memory is first read, so its own bytes belong to the starting
    // level and not to the growth reported for the parse.
    const std::string& text = pageWithAMillionCopies();
    std::size_t results = 0;
    std::size_t candidates = 0;
    const auto parse = [&] {
        // Both counts are cleared inside the parse, since it runs once for the memory and again in
        // each timed iteration. The counters thus describe a single parse.
        results = 0;
        candidates = 0;
        lovidar::parseResultsPage(text, lovidar::PageSinks{[&](lovidar::PageImage image) {
                                                               ++results;
                                                               // A result counts as one candidate for its own
                                                               // address and one for each alternate, so the counter
                                                               // shows how many of the million copies the parser
                                                               // kept.
                                                               candidates +=
                                                                   1 + image.alternates.size();
                                                           },
                                                           {}});
    };
    // Memory is measured in a parse of its own ahead of the loop, so reading and resetting the
    // process figures adds nothing to the timings.
    state.counters["parse_peak_MiB"] = peakGrowthMiB(parse);
    for (auto _ : state) {
        parse();
        benchmark::DoNotOptimize(results);
    }
    state.counters["results"] = static_cast<double>(results);
    state.counters["candidates"] = static_cast<double>(candidates);
    state.counters["page_MB"] = static_cast<double>(text.size()) / 1e6;
}

BENCHMARK(BM_TodayLayoutPage)->Unit(benchmark::kMillisecond);
// Each Arg is added to the benchmark's name, giving the endings "/0" and "/1" that main uses in
// its lookup.
BENCHMARK(BM_OldLayoutPageOfTheSameSize)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StateOf160000Results)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByPicturePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OldLayoutPageOfByPictureSize)->Unit(benchmark::kMillisecond);
// The fixed count of three spares the trial runs the library would otherwise make to choose one,
// which matters with a page this large.
BENCHMARK(BM_ResultWithAMillionCopies)->Unit(benchmark::kMillisecond)->Iterations(3);

// Keeps the processor time per iteration of each benchmark so that their ratio can be printed.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Aggregates such as mean and median, which come with repetitions, are left out. If a
            // benchmark is repeated, its last run is the one kept. Times are in the benchmark's
            // own unit, so two of them may be divided only when both are registered with the same
            // one.
            if (run.run_type == Run::RT_Iteration) {
                m_times[run.benchmark_name()] = run.GetAdjustedCPUTime();
            }
        }
        // The base class prints the usual table; without this call the runs would be recorded but
        // not shown.
        ConsoleReporter::ReportRuns(runs);
    }
    const std::map<std::string, double>& times() const { return m_times; }

private:
    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize takes the library's own options out of the arguments, so whatever is left is
    // unknown and ends the program before any page is built.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    std::printf("page: %zu bytes, %d result blocks\n", page().size(), kBlocks);
    std::fflush(stdout);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.times();
    const auto parse = t.find("BM_ParseResultsPage");
    const auto scan = t.find("BM_BareMemmemScan");
    // A benchmark left out by a filter has no entry, and its ratio is then skipped. The goal is
    // only printed: missing it does not change the exit code. A parse of 12 ms beside a scan of 6
    // ms prints 2.00.
    if (parse != t.end() && scan != t.end() && scan->second > 0) {
        std::printf("parse / bare scan (processor time): %.2f (goal: at most 3)\n",
                    parse->second / scan->second);
    }
    const auto today = t.find("BM_TodayLayoutPage");
    // Today's page is set against both old-layout pages, the one with 30 results and the dense
    // one, because the time of an old page may depend on its number of blocks as well as on its
    // size.
    for (const char* old : {"BM_OldLayoutPageOfTheSameSize/0", "BM_OldLayoutPageOfTheSameSize/1"}) {
        const auto other = t.find(old);
        if (today != t.end() && other != t.end() && other->second > 0) {
            std::printf("today's page / %s (processor time): %.2f (goal: at most 3)\n", old,
                        today->second / other->second);
        }
    }
    const auto byPicture = t.find("BM_ByPicturePage");
    const auto sameSize = t.find("BM_OldLayoutPageOfByPictureSize");
    if (byPicture != t.end() && sameSize != t.end() && sameSize->second > 0) {
        std::printf("by-picture page / old-layout page of its size (processor time): %.2f (goal: "
                    "at most 3)\n",
                    byPicture->second / sameSize->second);
    }
    benchmark::Shutdown();
    return 0;
}
