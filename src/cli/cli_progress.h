// lovidar-cli's progress on standard error: on a terminal, a page line and a line per slot (one
// summary line for more than eight) redrawn in place; otherwise one line per finished picture.
// Quiet shows nothing.
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "download/download_outcome.h"

namespace lovidar {

class CliProgress : public QObject {
    Q_OBJECT
public:
    enum class Mode { Quiet, Lines, Terminal };
    // More slots than this show as one summary line on a terminal.
    static constexpr std::size_t kMostSlotLines = 8;

    CliProgress(Mode mode, int slotCount, std::FILE* out = stderr);

    // With --limit, each picture shows its place among the N: "picture k of N".
    void setLimit(long long limit) { m_limit = limit; }
    void pageStarted(int page, int pages, const std::string& address); // pages 0: no bound
    void counts(long long found, long long handedOut, long long known);
    // With --min-size: the pictures not kept for their size, shown from the first call on.
    void tooSmall(long long count);
    // picture: the download's place in the order of hand-out, counted from 1.
    void slotStarted(int slot, const std::string& address, long long picture);
    void slotSeconds(int slot, int seconds);
    void slotEnded(int slot, const std::string& targetName, const std::string& address,
                   const DownloadOutcome& outcome);
    // The pictures a folder held before are being hashed: `done` of `total`.
    void hashing(int done, int total);
    // A picture file is sent to the service (as a JPEG of width x height pixels, `bytes`
    // long; the file held fileWidth x fileHeight in fileBytes): one line, or on a terminal a
    // line of the bytes sent, drawn in place until uploadEnded().
    struct Upload {
        std::string file;
        int width, height;
        std::uint64_t bytes;
        int fileWidth, fileHeight;
        std::uint64_t fileBytes;
    };
    void uploadStarted(const Upload& upload);
    void uploadSent(std::uint64_t sent, std::uint64_t total);
    void uploadEnded();
    // Removes the in-place block so that other text can follow on clean lines.
    void clear();

signals:
    // A write to the progress stream failed (a pipe whose reader has gone, a full disk);
    // told once.
    void outputFailed();

private:
    struct SlotLine {
        bool busy = false;
        int seconds = 0;
        std::string address;
        long long picture = 0;
        std::chrono::steady_clock::time_point started;
    };

    void changed();
    void redraw();
    std::string slotsSummary() const;
    void checkOutput();
    std::string fit(std::string text) const;
    std::string pictureOfLimit(long long picture) const;

    Mode m_mode;
    std::FILE* m_out;
    std::vector<SlotLine> m_slots;
    std::string m_pageLine;
    int m_page = 0;
    int m_pages = 0;
    std::string m_address;
    long long m_found = 0, m_handedOut = 0, m_known = 0;
    long long m_limit = 0;
    std::optional<long long> m_tooSmall;
    int m_drawnLines = 0;
    bool m_outputFailed = false;
    std::string m_uploadFile;
    bool m_uploadShown = false;
    std::chrono::steady_clock::time_point m_uploadDrawn;
    QTimer m_redrawTimer;
};

} // namespace lovidar
