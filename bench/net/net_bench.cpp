// Figures for the getter and the page text conversion: utf8ToAnsi against a plain copy,
// a 200 MB file fetch and a thousand small pictures against the curl command, how soon
// abort() ends a transfer, and what the check of a picture's end costs.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/http_getter.h"
#include "net/http_global.h"
#include "net/picture_end.h"
#include "net/raw_server.h"
#include "net/temp_dir.h"
#include "search/utf8_to_ansi.h"

// Times conversions, fetches and aborts, then turns the measured times into ratios. RatioReporter
// stores each run's time per iteration under its benchmark name, and main divides pairs of them
// once all runs have ended. The servers, the temporary directory and the page text live in
// function statics, built on first use and shared, so the getter and the curl command fetch from
// the same server code. HttpGlobal is created in main before the first benchmark and outlives the
// last. The names main looks up must remain prefixes of the registered names, or the figure prints
// as zero.
extern char** environ;

namespace {

using namespace lovidar;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kPageBytes = 20u << 20;
// Must stay a multiple of the 1 MiB chunk in fileServer(), whose loop sends whole chunks only: 200
// MiB makes exactly 200 of them, matching the length announced in the head.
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
        // The loop below overshoots the target by less than one block, so this much room spares
        // any reallocation; the resize then cuts the surplus off.
        out.reserve(kPageBytes + block.size());
        while (out.size() < kPageBytes) {
            out += block;
        }
        out.resize(kPageBytes);
        return out;
    }();
    return text;
}

// A JPEG of 10 KB as a camera's coded data looks to the check: noise, each 0xFF followed by
// 0x00; fed in one piece, as a picture this small arrives.
void BM_PictureEndCheck(benchmark::State& state) {
    // The explicit length keeps the embedded zero byte, where construction from a plain C string
    // would stop.
    std::string jpeg("\xFF\xD8\xFF\xDA\0\x02", 6);
    std::uint32_t noise = 12345;
    // Leaves two bytes for the end marker. If the last free place draws 0xFF, its 0x00 goes one
    // past, so the picture comes to 10240 or 10241 bytes.
    while (jpeg.size() < 10 * 1024 - 2) {
        // Unsigned arithmetic wraps modulo 2^32, so every run checks the same bytes. The byte is
        // taken from the top because the low bits of such a generator repeat after short periods.
        noise = noise * 1103515245 + 12345;
        const char byte = static_cast<char>(noise >> 24);
        jpeg += byte;
        if (byte == '\xFF') {
            jpeg += '\0';
        }
    }
    jpeg += "\xFF\xD9";
    for (auto _ : state) {
        PictureEnd end;
        end.take(jpeg);
        benchmark::DoNotOptimize(end.verdict(true));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * jpeg.size()));
}
BENCHMARK(BM_PictureEndCheck)->Unit(benchmark::kMicrosecond);

