// A process recording addresses is killed at random moments, many times over: its stop list
// must stay a well-formed file that holds every address it had answered as new, and every
// address that came with LF line ends (written by an editor, or appended with echo between
// the runs).
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "lists/line_list.h"
#include "lists/temp_folder.h"

extern char** environ;

namespace lovidar {
namespace {

struct ChildRun {
    std::string output;
    bool killed = false;
};

// Starts the helper on [first, first + count) and kills it once it has printed `killAfter`
// lines (at once for 0); a helper that ends by itself first is left to end.
ChildRun runChild(const std::string& folder, long first, long count, int killAfter) {
    int fds[2];
    if (::pipe(fds) != 0)
        ADD_FAILURE() << "pipe";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::string firstText = std::to_string(first), countText = std::to_string(count);
    std::string program = LOVIDAR_KILL_CHILD;
    char* argv[] = {program.data(), const_cast<char*>(folder.c_str()), firstText.data(),
                    countText.data(), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    ChildRun run;
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << program;
        ::close(fds[0]);
        return run;
    }

    int lines = 0;
    char buffer[4096];
    if (killAfter == 0)
        run.killed = ::kill(pid, SIGKILL) == 0;
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        run.output.append(buffer, static_cast<std::size_t>(n));
        for (ssize_t i = 0; i < n; ++i)
            lines += buffer[i] == '\n';
        if (!run.killed && lines >= killAfter)
            run.killed = ::kill(pid, SIGKILL) == 0;
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const bool killedOrDone = (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ||
                              (WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(killedOrDone) << "status " << status;
    return run;
}

void appendWithEcho(const std::string& path, const std::string& line) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << line << "\n";
}

TEST(StopListKill, RecordedAddressesSurviveSigkill) {
    test::TempFolder folder;
    const std::string path = folder / "stopurls.txt";
    std::mt19937 random(std::random_device{}());
    std::map<long, std::string> printed;
    // The list starts as an LF file; the first save of the first run rewrites it with CR LF.
    std::vector<std::string> lineFed;
    std::string lineFedFile = "<запрос>\n\n";
    for (int i = 0; i < 40; ++i) {
        lineFed.push_back("http://editor.example.net/" + std::to_string(i) + ".jpg");
        lineFedFile += lineFed.back() + "\n";
    }
    test::writeFile(path, lineFedFile);
    long next = 0;
    int killedRuns = 0;
    int rounds = 0;
    const auto start = std::chrono::steady_clock::now();
    // The time cap only shortens a fast run: a slow machine still gets enough rounds for the
    // counts checked at the end.
    constexpr int kMinRounds = 15;
    for (int round = 0; round < 60; ++round) {
        if (round >= kMinRounds &&
            std::chrono::steady_clock::now() - start > std::chrono::seconds(5))
            break;
        ++rounds;
        // A whole last line is followed by another, as `echo address >> stopurls.txt` does.
        if (round % 3 == 2 && test::readFile(path).ends_with("\n")) {
            lineFed.push_back("http://echo.example.net/" + std::to_string(round) + ".jpg");
            appendWithEcho(path, lineFed.back());
        }
        const std::string before = test::readFile(path);
        const int killAfter = random() % 4 == 0 ? 0 : static_cast<int>(random() % 200);
        const ChildRun run = runChild(folder.path(), next, 200, killAfter);
        killedRuns += run.killed;

        std::size_t pos = 0;
        for (auto end = run.output.find('\n'); end != std::string::npos;
             pos = end + 1, end = run.output.find('\n', pos)) {
            const std::string line = run.output.substr(pos, end - pos);
            const auto space = line.find(' ');
            ASSERT_NE(space, std::string::npos) << line;
            const long index = std::stol(line.substr(0, space));
            // Printed twice means an address answered as new was lost from the file.
            ASSERT_TRUE(printed.emplace(index, line.substr(space + 1)).second)
                << "address " << index << " answered new again in round " << round;
            next = std::max(next, index + 1);
        }
        ASSERT_EQ(pos, run.output.size()) << "a cut line in the helper's output";

        const std::string after = test::readFile(path);
        LineList lines;
        lines.setText(after);
        // A run killed before its first save leaves the file as it found it. Any save makes it
        // a CR LF file whole, but for the start of a line that a kill inside an append's write
        // can leave (never answered as new; the next save rewrites it away).
        if (!(run.output.empty() && after == before)) {
            std::string whole = after;
            if (const auto end = whole.rfind("\r\n");
                end + 2 != whole.size() && end != std::string::npos)
                whole.resize(end + 2);
            LineList wellFormed;
            wellFormed.setText(whole);
            ASSERT_EQ(wellFormed.text(), whole) << "not a well-formed list after round " << round;
        }
        ASSERT_GE(lines.count(), 2);
        EXPECT_TRUE(lines.line(0) == "<запрос>" ||
                    lines.line(0).starts_with("https://yandex.ru/images/search?p="))
            << lines.line(0);
        EXPECT_EQ(lines.line(1), "");
        for (const auto& [index, address] : printed)
            ASSERT_NE(lines.indexOf(address), -1) << "address " << index << " lost";
        for (const auto& address : lineFed)
            ASSERT_NE(lines.indexOf(address), -1) << address << " lost in round " << round;
    }
    std::printf("%d rounds, %d killed, %zu addresses\n", rounds, killedRuns, printed.size());
    EXPECT_GT(killedRuns, 10);
    EXPECT_GT(printed.size(), 100u);
}

} // namespace
} // namespace lovidar
