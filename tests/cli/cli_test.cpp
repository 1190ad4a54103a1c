// lovidar-cli end to end: the program against a local server that serves results pages and
// their pictures, checked by the files it leaves, the requests it makes and its exit status.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QTemporaryDir>

#ifdef _WIN32
#include <windows.h>

#include <csignal>
#include <cwchar>
#include <cwctype>
#include <mutex>
#include <thread>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "cli/named_results_fixture.h"
#include "download/files.h"
#include "download/test_servers.h"
#include "extract/serp_state_fixture.h"
#include "lists/foreign_link.h"
#include "lists/read_only_file.h"
#include "net/httplib_runner.h"
#include "net/picture_bytes.h"
#include "net/test_pictures.h"
#include "picture/picture_pictures.h"

namespace lovidar::test {
namespace {

// Compared as a part of standard error, both for a results page and for an uploaded picture that
// is answered with the check. The literals are joined as they stand, so each one but the last
// carries its own closing space.
const char* const kCaptchaText =
    "The search service answered with its \"I am not a robot\" check. Open the address in a "
    "browser and pass the check. Then either save the results page and give it to the "
    "program with --page-file FILE, or export the browser's cookies into a file (Netscape "
    "format) and give it with --cookies FILE.";
// Follows the message of a bad option. Messages about a file that cannot be read or decoded come
// without it, which BadOptionsAreNamedInOneLineAndGive64 marks with tryHelp = false.
const char* const kTryHelp = "Try 'lovidar-cli --help' for more information.\n";

// A file of a folder as lovidar-cli names it in its messages: joined by the system's separator.
std::string inFolder(const std::string& folder, const std::string& name) {
#ifdef _WIN32
    // Needed only where a message is compared. The tests open files with "/" on both systems, as
    // Windows takes it too.
    return folder + "\\" + name;
#else
    return folder + "/" + name;
#endif
}

// An exit code of -1 means that no status of the program's own was obtained: it did not start, was
// killed at the limit of finish(), or, on POSIX, ended by a signal. `out` and `err` hold what was
// read up to then.
struct CliResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

#ifdef _WIN32
// Windows lacks these; the cases that send them are left out of the Windows build.
#ifndef SIGHUP
#define SIGHUP 1
#endif
#ifndef SIGKILL
// With this number signal(SIGKILL) ends the program with 128 + 9 = 137, the status that the
// destructor and finish() give as well.
#define SIGKILL 9
#endif

// lovidar-cli (or another program) as a child process started with CreateProcess, with its
// standard input, output and error on pipes that a thread each reads; `wrapper` runs it (its
// arguments follow), and `workingFolder` is its current folder. Arguments are UTF-8, as this
// file's literals are, and reach the program in its wide command line.
class Cli {
public:
    // Starts the program and two reader threads and returns at once. If the start fails, m_process
    // stays null and finish() gives the default result with -1. `program` lets the same class run
    // the window program; `wrapper` comes before it in the command line.
    explicit Cli(const std::vector<std::string>& args,
                 const std::vector<std::string>& environment = {},
                 const std::string& program = LOVIDAR_CLI_PATH,
                 const std::vector<std::string>& wrapper = {},
                 const std::string& workingFolder = {}) {
        std::vector<std::string> argStrings = wrapper;
        argStrings.push_back(program);
        argStrings.insert(argStrings.end(), args.begin(), args.end());
        // Windows passes one string and leaves the splitting to the program, so each argument is
        // quoted by itself and joined with a space. The first one is not quoted specially: it is
        // the program's path.
        std::wstring commandLine;
        for (const auto& arg : argStrings)
            commandLine += (commandLine.empty() ? L"" : L" ") + quoted(wide(arg));

        // Variables given replace those of the same name; "NAME" alone removes one.
        std::vector<std::wstring> envStrings{L"no_proxy=127.0.0.1,localhost"};
        // These entries go in before the inherited ones are looked at, as an inherited variable is
        // taken over only if no entry of its name stands here yet.
        for (const auto& variable : environment)
            envStrings.push_back(wide(variable));
        // Names are compared in upper case because Windows does not tell "Path" from "PATH". An
        // entry without "=" has no end to find, so the whole text is its name.
        auto named = [](std::wstring_view variable) {
            return upper(std::wstring(variable.substr(0, variable.find(L'='))));
        };
        // The block is a row of null-ended strings closed by an empty one, hence the step of
        // length + 1 and the stop at a null. Entries that begin with "=" are the system's own
        // notes of the current folder of each drive and have no name to compare.
        wchar_t* const inherited = ::GetEnvironmentStringsW();
        for (const wchar_t* e = inherited; *e; e += std::wcslen(e) + 1)
            if (*e != L'=' &&
                std::none_of(envStrings.begin(), envStrings.end(),
                             [&](const std::wstring& v) { return named(v) == named(e); }))
                envStrings.emplace_back(e);
        ::FreeEnvironmentStringsW(inherited);
        // The bare names have done their work of keeping inherited variables out. They are dropped
        // only now; removed earlier, they would have let those variables through.
        std::erase_if(envStrings,
                      [](const std::wstring& v) { return v.find(L'=') == std::wstring::npos; });
        // The form CreateProcessW expects: each string with its null, then one more null for the
        // end. The block is in wide characters, which is why CREATE_UNICODE_ENVIRONMENT is passed
        // below.
        std::wstring block;
        for (const auto& e : envStrings)
            block += e + L'\0';
        block += L'\0';

        // Before any inheritable handle exists: the console's host would inherit the pipes'
        // ends and keep them open.
        shareAConsole();
        // All six pipe ends are made inheritable and the three that belong to this process are
        // taken out again below. A child that inherited in[1] would keep its own standard input
        // open and wait for an end that cannot come.
        SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE in[2], out[2], err[2];
        ::CreatePipe(&in[0], &in[1], &inheritable, 0);
        ::CreatePipe(&out[0], &out[1], &inheritable, 0);
        ::CreatePipe(&err[0], &err[1], &inheritable, 0);
        for (HANDLE own : {in[1], out[0], err[0]})
            ::SetHandleInformation(own, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        // Without this flag the three handles set below are ignored and the program would write to
        // the console.
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in[0];
        startup.hStdOutput = out[1];
        startup.hStdError = err[1];
        const std::wstring folder = wide(workingFolder);
        // CreateProcessW may write into the command line it is given, so it gets the string's own
        // buffer and not a constant. With no program name passed, Windows takes the first part of
        // the command line as the program.
        PROCESS_INFORMATION process{};
        if (::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                             CREATE_UNICODE_ENVIRONMENT, block.data(),
                             folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
            ::CloseHandle(process.hThread);
            m_process = process.hProcess;
        }
        // This process must let go of the child's ends, or the readers would wait for more output
        // after the program has ended, and joining them would hang.
        for (HANDLE theirs : {in[0], out[1], err[1]})
            ::CloseHandle(theirs);
        // The threads start last, when the pipes and every member they touch are ready. Each
        // reader owns its end and closes it when the output is over.
        m_in = in[1];
        m_readers.emplace_back([this, end = out[0]] { readAll(end, m_outText); });
        m_readers.emplace_back([this, end = err[0]] { readAll(end, m_errText); });
    }
    // A program still running is ended first. Only then can the join return, because the readers
    // stop when the last write end of their pipe is closed. After finish() the list of readers is
    // empty and there is nothing to join.
    ~Cli() {
        if (m_process != nullptr && running())
            ::TerminateProcess(m_process, 137);
        closeInput();
        for (auto& reader : m_readers)
            reader.join();
        if (m_process != nullptr)
            ::CloseHandle(m_process);
    }
    // One write, then the pipe is closed so that the program meets an end of file. A later call
    // has no pipe to write to.
    void input(const std::string& text) {
        DWORD written = 0;
        ::WriteFile(m_in, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        closeInput();
    }
    // Windows has no signals to send: the program is ended outright.
    void signal(int number) { ::TerminateProcess(m_process, 128 + number); }
    // Ctrl-C, to every program on this process's console.
    void interrupt() { ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0); }
    // There is no signal mask to read here, so loops that wait for the watcher go on at once.
    bool watchesInterrupt() const { return true; }
    // Waits up to 10 ms for the end, which paces the callers' loops. The readers drain the pipes
    // by themselves, so nothing needs to be read here. A program that did not start counts as not
    // running.
    bool running() const {
        return m_process != nullptr && ::WaitForSingleObject(m_process, 10) == WAIT_TIMEOUT;
    }
    // What the program has written to standard error so far.
    std::string errorText() const {
        // A reader thread may be appending at this moment. The text is copied under the lock and
        // given back by value, as a reference would go on being changed.
        std::lock_guard lock(m_mutex);
        return asText(m_errText);
    }
    // Closes the input, waits for the end within the limit, then collects the texts. Unlike the
    // destructor it keeps the process handle, so running() can still be asked afterwards.
    CliResult finish(int limitMs = 60000) {
        closeInput();
        CliResult result;
        if (m_process == nullptr)
            return result;
        if (::WaitForSingleObject(m_process, static_cast<DWORD>(limitMs)) != WAIT_OBJECT_0) {
            ::TerminateProcess(m_process, 137);
            ::WaitForSingleObject(m_process, INFINITE);
        } else {
            DWORD code = 0;
            ::GetExitCodeProcess(m_process, &code);
            result.exitCode = static_cast<int>(code);
        }
        // Joined before the texts are read: after this no thread writes to them, so no lock is
        // taken, and no output still in a pipe is missed. The list is cleared because a thread can
        // be joined once, and the destructor goes over it again.
        for (auto& reader : m_readers)
            reader.join();
        m_readers.clear();
        result.out = asText(m_outText);
        result.err = asText(m_errText);
        return result;
    }

    // The console this process and its programs share: a program started by Wine from a shell
    // without a terminal has none to share (and to send Ctrl-C on) until it makes one. This
    // process ignores the Ctrl-C it sends.
    static void shareAConsole() {
        // A static's initialiser runs once in the process, so however many programs are started,
        // the console is made and the handler set a single time. An output code page of 0 is the
        // sign that there is no console.
        static const bool made = [] {
            if (::GetConsoleOutputCP() == 0) {
                ::FreeConsole();
                ::AllocConsole();
            }
            ::SetConsoleCtrlHandler([](DWORD) -> BOOL { return TRUE; }, TRUE);
            return true;
        }();
        (void)made;
    }

private:
    // The C runtime writes text streams with CR LF line ends; read as text, they end in LF.
    static std::string asText(std::string bytes) {
        // Takes one CR from each CR LF and searches on from the LF that is left. "\r\r\n"
        // therefore becomes "\r\n": the CR that was part of the text stays.
        for (auto at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at))
            bytes.erase(at, 1);
        return bytes;
    }
    // The first call measures, the second fills. Empty text is answered before that, as the
    // conversion treats a length of 0 as an error.
    static std::wstring wide(const std::string& text) {
        if (text.empty())
            return {};
        const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(),
                                                 static_cast<int>(text.size()), nullptr, 0);
        std::wstring result(static_cast<std::size_t>(length), L'\0');
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                              length);
        return result;
    }
    static std::wstring upper(std::wstring text) {
        for (auto& c : text)
            c = static_cast<wchar_t>(std::towupper(c));
        return text;
    }
    // Quoted as the C runtime splits a command line: backslashes count only before a quote.
    static std::wstring quoted(const std::wstring& arg) {
        // Only blanks and quotes make quoting necessary. The empty argument needs it too: unquoted
        // it would vanish from the command line, and cases such as --site with an empty value
        // would test something else.
        if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos)
            return arg;
        std::wstring result = L"\"";
        // Backslashes are held back until it is known what follows them. Before an ordinary
        // character they are written as counted; before a quote they are doubled and one more is
        // added to escape the quote, so 1 becomes 3.
        std::size_t backslashes = 0;
        for (const wchar_t c : arg) {
            if (c == L'\\') {
                ++backslashes;
                continue;
            }
            result.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
            backslashes = 0;
            result += c;
        }
        // The closing quote comes next, so a run of backslashes at the end is doubled. A folder
        // with a blank that ends in one backslash is written with two; with one, the closing quote
        // would be taken as text.
        result.append(backslashes * 2, L'\\');
        return result + L'"';
    }
    void readAll(HANDLE end, std::string& text) {
        // Runs on its own thread until every write end of the pipe is closed and ReadFile fails.
        // The lock is held for the append alone, not during the blocking read, so errorText() does
        // not have to wait for output.
        char buffer[4096];
        DWORD got = 0;
        while (::ReadFile(end, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            std::lock_guard lock(m_mutex);
            text.append(buffer, got);
        }
        ::CloseHandle(end);
    }
    // Can be called again without effect, since the handle is set to null after closing: input(),
    // finish() and the destructor all come here.
    void closeInput() {
        if (m_in != nullptr)
            ::CloseHandle(m_in);
        m_in = nullptr;
    }

    HANDLE m_process = nullptr;
    HANDLE m_in = nullptr;
    // Guards both texts while the readers run; mutable because errorText() is const and has to
    // lock it.
    mutable std::mutex m_mutex;
    std::string m_outText;
    std::string m_errText;
    std::vector<std::thread> m_readers;
};
#else
// lovidar-cli (or another program) as a child process (posix_spawn: no fork of this threaded
// process), with its standard input, output and error on pipes; `wrapper` runs it (its
// arguments follow), and `workingFolder` is its current folder.
class Cli {
public:
    // Starts the program and returns while it runs. The parts are put together as wrapper,
    // program, arguments, and the working folder is changed in the child alone, so the test's own
    // current folder stays as it is.
    explicit Cli(const std::vector<std::string>& args,
                 const std::vector<std::string>& environment = {},
                 const std::string& program = LOVIDAR_CLI_PATH,
                 const std::vector<std::string>& wrapper = {},
                 const std::string& workingFolder = {}) {
        std::vector<std::string> argStrings = wrapper;
        argStrings.push_back(program);
        argStrings.insert(argStrings.end(), args.begin(), args.end());
        // The list points into the strings of argStrings; adding to that vector later could move
        // them and leave the pointers dangling. posix_spawn does not search PATH: argv[0] has to
        // be a path to the program or the wrapper.
        std::vector<char*> argv;
        for (auto& arg : argStrings)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        // Variables given replace those of the same name; "NAME" alone removes one.
        std::vector<std::string> envStrings{"no_proxy=127.0.0.1,localhost"};
        // The variables given go in first, as the loop below takes an inherited one only if its
        // name is not here yet. no_proxy stands in front of them, so requests to the local servers
        // bypass a proxy of the tester's.
        envStrings.insert(envStrings.end(), environment.begin(), environment.end());
        // For an entry without "=" the search gives npos and the whole text is the name. That is
        // what lets "DISPLAY" alone match an inherited "DISPLAY=:0" and keep it out.
        auto named = [](std::string_view variable) {
            return variable.substr(0, variable.find('='));
        };
        for (char** e = environ; *e; ++e)
            if (std::none_of(envStrings.begin(), envStrings.end(),
                             [&](const std::string& v) { return named(v) == named(*e); }))
                envStrings.emplace_back(*e);
        // Bare names are requests to remove a variable, not variables. They have to stay until the
        // inherited ones have been compared with them and go before the list reaches the program.
        std::erase_if(envStrings,
                      [](const std::string& v) { return v.find('=') == std::string::npos; });
        // Collected after the last change to envStrings, because the pointers lead into its
        // strings and erasing entries moves them.
        std::vector<char*> envp;
        for (auto& e : envStrings)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        // Every end is closed on exec, so the program keeps only the copies made below as 0, 1 and
        // 2. The flag also keeps the ends out of another program started at the same time by this
        // process; one holding out[1] would delay the end of the output.
        int in[2], out[2], err[2];
        [[maybe_unused]] int ok =
            ::pipe2(in, O_CLOEXEC) + ::pipe2(out, O_CLOEXEC) + ::pipe2(err, O_CLOEXEC);
        // The actions run in the child in the order they are added, before the program starts.
        // dup2 gives copies without the close-on-exec flag, which is how they outlive the exec
        // while the originals do not.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        if (!workingFolder.empty())
            posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
        ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        // The child's ends are let go next. The parent must not keep out[1] or err[1]: reading
        // would then never come to an end, and finish() would use up its whole limit.
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        m_in = in[1];
        m_out = out[0];
        m_err = err[0];
    }
    ~Cli() {
        // Covers tests that leave by a failed ASSERT: the program is killed, and finish() reaps it
        // so that no zombie stays. After a normal finish() m_exited is set and the number is not
        // signalled again, as it may have been given to another process.
        if (m_pid > 0 && !m_exited) {
            ::kill(m_pid, SIGKILL);
            finish();
        }
        closeInput();
        for (int fd : {m_out, m_err})
            if (fd >= 0)
                ::close(fd);
    }
    // Writes all in one go and then closes the pipe, which is the end of file the program waits
    // for with "--page-file -".
    void input(const std::string& text) {
        [[maybe_unused]] ssize_t n = ::write(m_in, text.data(), text.size());
        closeInput();
    }
    // Goes to the one process started here, not to its group. With the `sh -c` wrapper this still
    // reaches the program, as that script ends in `exec` and the shell's process becomes the
    // program.
    void signal(int number) { ::kill(m_pid, number); }
    void interrupt() { signal(SIGINT); }
    // The reader of its standard error goes away, as `head` does after its lines.
    void closeErrorOutput() {
        // With no reader left, the program's next write to standard error fails. The -1 takes the
        // pipe out of readOutput(), and finish() then waits for the end of standard output alone.
        if (m_err >= 0)
            ::close(m_err);
        m_err = -1;
    }
    // Whether the program has blocked SIGINT, that is, its Ctrl-C watcher is in place.
    bool watchesInterrupt() const {
        // The line holds a hexadecimal mask with bit n-1 for signal n; for SIGINT, 2, a mask
        // ending in 2 has the bit set. Without this check a SIGINT sent early would kill the
        // program by default action and the status would be -1.
        std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("SigBlk:"))
                return (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1)) & 1;
        return false;
    }
    // Whether the program still runs; takes what it has written meanwhile (up to 10 ms).
    bool running() {
        // Drains both pipes before asking, so a program that writes a lot does not stand still on
        // a full pipe while a test waits. The time spent in poll keeps the callers' empty loops
        // from spinning.
        readOutput(10);
        return !exited(WNOHANG);
    }
    // What the program has written to standard error so far.
    const std::string& errorText() const { return m_errText; }
    // Closes the input, reads until both outputs have ended or the limit passes, then reaps the
    // child. Tests of an interrupt pass a limit well below the wait they want to see cut short: a
    // program that kept waiting is killed here and reports -1.
    CliResult finish(int limitMs = 60000) {
        closeInput();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        // Both pipes are followed together. Reading one to its end first could leave the program
        // blocked on the other.
        while ((m_out >= 0 || m_err >= 0) && std::chrono::steady_clock::now() < deadline)
            readOutput(100);
        if (!exited(WNOHANG)) {
            ::kill(m_pid, SIGKILL);
            exited(0);
        }
        CliResult result;
        // Only a normal exit has a status to give. A death by a signal reports -1, so that it
        // cannot pass for a program that caught the signal and returned 128 plus its number.
        result.exitCode = WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
        result.out = m_outText;
        result.err = m_errText;
        return result;
    }

private:
    void closeInput() {
        if (m_in >= 0)
            ::close(m_in);
        m_in = -1;
    }
    void readOutput(int waitMs) {
        // The three arrays run in step: index 0 is standard output, 1 standard error. Pointers to
        // the members are used so that a pipe that has ended can be marked closed in place.
        int* const ends[2] = {&m_out, &m_err};
        std::string* const texts[2] = {&m_outText, &m_errText};
        pollfd fds[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
        // poll passes over a negative descriptor and leaves its revents at 0. With both pipes
        // ended it simply sleeps for the time given, so the loops that call running() stay paced.
        if (::poll(fds, 2, waitMs) <= 0)
            return;
        for (int i = 0; i < 2; ++i) {
            if (*ends[i] < 0 || !fds[i].revents)
                continue;
            char buffer[4096];
            // At most 4096 bytes an end and call; more output waits for the next call. A result of
            // 0 or an error ends that pipe for good.
            ssize_t n = ::read(*ends[i], buffer, sizeof buffer);
            if (n > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                ::close(*ends[i]);
                *ends[i] = -1;
            }
        }
    }
    // Called with WNOHANG to ask and with 0 to wait. After the first success the child is reaped,
    // and waiting again for its number would fail, so the answer comes from m_exited.
    bool exited(int flags) {
        if (!m_exited && ::waitpid(m_pid, &m_status, flags) == m_pid)
            m_exited = true;
        return m_exited;
    }

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    int m_err = -1;
    // Has a meaning only once m_exited is true; the 0 before that would read as a successful exit.
    int m_status = 0;
    bool m_exited = false;
    std::string m_outText;
    std::string m_errText;
};

#endif

// For runs that need neither input nor signals: the program gets an empty standard input and up to
// 60 s.
CliResult runCli(const std::vector<std::string>& args) {
    return Cli(args).finish();
}

// Overlapping matches count, as the search goes on one character further. Tests use the count
// where a message must come exactly once, which find() alone would not show.
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The older form of a results page: one "serp-item" block an address, with JSON inside a
// single-quoted attribute. Addresses go in unescaped, so they must be free of quotes. An empty
// list gives a page without results, which the tests of running out of results need.
std::string resultsPage(const std::vector<std::string>& addresses) {
    std::string page = "<html><body>\n";
    for (const auto& a : addresses)
        page += "<div class=\"serp-item\" data-bem='{\"serp-item\":{\"img_href\":\"" + a +
                "\",\"w\":800}}'></div>\n";
    return page + "</body></html>\n";
}

// What stopurls.txt and urls.txt hold: the search address, an empty line, then the addresses, with
// CR LF everywhere. Files are compared as whole texts, so a missing line end or a changed order
// fails too.
std::string listFile(const std::string& first, const std::vector<std::string>& lines) {
    std::string text = first + "\r\n\r\n";
    for (const auto& line : lines)
        text += line + "\r\n";
    return text;
}