// The divisor of both conversion ratios in main: one allocation and copy of the same text the
// conversions read. DoNotOptimize keeps the compiler from dropping a copy nobody uses.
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
        // A whole JPEG: its start and a scan, then the scan's data, then its end.
        static const std::string chunk(1u << 20, 'p');
        // Both edge chunks keep the size of a plain one: 6 bytes of start plus the filler without
        // its first 6, and the filler without 2 plus 2 bytes of end. The filler holds no 0xFF, so
        // no marker appears before the real end.
        static const std::string first = std::string("\xFF\xD8\xFF\xDA\0\x02", 6) + chunk.substr(6);
        static const std::string last = chunk.substr(2) + "\xFF\xD9";
        if (!test::sendAll(socket, test::responseHead(200, kFileBytes))) {
            return;
        }
        for (std::size_t sent = 0; sent < kFileBytes; sent += chunk.size()) {
            // True for the chunk that reaches the total: with 1 MiB chunks that is the one
            // starting at 199 MiB.
            const bool ending = sent + chunk.size() >= kFileBytes;
            if (!test::sendAll(socket, sent == 0 ? first : ending ? last : chunk)) {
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
        // A new getter each time, so its set-up is part of the measured time. Both sources capture
        // locals by reference, which is fine as download() finishes within the iteration.
        HttpGetter getter;
        getter.setAddressSource([&] { return address; });
        getter.setFileNameSource([&] { return path; });
        getter.download();
    }
    // Looks at the file once, after the timed loop, so it vouches for what the last iteration left
    // at the shared path.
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
        // The pointers lead into the strings of words, so words must not grow or change while argv
        // is in use. The null pointer added after the loop ends the list, as posix_spawnp
        // requires.
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    for (auto _ : state) {
        pid_t child = 0;
        int status = 0;
        // posix_spawnp returns an error number, not -1, and the || skips the wait when no child
        // was started. A status other than 0 covers both a failing exit code and death by a
        // signal. The measured time includes starting the process.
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

constexpr int kPictures = 1000;
constexpr std::size_t kPictureBytes = 10240;

// Serves a picture of kPictureBytes to every request, keeping connections open. Reads in
// blocks, not byte by byte, so that the server costs little beside the clients measured.
test::RawServer& pictureServer() {
    static test::RawServer server([](int socket) {
        // The body is 6 bytes of start, 10232 of filler and 2 of end, together the 10240 the head
        // announces; on a connection kept open a different length would throw the client off at
        // the next answer.
        static const std::string answer = test::keepAliveHead(200, kPictureBytes) +
                                          std::string("\xFF\xD8\xFF\xDA\0\x02", 6) +
                                          std::string(kPictureBytes - 8, 'j') + "\xFF\xD9";
        std::string input;
        char block[4096];
        for (;;) {
            const ssize_t got = ::recv(socket, block, sizeof block, 0);
            if (got <= 0) {
                return;
            }
            input.append(block, static_cast<std::size_t>(got));
            // One block may hold several request heads or only part of one. Each complete head is
            // cut off and answered, and an unfinished rest waits in input for the next recv. A
            // request with a body would not fit this scheme, as its body would be read as the
            // start of the next head.
            for (auto end = input.find("\r\n\r\n"); end != std::string::npos;
                 end = input.find("\r\n\r\n")) {
                input.erase(0, end + 4);
                if (!test::sendAll(socket, answer)) {
                    return;
                }
            }
        }
    });
    return server;
}

std::string pictureAddress(int i) {
    return pictureServer().address("/img/" + std::to_string(i) + ".jpg");
}

std::string pictureFile(const std::string& folder, int i) {
    std::filesystem::create_directories(benchDir().file(folder));
    return benchDir().file(folder + "/" + std::to_string(i) + ".jpg");
}

bool allPictures(const std::string& folder) {
    for (int i = 0; i < kPictures; ++i) {
        std::error_code error;
        // On a missing file this overload sets error and returns the largest value of its type,
        // which never equals the picture size, so error needs no check of its own.
        if (std::filesystem::file_size(pictureFile(folder, i), error) != kPictureBytes) {
            return false;
        }
    }
    return true;
}

// A new getter for every picture, as the download slots take them, on state.range(0)
// threads at once.
void BM_Pictures_Getter(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const std::string folder = "getter-" + std::to_string(threads);
    std::vector<std::string> addresses;
    std::vector<std::string> paths;
    // Done before the timed loop, so that starting the server, creating the folder and building
    // the strings are not measured. The workers then only read both vectors.
    for (int i = 0; i < kPictures; ++i) {
        addresses.push_back(pictureAddress(i));
        paths.push_back(pictureFile(folder, i));
    }
    const int connectionsBefore = pictureServer().connections();
    for (auto _ : state) {
        std::atomic<int> next{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&] {
                // The atomic counter hands each index to exactly one thread, and a faster thread
                // simply takes more. Each thread stops at its first index past the end, so with
                // five threads the counter finishes at 1005.
                for (int i = next++; i < kPictures; i = next++) {
                    HttpGetter getter;
                    getter.setAddressSource([&] { return addresses[i]; });
                    getter.setFileNameSource([&] { return paths[i]; });
                    getter.download();
                }
            });
        }
        for (auto& worker : workers) {
            worker.join();
        }
    }
    // Counts new connections over all iterations together: 5000 pictures at five iterations, so a
    // figure far below that means connections were reused.
    state.counters["connections"] = pictureServer().connections() - connectionsBefore;
    if (!allPictures(folder)) {
        state.SkipWithError("the getter's pictures are incomplete");
    }
}
BENCHMARK(BM_Pictures_Getter)
    ->Arg(1)
    ->Arg(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// The same pictures through the curl command, one after another on its reused connection.
// (Its parallel mode is compared through lovidar-cli and nginx: against this server with a
// thread per connection it measures the machine's scheduling more than curl.)
void BM_Pictures_CurlTool(benchmark::State& state) {
    const std::string folder = "curl";
    const std::string config = benchDir().file(folder + ".config");
    {
        // The inner scope closes the stream, and so flushes it, before curl reads the file. Each
        // url line is paired with the output line after it.
        std::ofstream out(config);
        for (int i = 0; i < kPictures; ++i) {
            out << "url = \"" << pictureAddress(i) << "\"\noutput = \"" << pictureFile(folder, i)
                << "\"\n";
        }
    }
    std::vector<std::string> words{"curl", "-s", "-K", config};
    std::vector<char*> argv;
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const int connectionsBefore = pictureServer().connections();
    for (auto _ : state) {
        pid_t child = 0;
        int status = 0;
        if (posix_spawnp(&child, "curl", nullptr, nullptr, argv.data(), environ) != 0 ||
            waitpid(child, &status, 0) != child || status != 0) {
            state.SkipWithError("the curl command failed");
            return;
        }
    }
    state.counters["connections"] = pictureServer().connections() - connectionsBefore;
    if (!allPictures(folder)) {
        state.SkipWithError("curl's pictures are incomplete");
    }
}
BENCHMARK(BM_Pictures_CurlTool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A server that takes the request and then sends nothing at all.
struct SilentServer {
    // The handler in server uses the three members above it, so they must be declared first: they
    // are then built before the server starts and destroyed after it.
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
        // Holds the connection open without an answer, so the client stays waiting until it closes
        // the connection itself.
        test::waitForClose(socket);
    }};
};

