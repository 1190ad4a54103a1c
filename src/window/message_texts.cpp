// The texts of the window's message boxes; the source texts are Russian.
#include "window/message_texts.h"

#include <cstring>

#include "engine/list_loss.h"
#include "lists/list_file_error.h"

namespace lovidar {

namespace {

using Failure = HttpOutcome::Failure;

// Texts handed up from the layers below are bytes in the system's 8-bit encoding, so paths and
// format names pass through here before they go into a message; fromUtf8 would garble them
// wherever that encoding is not UTF-8.
QString local(const std::string& text) {
    return QString::fromLocal8Bit(text);
}

// As the system words it, in the locale's language where the system has it.
QString systemError(int error) {
    // The wording is copied into the QString at once, because strerror may reuse its buffer on the
    // next call.
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QString MessageTexts::errorCaption() {
    return tr("Ошибка");
}

// NoFolder leaves the switch and gets the last text, as would a kind that has no case here. Which
// members of the problem are read depends on its kind: Busy uses none, ListUnreadable the file,
// Unlocked the folder.
QString MessageTexts::folderProblem(const FolderProblem& problem) {
    switch (problem.kind) {
    case FolderProblem::Kind::NoFolder:
        break;
    case FolderProblem::Kind::Busy:
        return tr("Папка уже занята другой копией программы");
    case FolderProblem::Kind::ListUnreadable:
        // Both values go into one arg call, which replaces the markers in a single pass. With
        // chained calls a file named "a%2.txt" would have its own "%2" replaced by the error text.
        return tr("Не удалось прочитать файл %1 (%2). Закачка в эту папку остановлена.")
            .arg(local(problem.file), listError(problem.error));
    case FolderProblem::Kind::Unlocked:
        return tr("Не удалось заблокировать папку %1 (%2): другая копия программы тоже может "
                  "писать в неё.")
            .arg(local(problem.folder), systemError(problem.error));
    }
    return tr("Нет папки сохранения и не удалось её создать!");
}

// The message ends with what the failed write costs the user, which listLoss decides from the path
// and the kind of run. A loss without a case here leaves %3 empty, and the text then stops after
// the error.
QString MessageTexts::listNotSaved(const ListSaveFailure& failure, bool onlyUrls) {
    QString loss;
    switch (listLoss(failure.path, onlyUrls)) {
    case ListLoss::FolderMemory:
        loss = tr("Папка забудет адреса этой закачки!");
        break;
    case ListLoss::CollectedAddresses:
        loss = tr("Адресов этой закачки в нём нет!");
        break;
    case ListLoss::FirstLine:
        loss = tr("В его первой строке нет адреса поиска этой закачки; из адресов, которые "
                  "помнит папка, ничего не потеряно.");
        break;
    }
    //: %1: the list file, %2: why, %3: what is lost with it
    return tr("Не удалось записать файл %1 (%2). %3")
        .arg(local(failure.path), listError(failure.error), loss);
}

QString MessageTexts::captchaCaption() {
    return tr("Капча");
}

QString MessageTexts::captcha() {
    //: «Закачать из буфера» is the caption of the main window's button
    return tr("Сервис поиска ответил проверкой «я не робот». Откройте адрес в браузере, пройдите "
              "проверку, скопируйте код страницы и нажмите «Закачать из буфера».");
}

QString MessageTexts::pageFailed(const QString& reason) {
    return tr("Не удалось загрузить страницу: %1").arg(reason);
}

// Expects an outcome that did fail: for a fetched page with status 200 requestFailure returns an
// empty string, and the message would end at its colon.
QString MessageTexts::pageNotFetched(const HttpOutcome& failure) {
    return pageFailed(requestFailure(failure));
}

QString MessageTexts::pageStateUnreadable(std::size_t at) {
    //: the reason after "Не удалось загрузить страницу: "
    return pageFailed(tr("её состояние не читается с байта %1").arg(at));
}

QString MessageTexts::size(std::uint64_t bytes) {
    const SizeInUnits size = sizeInUnits(bytes);
    switch (size.unit) {
    case SizeInUnits::Unit::KiB:
        return tr("%1 КиБ").arg(size.count);
    case SizeInUnits::Unit::MiB:
        return tr("%1 МиБ").arg(size.count);
    case SizeInUnits::Unit::Bytes:
        break;
    }
    return tr("%1 байт").arg(size.count);
}

QString MessageTexts::duration(std::chrono::milliseconds duration) {
    const DurationInUnits length = durationInUnits(duration);
    switch (length.unit) {
    case DurationInUnits::Unit::Seconds:
        return tr("%1 с").arg(length.count);
    case DurationInUnits::Unit::Minutes:
        return tr("%1 мин").arg(length.count);
    case DurationInUnits::Unit::Milliseconds:
        break;
    }
    return tr("%1 мс").arg(length.count);
}

// An empty result means success and comes only from Failure::None with a 2xx status. The members
// that a case reads, such as the limits, byte counts or picture size, have to be filled in for
// that failure.
QString MessageTexts::requestFailure(const HttpOutcome& o) {
    const QString status = QStringLiteral("HTTP %1").arg(o.status);
    switch (o.failure) {
    case Failure::None:
        // The transfer itself went through, so the status decides: 204 gives an empty string, 404
        // gives "HTTP 404".
        return o.status >= 200 && o.status <= 299 ? QString() : status;
    case Failure::NotFetched:
        return tr("адрес не http и не https");
    case Failure::UnknownHost:
        return tr("неизвестный узел");
    case Failure::NoConnection:
        return tr("нет соединения");
    case Failure::TimedOut:
        return tr("время ожидания истекло");
    // The figures come from the limits stored in the outcome, so the text names those the request
    // carried. size already brings its unit, and the translation adds only "/с".
    case Failure::TooSlow:
        //: %1: a size ("1 КиБ"), %2: a duration ("30 с")
        return tr("слишком медленно: меньше %1/с за %2")
            .arg(size(o.limits.floorBytesPerSecond), duration(o.limits.floorWindow));
    case Failure::Overdue:
        return tr("не закончилась за %1").arg(duration(o.limits.deadline));
    case Failure::SecureChannel:
        return tr("не удалось установить защищённое соединение");
    case Failure::TooManyRedirects:
        return tr("слишком много перенаправлений");
    case Failure::NoAnswer:
        return tr("нет ответа");
    case Failure::CutOff:
        // The announced length is optional, and without it only the received count is named.
        // Chained arg calls do here, since an inserted number cannot contain a marker.
        if (o.announced)
            return tr("оборвалась после %1 из %2 байт").arg(o.received).arg(*o.announced);
        return tr("оборвалась после %1 байт").arg(o.received);
    case Failure::TooLarge:
        return tr("оборвана после %1 байт: слишком большая").arg(o.received);
    // Unlike Failure::None, this gives the status text for every code, 2xx included.
    case Failure::HttpStatus:
        return status;
    case Failure::TooLargePicture:
        return tr("больше допустимых %1").arg(size(o.limits.maxFileBytes));
    case Failure::Unfinished:
        return tr("неполная картинка %1").arg(local(o.pictureFormat));
    case Failure::NotPicture:
        return o.gzipBody ? tr("не картинка: сжата gzip, как файлы .svgz") : tr("не картинка");
    case Failure::TooSmall:
        if (o.pictureSize)
            return tr("слишком маленькая: %1x%2")
                .arg(o.pictureSize->width)
                .arg(o.pictureSize->height);
        return tr("слишком маленькая");
    case Failure::NameTaken:
        return tr("имя файла занято");
    case Failure::FileError:
        return systemError(o.systemError);
    case Failure::Stopped:
        return tr("остановлена");
    }
    return tr("ошибка");
}

// The list refusals share one int with errno values, so they are picked out before the system is
// asked for its wording. A new refusal code needs a case here and a value that no errno uses.
QString MessageTexts::listError(int error) {
    switch (error) {
    case kForeignLink:
        return tr("символическая ссылка другого пользователя");
    case kNotRegularFile:
        return tr("не обычный файл");
    default:
        return systemError(error);
    }
}

} // namespace lovidar
