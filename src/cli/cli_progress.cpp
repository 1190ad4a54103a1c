// Progress lines of lovidar-cli.
#include "cli/cli_progress.h"

#include "cli/terminal_text.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace lovidar {

// Turns the events of a run into text on m_out: Lines mode prints a line as something happens,
// Terminal mode keeps a block of status lines redrawn in place, Quiet writes nothing. Most event
// methods store what they are told and call changed(), which checks the stream and starts a
// single-shot timer; redraw() then builds the block from the stored fields. m_drawnLines says how
// many lines of that block stand above the cursor, so whatever draws or erases the block must keep
// it right. The hashing and upload lines bypass the timer and write at once.
CliProgress::CliProgress(Mode mode, int slotCount, std::FILE* out)
    : m_mode(mode), m_out(out), m_slots(static_cast<std::size_t>(slotCount)) {
    // A terminal is redrawn at most ten times a second, however fast pictures arrive.
    m_redrawTimer.setSingleShot(true);
    m_redrawTimer.setInterval(100);
    connect(&m_redrawTimer, &QTimer::timeout, this, &CliProgress::redraw);
}

void CliProgress::pageStarted(int page, int pages, const std::string& address) {
    m_page = page;
    m_pages = pages;
    // Stored escaped, since redraw() puts m_address on the terminal as it stands, where a control
    // byte could move the cursor.
    m_address = escapeControlBytes(address);
    if (m_mode == Mode::Lines) {
        const std::string of = pages > 0 ? " of " + std::to_string(pages) : std::string();
        std::fprintf(m_out, "page %d%s: %s\n", page, of.c_str(),
                     escapeControlBytes(address).c_str());
    }
    changed();
}

void CliProgress::counts(long long found, long long handedOut, long long known) {
    m_found = found;
    m_handedOut = handedOut;
    m_known = known;
    changed();
}

void CliProgress::tooSmall(long long count) {
    m_tooSmall = count;
    changed();
}

// Empty without a limit; with a limit of 20, picture 3 gives "picture 3 of 20".
std::string CliProgress::pictureOfLimit(long long picture) const {
    if (m_limit <= 0)
        return {};
    return "picture " + std::to_string(picture) + " of " + std::to_string(m_limit);
}

void CliProgress::slotStarted(int slot, const std::string& address, long long picture) {
    // Slots are numbered from 1, the vector from 0; at() throws for a number outside 1 to the slot
    // count.
    SlotLine& line = m_slots.at(static_cast<std::size_t>(slot - 1));
    line.busy = true;
    line.seconds = 0;
    line.address = escapeControlBytes(address);
    line.picture = picture;
    // Serves both the duration in slotEnded() and the choice of the longest download in
    // slotsSummary().
    line.started = std::chrono::steady_clock::now();
    changed();
}

void CliProgress::slotSeconds(int slot, int seconds) {
    m_slots.at(static_cast<std::size_t>(slot - 1)).seconds = seconds;
    changed();
}

void CliProgress::slotEnded(int slot, const std::string& targetName, const std::string& address,
                            const DownloadOutcome& outcome) {
    SlotLine& line = m_slots.at(static_cast<std::size_t>(slot - 1));
    // Only busy is reset: the start time and picture number are still read below.
    line.busy = false;
    std::string how;
    switch (outcome.result) {
    case DownloadOutcome::Result::Done:
        how = outcome.copy == 0 ? "finished" : "finished from copy " + std::to_string(outcome.copy);
        // A duplicate's text takes the place of "finished", copy number included; the colon sets
        // the older name apart from the target name printed after it.
        if (!outcome.duplicateOf.empty())
            how = "removed, duplicate of " + escapeControlBytes(outcome.duplicateOf) + ":";
        for (const std::string& older : outcome.replaced)
            how += " (replaces " + escapeControlBytes(older) + ")";
        break;
    case DownloadOutcome::Result::Failed:
        how = outcome.tooSmall ? "too small" : "failed";
        break;
    case DownloadOutcome::Result::Abandoned:
        how = "abandoned";
        break;
    }
    // Too small arrives as a Failed result but counts as no failure here: no reason is printed,
    // and a terminal gets no line for it.
    const bool failed = outcome.result == DownloadOutcome::Result::Failed && !outcome.tooSmall;
    if (m_mode == Mode::Lines) {
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - line.started;
        const std::string picture = m_limit > 0 ? ", " + pictureOfLimit(line.picture) : "";
        std::fprintf(m_out, "slot %d: %s %s <- %s (%.2f s%s)%s%s\n", slot, how.c_str(),
                     escapeControlBytes(targetName).c_str(), escapeControlBytes(address).c_str(),
                     took.count(), picture.c_str(), failed ? ": " : "",
                     failed ? escapeControlBytes(outcome.reason).c_str() : "");
    } else if (m_mode == Mode::Terminal && failed) {
        clear(); // the line goes above the block, which is drawn again below it
        std::fprintf(m_out, "failed %s: %s\n", escapeControlBytes(address).c_str(),
                     escapeControlBytes(outcome.reason).c_str());
    }
    // clear() may have stopped the timer and erased the block; this starts the redraw that brings
    // it back.
    changed();
}

