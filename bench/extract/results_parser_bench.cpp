// Speed of the results page parser on a large generated results page, beside a bare scan
// that only counts the result block start markers with memmem; and of today's layout: a page
// whose results state stands behind large other states, beside an old-layout page of the
// same size, and a state of 160 000 results.
#include "extract/results_parser.h"
#include "extract/serp_state.h"
#include "extract/serp_state_fixture.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kBlocks = 50'000;
constexpr std::size_t kPageBytes = 20u << 20;
constexpr std::string_view kBlockStart = R"(data-bem='{"serp-item":)";

// One result as the page markup carries it: a div whose data-bem attribute holds the
// result's JSON, with the image address in "img_href" among the other fields.
std::string resultMarkup(int n, std::size_t padding) {
    const std::string id = std::to_string(n);
    std::string s;
    s += R"(<div class="serp-item serp-item_pos_)" + id +
         R"( i-bem" data-bem='{"serp-item":{"reqid":"1718000000123-)" + id +
         R"(","preview":[{"url":"https://img.example.org/p/)" + id +
         R"(.jpg","w":1280,"h":960}],"snippet":{"title":"Cats )" + id + R"(","text":")";
    s.append(padding, 'x');
    s += R"("},"img_href":"https://img.example.org/pics/cat%20)" + id + R"(+big.jpg","pos":)" + id +
         R"(}}'><a class="serp-item__link" href="/images/search?pos=)" + id +
         R"("><img src="//im0-tub.example/i?id=)" + id + R"("></a></div>)" + "\n";
    return s;
}

const std::string& page() {
    static const std::string text = [] {
        const std::size_t bare = resultMarkup(kBlocks / 2, 0).size();
        const std::size_t perBlock = kPageBytes / kBlocks;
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

void BM_ParseResultsPage(benchmark::State& state) {
    const std::string& text = page();
    std::size_t addresses = 0;
    for (auto _ : state) {
        std::size_t count = 0;
        lovidar::parseResultsPage(text, [&count](std::string address) {
            count += !address.empty();
            benchmark::DoNotOptimize(address.data());
        });
        addresses = count;
    }
    state.counters["addresses"] = static_cast<double>(addresses);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_BareMemmemScan(benchmark::State& state) {
    const std::string& text = page();
    std::size_t markers = 0;
    for (auto _ : state) {
        std::size_t count = 0;
        const char* at = text.data();
        const char* const end = text.data() + text.size();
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

BENCHMARK(BM_ParseResultsPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareMemmemScan)->Unit(benchmark::kMillisecond);

constexpr int kTodayResults = 30;
constexpr std::size_t kTodayPageBytes = 2u << 20;

// Another element's state, as its escaped attribute, about `bytes` long: a long list of
// cards with pictures, as headers, footers and related-query blocks carry them; it never
// mentions the results list.
std::string otherStateElement(const std::string& name, std::size_t bytes) {
    using lovidar::testing::htmlEscape;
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
        std::string keys = "[";
        for (int n = 0; n < kTodayResults; ++n) {
            results.push_back(todayResult(n));
            keys += (n ? ",\"r" : "\"r") + std::to_string(n) + "\"";
        }
        const std::string state =
            "<div class=\"Root\" data-state=\"" +
            lovidar::testing::htmlEscape(lovidar::testing::todayState(results, keys + "]")) +
            "\"></div>\n";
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
    static const std::string denseText =
        build(static_cast<int>(static_cast<double>(kBlocks) * todayPage().size() / kPageBytes));
    return dense ? denseText : sparse;
}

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
    const auto id = [](int n) {
        char text[16];
        std::snprintf(text, sizeof text, "%x", n);
        return std::string(text);
    };
    std::string entities;
    std::string keys;
    for (int n = 0; n < kResults; ++n) {
        entities += (n ? ",\"" : "\"") + id(n) + R"(":{"image":"//t/)" + id(n) + R"("})";
        keys += (n ? ",\"" : "\"") + id(kResults - 1 - n) + "\"";
    }
    const std::string json = R"({"initialState":{"serpList":{"items":{)" +
                             (state.range(0) ? R"("keys":[)" + keys + "]," : std::string()) +
                             R"("entities":{)" + entities + "}}}}}";
    std::size_t results = 0;
    for (auto _ : state) {
        const std::optional<lovidar::SerpState> read = lovidar::readSerpState(json);
        results = read ? read->images.size() : 0;
        benchmark::DoNotOptimize(results);
    }
    state.counters["results"] = static_cast<double>(results);
    state.counters["state_bytes"] = static_cast<double>(json.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
}

BENCHMARK(BM_TodayLayoutPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OldLayoutPageOfTheSameSize)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StateOf160000Results)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Keeps the processor time per iteration of each benchmark so that their ratio can be printed.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration) {
                m_times[run.benchmark_name()] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    const std::map<std::string, double>& times() const { return m_times; }

private:
    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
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
    if (parse != t.end() && scan != t.end() && scan->second > 0) {
        std::printf("parse / bare scan (processor time): %.2f (goal: at most 3)\n",
                    parse->second / scan->second);
    }
    const auto today = t.find("BM_TodayLayoutPage");
    for (const char* old : {"BM_OldLayoutPageOfTheSameSize/0", "BM_OldLayoutPageOfTheSameSize/1"}) {
        const auto other = t.find(old);
        if (today != t.end() && other != t.end() && other->second > 0) {
            std::printf("today's page / %s (processor time): %.2f (goal: at most 3)\n", old,
                        today->second / other->second);
        }
    }
    benchmark::Shutdown();
    return 0;
}
