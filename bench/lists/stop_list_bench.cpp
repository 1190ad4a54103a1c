// Records 1 000 new addresses into a stop list that already holds 100 000 addresses of about
// 100 bytes, and into an empty one; prints both times, their ratio and the bytes written to
// disk per new address.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "lists/stop_list.h"

namespace {

using lovidar::StopCheck;
using lovidar::StopList;

constexpr int kNew = 1000;

std::string address(long i) {
    std::string text = "https://img" + std::to_string(i % 97) + ".example-pictures.net/photos/" +
                       std::to_string(i) + "/";
    text.resize(96, 'p');
    return text + ".jpg";
}

// Bytes this process has handed to write() so far.
long long bytesWritten() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "wchar:")
            return value;
    }
    return -1;
}

// On the build's own disk, not a tmpfs, so the syncs of a rewrite cost what they cost.
class BenchFolder {
public:
    BenchFolder() {
        std::string pattern = std::filesystem::current_path() / "lovidar-bench-lists-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        m_path = pattern;
    }
    ~BenchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

std::string existingFile(long count) {
    std::string text = "https://yandex.ru/images/search?p=0&text=cats\r\n\r\n";
    text.reserve(static_cast<std::size_t>(count) * 102 + 64);
    for (long i = 0; i < count; ++i) {
        text += address(i);
        text += "\r\n";
    }
    return text;
}

// A list kept from earlier runs is on the disk, not still waiting in the cache to be written.
void writeAtRest(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::fsync(fd) != 0)
        std::abort();
    ::close(fd);
}

void BM_RecordNewAddresses(benchmark::State& state) {
    const long existing = state.range(0);
    const std::string file = existingFile(existing);
    std::vector<std::string> fresh;
    for (long i = existing; i < existing + kNew; ++i)
        fresh.push_back(address(i));
    BenchFolder folder;
    const std::string path = folder.path() + "/stopurls.txt";
    long long written = 0;
    for (auto _ : state) {
        // Only the checks are timed: not the setting up, nor removing the list and its file.
        state.PauseTiming();
        if (existing > 0)
            writeAtRest(path, file);
        std::optional<StopList> list(
            std::in_place, [] { return std::string("https://yandex.ru/images/search?p=1"); });
        list->openStopList(folder.path());
        const long long before = bytesWritten();
        state.ResumeTiming();

        for (const auto& text : fresh) {
            if (list->checkStopList(text) != StopCheck::New)
                state.SkipWithError("an address was not new");
        }

        state.PauseTiming();
        written += bytesWritten() - before;
        list.reset();
        std::filesystem::remove(path);
        state.ResumeTiming();
    }
    state.counters["bytes_per_new_address"] =
        static_cast<double>(written) / static_cast<double>(state.iterations() * kNew);
    state.counters["line_bytes"] = static_cast<double>(fresh.front().size() + 2);
}

BENCHMARK(BM_RecordNewAddresses)->Arg(0)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenStopList(benchmark::State& state) {
    BenchFolder folder;
    { writeAtRest(folder.path() + "/stopurls.txt", existingFile(state.range(0))); }
    for (auto _ : state) {
        StopList list([] { return std::string(); });
        list.openStopList(folder.path());
        benchmark::DoNotOptimize(list.lines().count());
    }
}

BENCHMARK(BM_OpenStopList)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the real time per iteration of each run so that the ratio can be printed.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration)
                m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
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
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.times();
    const auto full = t.find("BM_RecordNewAddresses/100000/real_time");
    const auto empty = t.find("BM_RecordNewAddresses/0/real_time");
    if (full != t.end() && empty != t.end() && empty->second > 0) {
        std::printf("1000 new addresses: %.2f ms into 100 000, %.2f ms into an empty list\n",
                    full->second, empty->second);
        std::printf("ratio 100 000 / empty: %.2f (goal: at most 2)\n",
                    full->second / empty->second);
    }
    benchmark::Shutdown();
    return 0;
}