// Sorted, as the system lists a folder in no set order. Names that begin with a point are listed
// as well, so a journal or temporary file left behind shows up in the comparison.
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each test gets its own server, temporary folder and save folder name, so request counts begin at
// 0 and nothing is known from another test. The program is run against pageUrl(n); the tests then
// compare the folder, the counts and the messages.
class CliTest : public ::testing::Test {
protected:
    // A page at p=<page> with pictures named after `names`; answers every picture.
    std::vector<std::string> servePage(int page, const std::vector<std::string>& names) {
        // Registers the pictures, then a page that names them in the same order. Tests that need
        // another page call server.answer() for the same target again and keep the returned
        // addresses for building it and for the expected list.
        std::vector<std::string> addresses;
        for (const auto& n : names) {
            server.answer("/img/" + n, pictureBytes("picture " + n));
            addresses.push_back(server.url("/img/" + n));
        }
        server.answer(pageTarget(page),
                      TestServer::Answer{resultsPage(addresses), "text/html", {}});
        return addresses;
    }
    // The page number stands first, followed by "&". That is the form the program can step; with
    // the number at the end of the address it stops after one page.
    static std::string pageTarget(int page) {
        return "/images/search?p=" + std::to_string(page) + "&text=cats";
    }
    std::string pageUrl(int page) const { return server.url(pageTarget(page)); }

    PictureServer server;
    QTemporaryDir dir;
    // Made from `dir`, so it has to stay below it. Only the name is set: the program makes the
    // folder, and several tests check that it did not.
    std::string folder = dir.path().toStdString() + "/pics";
};

TEST_F(CliTest, DownloadsEachPictureOnceAndASecondRunNothing) {
    auto a = servePage(0, {"a.jpg", "b.png", "c.jpg", "d.gif", "e.jpg", "f.jpg", "g.jpg"});
    // The page names b twice; the second is skipped as known.
    server.answer(pageTarget(0),
                  TestServer::Answer{resultsPage({a[0], a[1], a[2], a[1], a[3], a[4], a[5], a[6]}),
                                     "text/html",
                                     {}});
    // Eight addresses with seven pictures: the repeated one is skipped and takes no number, so the
    // files run from 01 to 07 without a gap.
    CliResult first = runCli({"-o", folder, pageUrl(0)});
    ASSERT_EQ(first.exitCode, 0) << first.err;

    const std::vector<std::string> names{"01.jpg", "02.png", "03.jpg", "04.gif",
                                         "05.jpg", "06.jpg", "07.jpg"};
    const std::vector<std::string> sources{"a.jpg", "b.png", "c.jpg", "d.gif",
                                           "e.jpg", "f.jpg", "g.jpg"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(readFile(folder + "/" + names[i]), pictureBytes("picture " + sources[i]));
        EXPECT_EQ(server.hits("/img/" + sources[i]), 1) << sources[i];
    }
    // A download run moves what it hands out to stopurls.txt and leaves urls.txt with its first
    // line alone.
    EXPECT_EQ(readFile(folder + "/stopurls.txt"), listFile(pageUrl(0), a));
    EXPECT_EQ(readFile(folder + "/urls.txt"), listFile(pageUrl(0), {}));
    EXPECT_NE(first.err.find("slot 1: finished " + folder + "/01.jpg <- " + a[0]),
              std::string::npos)
        << first.err;
    EXPECT_NE(first.err.find("pages 1, addresses found 8, handed out 7, skipped as known 1, failed "
                             "0, from another copy 0\n"),
              std::string::npos)
        << first.err;

    const auto filesBefore = filesIn(folder);
    CliResult second = runCli({"-o", folder, "--quiet", pageUrl(0)});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    // The page itself is not remembered and is fetched by both runs; the pictures keep the count
    // of the first.
    EXPECT_EQ(server.hits(pageTarget(0)), 2);
    for (const auto& source : sources)
        EXPECT_EQ(server.hits("/img/" + source), 1);
    EXPECT_EQ(filesIn(folder), filesBefore);
    // An exact comparison: with --quiet the summary is all that may be written. All 8 mentions
    // count as known now, the repeated one too.
    EXPECT_EQ(second.err, "pages 1, addresses found 8, handed out 0, skipped as known 8, failed 0, "
                          "from another copy 0\n");
    EXPECT_EQ(readFile(folder + "/stopurls.txt"), listFile(pageUrl(0), a));
}

// A third-party host as it often is: a page gone, an error page under a 200, a busy server.
// Only pictures stay, each failure is said, and the run still counts as handled.
TEST_F(CliTest, FailedPicturesLeaveNoFileAndAreSaid) {
    auto a = servePage(0, {"a.jpg", "gone.jpg", "soft.jpg", "busy.jpg"});
    server.answerInTurn("/img/gone.jpg",
                        {TestServer::Reply(404, {"<html>404</html>", "text/html", {}})});
    server.answerInTurn("/img/soft.jpg",
                        {TestServer::Reply(200, {"<html>sorry</html>", "text/html", {}})});
    // Replies are given in turn, so busy.jpg is refused once and served at the second request. Its
    // count of 2 below shows that a 503 is tried again, and its file that the retry keeps the
    // number.
    server.answerInTurn(
        "/img/busy.jpg",
        {TestServer::Reply(503, {"busy", "text/plain", {}}),
         TestServer::Reply(200, {pictureBytes("picture busy.jpg"), "image/gif", {}})});
    CliResult result = runCli({"-o", folder, pageUrl(0)});
    ASSERT_EQ(result.exitCode, 0) << result.err;

    // The numbers are given when an address is handed out, so the two failures leave 02 and 03 as
    // gaps and busy.jpg is still 04.
    EXPECT_EQ(filesIn(folder),
              (std::vector<std::string>{"01.jpg", "04.jpg", "stopurls.txt", "urls.txt"}));
    EXPECT_EQ(readFile(folder + "/01.jpg"), pictureBytes("picture a.jpg"));
    EXPECT_EQ(readFile(folder + "/04.jpg"), pictureBytes("picture busy.jpg"));
    EXPECT_EQ(server.hits("/img/busy.jpg"), 2);
    // The addresses that failed stay in the list: for a 404 and for an answer that is no picture,
    // the next run would get the same.
    EXPECT_EQ(readFile(folder + "/stopurls.txt"), listFile(pageUrl(0), a));
    EXPECT_NE(result.err.find(" <- " + a[1] + " "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("): HTTP 404\n"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("): not a picture: text/html\n"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("handed out 4, skipped as known 0, failed 2, from another copy 0\n"),
              std::string::npos)
        << result.err;
}

TEST_F(CliTest, TodaysResultsPageDownloadsTheAddressOfEachResult) {
    using testing::Result;
    // All three names are served, so a-copy.jpg would arrive if it were asked for; the count of 0
    // below is a decision of the program and not a failure.
    auto a = servePage(0, {"a.jpg", "b.jpg", "a-copy.jpg"});
    // The two results give their address in different fields, imgHref and origUrl, and either has
    // to be enough.
    const Result first{.id = "1", .imgHref = a[0], .dups = {{a[2], 800, 600}}};
    const Result second{.id = "2", .origUrl = a[1], .image = "//avatars.example/i?id=2"};
    server.answer(pageTarget(0),
                  TestServer::Answer{
                      testing::todayPage(testing::todayState({first, second})), "text/html", {}});
    CliResult result = runCli({"-o", folder, pageUrl(0)});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(folder + "/01.jpg"), pictureBytes("picture a.jpg"));
    EXPECT_EQ(readFile(folder + "/02.jpg"), pictureBytes("picture b.jpg"));
    EXPECT_EQ(server.hits("/img/a-copy.jpg"), 0); // the original served
    EXPECT_EQ(readFile(folder + "/stopurls.txt"), listFile(pageUrl(0), {a[0], a[1]}));
}

// The original of a result is gone: its next copy is fetched into the same name, the stop
// list keeps the original's address, and the summary counts the picture from another copy.
TEST_F(CliTest, ResultWhoseOriginalIsGoneComesFromItsNextCopy) {
    using testing::Result;
    auto a = servePage(0, {"b.jpg", "copy.jpg", "thumb.jpg"});
    const std::string gone = server.url("/img/gone.jpg");
    const std::string dead = server.url("/img/dead.jpg");
    // The copies are listed small first, with the dead address as the larger one. Trying them by
    // size and not by place is what makes "dead" the first copy and copy.jpg the second.
    const Result first{.id = "1",
                       .imgHref = gone,
                       .dups = {{a[1], 800, 600}, {dead, 1600, 1200}},
                       .thumbUrl = a[2]};
    // Its own original is the dead address as well, and its `image` is the only other source. This
    // is the second request that dead.jpg sees.
    const Result second{.id = "2", .imgHref = dead, .image = a[2]};
    server.answer(pageTarget(0),
                  TestServer::Answer{
                      testing::todayPage(testing::todayState({first, second})), "text/html", {}});
    CliResult result = runCli({"-o", folder, pageUrl(0)});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(folder + "/01.jpg"), pictureBytes("picture copy.jpg"));
    EXPECT_EQ(readFile(folder + "/02.jpg"), pictureBytes("picture thumb.jpg"));
    // The original, then the larger copy (dead), then the smaller one that serves.
    EXPECT_EQ(server.hits("/img/gone.jpg"), 1);
    EXPECT_EQ(server.hits("/img/dead.jpg"), 2);
    // Both lines are the originals' addresses although neither served. A later page that shows the
    // same result is recognised by them, whichever copy delivered.
    EXPECT_EQ(readFile(folder + "/stopurls.txt"), listFile(pageUrl(0), {gone, dead}));
    // The number in "copy 2" counts the copies without the original: dead.jpg was 1 and copy.jpg
    // is 2.
    EXPECT_NE(result.err.find("slot 1: finished from copy 2 " + folder + "/01.jpg <- " + gone),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("failed 0, from another copy 2\n"), std::string::npos) << result.err;
}

TEST_F(CliTest, AddressesWithControlBytesAreToldEscapedAndNeverRecorded) {
    auto a = servePage(0, {"a.jpg", "b.jpg"});
    // %0D%0A is a CR LF once decoded. Recorded like that in a list with one address a line, it
    // would break into two lines.
    const std::string crlf = server.url("/img/a%0D%0Ab.jpg");
    server.answer(pageTarget(0),
                  TestServer::Answer{
                      resultsPage({a[0], crlf, "%1B]0;PWNED%07%1B[2J", a[1]}), "text/html", {}});
    CliResult result = runCli({"-o", folder, pageUrl(0)});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(folder + "/stopurls.txt"), listFile(pageUrl(0), a));
    EXPECT_EQ(filesIn(folder),
              (std::vector<std::string>{"01.jpg", "02.jpg", "stopurls.txt", "urls.txt"}));
    // The two refused addresses lead to no request, and they take no number either, as the files
    // are 01 and 02.
    EXPECT_EQ(server.totalHits(), 3); // the page and the two pictures
    // No raw escape byte may reach the terminal, where it could start a control sequence; the
    // messages below show the bytes as \x and two digits.
    EXPECT_EQ(result.err.find('\x1b'), std::string::npos);
    EXPECT_NE(result.err.find("lovidar-cli: not an image address (control bytes): " +
                              server.url("/img/a\\x0d\\x0ab.jpg") + "\n"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("lovidar-cli: not an image address (control bytes): "
                              "\\x1b]0;PWNED\\x07\\x1b[2J\n"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("pages 1, addresses found 2, handed out 2"), std::string::npos);

    // A second run into the same folder finds both pictures known.
    CliResult quiet = runCli({"-q", "-o", folder, pageUrl(0)});
    ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
    // The refused addresses are missing from the count of those found, so it is 2 and not 4. With
    // -q they are not mentioned at all.
    EXPECT_EQ(quiet.err, "pages 1, addresses found 2, handed out 0, skipped as known 2, failed 0, "
                         "from another copy 0\n");
}

TEST_F(CliTest, OnlyUrlsCollectsAddressesAndDownloadsNothing) {
    auto a = servePage(0, {"a.jpg", "b.jpg"});
    server.answer(pageTarget(0),
                  TestServer::Answer{resultsPage({a[0], a[1], a[0]}), "text/html", {}});
    CliResult result = runCli({"--only-urls", "-o", folder, pageUrl(0)});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(server.hits("/img/a.jpg") + server.hits("/img/b.jpg"), 0);
    EXPECT_EQ(readFile(folder + "/urls.txt"), listFile(pageUrl(0), a));
    // There is no stopurls.txt, as the run hands nothing out, so a later download run into the
    // folder still finds the addresses new.
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{"urls.txt"});
    // "Found" counts mentions on the page, 3, and "written" the addresses that were new to the
    // file, 2.
    EXPECT_NE(result.err.find("pages 1, addresses found 3, written to urls.txt 2\n"),
              std::string::npos)
        << result.err;
}

TEST_F(CliTest, PagesStepThePageNumberAndNumberingGoesOn) {
    auto first = servePage(0, {"a.jpg", "b.jpg"});
    auto second = servePage(1, {"c.jpg", "d.jpg"});
    CliResult result = runCli({"--pages", "2", "-o", folder, pageUrl(0)});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(server.hits(pageTarget(0)), 1);
    EXPECT_EQ(server.hits(pageTarget(1)), 1);
    // The numbering goes on over the page change: two pictures of page 0, then 03 and 04 from page
    // 1.
    EXPECT_EQ(readFile(folder + "/03.jpg"), pictureBytes("picture c.jpg"));
    EXPECT_EQ(readFile(folder + "/04.jpg"), pictureBytes("picture d.jpg"));
    // All four addresses stay and the first line is that of the last page.
    EXPECT_EQ(readFile(folder + "/stopurls.txt"),
              listFile(pageUrl(1), {first[0], first[1], second[0], second[1]}));
    EXPECT_NE(result.err.find("pages 2, addresses found 4, handed out 4"), std::string::npos);
}

TEST_F(CliTest, PageFileTakesThePlaceOfTheFetch) {
    // Page 7 serves only to register the pictures. The address passed on the command line is not
    // answered by the server, so the pictures can come from the page file alone.
    auto a = servePage(7, {"a.jpg", "b.jpg"});
    const std::string page = resultsPage(a);
    const std::string pageFile = dir.path().toStdString() + "/page.html";
    writeFile(pageFile, page);
    const std::string address = server.url("/images/search?p=0&text=nowhere");

    CliResult fromFile = runCli({"--page-file", pageFile, "-o", folder, address});
    ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err;
    EXPECT_EQ(readFile(folder + "/02.jpg"), pictureBytes("picture b.jpg"));
    EXPECT_EQ(readFile(folder + "/urls.txt"), listFile(address, {}));
    EXPECT_EQ(readFile(folder + "/stopurls.txt"), listFile(address, a));

    // Another folder, because in the first both pictures are already known.
    const std::string other = dir.path().toStdString() + "/stdin";
    Cli fromStdin({"--page-file", "-", "-o", other, address});
    fromStdin.input(page);
    CliResult result = fromStdin.finish();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(other + "/01.jpg"), pictureBytes("picture a.jpg"));
    EXPECT_EQ(server.totalHits(), 4); // the pictures, twice; never a page
}

TEST_F(CliTest, NamingOptions) {
    auto a = servePage(0, {"sunset.jpg"});
    // "-qo" joins two short options, and the folder that follows belongs to the last of them. The
    // name is made of the prefix, 7 in three digits, ". " and the source name.
    CliResult result = runCli({"--keep-names", "--prefix", "cat_", "--digits", "3", "--first", "7",
                               "-qo", folder, pageUrl(0)});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "pages 1, addresses found 1, handed out 1, skipped as known 0, failed 0, "
                          "from another copy 0\n"); // quiet
    EXPECT_EQ(readFile(folder + "/cat_007. sunset.jpg"), pictureBytes("picture sunset.jpg"));
}

// Thirty addresses as a real results page gives them: no name holds a query, each has the
// extension of the format that arrived (kept as the address spells it where it names that
// format), with and without the source names.
TEST_F(CliTest, NamesComeFromTheAddressPathAndTheirExtensionsFromThePicture) {
    std::vector<testing::Result> results;
    for (const testing::NamedResult& named : testing::kNamedResults) {
        // The same table gives the address, the picture served there and both expected names. Each
        // result gets its place in the table as its id, so the ids differ.
        server.answer(named.target, testPicture(named.picture));
        results.push_back({std::to_string(results.size()), server.url(named.target)});
    }
    server.answer(
        pageTarget(0),
        TestServer::Answer{testing::todayPage(testing::todayState(results)), "text/html", {}});
    for (const bool keepNames : {false, true}) {
#ifdef _WIN32
        // The source names hold Cyrillic, which this file holds as UTF-8.
        if (keepNames)
            continue;
#endif
        SCOPED_TRACE(keepNames ? "--keep-names" : "numbered");
        // Two folders, as the second run would otherwise find all addresses known and fetch
        // nothing.
        const std::string into = folder + (keepNames ? "-kept" : "");
        std::vector<std::string> args{"-o", into, pageUrl(0)};
        if (keepNames)
            args.push_back("--keep-names");
        CliResult result = runCli(args);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        std::vector<std::string> expected{"stopurls.txt", "urls.txt"};
        for (const testing::NamedResult& named : testing::kNamedResults) {
            const std::string& name = keepNames ? named.kept : named.name;
            expected.push_back(name);
            EXPECT_EQ(readFile(into + "/" + name), testPicture(named.picture)) << name;
            EXPECT_NE(result.err.find("finished " + inFolder(into, name) + " <- "),
                      std::string::npos)
                << name;
        }
        // Comparing the whole folder also catches an extra file, such as one left under a name
        // taken from the address before the picture's format was known.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(filesIn(into), expected);
    }
}