void BM_AbortLatency(benchmark::State& state) {
    static SilentServer silent;
    const std::string address = silent.server.address("/stall");
    double longest = 0;
    for (auto _ : state) {
        HttpGetter getter;
        getter.setAddressSource([&] { return address; });
        Clock::time_point returned;
        int before = 0;
        {
            std::lock_guard guard(silent.lock);
            // Read before the worker starts. The server is shared by all iterations and its count
            // only grows, so the wait below needs this value to tell the new request from earlier
            // ones.
            before = silent.requests;
        }
        std::thread worker([&] {
            getter.download();
            returned = Clock::now();
        });
        {
            std::unique_lock guard(silent.lock);
            // Waiting for the request to arrive makes abort() hit a transfer under way, not one
            // that has yet to begin. The predicate also covers a request counted before the wait
            // starts.
            silent.changed.wait(guard, [&] { return silent.requests > before; });
        }
        // Taken before the call, so the time spent inside abort() counts too. The worker writes
        // returned, and join() makes it visible here before it is read.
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
            // A run without iterations, such as one skipped with an error, has no time to keep and
            // would divide by zero.
            if (run.iterations > 0) {
                m_seconds[run.benchmark_name()] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Matches by prefix because the library appends parts such as "/iterations:5/real_time" to the
    // name. The first match in name order wins, and 0 means the benchmark did not run, for
    // instance when filtered out.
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
        // A missing or failed divisor gives 0.00 in place of a division by zero.
        const double below = reporter.seconds(b);
        return below > 0 ? reporter.seconds(a) / below : 0.0;
    };
    std::printf("\nutf8ToAnsi to UTF-8 / plain copy, time: %.2f\n",
                ratio("BM_Utf8ToAnsi_Utf8", "BM_PlainCopy"));
    std::printf("utf8ToAnsi to CP1251 / plain copy, time: %.2f\n",
                ratio("BM_Utf8ToAnsi_Cp1251", "BM_PlainCopy"));
    std::printf("200 MB into a file, getter / curl -o, wall time: %.2f (goal <= 1.2)\n",
                ratio("BM_Fetch200MB_Getter", "BM_Fetch200MB_CurlTool"));
    // The slash after the 1 ends the argument, so a later registration with 10 threads would not
    // match.
    std::printf("%d pictures of 10 KB one at a time, a new getter each / curl -K: %.2f\n",
                kPictures, ratio("BM_Pictures_Getter/1/", "BM_Pictures_CurlTool"));
    // Seconds for a whole iteration become milliseconds per picture: 0.5 s is 500 ms, over 1000
    // pictures 0.5 ms.
    std::printf("%d pictures of 10 KB on five threads, a new getter each: %.3f ms a picture\n",
                kPictures, reporter.seconds("BM_Pictures_Getter/5/") * 1000 / kPictures);
    std::printf("abort to return of download, mean: %.2f ms (goal <= 50 ms)\n",
                reporter.seconds("BM_AbortLatency") * 1000);
    benchmark::Shutdown();
    return 0;
}
