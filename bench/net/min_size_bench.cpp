// The bytes a picture refused by a minimum size costs: a 4000x100 JPEG of about 1 MB, too low
// for 800x600, fetched with the minimum (it stops at its header) and without it (whole). The
// server counts what it managed to send before the getter closed the connection, and the
// getter what it took of the body.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>

#include "net/http_getter.h"
#include "net/http_global.h"
#include "net/picture_bytes.h"
#include "net/raw_server.h"
#include "net/temp_dir.h"

namespace {

using namespace lovidar;

void BM_PictureRefusedByMinimumSize(benchmark::State& state) {
    const bool minimum = state.range(0) != 0;
    static HttpGlobal global;
    const std::string picture = test::largeJpeg(4000, 100, 1u << 20);
    std::atomic<std::size_t> sent{0};
    test::RawServer server([&](int socket) {
        test::readRequestHead(socket);
        test::sendAll(socket,
                      test::responseHead(200, picture.size(), "Content-Type: image/jpeg\r\n"));
        // In pieces, so that what a closed connection refuses is not counted as sent.
        constexpr std::size_t kPiece = 16 * 1024;
        for (std::size_t at = 0; at < picture.size(); at += kPiece) {
            if (!test::sendAll(socket, std::string_view(picture).substr(at, kPiece)))
                break;
            sent += std::min(kPiece, picture.size() - at);
        }
    });
    test::TempDir dir;
    std::size_t received = 0;
    std::size_t fetches = 0;
    for (auto _ : state) {
        const std::string path = dir.file("picture.jpg");
        HttpGetter getter;
        getter.setAddressSource([&] { return server.address("/wide.jpg"); });
        getter.setFileNameSource([&] { return path; });
        if (minimum)
            getter.setMinimumSize(PictureSize{800, 600});
        getter.download();
        received += getter.outcome().received;
        ++fetches;
        std::filesystem::remove(path);
    }
    state.counters["body_bytes_taken"] =
        benchmark::Counter(static_cast<double>(received) / static_cast<double>(fetches));
    state.counters["bytes_sent_by_server"] =
        benchmark::Counter(static_cast<double>(sent.load()) / static_cast<double>(fetches));
    state.counters["picture_bytes"] = benchmark::Counter(static_cast<double>(picture.size()));
}
BENCHMARK(BM_PictureRefusedByMinimumSize)
    ->ArgName("minimum")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