TEST_F(CliTest, BadOptionsAreNamedInOneLineAndGive64) {
    // This path is not created, while the page file below is. Cases about combinations of options
    // pass the existing one, so that they fail by their rule and not because a file cannot be
    // read.
    const std::string missing = dir.path().toStdString() + "/missing";
    const std::string aDir = dir.path().toStdString();
    const std::string pageFile = aDir + "/page.html";
    writeFile(pageFile, resultsPage({}));
    struct Case {
        std::vector<std::string> args;
        std::string line; // after "lovidar-cli: "
        // False where the option is well formed and only the file behind it fails; pointing to
        // --help would not help there.
        bool tryHelp = true;
    };
    // The values lie next to the allowed range (0 and 11 for 1 to 10, 0 and 33 for 1 to 32) or
    // break the form. A case with a single fault shows its message; the ones on combinations are
    // otherwise complete, so that no earlier rule answers.
    const Case cases[] = {
        {{}, "the save folder (-o DIR) is required"},
        {{"-o"}, "-o needs a folder"},
        {{"--digits", "0"}, "--digits needs a number from 1 to 10, not '0'"},
        {{"--digits", "11"}, "--digits needs a number from 1 to 10, not '11'"},
        {{"--digits=x"}, "--digits needs a number from 1 to 10, not 'x'"},
        {{"--first", "-1"}, "--first needs a number of 0 or more, not '-1'"},
        {{"--pages", "0"}, "--pages needs a number of 1 or more, not '0'"},
        {{"--limit", "0"}, "--limit needs a number of 1 or more, not '0'"},
        {{"--limit"}, "--limit needs a number of 1 or more"},
        {{"--jobs", "0"}, "--jobs needs a number from 1 to 32, not '0'"},
        {{"--jobs=33"}, "--jobs needs a number from 1 to 32, not '33'"},
        {{"--min-size", "800"},
         "--min-size needs a width and a height in pixels, as 800x600, "
         "not '800'"},
        {{"--min-size", "0x600"},
         "--min-size needs a width and a height in pixels, as 800x600, "
         "not '0x600'"},
        {{"--min-size", "800x-1"},
         "--min-size needs a width and a height in pixels, as 800x600, "
         "not '800x-1'"},
        {{"--max-bytes", "0"}, "--max-bytes needs a number of bytes of 1 or more, not '0'"},
        {{"--max-bytes=1e6"}, "--max-bytes needs a number of bytes of 1 or more, not '1e6'"},
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x\x1b[2J"}, "unknown option '-x\\x1b[2J'"},
        {{"--quiet=yes"}, "--quiet takes no value"},
        {{"--recent=1"}, "--recent takes no value"},
        {{"http://a/", "http://b/"}, "more than one address: 'http://b/'"},
        {{"http://h/?p=0&text=a\r\nb"},
         "the address holds control bytes: 'http://h/?p=0&text=a\\x0d\\x0ab'"},
        {{"--size", "huge"}, "--size needs one of large, medium, small, wallpaper, not 'huge'"},
        {{"--orient=diagonal"},
         "--orient needs one of horizontal, vertical, square, not 'diagonal'"},
        {{"--type", "Photo"},
         "--type needs one of photo, clipart, lineart, face, demotivator, not 'Photo'"},
        {{"--color", "pink"},
         "--color needs one of color, gray, red, orange, yellow, cyan, green, blue, violet, "
         "white, black, not 'pink'"},
        {{"--format", "gif"}, "--format needs one of jpg, png, gifan, not 'gif'"},
        {{"--format"}, "--format needs one of jpg, png, gifan"},
        {{"--site", ""}, "--site needs a host"},
        {{"--query", ""}, "--query needs words"},
        {{"--like", "ftp://h/a.jpg"},
         "--like needs a picture's http:// or https:// address or a picture file, not "
         "'ftp://h/a.jpg'"},
        {{"--like", "https://"},
         "--like needs a picture's http:// or https:// address or a picture file, not "
         "'https://'"},
        {{"--like", "http:/h/a.jpg"},
         "--like needs a picture's http:// or https:// address or a picture file, not "
         "'http:/h/a.jpg'"},
        {{"--same", "http:///a.jpg"},
         "--same needs a picture's http:// or https:// address or a picture file, not "
         "'http:///a.jpg'"},
        {{"--like", "file://server/share/a.jpg"},
         "--like needs a picture's http:// or https:// address or a picture file, not "
         "'file://server/share/a.jpg'"},
        {{"--like", ""},
         "--like needs a picture's http:// or https:// address or a picture file, not ''"},
        // Not an address: a path, and no such file.
        {{"--like", "//h/a.jpg"},
         "cannot read the picture //h/a.jpg: No such file or directory",
         false},
        // The scheme in any case passes the address check and meets the next rule.
        {{"--query", "a", "--like", "HTTPS://h/a.jpg"},
         "give only one of ADDRESS, --query, --like and --same"},
        {{"--query", "a", "--like", "http://h/a.jpg"},
         "give only one of ADDRESS, --query, --like and --same"},
        {{"--query", "a", "http://h/"}, "give only one of ADDRESS, --query, --like and --same"},
        {{"--same", "http://h/a.jpg", "--like", "http://h/a.jpg"},
         "give only one of ADDRESS, --query, --like and --same"},
        {{"http://h/", "--same", "http://h/a.jpg"},
         "give only one of ADDRESS, --query, --like and --same"},
        {{"--same", "http://h/a.jpg", "--page-file", pageFile},
         "--same fetches its page: it cannot take --page-file"},
        {{"--same", "http://h/a.jpg", "--pages", "2"},
         "--same reads one page: --pages cannot be more than 1"},
        {{"--same", "h/a.jpg"},
         "cannot read the picture h/a.jpg: No such file or directory",
         false},
        {{"--like", pageFile, "--page-file", pageFile},
         "a picture file is sent to the service for its page: it cannot go with --page-file"},
        {{"-q"},
         "nothing to search: give --query TEXT, --like URL, --same URL, ADDRESS or --page-file "
         "FILE"},
        {{"--cookies", pageFile, "--page-file", pageFile},
         "--cookies goes with a fetched page, not with --page-file"},
        {{"-qz", "http://h/"}, "unknown option '-z'"},
        {{"--service", "ftp://h", "--query", "a"},
         "--service needs http:// or https:// and a host only, such as https://yandex.com, not "
         "'ftp://h'"},
        {{"--service", "https://h/images", "--query", "a"},
         "--service needs http:// or https:// and a host only, such as https://yandex.com, not "
         "'https://h/images'"},
        {{"--service", "https://h", "http://h/"}, "--service goes with --query, --like or --same"},
        {{"--service", "https://h:x", "--query", "a"},
         "--service needs a port number after the host, not 'https://h:x'"},
        {{"--service", "http://127.0.0.1:99999/", "--like", "http://h/a.jpg"},
         "--service needs a port number after the host, not 'http://127.0.0.1:99999/'"},
        {{"--page-file", pageFile, "--pages", "2"},
         "--page-file holds one page: --pages cannot be more than 1"},
        {{"--unique=far", "http://h/"}, "--unique takes no value but =near: '--unique=far'"},
        {{"--metadata=yes", "http://h/"}, "--metadata takes no value"},
        {{"--only-urls", "--unique", "http://h/"},
         "--unique looks at pictures: --only-urls downloads none"},
        {{"--page-file", aDir}, "cannot read the page file " + aDir + ": Is a directory", false},
        {{"--page-file", missing},
         "cannot read the page file " + missing + ": No such file or directory",
         false},
        {{"--cookies", aDir, "http://h/"},
         "cannot read the cookies file " + aDir + ": Is a directory",
         false},
        {{"--cookies", missing, "http://h/"},
         "cannot read the cookies file " + missing + ": No such file or directory",
         false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // Adds the folder so that the missing -o is not what gets reported. The empty case and the
        // one that starts with "-o" are left alone, as they are about that option.
        if (!args.empty() && args[0] != "-o")
            args.insert(args.begin(), {"-o", folder});
        CliResult result = runCli(args);
        EXPECT_EQ(result.exitCode, 64) << ::testing::PrintToString(args);
        // The whole of standard error is compared, so a second message fails the case as well.
        // Control bytes in a value come back escaped, as in "-x\x1b[2J".
        EXPECT_EQ(result.err, "lovidar-cli: " + c.line + "\n" + (c.tryHelp ? kTryHelp : ""))
            << ::testing::PrintToString(args);
        EXPECT_EQ(result.out, "");
    }
    // All cases share one folder name and one server: a single request or a folder made by any of
    // them would show here.
    EXPECT_EQ(server.totalHits(), 0);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(CliTest, HelpAndVersion) {
    CliResult help = runCli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.err, "");
    // Phrases from the help text that state limits and defaults, so that the text cannot drift
    // from them unnoticed. 268435456 is 256 * 1024 * 1024, the 256 MiB in the brackets.
    for (const char* part : {"--query TEXT",
                             "--like URL",
                             "--like FILE",
                             "--same URL",
                             "--same FILE",
                             "--service BASE",
                             "--size VALUE",
                             "decoded at most 1600 pixels on its long side",
                             "--like ~/Pictures/cat.jpg",
                             "--site HOST",
                             "--recent",
                             "--limit N",
                             "--cookies F",
                             "--version",
                             "--max-bytes N    keep no picture larger than N bytes (default "
                             "268435456,\n                       256 MiB)",
                             "less than 1 KiB/s over 30 s, or is not done\nafter 10 minutes",
                             "(at most 8 copies are tried)",
                             "the same floor\nand 5 minutes",
                             "after 1 s and 3 s, or after\nthe server's Retry-After of up to 30 s",
                             "Examples:\n  lovidar-cli -o ~/Pictures/cats --query"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;

    // The version goes to standard output with its line end and nothing else, so that a script can
    // read it.
    CliResult version = runCli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, std::string("lovidar-cli ") + LOVIDAR_VERSION + "\n");
#ifdef LOVIDAR_WINDOW_PATH
    // The window program answers without a display: with one asked for and none there, Qt
    // would end it with an error.
    CliResult window = Cli({"--version"}, {"QT_QPA_PLATFORM=xcb", "DISPLAY", "WAYLAND_DISPLAY"},
                           LOVIDAR_WINDOW_PATH)
                           .finish();
    // "DISPLAY" and "WAYLAND_DISPLAY" were passed without a value, which takes them out of the
    // environment. With the xcb platform asked for, creating the application before answering
    // would end with an error status.
    EXPECT_EQ(window.exitCode, 0) << window.err;
    EXPECT_EQ(window.out, std::string("lovidar ") + LOVIDAR_VERSION + "\n");
#endif
}

TEST_F(CliTest, FolderThatCannotBePreparedGives2WithTheFolderAndTheReason) {
    servePage(0, {"a.jpg"});
    const std::string top = dir.path().toStdString();
    writeFile(top + "/file", "x");
    struct Case {
        std::string folder;
        std::string reason;
    };
    // A file as the parent, a file as the folder itself, and below a link that points to itself,
    // which the system gives up following. All of them fail when the folder is prepared, before
    // the page is asked for.
    std::vector<Case> cases = {{top + "/file/pics", "Not a directory"},
                               {top + "/file", "Not a directory"},
                               {top + "/loop", "Too many levels of symbolic links"}};
    std::filesystem::create_symlink(top + "/loop", top + "/loop");
    // The closed folder may be read and entered but not written to. Root passes over such rights,
    // so for root the case would not fail and is left out.
    if (::geteuid() != 0) { // root may write anywhere
        std::filesystem::create_directory(top + "/closed");
        std::filesystem::permissions(top + "/closed", std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::owner_exec);
        cases.push_back({top + "/closed/pics", "Permission denied"});
    }
    for (const Case& c : cases) {
        CliResult result = runCli({"-q", "-o", c.folder, pageUrl(0)});
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.err, "lovidar-cli: no save folder, and it cannot be made: " + c.folder +
                                  ": " + c.reason + "\n");
    }
    EXPECT_EQ(server.totalHits(), 0);
    // Restores the rights so that the temporary folder can be deleted. As root there is no such
    // folder; the error_code swallows that.
    std::error_code absent;
    std::filesystem::permissions(top + "/closed", std::filesystem::perms::owner_all, absent);
}

TEST_F(CliTest, RelativeFolderIsMadeAgainstTheCurrentFolder) {
    servePage(0, {"a.jpg"});
    const std::string top = dir.path().toStdString();
    // The second name lies inside the folder that the first run made, and it has a list of its
    // own, so a.jpg is fetched again.
    for (const std::string relative : {"newdir", "newdir/sub"}) {
        CliResult result =
            Cli({"-q", "-o", relative, pageUrl(0)}, {}, LOVIDAR_CLI_PATH, {}, top).finish();
        EXPECT_EQ(result.exitCode, 0) << relative << ": " << result.err;
        EXPECT_EQ(readFile(top + "/" + relative + "/01.jpg"), pictureBytes("picture a.jpg"))
            << relative;
    }
}

TEST_F(CliTest, SecondCopyIntoTheSameFolderWritesNothingAndGives2) {
    StallServer stall;
    server.answer(pageTarget(0),
                  TestServer::Answer{resultsPage({stall.url("/big.jpg")}), "text/html", {}});
    auto later = servePage(1, {"b.jpg"});
    // The stalled picture keeps the first copy alive, and with it its hold on the folder, for as
    // long as the test needs.
    Cli first({"-q", "-o", folder, pageUrl(0)});
    ASSERT_TRUE(stall.waitFor([](const auto& c) { return c.requests == 1; }));
    // The first copy has handed out its one address and stamped its list.
    const std::string stopList = listFile(pageUrl(0), {stall.url("/big.jpg")});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The stalled server sees the request before the list is sure to be in its final state. Only a
    // list that has stopped changing can show below that the second copy wrote nothing.
    while (readFile(folder + "/stopurls.txt") != stopList &&
           std::chrono::steady_clock::now() < deadline) {
    }

    CliResult second = runCli({"-q", "-o", folder, pageUrl(1)});
    EXPECT_EQ(second.exitCode, 2);
    EXPECT_EQ(second.err,
              "lovidar-cli: the save folder is in use by another copy of the program: " + folder +
                  "\n");
    // The folder is checked before the page is fetched, so the second copy makes no request at
    // all.
    EXPECT_EQ(server.hits(pageTarget(1)), 0);
    EXPECT_EQ(readFile(folder + "/stopurls.txt"), stopList);
    // The picture under way stands under its name with ".part", and the journal belongs to the
    // running copy. Neither name may be left once that copy has ended.
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{".lovidar-journal", "01.jpg.part",
                                                         "stopurls.txt", "urls.txt"}));

    first.interrupt();
    EXPECT_EQ(first.finish(10000).exitCode, 130);
    // The first copy has ended (its cut picture removed): the folder is free.
    CliResult third = runCli({"-q", "-o", folder, pageUrl(1)});
    EXPECT_EQ(third.exitCode, 0) << third.err;
    // The cut picture has given its number back, so this run starts at 01 again.
    EXPECT_EQ(readFile(folder + "/01.jpg"), pictureBytes("picture b.jpg"));
}

TEST_F(CliTest, ListThatCannotBeSavedIsSaidOnceAndGives5) {
    // Long names, so that a few addresses fill the list past a small file size limit; the
    // pictures themselves stay below it.
    std::vector<std::string> names;
    // Six names of 204 characters make the list more than 1200 bytes long, well past 512.
    for (char c = 'a'; c <= 'f'; ++c)
        names.push_back(std::string(200, c) + ".gif");
    servePage(0, names);
    const std::string top = dir.path().toStdString();
    // A disk that fills up: no file may grow past 512 bytes (root too).
    const std::vector<std::string> full = {"/bin/sh", "-c",
                                           "trap '' XFSZ; ulimit -f 1 && exec \"$0\" \"$@\""};
    // The shell ignores SIGXFSZ, and an ignored signal stays ignored across exec. A write beyond
    // the limit then fails with "File too large" and does not kill the program. `exec "$0" "$@"`
    // makes the shell's process the program itself, so Cli gets its status.
    CliResult result = Cli({"-o", top + "/full", pageUrl(0)}, {}, LOVIDAR_CLI_PATH, full).finish();
    EXPECT_EQ(result.exitCode, 5) << result.err;
    EXPECT_EQ(occurrences(result.err, "lovidar-cli: cannot save " + top +
                                          "/full/stopurls.txt: File too large. The folder will "
                                          "forget the addresses of this run.\n"),
              1u)
        << result.err;
    // The list is saved again in the course of the run and fails more than once on the way; the
    // user is to be told a single time.
    EXPECT_EQ(occurrences(result.err, "cannot save"), 1u);
    EXPECT_NE(result.err.find("pages 1, addresses found 6, handed out 6"), std::string::npos)
        << result.err;
    // The last picture is there: a list that cannot be saved changes the exit status but does not
    // stop the downloads.
    EXPECT_EQ(readFile(top + "/full/06.gif"), pictureBytes("picture " + names[5]));

    // The next page of the run repeats an address that could not be saved: known all the same.
    server.answer(
        pageTarget(1),
        TestServer::Answer{resultsPage({server.url("/img/" + names[5])}), "text/html", {}});
    // The count up to now holds the first run's request. The new folder does not know the picture,
    // so this run may ask once more, from page 0, and not again from page 1.
    const int before = server.hits("/img/" + names[5]);
    CliResult twoPages =
        Cli({"-o", top + "/again", "--pages", "2", pageUrl(0)}, {}, LOVIDAR_CLI_PATH, full)
            .finish();
    EXPECT_EQ(twoPages.exitCode, 5) << twoPages.err;
    // Seven found are six on page 0 and the repeated one on page 1. That one is skipped from what
    // the run holds in memory, as the file could not take it.
    EXPECT_NE(twoPages.err.find("pages 2, addresses found 7, handed out 6, skipped as known 1"),
              std::string::npos)
        << twoPages.err;
    EXPECT_EQ(server.hits("/img/" + names[5]), before + 1);
}

// Each list file that fails is named once, with what is lost with it. A disk that fills up: no
// file may grow past 512 bytes, and a search address longer than that fills both lists.
TEST_F(CliTest, ListSaveFailureNamesTheFileAndWhatWasLost) {
    std::vector<std::string> names;
    for (char c = 'a'; c <= 'c'; ++c)
        names.push_back(std::string(200, c) + ".jpg");
    const auto addresses = servePage(0, names);
    // With 600 characters in the query the first line alone is over 512 bytes, so even urls.txt,
    // which holds just that line after a download run, cannot be written.
    const std::string longTarget = "/images/search?p=0&text=" + std::string(600, 'w');
    server.answer(longTarget, TestServer::Answer{resultsPage(addresses), "text/html", {}});
    const std::string top = dir.path().toStdString();
    const std::vector<std::string> full = {"/bin/sh", "-c",
                                           "trap '' XFSZ; ulimit -f 1 && exec \"$0\" \"$@\""};
    // Three messages for three kinds of loss: stopurls.txt loses what makes a later run skip
    // addresses, urls.txt loses its first line in a download run and its whole content in a run
    // that collects.
    const std::string forget = "The folder will forget the addresses of this run.";
    const std::string stamp = "Its first line does not name this run's search address; no "
                              "address the folder remembers is lost with it.";
    const std::string collected = "The addresses of this run are not in it.";
    const struct {
        std::string what;
        std::vector<std::string> args;
        // What follows the folder and "/" in each message. The number of entries is also the
        // number of "cannot save" lines allowed.
        std::vector<std::string> said;
    } cases[] = {
        {"both lists of a download run",
         {server.url(longTarget)},
         {"urls.txt: File too large. " + stamp, "stopurls.txt: File too large. " + forget}},
        {"urls.txt of a run that collects addresses",
         {"--only-urls", pageUrl(0)},
         {"urls.txt: File too large. " + collected}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder for each case, as addresses known from one run would leave the next with
        // nothing to save.
        const std::string into = top + "/lists" + std::to_string(n++);
        std::vector<std::string> args{"-o", into};
        args.insert(args.end(), c.args.begin(), c.args.end());
        CliResult result = Cli(args, {}, LOVIDAR_CLI_PATH, full).finish();
        EXPECT_EQ(result.exitCode, 5) << result.err;
        EXPECT_EQ(occurrences(result.err, "cannot save"), c.said.size()) << result.err;
        for (const auto& said : c.said)
            EXPECT_EQ(
                occurrences(result.err, "lovidar-cli: cannot save " + into + "/" + said + "\n"), 1u)
                << result.err;
    }

    // urls.txt alone, in a download run: its first line is all it loses.
    const std::string into = top + "/readOnly";
    std::filesystem::create_directories(into);
    // The file has to exist to be made read-only. It is empty, so it brings in no addresses.
    writeFile(into + "/urls.txt", "");
    ReadOnlyFile readOnly(into + "/urls.txt");
    // The rest means nothing if the file could still be written, so the test stops here when the
    // protection did not take.
    ASSERT_TRUE(readOnly.ok());
    CliResult result = runCli({"-o", into, pageUrl(0)});
    EXPECT_EQ(result.exitCode, 5) << result.err;
    EXPECT_EQ(occurrences(result.err, "cannot save"), 1u) << result.err;
    EXPECT_NE(result.err.find("lovidar-cli: cannot save " + into + "/urls.txt: "),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find(". " + stamp + "\n"), std::string::npos) << result.err;
    // All three pictures arrive; the failed stamp costs the status of 5 and one line.
    EXPECT_EQ(readFile(into + "/03.jpg"), pictureBytes("picture " + names[2]));
}

#ifndef _WIN32
// A list file that is there but cannot be read holds the folder's history: taken for an empty
// one, it would have every old address fetched again and then be overwritten.
TEST_F(CliTest, ListThatCannotBeReadStopsTheRunBeforeAnythingAndGives5) {
    servePage(0, {"a.jpg"});
    const std::string top = dir.path().toStdString();
    writeFile(top + "/mine.txt", "a file of the user's own\n");
    struct Case {
        std::string what;
        std::string file;
        // Puts the unreadable thing in the list's place. An ASSERT inside leaves the function
        // only, not the test.
        std::function<void(const std::string& path)> make;
        std::string reason;
        // Marks a case that needs a file owned by another user, which only root can make; it may
        // be left out below.
        bool needsRoot = false;
    };
    const std::vector<Case> cases = {
        {"a FIFO", "stopurls.txt",
         [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); },
         "not a regular file"},
        {"a folder", "urls.txt", [](const std::string& p) { std::filesystem::create_directory(p); },
         "Is a directory"},
        // A file whose every read fails as on a failing disk.
        {"EIO", "stopurls.txt",
         [](const std::string& p) { std::filesystem::create_symlink("/proc/self/mem", p); },
         "Input/output error"},
        // Planted in a shared folder by another user, pointing at a file of this user.
        {"another user's link", "stopurls.txt",
         [&](const std::string& p) { ASSERT_TRUE(plantForeignLink(top + "/mine.txt", p)); },
         "a symbolic link of another user", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && foreignLinkLeftOut(c.what))
            continue;
        // The case's place in the vector serves as its folder name: the pointer difference is 0
        // for the first case, 1 for the next. This is why the loop takes the cases by reference.
        const std::string into = top + "/" + std::to_string(&c - cases.data());
        std::filesystem::create_directory(into);
        c.make(into + "/" + c.file);
        // Taken after the list file was put there and before the run, so the comparison at the end
        // shows that the run added, replaced and removed nothing.
        const auto before = filesIn(into);
        CliResult result = runCli({"-q", "-o", into, pageUrl(0)});
        EXPECT_EQ(result.exitCode, 5) << result.err;
        // Compares the first line alone; whatever the program says after it is not fixed here.
        EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1),
                  "lovidar-cli: cannot read " + into + "/" + c.file + ": " + c.reason + "\n");
        EXPECT_EQ(filesIn(into), before);
    }
    EXPECT_EQ(server.totalHits(), 0);
    // The link case points at this file. It would have changed if the program had written its list
    // through the link.
    EXPECT_EQ(readFile(top + "/mine.txt"), "a file of the user's own\n");
}
#endif

// Line 1 names the run: stamped when the run starts and when it ends, however it ends, and not
// after every page (each stamp rewrites the whole list).
TEST_F(CliTest, LineOneIsStampedAtTheRunsStartAndEndOnly) {
    servePage(0, {"a.jpg"});
    servePage(1, {"b.jpg"});
    // The third page leads to a picture that never ends, which holds the run at a point where two
    // page ends have passed and its own end has not.
    StallServer stall;
    server.answer(pageTarget(2),
                  TestServer::Answer{resultsPage({stall.url("/big.jpg")}), "text/html", {}});
    std::filesystem::create_directories(folder);
    // Both lists start with another first line, so that a stamp at the start can be told from
    // none.
    writeFile(folder + "/stopurls.txt", listFile("earlier run", {"http://x/1.jpg"}));
    writeFile(folder + "/urls.txt", listFile("earlier run", {}));
    Cli cli({"-q", "--pages", "3", "-o", folder, pageUrl(0)});
    ASSERT_TRUE(stall.waitFor([](const auto& c) { return c.requests == 1; }));
    // On page 3: the first pages' ends stamped nothing.
    const auto firstLine = [](const std::string& path) {
        // Cut at the CR, as the lines end in CR LF. An empty file gives an empty text.
        const std::string text = readFile(path);
        return text.substr(0, text.find('\r'));
    };
    // Page 3 is under way and the line still names the first page: with a stamp at each page's end
    // it would name a later one.
    EXPECT_EQ(firstLine(folder + "/stopurls.txt"), pageUrl(0));
    EXPECT_EQ(firstLine(folder + "/urls.txt"), pageUrl(0));
    cli.interrupt();
    CliResult result = cli.finish(10000);
    EXPECT_EQ(result.exitCode, 130) << result.err;
    // The interrupt leads to the closing stamp with the last page. The earlier run's address is
    // still in front, and the cut picture's address is gone from the list.
    EXPECT_EQ(readFile(folder + "/stopurls.txt"),
              listFile(pageUrl(2),
                       {"http://x/1.jpg", server.url("/img/a.jpg"), server.url("/img/b.jpg")}));
    EXPECT_EQ(readFile(folder + "/urls.txt"), listFile(pageUrl(2), {}));
}

