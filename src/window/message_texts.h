// The texts of the window's message boxes, in the window's language: what went wrong with the
// save folder, a list file or a results page, as the layers below hand it up.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "lists/noted_list_file.h"
#include "lists/save_folder.h"
#include "net/http_outcome.h"

namespace lovidar {

class MessageTexts {
    Q_DECLARE_TR_FUNCTIONS(lovidar::MessageTexts)

public:
    static QString errorCaption();
    static QString folderProblem(const FolderProblem& problem);
    // onlyUrls: the run collects addresses and downloads nothing.
    static QString listNotSaved(const ListSaveFailure& failure, bool onlyUrls);
    static QString captchaCaption();
    static QString captcha();
    // A results page that could not be fetched, or whose state could not be read from byte `at`.
    static QString pageNotFetched(const HttpOutcome& failure);
    static QString pageStateUnreadable(std::size_t at);
    // Why a request failed: "нет соединения", "HTTP 404", "оборвалась после 3000 из 8000 байт".
    static QString requestFailure(const HttpOutcome& outcome);
    // An errno value or a list refusal (lists/list_file_error.h).
    static QString listError(int error);

private:
    static QString pageFailed(const QString& reason);
    static QString size(std::uint64_t bytes);
    static QString duration(std::chrono::milliseconds duration);
};

} // namespace lovidar
