// Figures for the getter and the page text conversion: utf8ToAnsi against a plain copy,
// a 200 MB file fetch against the curl command, and how soon abort() ends a transfer.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/http_get.h"
#include "net/http_global.h"
#include "net/raw_server.h"
#include "net/temp_dir.h"
#include "search/utf8_to_ansi.h"

extern char** environ;

namespace {

using namespace lovidar;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kPageBytes = 20u << 20;
constexpr std::size_t kFileBytes = 200u << 20;

// Mostly markup and addresses, with Cyrillic captions as on a results page.
const std::string& page() {
    static const std::string text = [] {
        const std::string block =
            "<div class=\"serp-item\" data-bem='{\"serp-item\":{\"img_href\":\"https://img.example."
            "com/photos/2016/cat-12345.jpg\",\"w\":1280,\"h\":720}}'><a href=\"/images/search?p=0"
            "&text=cat\">\xD0\x9A\xD0\xBE\xD1\x82\xD0\xB8\xD0\xBA \xD0\xBD\xD0\xB0 "
            "\xD0\xBF\xD0\xBE\xD0\xB4\xD0\xBE\xD0\xBA\xD0\xBE\xD0\xBD\xD0\xBD\xD0\xB8\xD0\xBA"
            "\xD0\xB5</a></div>\n";
        std::string out;
        out.reserve(kPageBytes + block.size());
        while (out.size() < kPageBytes) {
            out += block;
        }
        out.resize(kPageBytes);
        return out;
    }();
    return text;
}

void BM_PlainCopy(benchmark::State& state) {
    for (auto _ : state) {
        std::string copy = page();
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page().size()));
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);

void BM_Utf8ToAnsi_Utf8(benchmark::State& state) {
    for (auto _ : state) {
        std::string text = utf8ToAnsi(page(), "UTF-8");
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page().size()));
}
BENCHMARK(BM_Utf8ToAnsi_Utf8)->Unit(benchmark::kMillisecond);

void BM_Utf8ToAnsi_Cp1251(benchmark::State& state) {
    for (auto _ : state) {
        std::string text = utf8ToAnsi(page(), "CP1251");
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page().size()));
}
BENCHMARK(BM_Utf8ToAnsi_Cp1251)->Unit(benchmark::kMillisecond);

// Serves kFileBytes to every request, as fast as the socket takes them.
test::RawServer& fileServer() {
    static test::RawServer server([](int socket) {
        if (test::readRequestHead(socket).empty()) {
            return;
        }
        static const std::string chunk(1u << 20, 'p');
        if (!test::sendAll(socket, test::responseHead(200, kFileBytes))) {
            return;
        }
        for (std::size_t sent = 0; sent < kFileBytes; sent += chunk.size()) {
            if (!test::sendAll(socket, chunk)) {
                return;
            }
        }
    });
    return server;
}

test::TempDir& benchDir() {
    static test::TempDir dir;
    return dir;
}

void BM_Fetch200MB_Getter(benchmark::State& state) {
    const std::string address = fileServer().address("/big.bin");
    const std::string path = benchDir().file("getter.bin");
    for (auto _ : state) {
        THIHTTP_Get getter;
        getter.setAddressSource([&] { return address; });
        getter.setFileNameSource([&] { return path; });
        getter.download();
    }
    if (std::filesystem::file_size(path) != kFileBytes) {
        state.SkipWithError("the getter's file is incomplete");
    }
}
BENCHMARK(BM_Fetch200MB_Getter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Fetch200MB_CurlTool(benchmark::State& state) {
    const std::string address = fileServer().address("/big.bin");
    const std::string path = benchDir().file("curl.bin");
    std::vector<std::string> words{"curl", "-s", "-o", path, address};
    std::vector<char*> argv;
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    for (auto _ : state) {
        pid_t child = 0;
        int status = 0;
        if (posix_spawnp(&child, "curl", nullptr, nullptr, argv.data(), environ) != 0 ||
            waitpid(child, &status, 0) != child || status != 0) {
            state.SkipWithError("the curl command failed");
            return;
        }
    }
    if (std::filesystem::file_size(path) != kFileBytes) {
        state.SkipWithError("curl's file is incomplete");
    }
}
BENCHMARK(BM_Fetch200MB_CurlTool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A server that takes the request and then sends nothing at all.
struct SilentServer {
    std::mutex lock;
    std::condition_variable changed;
    int requests = 0;
    test::RawServer server{[this](int socket) {
        if (!test::readRequestHead(socket).empty()) {
            {
                std::lock_guard guard(lock);
                ++requests;
            }
            changed.notify_all();
        }
        test::waitForClose(socket);
    }};
};

void BM_AbortLatency(benchmark::State& state) {
    static SilentServer silent;
    const std::string address = silent.server.address("/stall");
    double longest = 0;
    for (auto _ : state) {
        THIHTTP_Get getter;
        getter.setAddressSource([&] { return address; });
        Clock::time_point returned;
        int before = 0;
        {
            std::lock_guard guard(silent.lock);
            before = silent.requests;
        }
        std::thread worker([&] {
            getter.download();
            returned = Clock::now();
        });
        {
            std::unique_lock guard(silent.lock);
            silent.changed.wait(guard, [&] { return silent.requests > before; });
        }
        const auto aborted = Clock::now();
        getter.abort();
        worker.join();
        const double seconds = std::chrono::duration<double>(returned - aborted).count();
        longest = std::max(longest, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["longest_ms"] = longest * 1000;
}
BENCHMARK(BM_AbortLatency)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);

// Prints the runs as usual and keeps each one's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.iterations > 0) {
                m_seconds[run.benchmark_name()] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double seconds(const std::string& prefix) const {
        for (const auto& [name, value] : m_seconds) {
            if (name.rfind(prefix, 0) == 0) {
                return value;
            }
        }
        return 0;
    }

private:
    std::map<std::string, double> m_seconds;
};

} // namespace

int main(int argc, char** argv) {
    HttpGlobal http;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ratio = [&](const char* a, const char* b) {
        const double below = reporter.seconds(b);
        return below > 0 ? reporter.seconds(a) / below : 0.0;
    };
    std::printf("\nutf8ToAnsi to UTF-8 / plain copy, time: %.2f\n",
                ratio("BM_Utf8ToAnsi_Utf8", "BM_PlainCopy"));
    std::printf("utf8ToAnsi to CP1251 / plain copy, time: %.2f\n",
                ratio("BM_Utf8ToAnsi_Cp1251", "BM_PlainCopy"));
    std::printf("200 MB into a file, getter / curl -o, wall time: %.2f (goal <= 1.2)\n",
                ratio("BM_Fetch200MB_Getter", "BM_Fetch200MB_CurlTool"));
    std::printf("abort to return of download, mean: %.2f ms (goal <= 50 ms)\n",
                reporter.seconds("BM_AbortLatency") * 1000);
    benchmark::Shutdown();
    return 0;
}