#ifndef _WIN32
// On a file system without locks (NFS mounted with "nolock"), where flock fails with ENOLCK.
TEST_F(CliTest, FolderThatCannotBeLockedIsSaidOnceAndUsed) {
    servePage(0, {"a.jpg"});
    servePage(1, {"b.jpg"});
    std::string asan = "verify_asan_link_order=0"; // the stand-in comes before the sanitizer
    // A tester's own sanitizer options are kept, with the one needed here added after a colon.
    // Without a sanitizer build the variable has no effect.
    if (const char* options = std::getenv("ASAN_OPTIONS"))
        asan = std::string(options) + ":" + asan;
    // The macro is a string literal and joins the "LD_PRELOAD=" before it. The library loaded in
    // this way stands in for flock in the child alone; the test process is not affected.
    CliResult result = Cli({"--pages", "2", "-o", folder, pageUrl(0)},
                           {"LD_PRELOAD=" LOVIDAR_NO_FLOCK, "ASAN_OPTIONS=" + asan})
                           .finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Two pages are read and the message may come once. The run goes on without the lock, as shown
    // by the picture of the second page.
    EXPECT_EQ(occurrences(result.err, "lovidar-cli: cannot lock " + folder +
                                          ": No locks available; another copy could write "
                                          "there too\n"),
              1u)
        << result.err;
    EXPECT_EQ(occurrences(result.err, "cannot lock"), 1u);
    EXPECT_EQ(readFile(folder + "/02.jpg"), pictureBytes("picture b.jpg"));
}
#endif

TEST_F(CliTest, AddressesAddedWithLineFeedsAreNotFetchedAgain) {
    auto a = servePage(0, {"a.jpg", "b.jpg", "c.jpg"});
    std::filesystem::create_directory(folder);
    // Written by an editor, then one more appended with echo.
    writeFile(folder + "/stopurls.txt", "<запрос>\n\n" + a[0] + "\n");
    {
        // Appends a line that ends in a bare LF, in binary so that no system changes it. The first
        // two lines of the file have LF as well.
        std::ofstream echo(folder + "/stopurls.txt", std::ios::binary | std::ios::app);
        echo << a[1] << "\n";
    }
    CliResult result = runCli({"-q", "-o", folder, pageUrl(0)});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(server.hits("/img/a.jpg") + server.hits("/img/b.jpg"), 0);
    EXPECT_EQ(readFile(folder + "/01.jpg"), pictureBytes("picture c.jpg"));
    // The rewritten list has CR LF throughout, and the placeholder on the first line has given way
    // to the search address. The two known addresses stay before the new one.
    EXPECT_EQ(readFile(folder + "/stopurls.txt"), listFile(pageUrl(0), a));
}

TEST_F(CliTest, FolderTextIsTakenLiterally) {
    servePage(0, {"a.jpg"});
    // "%2b" would become "+" if the folder were decoded like an address, and "%5" is no complete
    // escape. Both have to reach the file system unchanged.
    const std::string literal = dir.path().toStdString() + "/a%2b%5";
    CliResult result = runCli({"-q", "--keep-names", "-o", literal, pageUrl(0)});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(literal + "/01. a.jpg"), pictureBytes("picture a.jpg"));
    EXPECT_EQ(filesIn(dir.path().toStdString()), std::vector<std::string>{"a%2b%5"});
}

TEST_F(CliTest, PrefixThatIsNoPartOfANameIsRefused) {
    // A slash or a backslash is refused at any place: in front, where it leads out of the folder,
    // and at the end, where it would name a subfolder.
    for (const std::string prefix : {"../../PFX", "nosub/", "a\\b"}) {
        CliResult result = runCli({"--prefix", prefix, "-o", folder, pageUrl(0)});
        EXPECT_EQ(result.exitCode, 64) << prefix;
        EXPECT_EQ(result.err, "lovidar-cli: --prefix must not hold \"/\" or \"\\\": '" + prefix +
                                  "'\nTry 'lovidar-cli --help' for more information.\n");
    }
    EXPECT_EQ(server.totalHits(), 0);
}

TEST_F(CliTest, HostileAddressesNeverLeadOutOfTheFolder) {
    // Decoded by the parser, these hold "/..", backslashes and a lone "..".
    const std::vector<std::string> addresses = {
        server.url("/img/..%2F..%2Fup.jpg"), server.url("/img/..%5C..%5Cback.jpg"),
        server.url("/img/%2E%2E"), server.url("/img/x%2F%2E%2E%2F%2E%2E%2Fdots.jpg")};
    server.answer(pageTarget(0), TestServer::Answer{resultsPage(addresses), "text/html", {}});
    // The prefix ".." and the kept names work together here: "..", the number and ". " stand
    // before each name, so even the source name ".." gives an ordinary file name, "..03. ..".
    CliResult result = runCli({"-q", "--keep-names", "--prefix", "..", "-o", folder, pageUrl(0)});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(filesIn(dir.path().toStdString()), std::vector<std::string>{"pics"});
    const std::vector<std::string> allowed = {"..01. up.jpg", "..02. ..\\..\\back.jpg",
                                              "..03. ..",     "..04. dots.jpg",
                                              "stopurls.txt", "urls.txt"};
    // Compared with a list of names allowed and not for equality: what counts is that each file
    // found has one of these names. The check before it shows that the folder above holds nothing
    // but "pics".
    for (const auto& name : filesIn(folder))
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), name), allowed.end()) << name;
}

TEST_F(CliTest, CaptchaAnswerIsToldAfterThePageAndGives3) {
    auto a = servePage(0, {"a.jpg"});
    // The page carries both a result and the header that marks the check. The result is to be
    // downloaded first; the status of 3 and the message come at the end.
    server.answer(
        pageTarget(0),
        TestServer::Answer{resultsPage(a), "text/html", {{"X-Yandex-Captcha", "captcha"}}});
    servePage(1, {"b.jpg"});
    CliResult result = runCli({"--pages", "2", "-q", "-o", folder, pageUrl(0)});
    EXPECT_EQ(result.exitCode, 3) << result.err;
    EXPECT_NE(result.err.find(kCaptchaText), std::string::npos) << result.err;
    EXPECT_EQ(readFile(folder + "/01.jpg"),
              pictureBytes("picture a.jpg")); // the page is handled as usual
    EXPECT_EQ(server.hits(pageTarget(1)), 0); // and the next one not asked for
}

// A results page that cannot be fetched is said with its reason and ends the run with 4; a page
// cut off is still handled for what arrived of it.
TEST_F(CliTest, PageThatCannotBeFetchedIsSaidAndGives4) {
    const int listening = server.port();
    // A server is started and taken down again to learn a port that was free a moment ago. It must
    // differ from that of the running server, or the refused case would reach a real page.
    int closed = 0;
    {
        PictureServer gone;
        closed = gone.port(); // nothing listens there once it is gone
    }
    ASSERT_NE(closed, listening);
    // Busy for longer than a retry waits: said at once.
    server.answerInTurn(
        pageTarget(0),
        {TestServer::Reply(503, {"<html>busy</html>", "text/html", {{"Retry-After", "3600"}}})});
    const std::string refused = "http://127.0.0.1:" + std::to_string(closed) + pageTarget(0);
    const struct {
        std::string address;
        std::string said;
    } cases[] = {
        {pageUrl(0), "results page: HTTP 503\n"},
        {refused, "results page: connection refused\n"},
    };
    // Three pages are allowed in both cases, yet "pages 1" is expected: a page that could not be
    // fetched ends the run, and the next one is not tried.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        CliResult result = runCli({"-o", folder, "--pages", "3", c.address});
        EXPECT_EQ(result.exitCode, 4) << result.err;
        EXPECT_EQ(occurrences(result.err, c.said), 1u) << result.err;
        EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("pages 1, addresses found 0"), std::string::npos) << result.err;
    }
    EXPECT_EQ(server.hits(pageTarget(1)), 0);

    auto a = servePage(1, {"a.jpg", "b.jpg"});
    // The spaces are there to be lost. Of the 5000 added, the last 3000 are not sent, so both
    // results lie in the part that arrives and must be downloaded.
    const std::string page = resultsPage(a) + std::string(5000, ' ');
    // The last argument is the number of body bytes sent, while the full length is announced. That
    // is how the program can tell a cut page from a short one and name both sizes.
    server.answerInTurn(pageTarget(1),
                        {TestServer::Reply(200, {page, "text/html", {}}, page.size() - 3000)});
    CliResult cut = runCli({"-o", folder, "--pages", "2", pageUrl(1)});
    EXPECT_EQ(cut.exitCode, 4) << cut.err;
    EXPECT_NE(cut.err.find("results page: cut off after " + std::to_string(page.size() - 3000) +
                           " of " + std::to_string(page.size()) + " bytes\n"),
              std::string::npos)
        << cut.err;
    EXPECT_EQ(readFile(folder + "/01.jpg"), pictureBytes("picture a.jpg"));
    EXPECT_EQ(readFile(folder + "/02.jpg"), pictureBytes("picture b.jpg"));
    // One request and two retries. This is the only reply given, and the server repeats it.
    EXPECT_EQ(server.hits(pageTarget(1)), 3); // cut off each time it was asked for
    EXPECT_EQ(server.hits(pageTarget(2)), 0);
}

// A service that asks to slow down: its page is asked for again after its Retry-After, and the
// run goes on as if nothing had happened.
TEST_F(CliTest, ResultsPageAnswering429FirstIsFetchedAgain) {
    auto a = servePage(0, {"a.jpg", "b.jpg"});
    // The refusal asks for a pause of 1 s, short enough to wait for; the second request gets the
    // page.
    server.answerInTurn(
        pageTarget(0), {TestServer::Reply(429, {"slow down", "text/plain", {{"Retry-After", "1"}}}),
                        TestServer::Reply(200, {resultsPage(a), "text/html", {}})});
    CliResult result = runCli({"-o", folder, "--limit", "2", pageUrl(0)});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(server.hits(pageTarget(0)), 2);
    const auto arrivals = server.arrivals(pageTarget(0));
    ASSERT_EQ(arrivals.size(), 2u);
    // 900 ms and not 1000, to leave room for the server noting the arrivals a little late or
    // early. A request sent without a pause would still fail this by far.
    EXPECT_GE(arrivals[1] - arrivals[0], std::chrono::milliseconds(900));
    EXPECT_EQ(readFile(folder + "/01.jpg"), pictureBytes("picture a.jpg"));
    EXPECT_EQ(readFile(folder + "/02.jpg"), pictureBytes("picture b.jpg"));
    // The refusal is told once, with the pause; the page that arrives afterwards adds no line of
    // its own.
    EXPECT_EQ(occurrences(result.err, "results page:"), 1u) << result.err;
    EXPECT_NE(result.err.find("results page: HTTP 429; asking again in 1 s\n"), std::string::npos)
        << result.err;
}

TEST_F(CliTest, CtrlCEndsThePauseBeforeTheResultsPageIsAskedAgain) {
    // 30 s is the longest pause the help text says the program keeps. A longer one, such as the
    // 3600 s in the test of failing pages, is not waited for.
    server.answerInTurn(pageTarget(0),
                        {TestServer::Reply(503, {"busy", "text/plain", {{"Retry-After", "30"}}})});
    Cli cli({"-o", folder, "--limit", "5", pageUrl(0)});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The interrupt has to fall into the pause. The message announces it, so the test waits for
    // that text and not for the request.
    while (cli.running() && std::chrono::steady_clock::now() < deadline &&
           cli.errorText().find("asking again in 30 s") == std::string::npos) {
    }
    cli.interrupt();
    // A pause of 30 s that the interrupt did not end would run into the time given here.
    CliResult result = cli.finish(10000);
    EXPECT_EQ(result.exitCode, 130) << result.err;
    EXPECT_EQ(server.hits(pageTarget(0)), 1);
}

// A picture over --max-bytes fails and leaves no file; its copy within the cap is taken.
TEST_F(CliTest, PictureOverMaxBytesLeavesNoFile) {
    // More than 5000 bytes against a limit of 1000, with the length announced by the server: the
    // picture can be refused from the header alone, which is what the word "announced" in the
    // message says.
    const std::string big = pictureBytes(std::string(5000, 'b'));
    server.answer("/img/big.jpg", big);
    server.answer("/img/small.jpg", pictureBytes("small"));
    server.answer(pageTarget(0), TestServer::Answer{resultsPage({server.url("/img/big.jpg"),
                                                                 server.url("/img/small.jpg")}),
                                                    "text/html",
                                                    {}});
    CliResult result = runCli({"-o", folder, "--max-bytes", "1000", pageUrl(0)});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_FALSE(std::filesystem::exists(folder + "/01.jpg"));
    EXPECT_EQ(readFile(folder + "/02.jpg"), pictureBytes("small"));
    EXPECT_NE(result.err.find("): announced " + std::to_string(big.size()) +
                              " bytes, more than the 1000 bytes allowed\n"),
              std::string::npos)
        << result.err;
    // A picture too large stays too large, so unlike a 503 it leads to no second request.
    EXPECT_EQ(server.hits("/img/big.jpg"), 1); // not tried again
}

TEST_F(CliTest, EndingSignalsAbandonDownloadsAndRemoveTheirFiles) {
    struct Case {
        int signal;
        int exitCode;
    };
    // By convention a program ended by signal n gives 128 + n: 2 gives 130, 15 gives 143 and 1
    // gives 129.
    for (const Case c : {Case{SIGINT, 130}, Case{SIGTERM, 143}, Case{SIGHUP, 129}}) {
        SCOPED_TRACE(c.signal);
        // A new server for each signal, because the counts waited for below start at 0 again.
        StallServer stall;
        auto done = servePage(0, {"done.jpg"});
        const std::string stalled = stall.url("/big.jpg");
        server.answer(pageTarget(0),
                      TestServer::Answer{resultsPage({done[0], stalled}), "text/html", {}});
        const std::string into = folder + std::to_string(c.signal);
        Cli cli({"-o", into, pageUrl(0)});
        ASSERT_TRUE(stall.waitFor([](const auto& counts) { return counts.requests == 1; }));
        // The finished picture's line, and the cut one's first part in its file.
        std::error_code error;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Both states are needed: the first picture complete, so that the test can show that it
        // stays, and the second one begun, so that there is a file to remove. The error_code form
        // of file_size bears a file that is not there yet.
        while (
            cli.running() && std::chrono::steady_clock::now() < deadline &&
            (cli.errorText().find("slot 1: finished") == std::string::npos ||
             std::filesystem::file_size(into + "/02.jpg.part", error) != StallServer::kFirstPart)) {
        }
        cli.signal(c.signal);
        CliResult result = cli.finish(10000);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        // The program closes its connection instead of leaving it to time out on the server's
        // side.
        EXPECT_TRUE(stall.waitFor([](const auto& counts) { return counts.closedByClient == 1; }));
        EXPECT_FALSE(std::filesystem::exists(into + "/02.jpg"));
        EXPECT_EQ(readFile(into + "/01.jpg"), pictureBytes("picture done.jpg"));
        // The cut picture is not known: the next run fetches it.
        EXPECT_EQ(readFile(into + "/stopurls.txt"), listFile(pageUrl(0), {done[0]}));
        EXPECT_NE(result.err.find("slot 2: abandoned " + into + "/02.jpg <- " + stalled),
                  std::string::npos)
            << result.err;
        // An abandoned download is no failure: both addresses were handed out, none failed, and
        // the one cut off has its own count at the end of the line.
        EXPECT_NE(result.err.find("pages 1, addresses found 2, handed out 2, skipped as known 0, "
                                  "failed 0, from another copy 0, abandoned 1\n"),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(filesIn(into), (std::vector<std::string>{"01.jpg", "stopurls.txt", "urls.txt"}));
    }
}

// Twelve slots download twelve pictures at once, and an interrupt ends each of them as it ends
// one of five: no cut file stays, and no cut address stays known.
TEST_F(CliTest, JobsRunThatManyDownloadsSideBySideAndAnInterruptEndsThemAll) {
    StallServer stall;
    std::vector<std::string> stalled;
    // Two more than there are slots, so that a program that started more than the 12 allowed would
    // be seen.
    for (int i = 0; i < 14; ++i)
        stalled.push_back(stall.url("/big" + std::to_string(i) + ".jpg"));
    server.answer(pageTarget(0), TestServer::Answer{resultsPage(stalled), "text/html", {}});
    Cli cli({"--jobs", "12", "-o", folder, pageUrl(0)});
    // No picture ends, so all 12 slots stay busy and the count stands still at 12 until the
    // interrupt.
    ASSERT_TRUE(stall.waitFor([](const auto& counts) { return counts.requests == 12; }));
    cli.interrupt();
    CliResult result = cli.finish(10000);
    EXPECT_EQ(result.exitCode, 130) << result.err;
    EXPECT_EQ(stall.counts().requests, 12); // the last two were never handed out
    // One line for each slot. The search for "slot 12" shows that the slots are numbered from 1.
    EXPECT_EQ(occurrences(result.err, ": abandoned " + folder), 12u) << result.err;
    EXPECT_NE(result.err.find("slot 12: abandoned " + folder), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("handed out 12, skipped as known 0, failed 0, from another copy 0, "
                              "abandoned 12\n"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"stopurls.txt", "urls.txt"}));
    // All 12 addresses have been taken out again, so the next run starts the page from the
    // beginning.
    EXPECT_EQ(readFile(folder + "/stopurls.txt"), listFile(pageUrl(0), {}));
}

// With sixteen slots each picture still has its own number and stays known once.
TEST_F(CliTest, JobsNameEveryPictureOnce) {
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i)
        names.push_back("p" + std::to_string(i) + ".jpg");
    const auto addresses = servePage(0, names);
    CliResult result = runCli({"--jobs=16", "-q", "-o", folder, pageUrl(0)});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    for (int i = 0; i < 40; ++i) {
        // The first nine get a leading zero: i = 8 gives "09" and i = 9 gives "10".
        const std::string number = (i < 9 ? "0" : "") + std::to_string(i + 1);
        EXPECT_EQ(readFile(folder + "/" + number + ".jpg"), pictureBytes("picture " + names[i]));
    }
    EXPECT_EQ(filesIn(folder).size(), 40u + 2);
    // The list is in page order and not in the order in which sixteen parallel downloads end.
    EXPECT_EQ(readFile(folder + "/stopurls.txt"), listFile(pageUrl(0), addresses));
}

// --min-size: a copy the page shows too small is never asked for, a picture whose header
// shows it too small is cut off after its header and leaves nothing, and --limit counts the
// pictures kept.
TEST_F(CliTest, MinSizeKeepsOnlyLargeEnoughPicturesAndTheLimitCountsThem) {
    // Large enough for the program to see the size in the header and stop long before the end of
    // the picture.
    const std::size_t large = 300000;
    // Makes the picture of the given size, serves it and returns its address, so the table below
    // can be written in one piece. Addresses built with server.url() alone have no picture behind
    // them and must not be asked for.
    const auto picture = [&](const std::string& name, unsigned w, unsigned h) {
        server.answer("/img/" + name,
                      TestServer::Answer{test::largeJpeg(w, h, large), "image/jpeg", {}});
        return server.url("/img/" + name);
    };
    // Results in page order, each with what the page says of its copies' sizes.
    std::vector<testing::Result> results{
        {.id = "wide", .imgHref = picture("wide.jpg", 4000, 100)},
        {.id = "listed-small",
         .imgHref = server.url("/img/never.jpg"),
         .dups = {{server.url("/img/never.jpg"), 640, 480},
                  {server.url("/img/never2.jpg"), 320, 200}}},
        {.id = "big", .imgHref = picture("big.jpg", 1920, 1080)},
        {.id = "small-own-large-copy",
         .imgHref = server.url("/img/small-own.jpg"),
         .dups = {{picture("large-copy.jpg", 2000, 1500), 2000, 1500},
                  {server.url("/img/small-own.jpg"), 200, 100}}},
        {.id = "tall", .imgHref = picture("tall.jpg", 100, 4000)},
        {.id = "last", .imgHref = picture("last.jpg", 1000, 800)},
        {.id = "beyond", .imgHref = picture("beyond.jpg", 1000, 800)},
    };
    server.answer(
        pageTarget(0),
        TestServer::Answer{testing::todayPage(testing::todayState(results)), "text/html", {}});
    // With one slot the pictures come one after another, so it is certain which one is the third
    // kept and that "beyond" has not been started by then.
    CliResult result = runCli({"--min-size", "800x600", "--limit", "3", "--jobs", "1", "--metadata",
                               "-o", folder, pageUrl(0)});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // "wide" takes 01 and "tall" 04 before their headers show them too small. "listed-small" is
    // ruled out from the page and takes no number, so "big" is 02.
    EXPECT_EQ(filesIn(folder),
              (std::vector<std::string>{"02.jpg", "03.jpg", "05.jpg", "lovidar-metadata.jsonl",
                                        "stopurls.txt", "urls.txt"}));
    // The record names the copy that delivered, wherever its size put it among the copies.
    EXPECT_NE(readFile(folder + "/lovidar-metadata.jsonl")
                  .find(R"({"file":"03.jpg","address":")" + server.url("/img/small-own.jpg") +
                        R"(","fetched_from":")" + server.url("/img/large-copy.jpg") + "\""),
              std::string::npos);
    EXPECT_EQ(readFile(folder + "/02.jpg"), test::largeJpeg(1920, 1080, large));
    EXPECT_EQ(readFile(folder + "/03.jpg"), test::largeJpeg(2000, 1500, large));
    EXPECT_EQ(readFile(folder + "/05.jpg"), test::largeJpeg(1000, 800, large));
    EXPECT_EQ(server.hits("/img/never.jpg") + server.hits("/img/never2.jpg") +
                  server.hits("/img/small-own.jpg") + server.hits("/img/beyond.jpg"),
              0);
    // Every result seen stays known, the ones too small too.
    EXPECT_EQ(occurrences(readFile(folder + "/stopurls.txt"), "\r\n"), 2u + 6);
    EXPECT_NE(result.err.find("slot 1: too small " + inFolder(folder, "01.jpg")), std::string::npos)
        << result.err;
    // Handed out are wide, big, small-own-large-copy, tall and last. The three too small are wide,
    // tall and listed-small, which was never handed out. big, the large copy and last are the 3
    // kept.
    EXPECT_NE(result.err.find("handed out 5, skipped as known 0, failed 0, from another copy 1, "
                              "too small 3, kept 3\n"),
              std::string::npos)
        << result.err;
}