void CliProgress::hashing(int done, int total) {
    // The event loop waits meanwhile: the line is written here, not by the redraw timer.
    if (m_mode == Mode::Lines && done == 0) {
        std::fprintf(m_out, "hashing the folder's pictures that lovidar-hashes.txt lacks: %d\n",
                     total);
    } else if (m_mode == Mode::Terminal) {
        // Also stops a pending redraw. The line below ends in \r without a newline, so the next
        // call or redraw() overwrites it.
        clear();
        std::fprintf(
            m_out, "\x1b[2Khashing the folder's pictures that lovidar-hashes.txt lacks: %d of %d\r",
            done, total);
        std::fflush(m_out);
    }
}

void CliProgress::uploadStarted(const Upload& upload) {
    m_uploadFile = escapeControlBytes(upload.file);
    if (m_mode == Mode::Lines) {
        std::fprintf(m_out,
                     "uploading %s as a %dx%d JPEG of %llu bytes (the file: %dx%d, %llu bytes)\n",
                     m_uploadFile.c_str(), upload.width, upload.height,
                     static_cast<unsigned long long>(upload.bytes), upload.fileWidth,
                     upload.fileHeight, static_cast<unsigned long long>(upload.fileBytes));
        checkOutput();
    } else if (m_mode == Mode::Terminal) {
        // Shows the line before any byte is sent; m_uploadShown is still false then, so the time
        // limit does not hold it back.
        uploadSent(0, upload.bytes);
    }
}

void CliProgress::uploadSent(std::uint64_t sent, std::uint64_t total) {
    // The event loop waits meanwhile: the line is written here, at most ten times a second.
    const auto now = std::chrono::steady_clock::now();
    // The first call and the one that reaches the total are drawn whatever the time; those between
    // are dropped within 100 ms of the last drawing.
    if (m_mode != Mode::Terminal ||
        (m_uploadShown && sent < total && now - m_uploadDrawn < std::chrono::milliseconds(100)))
        return;
    m_uploadShown = true;
    m_uploadDrawn = now;
    // Sent is rounded down and the total up: 1500 of 2500 bytes reads "1 of 3 KiB".
    const std::string line = "uploading " + m_uploadFile + ": " + std::to_string(sent / 1024) +
                             " of " + std::to_string((total + 1023) / 1024) + " KiB";
    std::fprintf(m_out, "\x1b[2K%s\r", fit(line).c_str());
    std::fflush(m_out);
    checkOutput();
}

void CliProgress::uploadEnded() {
    if (m_mode == Mode::Terminal && m_uploadShown) {
        std::fputs("\x1b[2K", m_out);
        std::fflush(m_out);
        checkOutput();
    }
    m_uploadShown = false;
}

void CliProgress::changed() {
    // Every change looks, so that a failed write of the run's own lines is seen too.
    checkOutput();
    // A running timer is left alone: restarting it at each change would put the redraw off for as
    // long as changes keep coming.
    if (m_mode == Mode::Terminal && !m_redrawTimer.isActive())
        m_redrawTimer.start();
}

