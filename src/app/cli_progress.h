// lovidar-cli's progress on standard error: on a terminal, a line per slot and a page line
// redrawn in place; otherwise one line per finished picture. Quiet shows nothing.
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "download/download_outcome.h"

namespace lovidar {

class CliProgress : public QObject {
    Q_OBJECT
public:
    enum class Mode { Quiet, Lines, Terminal };

    CliProgress(Mode mode, int slotCount, std::FILE* out = stderr);

    void pageStarted(int page, int pages, const std::string& address);
    void counts(long long found, long long handedOut, long long known);
    void slotStarted(int slot, const std::string& address);
    void slotSeconds(int slot, int seconds);
    void slotEnded(int slot, const std::string& targetName, const std::string& address,
                   const DownloadOutcome& outcome);
    // Removes the in-place block so that other text can follow on clean lines.
    void clear();

private:
    struct SlotLine {
        bool busy = false;
        int seconds = 0;
        std::string address;
        std::chrono::steady_clock::time_point started;
    };

    void changed();
    void redraw();
    std::string fit(std::string text) const;

    Mode m_mode;
    std::FILE* m_out;
    std::vector<SlotLine> m_slots;
    std::string m_pageLine;
    int m_page = 0;
    int m_pages = 0;
    std::string m_address;
    long long m_found = 0, m_handedOut = 0, m_known = 0;
    int m_drawnLines = 0;
    QTimer m_redrawTimer;
};

} // namespace lovidar