TEST_F(CliTest, AbandonedDownloadRemovesNoFileItDidNotCreate) {
    // The stalled download never gets its answer, so it never creates its file; a file put
    // at its name meanwhile is somebody else's and stays.
    StallServer silent(true);
    const std::string stalled = silent.url("/never.jpg");
    // The number 01 is set for this download, but the server sends nothing, so no file has been
    // made for it.
    server.answer(pageTarget(0), TestServer::Answer{resultsPage({stalled}), "text/html", {}});
    Cli cli({"-o", folder, pageUrl(0)});
    ASSERT_TRUE(silent.waitFor([](const auto& counts) { return counts.requests == 1; }));
    // The request has been made, so the program has set up the folder and the file can be written
    // into it. Deleting by name at the interrupt, without knowing who made the file, would remove
    // it.
    writeFile(folder + "/01.jpg", "not ours");
    cli.interrupt();
    CliResult result = cli.finish(10000);
    EXPECT_EQ(result.exitCode, 130) << result.err;
    EXPECT_EQ(readFile(folder + "/01.jpg"), "not ours");
    EXPECT_NE(result.err.find("abandoned 1\n"), std::string::npos) << result.err;
}

TEST_F(CliTest, CtrlCDuringThePageFetchStartsNoDownload) {
    // The server takes the request and gives no answer, so the interrupt meets the program in the
    // middle of the page fetch.
    StallServer silent(true);
    Cli cli({"-o", folder, silent.url("/images/search?p=0&text=cats")});
    ASSERT_TRUE(silent.waitFor([](const auto& c) { return c.requests == 1; }));
    cli.interrupt();
    CliResult result = cli.finish(10000);
    EXPECT_EQ(result.exitCode, 130) << result.err;
    // Nothing recorded; line 1 names the run.
    EXPECT_EQ(readFile(folder + "/stopurls.txt"),
              listFile(silent.url("/images/search?p=0&text=cats"), {}));
}

TEST_F(CliTest, CtrlCWhileThePageFileIsReadGives130) {
    Cli cli({"-o", folder, "--page-file", "-"}); // standard input stays open and empty
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The mask is asked for first, then whether the program still runs, which also paces the loop.
    // If the program ended early the loop ends as well, and the checks below report it.
    while (!cli.watchesInterrupt() && cli.running() &&
           std::chrono::steady_clock::now() < deadline) {
    }
    cli.interrupt();
    // It ends without waiting for the end of its input.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits with running(), which leaves standard input open. finish() closes it, and the end of
    // file would let a program pass that had ignored the interrupt.
    while (cli.running() && std::chrono::steady_clock::now() < limit) {
    }
    EXPECT_FALSE(cli.running());
    EXPECT_EQ(cli.finish(1000).exitCode, 130);
    // The page is read before the folder is made, so an interrupt at this point leaves no trace.
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// A path of UTF-8 text, as this file's literals are, whatever the system's narrow code page.
std::filesystem::path utf8Path(const std::string& utf8) {
    // A path built from a u8string is read as UTF-8 on each system. From a plain string Windows
    // would read the bytes in its narrow code page and look for another name.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Takes a path and not a string, so that names beyond the code page can be opened. Binary mode
// keeps the CR LF of the lists; a file that cannot be opened gives an empty text.
std::string readFileAt(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Today's page with titles in Cyrillic, Arabic and emoji and addresses with Cyrillic path
// parts (raw and \u-escaped) and an emoji, into a Cyrillic folder with a Cyrillic prefix: every
// result is read, every picture asked for as a browser asks (UTF-8, percent-encoded), and the
// stop list holds the addresses in the tool's code page (Windows-1251 under Wine, where what
// it lacks stays percent-encoded).
TEST_F(CliTest, TodaysPageInAnyScriptIntoACyrillicFolder) {
    using testing::Result;
    const std::string cat = "кот";
    // The UTF-8 bytes of the three letters, percent-encoded, as they must stand in the request
    // line: D0 BA, D0 BE and D1 82.
    const std::string catOnTheWire = "%D0%BA%D0%BE%D1%82";
    server.answer("/img/" + catOnTheWire + "/1.jpg", pictureBytes("raw"));
    server.answer("/img/" + catOnTheWire + ".jpg", pictureBytes("escaped"));
    server.answer("/img/%F0%9F%90%B1.jpg", pictureBytes("emoji"));
    const Result raw{.id = "1", .origUrl = server.url("/img/" + cat + "/1.jpg")};
    const Result escaped{.id = "2", .imgHref = server.url("/img/\\u043a\\u043e\\u0442.jpg")};
    const Result emoji{.id = "3", .origUrl = server.url("/img/🐱.jpg")};
    std::string state = testing::todayState({raw, escaped, emoji});
    // Each pass replaces the first title that is still "Cats", so the three titles go to the three
    // results in order. The 14 characters replaced are the quoted name, the colon and the quoted
    // word: 7 + 1 + 6.
    for (const std::string title : {"Рыжий кот", "قطة", "🐱 котик"})
        state.replace(state.find("\"title\":\"Cats\""), 14, "\"title\":\"" + title + "\"");
    server.answer(pageTarget(0), TestServer::Answer{testing::todayPage(state), "text/html", {}});

    const std::string cats = dir.path().toStdString() + "/коты";
    CliResult result = runCli({"-o", cats, "--prefix", cat + "_", pageUrl(0)});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFileAt(utf8Path(cats + "/кот_01.jpg")), pictureBytes("raw"));
    EXPECT_EQ(readFileAt(utf8Path(cats + "/кот_02.jpg")), pictureBytes("escaped"));
    EXPECT_EQ(readFileAt(utf8Path(cats + "/кот_03.jpg")), pictureBytes("emoji"));
#ifdef _WIN32
    // The three letters as single bytes of Windows-1251. The emoji has no place in that code page,
    // so it is expected to stay percent-encoded in the list.
    const std::string catHeld = "\xEA\xEE\xF2";
    const std::string emojiHeld = "%F0%9F%90%B1";
#else
    const std::string catHeld = cat;
    const std::string emojiHeld = "🐱";
#endif
    EXPECT_EQ(readFileAt(utf8Path(cats + "/stopurls.txt")),
              listFile(pageUrl(0), {server.url("/img/" + catHeld + "/1.jpg"),
                                    server.url("/img/" + catHeld + ".jpg"),
                                    server.url("/img/" + emojiHeld + ".jpg")}));
    // The server must have seen the encoded form. The count of 1 also shows that the program did
    // not try another spelling first.
    for (const std::string& target :
         {"/img/" + catOnTheWire + "/1.jpg", "/img/" + catOnTheWire + ".jpg",
          std::string("/img/%F0%9F%90%B1.jpg")})
        EXPECT_EQ(server.hits(target), 1) << target;
}

// Ctrl-C while a picture comes into a Cyrillic folder under a Cyrillic prefix: the cut file is
// removed (through the same wide calls that made it) and its address taken out of the stop
// list again.
TEST_F(CliTest, CtrlCOnADownloadIntoACyrillicFolderRemovesTheCutFile) {
    StallServer stall;
    auto done = servePage(0, {"done.jpg"});
    const std::string stalled = stall.url("/big.jpg");
    server.answer(pageTarget(0),
                  TestServer::Answer{resultsPage({done[0], stalled}), "text/html", {}});
    const std::string cats = dir.path().toStdString() + "/коты";
    Cli cli({"-o", cats, "--prefix", "кот_", pageUrl(0)});
    ASSERT_TRUE(stall.waitFor([](const auto& counts) { return counts.requests == 1; }));
    const std::filesystem::path cut = utf8Path(cats + "/кот_02.jpg.part");
    std::error_code error;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The first picture must be complete and the second begun before the interrupt, as both
    // outcomes are checked.
    while (cli.running() && std::chrono::steady_clock::now() < deadline &&
           (cli.errorText().find("slot 1: finished") == std::string::npos ||
            std::filesystem::file_size(cut, error) != StallServer::kFirstPart)) {
    }
    // The loop also ends at its deadline or when the program ends. Without this check the test
    // could pass with no cut file ever having been there to remove.
    ASSERT_EQ(std::filesystem::file_size(cut, error), StallServer::kFirstPart);
    cli.interrupt();
    CliResult result = cli.finish(10000);
    EXPECT_EQ(result.exitCode, 130) << result.err;
    // Neither the partial file, nor the final name, nor the journal may remain; each is looked up
    // through a path that holds the Cyrillic letters.
    EXPECT_FALSE(std::filesystem::exists(cut));
    EXPECT_FALSE(std::filesystem::exists(utf8Path(cats + "/кот_02.jpg")));
    EXPECT_FALSE(std::filesystem::exists(utf8Path(cats + "/.lovidar-journal")));
    EXPECT_EQ(readFileAt(utf8Path(cats + "/кот_01.jpg")), pictureBytes("picture done.jpg"));
    EXPECT_EQ(readFileAt(utf8Path(cats + "/stopurls.txt")), listFile(pageUrl(0), {done[0]}));
    EXPECT_NE(result.err.find("abandoned 1\n"), std::string::npos) << result.err;
}

#ifdef _WIN32
// The console is the shell's too: lovidar-cli gives back the output code page it found, at a
// normal end, after a usage error and after Ctrl-C.
TEST_F(CliTest, ConsoleCodePageIsGivenBackOnEveryWayOut) {
    Cli({"--version"}).finish(); // the console is made now
    // A code page set on purpose, so that the check after each run can tell "given back" from
    // "never touched".
    ASSERT_TRUE(::SetConsoleOutputCP(866));
    EXPECT_EQ(Cli({"--version"}).finish().exitCode, 0);
    EXPECT_EQ(::GetConsoleOutputCP(), 866u);
    EXPECT_EQ(Cli({"--no-such-option"}).finish().exitCode, 64);
    EXPECT_EQ(::GetConsoleOutputCP(), 866u);

    StallServer silent(true);
    Cli stalled({"-o", folder, silent.url("/images/search?p=0&text=cats")});
    ASSERT_TRUE(silent.waitFor([](const auto& c) { return c.requests == 1; }));
    // The request has arrived, so the program is past its start and has switched the console. Only
    // with this check do the ones after the runs say anything about giving back.
    EXPECT_EQ(::GetConsoleOutputCP(), ::GetACP()); // while it runs: the program's texts
    stalled.interrupt();
    EXPECT_EQ(stalled.finish(10000).exitCode, 130);
    EXPECT_EQ(::GetConsoleOutputCP(), 866u);
}
#endif

// A name that the system's code page lacks a character of is refused on Windows, never given a
// look-alike ("Jörg" as "Jorg", another folder); UTF-8, Linux's, holds every name.
TEST_F(CliTest, NameTheCodePageCannotHoldIsRefusedNeverBestFitted) {
    const std::string root = dir.path().toStdString();
    std::filesystem::create_directory(utf8Path(root + "/Jörg"));
    const std::string page = root + "/page.html";
    // A page without results, given as a file: the run needs no server and has nothing to
    // download, so the exit status speaks of the names alone.
    writeFile(page, "<html></html>");
    // The letter or emoji stands in three places: in the folder given, in the current folder that
    // a relative one is added to, and in the prefix. In the messages "?" takes the place of the
    // character that cannot be shown.
    const struct {
        std::vector<std::string> args;
        std::string workingFolder;
        std::string said; // on Windows
    } cases[] = {
        {{"-o", root + "/Jörg/new"}, "", "cannot use the folder " + root + "/J?rg/new: "},
        {{"-o", "new"},
         root + "/Jörg",
         "cannot use the folder new: the system's code page lacks a character of the current "
         "folder's name"},
        {{"-o", root + "/new", "--prefix", "🐱"}, "", "cannot use the prefix ?: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> args{"-q", "--page-file", page};
        args.insert(args.end(), c.args.begin(), c.args.end());
        CliResult result = Cli(args, {}, LOVIDAR_CLI_PATH, {}, c.workingFolder).finish();
#ifdef _WIN32
        // Each refusal is a bad option, and no folder may have been made: not the look-alike, not
        // the one asked for, and not "new" in the case of the prefix.
        EXPECT_EQ(result.exitCode, 64) << result.err;
        EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(kTryHelp), std::string::npos) << result.err;
        EXPECT_FALSE(std::filesystem::exists(utf8Path(root + "/Jorg")));
        EXPECT_FALSE(std::filesystem::exists(utf8Path(root + "/Jörg/new")));
        EXPECT_FALSE(std::filesystem::exists(utf8Path(root + "/new")));
#else
        EXPECT_EQ(result.exitCode, 0) << result.err;
#endif
    }
#ifndef _WIN32
    // On Linux the same arguments have to work to the end, which the folders show.
    EXPECT_TRUE(std::filesystem::is_directory(utf8Path(root + "/Jörg/new")));
    EXPECT_TRUE(std::filesystem::is_directory(utf8Path(root + "/new")));
#endif
}

TEST_F(CliTest, QueryLikeAndFiltersMakeTheAddressTheServiceGets) {
    // The local server plays the service, so the addresses that the program builds arrive as
    // request targets and can be compared as text.
    const std::string service = "http://127.0.0.1:" + std::to_string(server.port());
    struct Case {
        std::vector<std::string> args;
        std::string target; // what the service is asked for
    };
    // Words and addresses are encoded as one value: a space is %20, "&" is %26, "+" is %2B and "#"
    // is %23. Left as they are, they would end or change the parameter.
    const Case cases[] = {
        {{"--query", "рыжий кот & c++ #1 🐱"},
         "/images/search?p=0&text=%D1%80%D1%8B%D0%B6%D0%B8%D0%B9%20%D0%BA%D0%BE%D1%82%20%26%20c%"
         "2B%2B%20%231%20%F0%9F%90%B1"},
        {{"--like", "https://pics.example/a.jpg?x=1&y=2"},
         "/images/search?p=0&rpt=imageview&url=https%3A%2F%2Fpics.example%2Fa.jpg%3Fx%3D1%26y%"
         "3D2"},
        {{"--same", "https://pics.example/b.jpg"},
         "/images/search?p=0&rpt=imageview&url=https%3A%2F%2Fpics.example%2Fb.jpg"},
        {{"--query", "cats", "--size", "large", "--orient", "square", "--type", "photo", "--color",
          "gray", "--format", "png", "--site", "pics.example", "--recent"},
         "/images/search?p=0&text=cats&isize=large&iorient=square&type=photo&icolor=gray&"
         "itype=png&site=pics.example&recent=7D"},
    };
    // All cases use the same folder. urls.txt gets a new first line in each run and stays without
    // addresses, as the pages are empty.
    for (const Case& c : cases) {
        server.answer(c.target, TestServer::Answer{"<html></html>", "text/html", {}});
        std::vector<std::string> args{"--only-urls", "-q", "-o", folder, "--service", service};
        args.insert(args.end(), c.args.begin(), c.args.end());
        CliResult result = runCli(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(server.hits(c.target), 1) << ::testing::PrintToString(server.heads());
        // The built address is the search address the list files note.
        EXPECT_EQ(readFile(folder + "/urls.txt"), listFile(service + c.target, {}));
    }

    // In a given address a filter replaces a parameter of its name, or is added.
    server.answer("/images/search?isize=small&p=0&text=cats&recent=7D",
                  TestServer::Answer{"<html></html>", "text/html", {}});
    // isize keeps its place and changes its value from large to small, whereas recent was not
    // there and is added at the end.
    CliResult given = runCli({"--only-urls", "-q", "-o", folder, "--size", "small", "--recent",
                              server.url("/images/search?isize=large&p=0&text=cats")});
    EXPECT_EQ(given.exitCode, 0) << given.err;
    EXPECT_EQ(server.hits("/images/search?isize=small&p=0&text=cats&recent=7D"), 1);
}

TEST_F(CliTest, LimitGoesFromPageToPageAndHandsOutExactlyN) {
    // Pages of 30; the folder knows 10 addresses of the first page already.
    std::vector<std::vector<std::string>> pages;
    for (int page = 0; page < 3; ++page) {
        std::vector<std::string> names;
        for (int i = 0; i < 30; ++i)
            names.push_back("p" + std::to_string(page) + "-" + std::to_string(i) + ".jpg");
        pages.push_back(servePage(page, names));
    }
    // These ten are skipped without counting towards the limit, so page 0 gives 20 pictures and
    // page 1 has to give the other 25.
    const std::vector<std::string> known(pages[0].begin(), pages[0].begin() + 10);
    std::filesystem::create_directories(folder);
    writeFile(folder + "/stopurls.txt", listFile("earlier", known));

    CliResult result = runCli({"--limit", "45", "-o", folder, pageUrl(0)});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The expected result in order: numbers 11 to 30 of page 0, then the first 25 of page 1.
    std::vector<std::string> handedOut(pages[0].begin() + 10, pages[0].end());
    handedOut.insert(handedOut.end(), pages[1].begin(), pages[1].begin() + 25);
    // Known addresses first, then the new ones, under the address of the page on which the limit
    // was reached.
    EXPECT_EQ(readFile(folder + "/stopurls.txt"), [&] {
        std::vector<std::string> all = known;
        all.insert(all.end(), handedOut.begin(), handedOut.end());
        return listFile(pageUrl(1), all);
    }());
    EXPECT_EQ(filesIn(folder).size(), 45u + 2); // the pictures, both lists
    // Page 0 fills 01 to 20, so the picture with index 0 on page 1 is 21 and the one with index 24
    // is 45, the last.
    EXPECT_EQ(readFile(folder + "/45.jpg"), pictureBytes("picture p1-24.jpg"));
    // The limit is reached in the middle of page 1: neither its next picture nor page 2 may be
    // asked for.
    EXPECT_EQ(server.hits(pageTarget(2)), 0);
    EXPECT_EQ(server.hits("/img/p1-25.jpg"), 0);
    EXPECT_NE(result.err.find("picture 45 of 45)\n"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("page 2: " + pageUrl(1)), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(
                  "pages 2, addresses found 60, handed out 45, skipped as known 10, failed 0, "
                  "from another copy 0\n"),
              std::string::npos)
        << result.err;
}

TEST_F(CliTest, LimitStopsEarlyWhenAPageBringsNothingNew) {
    struct Case {
        const char* name;
        bool onlyUrls;
        bool secondPageEmpty;
        std::string line;
    };
    const Case cases[] = {
        {"all known", false, false,
         "page 2 brought no new address: all 3 of its addresses are known in this folder\n"},
        {"ran out", false, true, "page 2 brought no new address: the results have run out\n"},
        {"all in urls.txt", true, false,
         "page 2 brought no new address: all 3 of its addresses are in urls.txt already\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Served anew for each case, as is the second page, because the cases differ in what page
        // 2 holds.
        auto first = servePage(0, {"a.jpg", "b.jpg", "c.jpg"});
        // The second page repeats the first, or has nothing; the third would have more.
        server.answer(
            pageTarget(1),
            TestServer::Answer{resultsPage(c.secondPageEmpty ? std::vector<std::string>{} : first),
                               "text/html",
                               {}});
        servePage(2, {"d.jpg"});
        // Its own folder, so that all of page 0 is new in each case and the run does go on to page
        // 1.
        const std::string into = folder + c.name;
        std::vector<std::string> args{"--limit", "10", "-q", "-o", into, pageUrl(0)};
        if (c.onlyUrls)
            args.push_back("--only-urls");
        CliResult result = runCli(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // The reason for stopping comes even with -q and stands before the summary; hence the
        // comparison with the beginning of the text.
        EXPECT_EQ(result.err.substr(0, c.line.size()), c.line) << result.err;
        EXPECT_EQ(server.hits(pageTarget(2)), 0);
    }
}

TEST_F(CliTest, OnlyUrlsWithLimitWritesNNewAddresses) {
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i)
        names.push_back(std::to_string(i) + ".jpg");
    auto first = servePage(0, names);
    auto second = servePage(1, names); // the same again: nothing new there
    CliResult result = runCli({"--only-urls", "--limit", "20", "-o", folder, pageUrl(0)});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The first 20 of page 0 in page order. The limit is reached within the page, so page 1 is not
    // fetched and the stamp stays at page 0.
    EXPECT_EQ(readFile(folder + "/urls.txt"),
              listFile(pageUrl(0), std::vector<std::string>(first.begin(), first.begin() + 20)));
    EXPECT_EQ(server.hits(pageTarget(1)), 0);
    EXPECT_NE(result.err.find("pages 1, addresses found 30, written to urls.txt 20\n"),
              std::string::npos)
        << result.err;
}

TEST_F(CliTest, AnAddressWhosePageCannotBeSteppedIsFetchedOnce) {
    const std::string line =
        "the address has no page number to step (\"p=N&\"): stopping after page 1\n";
    // Once the number stands at the end without an "&" after it, and once there is none at all.
    for (const std::string target : {"/images/search?text=cats&p=0", "/images/search?text=cats"}) {
        SCOPED_TRACE(target);
        server.answer(target,
                      TestServer::Answer{resultsPage({server.url("/img/a.jpg")}), "text/html", {}});
        server.answer("/img/a.jpg", pictureBytes("picture"));
        for (const char* how : {"--pages", "--limit"}) {
            // The server's count of requests serves as a name. It grows with each run, so no two
            // runs share a folder, even across the two targets.
            const std::string into = folder + std::to_string(server.totalHits());
            CliResult result = runCli({how, "3", "-q", "-o", into, server.url(target)});
            EXPECT_EQ(result.exitCode, 0) << result.err;
            EXPECT_EQ(result.err.substr(0, line.size()), line) << how;
            EXPECT_NE(result.err.find("pages 1,"), std::string::npos) << result.err;
        }
        // One fetch for --pages and one for --limit: neither has asked for the same address again
        // in the hope of a next page.
        EXPECT_EQ(server.hits(target), 2);
    }
}

TEST_F(CliTest, PageFileWithLimitCapsItsOnePage) {
    auto a = servePage(0, {"a.jpg", "b.jpg", "c.jpg"});
    const std::string pageFile = dir.path().toStdString() + "/page.html";
    writeFile(pageFile, resultsPage(a));
    CliResult result =
        runCli({"--page-file", pageFile, "--limit", "2", "-q", "-o", folder, pageUrl(0)});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The third address is left out of the run, so a later run can still take it.
    EXPECT_EQ(filesIn(folder),
              (std::vector<std::string>{"01.jpg", "02.jpg", "stopurls.txt", "urls.txt"}));
    EXPECT_EQ(server.totalHits(), 2); // two pictures, no page
}

TEST_F(CliTest, PageFileIsReadUpTo64MiB) {
    // A page whose first part holds a picture, and more than a page may have after it.
    auto a = servePage(0, {"a.jpg"});
    const std::size_t limit = 64 * 1024 * 1024;
    std::string page = resultsPage(a);
    // Filled up with spaces to 10 bytes more than allowed. The one result stands at the very
    // beginning, so it lies within the part that is used.
    page.resize(limit + 10, ' ');
    const std::string pageFile = dir.path().toStdString() + "/long.html";
    writeFile(pageFile, page);
    // Gives back the 64 MiB before the program is started; clear() alone would keep them reserved.
    page.clear();
    page.shrink_to_fit();
    // The device never ends, so the program has to stop reading at the limit and cannot rely on a
    // file size known beforehand.
    for (const std::string& name : {pageFile, std::string("/dev/zero")}) {
        // The count is 0 at the first pass and 1 after its picture, which gives the folders
        // "pics0" and "pics1". The check after the loop looks into the first.
        const std::string into = folder + std::to_string(server.totalHits());
        CliResult result = runCli({"--page-file", name, "-q", "-o", into, pageUrl(0)});
        // A page cut at the limit is handled like one cut off by the server: what was read is
        // used, and the status is 4.
        EXPECT_EQ(result.exitCode, 4) << result.err;
        EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1),
                  "lovidar-cli: page file " + name +
                      ": cut off after 67108864 bytes, the most a page may have; the part read "
                      "is used\n");
    }
    EXPECT_EQ(readFile(folder + "0/01.jpg"), pictureBytes("picture a.jpg"));
    EXPECT_EQ(server.hits(pageTarget(0)), 0);
}

TEST_F(CliTest, CookiesGoWithThePageFetchOnly) {
    // Both servers are 127.0.0.1, so a cookie for that host would reach the pictures too if
    // their fetches carried the file.
    PictureServer service;
    const std::string target = "/images/search?p=0&text=cats";
    auto a = servePage(0, {"a.jpg"});
    service.answer(target, TestServer::Answer{resultsPage(a), "text/html", {}});
    const std::string cookies = dir.path().toStdString() + "/cookies.txt";
    // The fields are host, a flag for subdomains, path, a flag for secure connections only,
    // expiry, name and value, separated by tabs. An expiry of 0 marks a session cookie.
    const std::string cookieText = "# Netscape HTTP Cookie File\n"
                                   "127.0.0.1\tFALSE\t/\tFALSE\t0\tSession_id\tsecret-42\n";
    writeFile(cookies, cookieText);

    CliResult result = runCli({"--cookies", cookies, "-o", folder, service.url(target)});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // One request each: the page went to `service` and the picture to `server`, so each header
    // block can be judged by itself.
    ASSERT_EQ(service.heads().size(), 1u);
    EXPECT_NE(service.heads()[0].find("\r\nCookie: Session_id=secret-42"), std::string::npos)
        << service.heads()[0];
    ASSERT_EQ(server.heads().size(), 1u);
    EXPECT_EQ(server.heads()[0].find("secret-42"), std::string::npos) << server.heads()[0];
    EXPECT_EQ(readFile(folder + "/01.jpg"), pictureBytes("picture a.jpg"));
    // Never printed, written into the folder or back into the file.
    EXPECT_EQ(result.err.find("secret-42"), std::string::npos);
    for (const auto& name : filesIn(folder))
        EXPECT_EQ(readFile(folder + "/" + name).find("secret-42"), std::string::npos) << name;
    // The file belongs to the user's browser export and must come out of the run byte for byte as
    // it went in.
    EXPECT_EQ(readFile(cookies), cookieText);
}

// Waits (a failing test's guard, not a timing) until `done` holds or the program has ended.
template <typename Done> bool waitWhileRunning(Cli& cli, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // When the program has ended or the time is up, `done` is asked once more, since the state may
    // have been reached between the two questions. running() drains the output and paces the loop,
    // so errorText() is up to date in `done`.
    while (!done()) {
        if (!cli.running() || std::chrono::steady_clock::now() > deadline)
            return done();
    }
    return true;
}

// A missing file has size 0 here, so a wait for a given size simply goes on until the file
// appears.
std::uintmax_t sizeOf(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// After a kill (or a crash, or a power loss) no cut picture stands under a picture's name, and
// the next run into the folder clears away exactly what the killed run left and fetches the
// cut picture whole.
TEST_F(CliTest, KilledRunLeavesNoCutPictureAndTheNextRunFetchesItWhole) {
    const std::string whole = pictureBytes(std::string(5000, 'w'));
    server.answer("/img/done.jpg", pictureBytes("done"));
    // The first answer sends 1000 bytes and then holds, which gives the kill a picture that is
    // surely cut; the second serves it whole to the next run.
    server.answerInTurn("/img/cut.jpg",
                        {TestServer::Reply(200, {whole, "image/gif", {}}, 1000, true),
                         TestServer::Reply(200, {whole, "image/gif", {}})});
    const std::vector<std::string> addresses{server.url("/img/done.jpg"),
                                             server.url("/img/cut.jpg")};
    server.answer(pageTarget(0), TestServer::Answer{resultsPage(addresses), "text/html", {}});
    {
        Cli cli({"-o", folder, pageUrl(0)});
        // Killed once the list has nothing more to hand out (and its stamp is written).
        ASSERT_TRUE(waitWhileRunning(cli, [&] {
            // All three must hold at once: the first picture under its final name, the second at
            // its 1000 bytes, and the list stamped. A kill before the stamp would leave another
            // state than the one checked.
            return std::filesystem::exists(folder + "/01.jpg") &&
                   sizeOf(folder + "/02.jpg.part") == 1000 &&
                   readFile(folder + "/stopurls.txt").starts_with(pageUrl(0));
        }));
        // SIGKILL cannot be caught, so the program has no chance to clean up. finish() then waits
        // for its end, which the next run needs to find the folder free.
        cli.signal(SIGKILL);
        cli.finish(10000);
    }
    EXPECT_FALSE(std::filesystem::exists(folder + "/02.jpg"));
    // The journal and the cut address in stopurls.txt are left by the killed run. By the list
    // alone the picture would count as known and not be fetched again; the journal is what tells
    // the next run otherwise.
    EXPECT_TRUE(std::filesystem::exists(folder + "/.lovidar-journal"));
    EXPECT_EQ(occurrences(readFile(folder + "/stopurls.txt"), addresses[1]), 1u);

    CliResult next = runCli({"-o", folder, pageUrl(0)});
    ASSERT_EQ(next.exitCode, 0) << next.err;
    EXPECT_EQ(filesIn(folder),
              (std::vector<std::string>{"01.jpg", "02.jpg", "stopurls.txt", "urls.txt"}));
    EXPECT_EQ(readFile(folder + "/01.jpg"), pictureBytes("done"));
    EXPECT_EQ(readFile(folder + "/02.jpg"), whole);
    EXPECT_EQ(server.hits("/img/done.jpg"), 1);
    // The cut picture was asked for by both runs, the finished one by the first alone.
    EXPECT_EQ(server.hits("/img/cut.jpg"), 2);
    const std::string known = readFile(folder + "/stopurls.txt");
    for (const auto& address : addresses)
        EXPECT_EQ(occurrences(known, address), 1u) << known;
}

// Runs killed at random moments, again and again: in the end every picture of the page is in
// the folder once and whole, and nothing else is.
TEST_F(CliTest, RunsKilledAtRandomLeaveEveryPictureOnceAndWhole) {
    std::vector<std::string> addresses, bodies;
    for (int i = 0; i < 12; ++i) {
        const std::string target = "/img/p" + std::to_string(i) + ".jpg";
        // Each body starts with its number and is filled with its own letter, so that a file can
        // be matched to its address by content, whatever its name. 200000 bytes give a kill time
        // to fall into the middle.
        bodies.push_back(pictureBytes(std::to_string(i) + std::string(200000, 'a' + i % 26)));
        server.answer(target, TestServer::Answer{bodies.back(), "image/gif", {}});
        addresses.push_back(server.url(target));
    }
    server.answer(pageTarget(0), TestServer::Answer{resultsPage(addresses), "text/html", {}});
    // A different series in each run of the test, so over time the kills fall at many different
    // moments.
    std::mt19937 random(std::random_device{}());
    int killed = 0;
    for (int round = 0; round < 10; ++round) {
        // Killed once the server has seen the page and up to five pictures asked for.
        const int requests = server.totalHits() + 1 + static_cast<int>(random() % 6);
        Cli cli({"-o", folder, "--quiet", pageUrl(0)});
        // The result is not looked at: a round in which everything is known already makes too few
        // requests, and the program simply ends.
        waitWhileRunning(cli, [&] { return server.totalHits() >= requests; });
        if (cli.running()) {
            cli.signal(SIGKILL);
            ++killed;
        }
        cli.finish(20000);
    }
    // Whatever the killed rounds left open is finished here by a run that is let alone.
    CliResult last = runCli({"-o", folder, "--quiet", pageUrl(0)});
    ASSERT_EQ(last.exitCode, 0) << last.err;
    // Guards the test itself: if every round had ended before its kill, nothing would have been
    // tested.
    EXPECT_GT(killed, 0);
    // Collects the address for each picture file found. A picture saved twice appears twice, so
    // the sorted comparison catches doubles as well as gaps.
    std::vector<std::string> found;
    for (const auto& name : filesIn(folder)) {
        // A kill in the middle of a list's rewrite leaves its hidden temporary file.
        if (name == "stopurls.txt" || name == "urls.txt" || name.starts_with(".stopurls.txt.") ||
            name.starts_with(".urls.txt."))
            continue;
        const auto at = std::find(bodies.begin(), bodies.end(), readFile(folder + "/" + name));
        EXPECT_NE(at, bodies.end()) << name << " is no whole picture";
        if (at != bodies.end())
            found.push_back(addresses[static_cast<std::size_t>(at - bodies.begin())]);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> expected = addresses;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected) << "each picture once";
}

TEST_F(CliTest, PicturesThatFailedHereAreForgottenThoseTheServerRefusedStayKnown) {
    auto a = servePage(0, {"here.jpg", "gone.jpg"});
    server.answerInTurn("/img/gone.jpg",
                        {TestServer::Reply(404, {"<html>404</html>", "text/html", {}})});
    // A folder is no file for the free-name search, but the picture cannot take its name.
    std::filesystem::create_directories(folder + "/01.jpg");
    // The first picture fails at its name, on this side; the second is refused by the server. The
    // two failures are treated differently in the list, although both are only told and the status
    // stays 0.
    CliResult result = runCli({"-o", folder, pageUrl(0)});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("slot 1: failed " + folder + "/01.jpg <- " + a[0]), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find(": name taken\n"), std::string::npos) << result.err;
    const std::string known = readFile(folder + "/stopurls.txt");
    // A download that failed for a reason in the folder can succeed next time, so its address must
    // not stay known.
    EXPECT_EQ(known.find(a[0]), std::string::npos) << "the next run tries it again";
    EXPECT_NE(known.find(a[1]), std::string::npos) << "asking again would not help";
    EXPECT_FALSE(std::filesystem::exists(folder + "/.lovidar-journal"));
}

TEST_F(CliTest, ASecondSignalSoonAfterTheFirstIsTheSameRequest) {
    StallServer stall;
    auto done = servePage(0, {"done.jpg"});
    const std::string stalled = stall.url("/big.jpg");
    server.answer(pageTarget(0),
                  TestServer::Answer{resultsPage({done[0], stalled}), "text/html", {}});
    Cli cli({"-o", folder, pageUrl(0)});
    // Waits for one finished and one begun picture, so that "abandoned 1" is the only right count.
    ASSERT_TRUE(waitWhileRunning(cli, [&] {
        return cli.errorText().find("slot 1: finished") != std::string::npos &&
               sizeOf(folder + "/02.jpg.part") == StallServer::kFirstPart;
    }));
    // timeout(1) signals the program and then its process group; the user presses Ctrl-C.
    // Whichever the program takes first is the request (both may be pending at once, and the
    // lower number is taken first then); the other changes nothing.
    cli.signal(SIGTERM);
    // Sent with no wait in between, so the second signal arrives while the first is being dealt
    // with, or together with it. It must not cut the clean-up short.
    cli.signal(SIGINT);
    CliResult result = cli.finish(10000);
    EXPECT_TRUE(result.exitCode == 143 || result.exitCode == 130) << result.exitCode;
    // The order of the clean-up was kept: no partial file and no journal, although a second signal
    // came.
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"01.jpg", "stopurls.txt", "urls.txt"}));
    EXPECT_EQ(readFile(folder + "/stopurls.txt").find(stalled), std::string::npos);
    EXPECT_NE(result.err.find(", abandoned 1\n"), std::string::npos) << result.err;
}