void CliProgress::checkOutput() {
    if (!m_outputFailed && std::ferror(m_out) != 0) {
        // Set before the signal, so that a receiver that leads back here does not cause a second
        // one.
        m_outputFailed = true;
        emit outputFailed();
    }
}

std::string CliProgress::fit(std::string text) const {
    // A line that wraps would break the cursor arithmetic of the in-place redraw.
    std::size_t width = 80;
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    const auto console = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(m_out)));
    if (::GetConsoleScreenBufferInfo(console, &screen) != 0 && screen.dwSize.X > 0)
        width = static_cast<std::size_t>(screen.dwSize.X);
    // ANSI code page text: one byte is one character.
    if (width > 1 && text.size() > width - 1)
        text.resize(width - 1);
#else
    winsize size{};
    if (ioctl(fileno(m_out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        width = size.ws_col;
    // Counts bytes, not columns: at 80 columns at most 79 bytes stay, so text with multibyte
    // characters may end earlier than it must.
    if (width > 1 && text.size() > width - 1) {
        text.resize(width - 1);
        // Do not leave a cut UTF-8 sequence behind.
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
            text.pop_back();
        // The loop has dropped trailing continuation bytes; their lead byte goes too. A character
        // that ended exactly at the cut is lost as well.
        if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0)
            text.pop_back();
    }
#endif
    return text;
}

void CliProgress::redraw() {
    if (m_mode != Mode::Terminal)
        return;
    std::string block;
    // Goes back up to the block's first line; with 0 drawn lines the block starts where the cursor
    // is.
    if (m_drawnLines > 0)
        block += "\x1b[" + std::to_string(m_drawnLines) + "F";
    auto line = [&](std::string text) { block += "\x1b[2K" + fit(std::move(text)) + "\n"; };
    line("page " + std::to_string(m_page) + (m_pages > 0 ? "/" + std::to_string(m_pages) : "") +
         ": found " + std::to_string(m_found) + ", handed out " + std::to_string(m_handedOut) +
         ", known " + std::to_string(m_known) +
         (m_tooSmall ? ", too small " + std::to_string(*m_tooSmall) : std::string()) + "  " +
         m_address);
    if (m_slots.size() > kMostSlotLines) {
        line(slotsSummary());
        // The page line and the summary. This must match the number of line() calls, or the next
        // redraw starts on the wrong row.
        m_drawnLines = 2;
        std::fputs(block.c_str(), m_out);
        std::fflush(m_out);
        checkOutput();
        return;
    }
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        const SlotLine& slot = m_slots[i];
        std::string text = "slot " + std::to_string(i + 1) + ": ";
        if (slot.busy && m_limit > 0)
            text += pictureOfLimit(slot.picture) + ", ";
        text += slot.busy ? std::to_string(slot.seconds) + " s  " + slot.address : "idle";
        line(std::move(text));
    }
    m_drawnLines = static_cast<int>(m_slots.size()) + 1;
    std::fputs(block.c_str(), m_out);
    std::fflush(m_out);
    checkOutput();
}

// "slots: 9 of 12 busy, longest 14 s  http://...": many slots would fill the terminal.
std::string CliProgress::slotsSummary() const {
    int busy = 0;
    const SlotLine* longest = nullptr;
    for (const SlotLine& slot : m_slots) {
        if (!slot.busy)
            continue;
        ++busy;
        // The earliest start wins, not the seconds last reported; with no busy slot, longest stays
        // null and only the count is shown.
        if (!longest || slot.started < longest->started)
            longest = &slot;
    }
    std::string text =
        "slots: " + std::to_string(busy) + " of " + std::to_string(m_slots.size()) + " busy";
    if (longest)
        text += ", longest " + std::to_string(longest->seconds) + " s  " + longest->address;
    return text;
}

void CliProgress::clear() {
    // A redraw still pending would draw the block into the text that the caller writes next.
    m_redrawTimer.stop();
    if (m_mode != Mode::Terminal || m_drawnLines == 0)
        return;
    std::fprintf(m_out, "\x1b[%dF\x1b[J", m_drawnLines);
    std::fflush(m_out);
    // Without this the next redraw would move up and overwrite what was written since.
    m_drawnLines = 0;
}

} // namespace lovidar
