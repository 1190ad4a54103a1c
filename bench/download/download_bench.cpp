// The download engine's latency figures: from a slot's stop (its server sending nothing) to
// its next download, the main thread's time per completion notice with 100 000 addresses
// already in the stop list, and how long a run whose five picture hosts trickle takes to end.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "download/engine_parts.h"
#include "download/test_servers.h"
#include "net/raw_server.h"

using namespace lovidar;
using namespace lovidar::test;
using Clock = std::chrono::steady_clock;

namespace {

// Times every queued call delivered to a download slot: the completion notices.
class TimingApp : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        if (event->type() != QEvent::MetaCall || !qobject_cast<DownloadSlot*>(receiver))
            return QCoreApplication::notify(receiver, event);
        const auto start = Clock::now();
        const bool handled = QCoreApplication::notify(receiver, event);
        noticeTimes.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        return handled;
    }

    std::vector<double> noticeTimes;
};

TimingApp* timingApp = nullptr;

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

// Stop on a slot whose server sends nothing: until stop() has returned with the next download
// started on its worker, and until that download's request has reached the server.
void BM_StopLatency(benchmark::State& state) {
    const bool untilOnTheWire = state.range(0) != 0;
    StallServer silent(true);
    EngineParts parts;
    parts.dispatcher.resetRun();
    for (int i = 0; i < 100000; ++i)
        parts.urlList.add(silent.url("/s" + std::to_string(i) + ".jpg"));
    DownloadSlot& slot = *parts.downloadSlots[0];
    slot.requestStart();
    int requests = 1;
    silent.waitFor([&](const auto& c) { return c.requests == requests; });
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        slot.stop();
        ++requests;
        if (untilOnTheWire)
            silent.waitFor([&](const auto& c) { return c.requests == requests; });
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        times.push_back(seconds);
        if (!untilOnTheWire)
            silent.waitFor([&](const auto& c) { return c.requests == requests; });
    }
    state.counters["p50_ms"] = percentile(times, 0.5) * 1e3;
    state.counters["max_ms"] = percentile(times, 1.0) * 1e3;
}
BENCHMARK(BM_StopLatency)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"on_wire"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300);

// Five slots download small pictures from a local server into a folder whose stop list holds
// 100 000 addresses of about 100 bytes; each completion notice is timed on the main thread.
void BM_CompletionNotice(benchmark::State& state) {
    const int pictures = 3000;
    PictureServer server;
    server.answer("/p.jpg", pictureBytes(std::string(10 * 1024, 'x')));
    std::vector<double> all;
    for (auto _ : state) {
        state.PauseTiming();
        EngineParts parts;
        std::string stopFile = "<запрос>\r\n\r\n";
        for (int i = 0; i < 100000; ++i)
            stopFile += "https://images.example.org/collection/" + std::to_string(i) +
                        "/a-fairly-long-picture-name-for-a-realistic-line.jpg\r\n";
        writeFile(parts.path("stopurls.txt"), stopFile);
        parts.stopList.openStopList(parts.folder);
        std::vector<std::string> addresses;
        for (int i = 0; i < pictures; ++i)
            addresses.push_back(server.url("/p.jpg?n=" + std::to_string(i)));
        server.answer("/p.jpg", pictureBytes(std::string(10 * 1024, 'x')));
        timingApp->noticeTimes.clear();
        state.ResumeTiming();

        parts.run(addresses);
        waitUntil([&] { return parts.allIdle() && parts.dispatcher.endOfList(); }, 600000);

        state.PauseTiming();
        all.insert(all.end(), timingApp->noticeTimes.begin(), timingApp->noticeTimes.end());
        state.ResumeTiming();
    }
    double sum = 0;
    for (double t : all)
        sum += t;
    state.counters["notices"] = static_cast<double>(all.size());
    state.counters["mean_ms"] = all.empty() ? 0 : sum / static_cast<double>(all.size()) * 1e3;
    state.counters["p50_ms"] = percentile(all, 0.5) * 1e3;
    state.counters["p99_ms"] = percentile(all, 0.99) * 1e3;
    state.counters["max_ms"] = percentile(all, 1.0) * 1e3;
    // The notice whose request finds the list exhausted also has the stop list stamped, which
    // rewrites the whole file once per run.
    state.counters["over_1ms"] = static_cast<double>(
        std::count_if(all.begin(), all.end(), [](double t) { return t > 1e-3; }));
}
BENCHMARK(BM_CompletionNotice)->Unit(benchmark::kMillisecond)->Iterations(2);

// Five pictures on five hosts that each send their answer's head, a picture's start and then a
// byte a second, as a hostile host may: the five slots are held until the speed floor (with
// its real values) fails them. The time from the run's start until every slot is idle.
void BM_FiveTricklingHosts(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::unique_ptr<RawServer>> hosts;
        std::vector<std::string> addresses;
        for (int i = 0; i < 5; ++i) {
            hosts.push_back(std::make_unique<RawServer>([](int socket) {
                readRequestHead(socket);
                sendAll(socket, responseHead(200, 100000) + "\xFF\xD8\xFF\xE0");
                trickle(socket, std::chrono::seconds(1));
            }));
            addresses.push_back(hosts.back()->address("/slow.jpg"));
        }
        EngineParts parts;
        const auto start = Clock::now();
        parts.run(addresses);
        if (!waitUntil([&] { return parts.allIdle() && parts.dispatcher.endOfList(); },
                       15 * 60 * 1000)) {
            state.SkipWithError("the slots were still busy after 15 minutes");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}
BENCHMARK(BM_FiveTricklingHosts)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    static int appArgc = 1;
    static char name[] = "download-bench";
    static char* appArgv[] = {name, nullptr};
    TimingApp app(appArgc, appArgv);
    timingApp = &app;
    ensureApp();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