// `lovidar-cli ... 2>&1 | head -2`: the reader goes, and the next line of progress cannot be
// written. The run ends as an interrupt does, with the status SIGPIPE would have given.
TEST_F(CliTest, AClosedPipeOnStandardErrorEndsTheRunInOrderWith141) {
#ifndef _WIN32
    const std::string whole = pictureBytes(std::string(5000, 'h'));
    // The first 1000 bytes go out and the rest waits for server.release(). That lets the test
    // choose the moment at which the program has a line to write.
    server.answerInTurn("/img/held.jpg",
                        {TestServer::Reply(200, {whole, "image/gif", {}}, 1000, true)});
    StallServer stall;
    const std::string stalled = stall.url("/big.jpg");
    server.answer(
        pageTarget(0),
        TestServer::Answer{resultsPage({server.url("/img/held.jpg"), stalled}), "text/html", {}});
    Cli cli({"-o", folder, pageUrl(0)});
    // Two requests on this server are the page and the held picture; the stalled one goes to its
    // own server. With both downloads under way, the closed pipe meets a busy program.
    ASSERT_TRUE(server.waitFor([](const auto& c) { return c.requests == 2; }));
    ASSERT_TRUE(stall.waitFor([](const auto& c) { return c.requests == 1; }));
    cli.closeErrorOutput();
    server.release(); // its picture ends, and its line fails
    CliResult result = cli.finish(10000);
    // 128 + 13, the number of SIGPIPE, which a shell would report for a program killed by it.
    EXPECT_EQ(result.exitCode, 141);
    // The picture was complete before the line about it failed, so it is kept; the stalled one is
    // dropped from the folder and the list.
    EXPECT_EQ(readFile(folder + "/01.jpg"), whole);
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"01.jpg", "stopurls.txt", "urls.txt"}));
    EXPECT_EQ(readFile(folder + "/stopurls.txt").find(stalled), std::string::npos);
#endif
}

// A name look-up that never returns (a resolver that does not answer) must not hold the end
// of the program after Ctrl-C, neither in the page fetch nor in a picture's.
TEST_F(CliTest, ANameLookupThatNeverReturnsDoesNotHoldTheEnd) {
#ifndef _WIN32
    // Options set by the tester are kept in front of the one that is added.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::vector<std::string> environment{
        std::string("LD_PRELOAD=") + LOVIDAR_HANGING_RESOLVER,
        // The sanitizer's runtime would refuse a library loaded before it.
        std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
            "verify_asan_link_order=0",
        "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"};
    const std::string picture = "http://img.hang.invalid/a.jpg";
    server.answer(pageTarget(0), TestServer::Answer{resultsPage({picture}), "text/html", {}});
    struct Case {
        const char* what;
        std::string address;
    };
    // The first case hangs while the page is fetched, the second while a picture is, after the
    // page came from an address that needs no look-up.
    const Case cases[] = {
        {"the page's", "http://page.hang.invalid/images/search?p=0&text=cats"},
        {"a picture's", pageUrl(0)},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string mark = dir.path().toStdString() + "/looking-up-" + std::to_string(++n);
        std::vector<std::string> env = environment;
        // The library makes this file when it is asked for a name. Waiting for it puts the
        // interrupt inside the look-up and not before it.
        env.push_back("LOVIDAR_TEST_LOOKUP_MARK=" + mark);
        const std::string into = folder + std::to_string(n);
        Cli cli({"-o", into, c.address}, env);
        ASSERT_TRUE(waitWhileRunning(cli, [&] { return std::filesystem::exists(mark); }))
            << cli.errorText();
        cli.interrupt();
        // The look-up never returns: a program that waited for it would run into this limit.
        CliResult result = cli.finish(10000);
        EXPECT_EQ(result.exitCode, 130) << result.err;
        // The picture whose host was being looked up counts as abandoned, so its address does not
        // stay in the list.
        EXPECT_EQ(readFile(into + "/stopurls.txt").find(picture), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(into + "/.lovidar-journal"));
    }
#endif
}

// The search by picture's landing page, as --like and --same ask for it.
const std::string kPictureSearch = "/images/search?p=0&rpt=imageview&url=https%3A%2F%2Fpics."
                                   "example%2Fginger.jpg";

// --like downloads the similar pictures of the landing page, a gone original from its
// thumbnail, and steps the page number until a page brings nothing new.
TEST_F(CliTest, LikeDownloadsThePicturesLikeTheSearchedOne) {
    auto a = servePage(0, {"o1.jpg", "t1.jpg", "t2.jpg", "o3.jpg", "t3.jpg"});
    // Each entry is an original and its thumbnail, the last with a title too. The second original
    // is not served, so its picture has to come from t2.jpg.
    const std::vector<testing::Similar> similar{
        {a[0], a[1]}, {server.url("/img/gone.jpg"), a[2]}, {a[3], a[4], "Кот 🐈"}};
    const std::string landing = testing::todayPage(testing::byPictureState(similar, {}));
    server.answer(kPictureSearch, TestServer::Answer{landing, "text/html", {}});
    // The address that the program should build for the second page: p goes from 0 to 1 and the
    // rest stays the same. It answers with the same landing page, so nothing on it is new.
    const std::string next =
        "/images/search?p=1&rpt=imageview&url=https%3A%2F%2Fpics.example%2Fginger.jpg";
    server.answer(next, TestServer::Answer{landing, "text/html", {}});
    const std::string service = "http://127.0.0.1:" + std::to_string(server.port());

    CliResult result = runCli({"-o", folder, "--service", service, "--like",
                               "https://pics.example/ginger.jpg", "--limit", "10"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(folder + "/01.jpg"), pictureBytes("picture o1.jpg"));
    EXPECT_EQ(readFile(folder + "/02.jpg"), pictureBytes("picture t2.jpg"));
    EXPECT_EQ(readFile(folder + "/03.jpg"), pictureBytes("picture o3.jpg"));
    // The thumbnail of an original that did arrive is not asked for.
    EXPECT_EQ(server.hits("/img/t1.jpg"), 0);
    // The second entry is the gone original, not the thumbnail that was saved, and the first line
    // is that of page 2.
    EXPECT_EQ(readFile(folder + "/stopurls.txt"),
              listFile(service + next, {a[0], server.url("/img/gone.jpg"), a[3]}));
    EXPECT_NE(result.err.find("page 2 brought no new address: all 3 of its addresses are known "
                              "in this folder\n"),
              std::string::npos)
        << result.err;
    // Six found are the same three on two pages.
    EXPECT_NE(result.err.find("pages 2, addresses found 6, handed out 3, skipped as known 3, "
                              "failed 0, from another copy 1\n"),
              std::string::npos)
        << result.err;
}

// --same hands out the copies of the searched picture that other sites have, the largest
// first, from the one landing page.
TEST_F(CliTest, SameHandsOutTheCopiesOfThePictureLargestFirst) {
    auto a = servePage(0, {"small.jpg", "huge-thumb.jpg", "mid.jpg", "like.jpg"});
    // Listed out of order on purpose, and the largest copy is one that is not served. The order in
    // the result can then come only from the sizes.
    const std::vector<testing::Site> sites{
        {a[0], 320, 240, server.url("/img/small-thumb.jpg")},
        {server.url("/img/huge-gone.jpg"), 4000, 3000, a[1]},
        {a[2], 1280, 720, server.url("/img/mid-thumb.jpg")},
    };
    const std::string landing = testing::todayPage(
        testing::byPictureState({{a[3], server.url("/img/like-thumb.jpg")}}, sites, {sites[2]}));
    server.answer(kPictureSearch, TestServer::Answer{landing, "text/html", {}});
    const std::string service = "http://127.0.0.1:" + std::to_string(server.port());
    const std::vector<std::string> base{"--service", service, "--same",
                                        "https://pics.example/ginger.jpg"};
    // Both runs search for the same picture and differ in folder and options. The address options
    // are added behind the ones given, the folder last.
    const auto run = [&](const std::string& into, std::vector<std::string> more) {
        more.insert(more.end(), base.begin(), base.end());
        more.insert(more.end(), {"-o", into});
        return runCli(more);
    };

    // Every copy, largest first, then the service's thumbnails: a dead copy is followed by the
    // next copy, never by its own thumbnail.
    CliResult listed = run(folder + "-listed", {"-q", "--only-urls", "--limit", "10"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    // By size: 4000x3000, 1280x720, 320x240, then the three thumbnails in the same order. The
    // picture that is merely similar does not appear.
    EXPECT_EQ(readFile(folder + "-listed/urls.txt"),
              listFile(service + kPictureSearch,
                       {server.url("/img/huge-gone.jpg"), a[2], a[0], a[1],
                        server.url("/img/mid-thumb.jpg"), server.url("/img/small-thumb.jpg")}));

    // The copy that delivers names the file: a PNG behind a ".jpg" address is "02.png", in the
    // "finished" line and in the metadata too.
    server.answer("/img/mid.jpg", pictureBytes("picture mid.png"));
    CliResult fetched = run(folder, {"--limit", "2", "--metadata"});
    ASSERT_EQ(fetched.exitCode, 0) << fetched.err;
    // The largest copy is gone and leaves 01 empty. The second is delivered as a PNG and becomes
    // 02.png, despite its address ending in ".jpg".
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"02.png", "lovidar-metadata.jsonl",
                                                         "stopurls.txt", "urls.txt"}));
    EXPECT_EQ(readFile(folder + "/02.png"), pictureBytes("picture mid.png"));
    EXPECT_NE(fetched.err.find("finished " + folder + "/02.png <- " + a[2]), std::string::npos)
        << fetched.err;
    // rfind with position 0 can match only at the beginning, so 0 means that the file starts with
    // this text.
    EXPECT_EQ(readFile(folder + "/lovidar-metadata.jsonl").rfind("{\"file\":\"02.png\",", 0), 0u);
    EXPECT_EQ(server.hits(kPictureSearch), 2); // one page each run, never the next
    // With a limit of 2 only two copies are handed out. The failed one is not replaced by its own
    // thumbnail, and the smallest is not reached.
    EXPECT_EQ(server.hits("/img/huge-thumb.jpg"), 0);
    EXPECT_EQ(server.hits("/img/like.jpg"), 0);
    EXPECT_EQ(server.hits("/img/small.jpg"), 0);
}

