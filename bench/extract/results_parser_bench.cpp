// Speed of the results page parser on a large generated results page, beside a bare scan
// that only counts the result block start markers with memmem.
#include "extract/results_parser.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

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

// Keeps the processor time per iteration of each benchmark so that their ratio can be printed.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration) {
                m_times[run.run_name.function_name] = run.GetAdjustedCPUTime();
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
    benchmark::Shutdown();
    return 0;
}