// An address the page's source wrote with "&amp;" is fetched as a browser would ask for it;
// a folder that knows it as written knows the picture.
TEST_F(CliTest, AmpersandEntitiesInTodaysStateAreReadAsABrowserReadsThem) {
    // The query stands before the last "/", so that the file is named "01.jpg" on every system.
    const std::string read = "/img/vi?sqp=-oaymwEm&rs=AOn4CLB/maxresdefault.jpg";
    server.answer(read, pictureBytes("picture yt"));
    // The same address with the ampersand written as an entity. Asked for like this, it would be
    // another target, one the server does not answer.
    const std::string written = server.url("/img/vi?sqp=-oaymwEm&amp;rs=AOn4CLB/maxresdefault.jpg");
    const testing::Result result{.id = "1", .origUrl = written};
    server.answer(
        pageTarget(0),
        TestServer::Answer{testing::todayPage(testing::todayState({result})), "text/html", {}});

    CliResult first = runCli({"-q", "-o", folder, pageUrl(0)});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(readFile(folder + "/01.jpg"), pictureBytes("picture yt"));
    // The list takes the address as it was fetched, not as the page's source wrote it.
    EXPECT_EQ(readFile(folder + "/stopurls.txt"), listFile(pageUrl(0), {server.url(read)}));
    EXPECT_EQ(server.hits(read), 1);

    const std::string knowing = folder + "-knowing";
    std::filesystem::create_directories(knowing);
    // A list that holds the address in its written form. The program has to recognise both
    // spellings as one picture.
    writeFile(knowing + "/stopurls.txt", listFile("earlier", {written}));
    CliResult second = runCli({"-q", "-o", knowing, pageUrl(0)});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.err, "pages 1, addresses found 1, handed out 0, skipped as known 1, failed 0, "
                          "from another copy 0\n");
    EXPECT_EQ(server.hits(read), 1);
    // The old line stays as it is: it is neither rewritten nor joined by a second spelling.
    EXPECT_EQ(readFile(knowing + "/stopurls.txt"), listFile(pageUrl(0), {written}));
}

// A page whose state cannot be read is never taken for a page without results.
TEST_F(CliTest, PageWhoseStateCannotBeReadIsSaidAndGives4) {
    const std::string state =
        testing::todayState({{.id = "1", .origUrl = server.url("/img/a.jpg")}});
    // Without its last two characters the JSON stops before it is closed, so reading fails at its
    // very end.
    const std::string page = testing::todayPage(state.substr(0, state.size() - 2));
    server.answer(pageTarget(0), TestServer::Answer{page, "text/html", {}});
    servePage(1, {"b.jpg"});
    CliResult result = runCli({"--limit", "5", "-o", folder, pageUrl(0)});
    EXPECT_EQ(result.exitCode, 4) << result.err;
    // The place where the state ends in the page, found by the markup that follows it. The byte in
    // the message counts from the start of the page, not of the state.
    const std::size_t at = page.find("\"></div><footer");
    EXPECT_NE(result.err.find("results page: its state could not be read at byte " +
                              std::to_string(at) + "\n"),
              std::string::npos)
        << result.err;
    // An unreadable page must not be told as the end of the results, which would end a run with
    // --limit as if all were well.
    EXPECT_EQ(result.err.find("run out"), std::string::npos) << result.err;
    EXPECT_EQ(server.hits(pageTarget(1)), 0);
}

// A collection as search results bring it: one picture small and large, under two addresses
// with the same bytes, another picture of the same colours, and two plain icons.
TEST_F(CliTest, UniqueNearKeepsTheLargestCopyOfEachPictureAndRecordsWhereItCameFrom) {
    using testing::Result;
    const QImage cat = test::scene(320, 240);
    // The same scene at half the width and height and in another format: its bytes differ
    // completely from the large one, so only a comparison of the pictures can match them.
    const std::string small = test::encoded(
        cat.scaled(160, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), "JPEG", 85);
    const std::string large = test::encoded(cat, "PNG");
    server.answer("/img/small.jpg", small);
    server.answer("/img/large.png", large);
    // Byte for byte the same as small.jpg under another address, which a comparison of the
    // contents finds.
    server.answer("/img/again.jpg", small);
    server.answer("/img/other.jpg", test::encoded(test::scene(320, 240, 1), "JPEG", 85));
    // Two icons of one shape that differ in colour. A comparison that looked at brightness
    // patterns alone could take them for copies; both have to stay.
    server.answer("/img/red.png", test::encoded(test::flatIcon(qRgb(200, 0, 0), 0), "PNG"));
    server.answer("/img/blue.png", test::encoded(test::flatIcon(qRgb(0, 0, 200), 0), "PNG"));
    std::vector<Result> results;
    for (const char* name :
         {"small.jpg", "large.png", "again.jpg", "other.jpg", "red.png", "blue.png"})
        results.push_back(Result{.id = name, .imgHref = server.url(std::string("/img/") + name)});
    server.answer(
        pageTarget(0),
        TestServer::Answer{testing::todayPage(testing::todayState(results)), "text/html", {}});
    CliResult result = runCli({"-o", folder, "--unique=near", "--metadata", pageUrl(0)});
    ASSERT_EQ(result.exitCode, 0) << result.err;

    // Whichever of the small copies came first, only the large one stays; the numbers of
    // those removed are left as gaps.
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{
                                   "02.png", "04.jpg", "05.png", "06.png", "lovidar-hashes.txt",
                                   "lovidar-metadata.jsonl", "stopurls.txt", "urls.txt"}));
    EXPECT_EQ(readFile(folder + "/02.png"), large);
    std::smatch counts;
    // The two counts are caught separately because the downloads run side by side and end in any
    // order.
    ASSERT_TRUE(std::regex_search(result.err, counts,
                                  std::regex("duplicates removed (\\d+), near copies replaced "
                                             "(\\d+)\n")))
        << result.err;
    // The sum does not depend on the order. If the large one is first, two small ones are removed:
    // 2 + 0. If a small one is first, it is replaced and the other removed: 1 + 1.
    EXPECT_EQ(std::stoi(counts[1]) + std::stoi(counts[2]), 2) << result.err;
    EXPECT_NE(result.err.find(": removed, duplicate of "), std::string::npos) << result.err;

    const std::string hashes = readFile(folder + "/lovidar-hashes.txt");
    // Worked out here from the bytes served, so that the entry in the file is checked against an
    // independent value.
    const std::string largeSha =
        QCryptographicHash::hash(QByteArray::fromStdString(large), QCryptographicHash::Sha256)
            .toHex()
            .toStdString();
    EXPECT_TRUE(hashes.starts_with("lovidar-hashes 2\r\n")) << hashes;
    // The pattern fixes the form of a line: the SHA-256, 16 hexadecimal digits, three more fields
    // and the file name. The values that depend on the picture analysis are left open.
    EXPECT_TRUE(std::regex_search(
        hashes, std::regex(largeSha + " [0-9a-f]{16} \\d+ -?\\d+ \\d+:\\d+ 02\\.png\r\n")))
        << hashes;
    // The format's line and one for each of the four pictures left. Entries of removed files must
    // be gone.
    EXPECT_EQ(occurrences(hashes, "\r\n"), 5u) << hashes;
    for (const char* name : {"04.jpg", "05.png", "06.png"})
        EXPECT_NE(hashes.find(std::string(" ") + name + "\r\n"), std::string::npos) << name;

    const std::string metadata = readFile(folder + "/lovidar-metadata.jsonl");
    EXPECT_EQ(occurrences(metadata, "\r\n"), 4u) << metadata;
    // Put together from raw strings around the changing values and compared up to the time, which
    // cannot be known beforehand. Fields without a value are null and are not left out.
    EXPECT_NE(metadata.find(R"({"file":"02.png","address":")" + server.url("/img/large.png") +
                            R"(","fetched_from":")" + server.url("/img/large.png") +
                            R"(","page":")" + pageUrl(0) +
                            R"(","query":"cats","title":"Cats","source_page":null,)"
                            R"("domain":null,"width":320,"height":240,"bytes":)" +
                            std::to_string(large.size()) + R"(,"sha256":")" + largeSha +
                            R"(","time":")"),
              std::string::npos)
        << metadata;
}

// A hashes file that cannot be read is never taken for an empty one: copies would go unseen.
TEST_F(CliTest, UniqueWithAHashesFileThatCannotBeReadHandsOutNothingAndGives5) {
    auto a = servePage(0, {"a.jpg"});
    // A folder in the file's place exists but cannot be read as a file, so it cannot be mistaken
    // for a file that is not there yet.
    std::filesystem::create_directories(folder + "/lovidar-hashes.txt");
    CliResult result = runCli({"-o", folder, "--unique", pageUrl(0)});
    EXPECT_EQ(result.exitCode, 5) << result.err;
    EXPECT_NE(result.err.find("lovidar-cli: cannot read " + inFolder(folder, "lovidar-hashes.txt") +
                              ": "),
              std::string::npos)
        << result.err;
    // The check comes before any picture is asked for, so the failure costs no download.
    EXPECT_EQ(server.hits("/img/a.jpg"), 0);
    EXPECT_FALSE(std::filesystem::exists(folder + "/01.jpg"));
}

// The folder changed between runs: a picture was deleted and one was put there by hand.
TEST_F(CliTest, UniqueRunHashesWhatTheFolderGainedAndForgetsWhatItLost) {
    const std::string cat = test::encoded(test::scene(160, 120), "JPEG", 85);
    const std::string other = test::encoded(test::scene(160, 120, 1), "JPEG", 85);
    server.answer("/img/cat.jpg", cat);
    server.answer(pageTarget(0),
                  TestServer::Answer{resultsPage({server.url("/img/cat.jpg")}), "text/html", {}});
    // Fills the hashes file with an entry for 01.jpg, which the next lines make out of date.
    ASSERT_EQ(runCli({"-o", folder, "--unique", pageUrl(0)}).exitCode, 0);
    ASSERT_TRUE(std::filesystem::remove(folder + "/01.jpg"));
    // Put there past the program, so lidar-free of any entry: the next run has to read and hash it
    // to notice that other.jpg is the same picture.
    writeFile(folder + "/mine.jpg", other);

    server.answer("/img/other.jpg", other);
    server.answer("/img/cat-again.jpg", cat);
    server.answer(pageTarget(1), TestServer::Answer{resultsPage({server.url("/img/other.jpg"),
                                                                 server.url("/img/cat-again.jpg")}),
                                                    "text/html",
                                                    {}});
    // Numbering starts at 2, so other.jpg becomes 02 and is removed as a duplicate of mine.jpg.
    // cat-again.jpg becomes 03 and stays: its match was deleted, and an entry for a missing file
    // must not count.
    CliResult result = runCli({"-o", folder, "--unique", "--first", "2", pageUrl(1)});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("hashing the folder's pictures that lovidar-hashes.txt lacks: 1\n"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("removed, duplicate of mine.jpg: "), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(folder + "/02.jpg"));
    EXPECT_EQ(readFile(folder + "/03.jpg"), cat);
    const std::string hashes = readFile(folder + "/lovidar-hashes.txt");
    EXPECT_EQ(occurrences(hashes, "\r\n"), 3u) << hashes; // the format's line, then the pictures
    EXPECT_NE(hashes.find(" mine.jpg\r\n"), std::string::npos) << hashes;
    EXPECT_NE(hashes.find(" 03.jpg\r\n"), std::string::npos) << hashes;
    EXPECT_NE(result.err.find("duplicates removed 1, near copies replaced 0\n"), std::string::npos)
        << result.err;
}

// With --unique, --limit counts the pictures that stay: a duplicate removed again is none.
TEST_F(CliTest, UniqueLimitCountsThePicturesKept) {
    const std::string cat = test::encoded(test::scene(160, 120), "JPEG", 85);
    const std::string other = test::encoded(test::scene(160, 120, 1), "JPEG", 85);
    server.answer("/img/cat.jpg", cat);
    server.answer("/img/cat-again.jpg", cat);
    server.answer("/img/other.jpg", other);
    // One byte more than other.jpg, so it would not be a byte-for-byte duplicate. Were it asked
    // for, it would be kept and change the counts.
    server.answer("/img/beyond.jpg", other + "x");
    server.answer(pageTarget(0),
                  TestServer::Answer{
                      resultsPage({server.url("/img/cat.jpg"), server.url("/img/cat-again.jpg"),
                                   server.url("/img/other.jpg"), server.url("/img/beyond.jpg")}),
                      "text/html",
                      {}});
    // One slot fixes the order: cat is kept (1), its double is removed, other is kept (2), and the
    // run ends before beyond.jpg. Counting what was handed out would have stopped after the
    // second.
    CliResult result =
        runCli({"-o", folder, "--unique", "--limit", "2", "--jobs", "1", pageUrl(0)});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(folder + "/01.jpg"), cat);
    EXPECT_FALSE(std::filesystem::exists(folder + "/02.jpg"));
    EXPECT_EQ(readFile(folder + "/03.jpg"), other);
    EXPECT_EQ(server.hits("/img/beyond.jpg"), 0);
    EXPECT_NE(result.err.find("kept 2, duplicates removed 1, near copies replaced 0\n"),
              std::string::npos)
        << result.err;
}

// The folder changed between runs behind the hashes file: a picture kept by a run that compared
// pictures was deleted, and a run that did not compare put another under its name. That file
// is read again before its old line is trusted: it is neither replaced by a larger copy of the
// old picture nor taken for that picture.
TEST_F(CliTest, UniqueNearTrustsNoLineOverTheFileItNames) {
    const QImage cat = test::scene(320, 240);
    const std::string small = test::encoded(
        cat.scaled(160, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), "JPEG", 85);
    const std::string large = test::encoded(cat, "PNG");
    const std::string other = test::encoded(test::scene(160, 120, 1), "JPEG", 85);
    server.answer("/img/small.jpg", small);
    server.answer("/img/other.jpg", other);
    server.answer("/img/small-again.jpg", small);
    server.answer("/img/large.png", large);
    // Makes a page from pictures already registered. servePage() would give each name its own new
    // content and replace the pictures set above.
    const auto page = [&](int number, const std::vector<std::string>& names) {
        std::vector<std::string> addresses;
        for (const std::string& name : names)
            addresses.push_back(server.url("/img/" + name));
        server.answer(pageTarget(number),
                      TestServer::Answer{resultsPage(addresses), "text/html", {}});
    };
    page(0, {"small.jpg"});
    page(1, {"other.jpg"});
    page(2, {"small-again.jpg", "large.png"});

    // Three steps make the hashes file wrong: a comparing run enters 01.jpg, the file is deleted,
    // and a run without --unique saves another picture as 01.jpg. The ASSERTs make sure that this
    // state was really reached.
    ASSERT_EQ(runCli({"-q", "-o", folder, "--unique=near", pageUrl(0)}).exitCode, 0);
    ASSERT_EQ(readFile(folder + "/01.jpg"), small);
    ASSERT_TRUE(std::filesystem::remove(folder + "/01.jpg"));
    ASSERT_EQ(runCli({"-q", "-o", folder, pageUrl(1)}).exitCode, 0);
    ASSERT_EQ(readFile(folder + "/01.jpg"), other);

    // small-again.jpg becomes 02 and stays at first, as no file in the folder matches it any more;
    // large.png becomes 03 and replaces it. If the old entry were believed, the small one would be
    // dropped as a copy of 01.jpg, or 01.jpg replaced.
    CliResult result = runCli({"-o", folder, "--unique=near", "--jobs", "1", pageUrl(2)});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(folder + "/01.jpg"), other) << result.err;
    EXPECT_EQ(result.err.find("duplicate of 01.jpg"), std::string::npos) << result.err;
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"01.jpg", "03.png", "lovidar-hashes.txt",
                                                         "stopurls.txt", "urls.txt"}))
        << result.err;
    EXPECT_EQ(readFile(folder + "/03.png"), large);
    const std::string hashes = readFile(folder + "/lovidar-hashes.txt");
    // The format's line and one for each of the two pictures. The entry of 01.jpg now carries the
    // hash of what the file holds.
    EXPECT_EQ(occurrences(hashes, "\r\n"), 3u) << hashes;
    const std::string otherSha =
        QCryptographicHash::hash(QByteArray::fromStdString(other), QCryptographicHash::Sha256)
            .toHex()
            .toStdString();
    EXPECT_NE(hashes.find(otherSha + " "), std::string::npos) << hashes;
}

// --limit with near copies counts the pictures of the run that are still in the folder: one
// that a later picture of the same run replaced no longer counts.
TEST_F(CliTest, UniqueNearLimitCountsOnlyThePicturesStillInTheFolder) {
    const QImage cat = test::scene(320, 240);
    const std::string small = test::encoded(
        cat.scaled(160, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), "JPEG", 85);
    const std::string large = test::encoded(cat, "PNG");
    const std::string other = test::encoded(test::scene(160, 120, 1), "JPEG", 85);
    server.answer("/img/small.jpg", small);
    server.answer("/img/large.png", large);
    server.answer("/img/other.jpg", other);
    server.answer("/img/beyond.jpg", other + "x");
    server.answer(pageTarget(0),
                  TestServer::Answer{
                      resultsPage({server.url("/img/small.jpg"), server.url("/img/large.png"),
                                   server.url("/img/other.jpg"), server.url("/img/beyond.jpg")}),
                      "text/html",
                      {}});
    // In order: small is kept (1), large replaces it (still 1), other is kept (2), and the run
    // stops. A count of pictures saved would have reached 2 with large and left other.jpg out.
    CliResult result =
        runCli({"-o", folder, "--unique=near", "--limit", "2", "--jobs", "1", pageUrl(0)});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"02.png", "03.jpg", "lovidar-hashes.txt",
                                                         "stopurls.txt", "urls.txt"}))
        << result.err;
    EXPECT_EQ(server.hits("/img/beyond.jpg"), 0);
    EXPECT_NE(result.err.find("kept 2, duplicates removed 0, near copies replaced 1\n"),
              std::string::npos)
        << result.err;
}

// The search service as it takes a picture: both upload routes, the landing page of the search
// by the picture and the check, every request kept with its body. The form's answer can be
// held until release().
class UploadService {
public:
    // Without a location the answer has no Location header; with one and a 3xx status it is a
    // redirect.
    struct Reply {
        int status = 200;
        std::string body;
        std::string location = {};
    };

    // The handlers run on the server's threads, so all they share with the test is kept under
    // m_lock. The server is started last, once every route is in place.
    UploadService() {
        m_server.Post("/images/search",
                      [this](const httplib::Request& req, httplib::Response& res) {
                          // Kept before the wait, so that waitForRequests() can see a request
                          // whose answer is still being held.
                          keep(req);
                          std::unique_lock lock(m_lock);
                          // The wait gives m_lock up while it sleeps, so other requests and the
                          // test's own calls go on in the meantime. The condition is checked again
                          // on waking.
                          m_released.wait(lock, [this] { return !m_holding; });
                          answer(res, m_form, m_formHits++);
                      });
        m_server.Post("/images-apphost/image-download",
                      [this](const httplib::Request& req, httplib::Response& res) {
                          keep(req);
                          std::lock_guard lock(m_lock);
                          answer(res, m_raw, m_rawHits++);
                      });
        m_server.Get("/images/search", [this](const httplib::Request& req, httplib::Response& res) {
            keep(req);
            std::lock_guard lock(m_lock);
            res.set_content(m_landing, "text/html");
        });
        // Where a redirected upload arrives. The page has the mark of the check, by which the
        // program is to know it.
        m_server.Get("/showcaptcha", [this](const httplib::Request& req, httplib::Response& res) {
            keep(req);
            res.set_content("<html><form class=\"CheckboxCaptcha\"></form></html>", "text/html");
        });
        m_runner.emplace(m_server);
    }
    // A handler that is still held would never return, and the server could not stop, so release
    // comes first. The runner is ended here by hand because the lock and the conditions are
    // declared below it and would otherwise be destroyed while handlers could still use them.
    ~UploadService() {
        release();
        m_runner.reset();
    }

    std::string base() const { return m_runner->address(""); }
    void answerForm(std::vector<Reply> replies) { set(m_form, std::move(replies)); }
    void answerRaw(std::vector<Reply> replies) { set(m_raw, std::move(replies)); }
    void setLanding(std::string page) {
        std::lock_guard lock(m_lock);
        m_landing = std::move(page);
    }
    void hold() {
        std::lock_guard lock(m_lock);
        m_holding = true;
    }
    // The lock is let go before the notice, so a handler that wakes does not run straight into it.
    void release() {
        {
            std::lock_guard lock(m_lock);
            m_holding = false;
        }
        m_released.notify_all();
    }
    // Waits until `count` requests have arrived (a failing test's guard: 20 s).
    bool waitForRequests(std::size_t count) {
        std::unique_lock lock(m_lock);
        return m_arrived.wait_for(lock, std::chrono::seconds(20),
                                  [&] { return m_requests.size() >= count; });
    }
    // A copy made under the lock: a test can go through it while more requests arrive.
    std::vector<httplib::Request> requests() const {
        std::lock_guard lock(m_lock);
        return m_requests;
    }
    std::vector<httplib::Request> posts(const std::string& path) const {
        std::vector<httplib::Request> found;
        // Works on the copy that requests() returns and holds no lock itself; m_lock is not
        // recursive, and taking it around that call would block for good.
        for (const httplib::Request& req : requests())
            if (req.method == "POST" && req.path == path)
                found.push_back(req);
        return found;
    }

private:
    void keep(const httplib::Request& req) {
        {
            std::lock_guard lock(m_lock);
            m_requests.push_back(req);
        }
        m_arrived.notify_all();
    }
    void set(std::vector<Reply>& replies, std::vector<Reply> given) {
        // The new list takes effect for the next request. The hit counters are not set back, so a
        // list of several replies given later is entered at the place the counter has reached.
        std::lock_guard lock(m_lock);
        replies = std::move(given);
    }
    static void answer(httplib::Response& res, const std::vector<Reply>& replies, std::size_t hit) {
        if (replies.empty()) {
            res.status = 404;
            return;
        }
        // Replies are used in order and the last one is repeated: with one reply, every hit gets
        // it. With none, the route answers 404 as if it did not exist.
        const Reply& reply = replies[std::min(hit, replies.size() - 1)];
        res.status = reply.status;
        if (!reply.location.empty())
            res.set_header("Location", reply.location);
        res.set_content(reply.body, "application/json");
    }

    httplib::Server m_server;
    std::optional<HttplibRunner> m_runner;
    // Guards everything declared below it except the conditions, which are used together with it.
    mutable std::mutex m_lock;
    std::condition_variable m_released, m_arrived;
    bool m_holding = false;
    std::vector<Reply> m_form, m_raw;
    std::size_t m_formHits = 0, m_rawHits = 0;
    std::string m_landing;
    std::vector<httplib::Request> m_requests;
};

// The service's answer to the form that names the search `kCbirId` and its copy of the picture.
std::string formAnswer(const std::string& copy) {
    // The shape in which the form's answer names the search: an identifier, and the address under
    // which the service keeps its copy. The program puts both into the address of the landing
    // page.
    return R"({"blocks":[{"block":"b-page_type_search-by-image__link","params":{"cbirId":")" +
           testing::kCbirId + R"(","originalImageUrl":")" + copy + R"("}}]})";
}

// A JPEG whose EXIF block says it is to be turned 90 degrees clockwise and names its author.
std::string exifTurnedJpeg(const QImage& stored, const std::string& artist) {
    // A TIFF header in big-endian order: "MM", the number 42 (the "*") and the offset 8 of the
    // first directory. The length is given because the text holds null bytes, at which a plain
    // literal would end.
    std::string tiff("MM\0*\0\0\0\x08", 8);
    const auto u16 = [&tiff](unsigned value) {
        tiff += static_cast<char>(value >> 8);
        tiff += static_cast<char>(value & 0xFF);
    };
    const auto u32 = [&](unsigned value) {
        u16(value >> 16);
        u16(value & 0xFFFF);
    };
    // The closing null belongs to the value and is counted in its length.
    const std::string text = artist + '\0';
    // The number of entries. Each is 12 bytes long: tag, type, count, and a value of four bytes or
    // an offset to it.
    u16(2);
    u16(0x0112); // Orientation: the 0th row is the picture's right side
    // Type 3 is a 16-bit number. The 6 stands in the first two of the four value bytes, and the
    // zero after it fills the rest.
    u16(3);
    u32(1);
    u16(6);
    u16(0);
    u16(0x013B); // Artist
    u16(2);
    u32(static_cast<unsigned>(text.size()));
    // Where the text begins, counted from the start of the TIFF data: 8 for the header, 2 for the
    // number of entries, 24 for two entries and 4 for the link to the next directory, 38 in all.
    // Adding an entry moves it by 12.
    u32(8 + 2 + 2 * 12 + 4);
    // No further directory follows.
    u32(0);
    tiff += text;
    const std::string body = std::string("Exif\0\0", 6) + tiff;
    std::string segment = "\xFF\xE1";
    // A JPEG segment's length is big-endian and counts its own two bytes but not the marker, hence
    // the + 2.
    segment += static_cast<char>((body.size() + 2) >> 8);
    segment += static_cast<char>((body.size() + 2) & 0xFF);
    segment += body;
    // Bytes 0 to 3 of the result are the start marker and the marker of the first block, so that
    // block's length stands at 4 and 5. As the length counts itself, the block ends at 4 plus the
    // length: a length of 16 gives 20.
    std::string jpeg = encoded(stored, "JPEG", 90);
    // After the JFIF block that Qt writes first.
    const std::size_t jfifEnd =
        4 + ((static_cast<unsigned char>(jpeg[4]) << 8) | static_cast<unsigned char>(jpeg[5]));
    return jpeg.insert(jfifEnd, segment);
}

// The left half in one colour and the right in the other, so a turn of the picture shows in which
// pixel is where. The format decides whether a transparent colour stays transparent.
QImage halves(int width, int height, QRgb first, QRgb second, QImage::Format format) {
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, x < width / 2 ? first : second);
    return image;
}

// A photo as cameras save it: large, with a grain of noise.
std::string largePhoto(int width, int height) {
    QImage image = scene(width / 10, height / 10)
                       .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // A fixed seed, so the photo is the same in every run. Grain compresses badly, which makes the
    // JPEG as large as a real one.
    std::mt19937 noise(7);
    for (int y = 0; y < height; ++y) {
        // The cast relies on an image with 32 bits a pixel. Writing to the row directly matters
        // for the 12 million pixels of the test.
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // The remainder runs from 0 to 16, so the grain is -8 to 8, the same for the three
            // channels of a pixel. The clamp keeps bright and dark ones from wrapping around.
            const int grain = static_cast<int>(noise() % 17) - 8;
            const auto channel = [grain](int c) { return std::clamp(c + grain, 0, 255); };
            row[x] = qRgb(channel(qRed(row[x])), channel(qGreen(row[x])), channel(qBlue(row[x])));
        }
    }
    return encoded(image, "JPEG", 92);
}

// JPEG does not keep colours exactly. A difference below 24 in each channel passes, while the
// colours compared here are much further apart than that.
bool near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) < 24 && std::abs(qGreen(a) - qGreen(b)) < 24 &&
           std::abs(qBlue(a) - qBlue(b)) < 24;
}

class CliUploadTest : public CliTest {
protected:
    // By default an upload succeeds at the first route and leads to a landing page with one
    // similar picture. The copy's address lies on `server`, which is ready because the base class
    // is built first. Tests change what they need.
    CliUploadTest() {
        service.answerForm({{200, formAnswer(server.url("/get-images-cbir/1/abc/orig"))}});
        service.setLanding(testing::todayPage(testing::byPictureState(
            {{server.url("/img/like.jpg"), server.url("/img/t.jpg")}}, {})));
    }
    // Writes a file beside the save folder and returns its path for --like or --same.
    std::string picture(const std::string& name, const std::string& bytes) {
        const std::string path = dir.path().toStdString() + "/" + name;
        writeFile(path, bytes);
        return path;
    }

    UploadService service;
};

// What reaches the service is a new JPEG of the picture's pixels only, at most 1600 pixels on
// its long side, turned and laid on white: checked in the multipart form as it arrived.
TEST_F(CliUploadTest, PictureFileIsSentAsANewJpegOfItsPixelsAlone) {
    // The left half is transparent black. If the transparency were simply dropped, it would be
    // sent as black; the check at x = 10 wants white.
    QImage withText = halves(120, 60, qRgba(0, 0, 0, 0), qRgb(0, 160, 0), QImage::Format_ARGB32);
    withText.setText("Author", "Ada Secret");
    const std::string small = encoded(scene(640, 480), "JPEG", 90);
    const struct Case {
        const char* name;
        std::string file;
        int width, height;
        // Places where a colour is known for certain. The turned picture is stored 400x200 with
        // red on the left; turned clockwise it is 200x400 with red at the top, so y = 20 is red
        // and y = 380 blue.
        std::vector<std::pair<QPoint, QRgb>> pixels;
    } cases[] = {
        {"a small photo",
         picture("cat.jpg", small),
         640,
         480,
         {{{320, 240}, scene(640, 480).pixel(320, 240)}}},
        {"a large photo", picture("IMG_0001.JPG", largePhoto(4000, 3000)), 1600, 1200, {}},
        {"a PNG with transparency and a text",
         picture("logo.png", encoded(withText, "PNG")),
         120,
         60,
         {{{10, 30}, qRgb(255, 255, 255)}, {{110, 30}, qRgb(0, 160, 0)}}},
        {"an EXIF orientation and author",
         picture("turned.jpg", exifTurnedJpeg(halves(400, 200, qRgb(220, 0, 0), qRgb(0, 0, 220),
                                                     QImage::Format_RGB32),
                                              "Ada Secret")),
         200,
         400,
         {{{100, 20}, qRgb(220, 0, 0)}, {{100, 380}, qRgb(0, 0, 220)}}},
        {"a WebP", picture("cat.webp", encoded(scene(300, 200), "WEBP", 90)), 300, 200, {}},
        {"a file:// address",
         "file://" + dir.path().toStdString() + "/%D0%BA%D0%BE%D1%82%201.jpg",
         640,
         480,
         {}},
    };
    // The file that the last case names by its percent-encoded address: "%20" is the blank in its
    // name. It has to be there before the loop starts.
    picture("кот 1.jpg", small);
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string into = folder + std::to_string(++run);
        // The service keeps all requests of the test, so each case looks only at those from this
        // place on.
        const std::size_t before = service.requests().size();
        CliResult result =
            runCli({"--only-urls", "-o", into, "--service", service.base(), "--like", c.file});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const std::vector<httplib::Request> requests = service.requests();
        ASSERT_EQ(requests.size(), before + 2) << result.err; // the form, then the landing page
        const httplib::Request& form = requests[before];
        EXPECT_EQ(form.method, "POST");
        ASSERT_TRUE(form.has_file("upfile"));
        const httplib::MultipartFormData field = form.get_file_value("upfile");
        EXPECT_EQ(field.filename, "image.jpg");
        EXPECT_EQ(field.content_type, "image/jpeg");
        EXPECT_LT(form.body.size(), 5u * 1024 * 1024);
        // Decoded as a JPEG explicitly: a PNG or WebP passed on unchanged would give a null image
        // here. The size then shows the scaling, such as 4000x3000 to 1600x1200, and the turn.
        const QImage sent = QImage::fromData(reinterpret_cast<const uchar*>(field.content.data()),
                                             static_cast<int>(field.content.size()), "JPEG");
        ASSERT_FALSE(sent.isNull());
        EXPECT_EQ(sent.size(), QSize(c.width, c.height));
        for (const auto& [at, colour] : c.pixels) {
            EXPECT_TRUE(near(sent.pixel(at), colour))
                << at.x() << "," << at.y() << ": " << std::hex << sent.pixel(at);
        }
        // Nothing of the file but its pixels: no EXIF block, no text of it.
        EXPECT_EQ(field.content.find("Exif"), std::string::npos);
        EXPECT_EQ(field.content.find("Ada Secret"), std::string::npos);
        // The message gives the size that was sent and the number of bytes, which must agree with
        // what arrived.
        EXPECT_NE(result.err.find(" as a " + std::to_string(c.width) + "x" +
                                  std::to_string(c.height) + " JPEG of " +
                                  std::to_string(field.content.size()) + " bytes (the file: "),
                  std::string::npos)
            << result.err;
        // The run goes on with the landing page of that search.
        const httplib::Request& landing = requests[before + 1];
        EXPECT_EQ(landing.method, "GET");
        // Both values come from the form's answer and arrive decoded as parameters, so the program
        // has encoded them properly. The list file below shows the same address in its encoded
        // form.
        EXPECT_EQ(landing.get_param_value("cbir_id"), testing::kCbirId);
        EXPECT_EQ(landing.get_param_value("url"), server.url("/get-images-cbir/1/abc/orig"));
        EXPECT_EQ(readFile(into + "/urls.txt"),
                  listFile(service.base() + "/images/search?p=0&cbir_id=" +
                               testing::uriComponent(testing::kCbirId) + "&rpt=imageview&url=" +
                               testing::uriComponent(server.url("/get-images-cbir/1/abc/orig")),
                           {server.url("/img/like.jpg")}));
    }
}

// lovidar-cli --service http://127.0.0.1:PORT --like cat.jpg -o out --limit 10
TEST_F(CliUploadTest, LikeAPictureFileDownloadsItsSimilarPictures) {
    std::vector<std::string> names;
    // Two more than the limit, so that the cap of 10 is seen to work.
    for (int i = 1; i <= 12; ++i)
        names.push_back("like" + std::to_string(i) + ".jpg");
    const std::vector<std::string> addresses = servePage(0, names);
    std::vector<testing::Similar> similar;
    for (const std::string& address : addresses)
        similar.push_back({address, server.url("/img/thumb.jpg")});
    service.setLanding(testing::todayPage(testing::byPictureState(similar, {})));
    const std::string cat = picture("cat.jpg", encoded(scene(800, 600), "JPEG", 90));
    // The picture and the save folder are given as relative names, and both have to be taken from
    // the working folder of the program.
    CliResult result =
        Cli({"--service", service.base(), "--like", "cat.jpg", "-o", "out", "--limit", "10"}, {},
            LOVIDAR_CLI_PATH, {}, dir.path().toStdString())
            .finish();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string out = dir.path().toStdString() + "/out";
    std::vector<std::string> pictures;
    for (const std::string& name : filesIn(out))
        if (name.ends_with(".jpg"))
            pictures.push_back(name);
    EXPECT_EQ(pictures.size(), 10u) << result.err;
    EXPECT_EQ(readFile(out + "/01.jpg"), pictureBytes("picture like1.jpg"));
    EXPECT_EQ(service.posts("/images/search").size(), 1u);
    // The second route is not tried once the form has named the search.
    EXPECT_TRUE(service.posts("/images-apphost/image-download").empty());
}

// --same PATH hands out the copies of the picture sent, largest first, but never the
// service's own copy of it, in any of its sizes.
TEST_F(CliUploadTest, SamePictureFileGivesTheCopiesWithoutTheServiceCopy) {
    // The service's copy stands in the list of sites too, as the largest and in a second size.
    // Sorted by size alone it would come first; both have to be left out because they are the
    // picture that was sent.
    const std::string own = server.url("/get-images-cbir/1/abc/orig");
    const std::vector<testing::Site> sites{
        {server.url("/img/small.jpg"), 320, 240, server.url("/img/small-thumb.jpg")},
        {own, 5000, 4000, own},
        {server.url("/get-images-cbir/1/abc/preview"), 2000, 1600,
         server.url("/get-images-cbir/1/abc/preview")},
        {server.url("/img/big.jpg"), 1920, 1080, server.url("/img/big-thumb.jpg")},
    };
    service.setLanding(testing::todayPage(testing::byPictureState({}, sites)));
    const std::string cat = picture("cat.png", encoded(scene(200, 100), "PNG"));
    CliResult result = runCli({"-q", "--only-urls", "--limit", "10", "-o", folder, "--service",
                               service.base(), "--same", cat});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string urls = readFile(folder + "/urls.txt");
    // Skips the first line and the empty one after it, as the search address is checked elsewhere.
    // What is left has to be the copies by size, then their thumbnails.
    EXPECT_EQ(urls.substr(urls.find("\r\n\r\n") + 4),
              server.url("/img/big.jpg") + "\r\n" + server.url("/img/small.jpg") + "\r\n" +
                  server.url("/img/big-thumb.jpg") + "\r\n" + server.url("/img/small-thumb.jpg") +
                  "\r\n");
}

// Each way the service can fail a picture ends the run with its status and its own line; the
// second route is tried only when the form's answer names no search.
TEST_F(CliUploadTest, FailedUploadsEndWithTheirStatusAndLine) {
    // An answer with terminal control bytes and more text than a message should carry.
    const std::string garbage = "\x1b]0;x\x07<html>" + std::string(250, 'g');
    const std::string skeleton = testing::todayPage(testing::byPictureState({}, {}));
    const std::string notLoaded =
        "<html><body><div class=\"CbirError\">Изображение не загрузилось</div></body></html>";
    using Reply = UploadService::Reply;
    const std::string captcha =
        std::string("the service answered the picture with its check\n") + kCaptchaText + "\n";
    const std::string unread =
        "the service could not read the picture: its results page shows nothing of it\n";
    // `line` is a part of standard error and `rawCalls` the number of requests at the second
    // route: 1 when the form's answer named no search, 0 when the form's answer already settles
    // the matter.
    const struct Case {
        const char* name;
        std::vector<Reply> form, raw;
        std::string landing;
        int exitCode;
        std::string line;
        std::size_t rawCalls;
    } cases[] = {
        {"a captcha in JSON", {{200, R"({"type":"captcha"})"}}, {}, "", 3, captcha, 0},
        {"a redirect to the check",
         {{302, "", "/showcaptcha?retpath=%2Fimages%2Fsearch"}},
         {},
         "",
         3,
         captcha,
         0},
        {"garbage on both routes",
         {{200, "<html>no</html>"}},
         {{200, garbage}},
         "",
         4,
         "the service did not take the picture: \\x1b]0;x\\x07<html>" + std::string(188, 'g') +
             "\n",
         1},
        {"too large",
         {{413, "Request Entity Too Large"}},
         {},
         "",
         4,
         "the service refused the picture as too large (HTTP 413)\n",
         0},
        {"the raw route's answer",
         {{200, R"({"blocks":[]})"}},
         {{200, R"({"cbir_id":")" + testing::kCbirId +
                    R"(","sizes":{"orig":{"path":"https://a.example/o"}}})"}},
         notLoaded,
         4,
         unread,
         1},
        {"an empty landing page",
         {{200, formAnswer("https://a.example/o")}},
         {},
         skeleton,
         4,
         unread,
         0},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.answerForm(c.form);
        service.answerRaw(c.raw);
        service.setLanding(c.landing);
        // The service counts over all cases, so the calls of this one are the difference.
        const std::size_t rawBefore = service.posts("/images-apphost/image-download").size();
        const std::string cat = picture("cat.jpg", encoded(scene(64, 48), "JPEG", 90));
        const std::string into = folder + std::to_string(++run);
        CliResult result = runCli({"-q", "-o", into, "--service", service.base(), "--like", cat});
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_NE(result.err.find(c.line), std::string::npos) << result.err;
        EXPECT_EQ(service.posts("/images-apphost/image-download").size() - rawBefore, c.rawCalls);
        // Nothing of a failed upload reaches the folder.
        EXPECT_EQ(std::filesystem::exists(into), c.landing != "") << result.err;
    }
}

// A picture file that gives nothing to send is a bad option, and nothing is sent.
TEST_F(CliUploadTest, FileThatGivesNoPictureIsABadOptionAndNothingIsSent) {
    const std::string notes = picture("notes.txt", "just some words\n");
    const std::string heic = picture("IMG_0042.HEIC", testPicture("picture.heic"));
    const std::string avif = picture("photo.avif", testPicture("picture.avif"));
    // Only 200 bytes of a JPEG: enough to be recognised as one, too few to be decoded. It has to
    // be reported as damaged, not as something that is no picture.
    const std::string cut = picture("cut.jpg", encoded(scene(64, 48), "JPEG", 90).substr(0, 200));
    const std::string missing = dir.path().toStdString() + "/gone.jpg";
    const struct Case {
        std::string given, line;
    } cases[] = {
        {missing, "cannot read the picture " + missing + ": No such file or directory"},
        {"file://" + missing, "cannot read the picture " + missing + ": No such file or directory"},
        {dir.path().toStdString(),
         "cannot read the picture " + dir.path().toStdString() + ": Is a directory"},
        {notes, "not a picture: " + notes},
        {heic, heic + ": HEIC pictures cannot be read here; convert it to JPEG or PNG first"},
        {avif, avif + ": AVIF pictures cannot be read here; convert it to JPEG or PNG first"},
        {cut, "cannot decode the picture " + cut + " (JPEG): it is damaged or cut short"},
    };
    for (const Case& c : cases) {
        // Both options read their file in the same way and must give the same message.
        for (const char* option : {"--like", "--same"}) {
            SCOPED_TRACE(c.given + " " + option);
            CliResult result = runCli({"-o", folder, "--service", service.base(), option, c.given});
            EXPECT_EQ(result.exitCode, 64);
            // The whole of standard error: the line about the file and no pointer to --help after
            // it, as the option itself was right.
            EXPECT_EQ(result.err, "lovidar-cli: " + c.line + "\n");
        }
    }
    EXPECT_TRUE(service.requests().empty());
    // The file is read before the folder is made, so a bad one leaves nothing behind.
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// Ctrl-C or SIGTERM while the service holds its answer ends the program at once.
TEST_F(CliUploadTest, SignalDuringTheUploadEndsTheRunAtOnce) {
    const std::string cat = picture("cat.jpg", encoded(scene(64, 48), "JPEG", 90));
    // The form's answer is held for both cases, and the fixture's destructor releases it. The
    // requests themselves are still taken and counted.
    service.hold();
    const struct Case { int signal, exitCode; } cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exitCode);
        // The request of the first case stays in the count, so the second one waits for one more
        // than there are now.
        const std::size_t before = service.requests().size();
        Cli cli({"-o", folder, "--service", service.base(), "--like", cat});
        ASSERT_TRUE(service.waitForRequests(before + 1));
        const auto sent = std::chrono::steady_clock::now();
        cli.signal(c.signal);
        CliResult result = cli.finish();
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        // finish() would wait for up to 60 s. This closer limit is what shows that the program did
        // not sit out a time limit of its own on the upload.
        EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(10));
        // The folder is made only after the upload, so a run ended here leaves none.
        EXPECT_FALSE(std::filesystem::exists(folder));
    }
}

} // namespace
} // namespace lovidar::test
