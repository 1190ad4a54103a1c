<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru_RU">
<context>
    <name>lovidar::DebugWindow</name>
    <message>
        <source>Запрос</source>
        <extracomment>the label that shows the search address of the latest run, before the first run</extracomment>
        <translation>Query</translation>
    </message>
    <message>
        <source>Отладочная информация</source>
        <translation>Debug information</translation>
    </message>
    <message>
        <source>Закачано байт: %1</source>
        <extracomment>the bytes of the results page received so far</extracomment>
        <translation>Bytes received: %1</translation>
    </message>
</context>
<context>
    <name>lovidar::HelpMenu</name>
    <message>
        <source>Справка</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>На сайт</source>
        <extracomment>opens the maker&apos;s web site</extracomment>
        <translation>Website</translation>
    </message>
</context>
<context>
    <name>lovidar::MainRoutine</name>
    <message>
        <source>Сделано в HiAsm.</source>
        <translation>Made in HiAsm.</translation>
    </message>
</context>
<context>
    <name>lovidar::MainWindow</name>
    <message>
        <source>Ловидар</source>
        <translation>Lovidar</translation>
    </message>
    <message>
        <source>Закачать по запросу</source>
        <extracomment>a push button of 130 x 30 pixels</extracomment>
        <translation>Download by query</translation>
    </message>
    <message>
        <source>Куда сохранять:</source>
        <extracomment>the save folder field&apos;s caption, 86 pixels wide</extracomment>
        <translation>Save to:</translation>
    </message>
    <message>
        <source>Ч</source>
        <extracomment>the one letter of a 20 x 20 pixel button that empties the save folder field</extracomment>
        <translation>X</translation>
    </message>
    <message>
        <source>Очистка</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Закачать из буфера</source>
        <extracomment>a push button of 130 x 30 pixels: the results page&apos;s code from the clipboard</extracomment>
        <translation>From clipboard</translation>
    </message>
    <message>
        <source>Сохранять имя файла</source>
        <extracomment>a check box of 155 pixels, bold</extracomment>
        <translation>Keep file names</translation>
    </message>
    <message>
        <source>Добавлять номер, не удаляя имени</source>
        <translation>Add the number, keeping the name</translation>
    </message>
    <message>
        <source>Знакомест:</source>
        <extracomment>the caption of the file number&apos;s digit count, 73 pixels wide, bold</extracomment>
        <translation>Digits:</translation>
    </message>
    <message>
        <source>Префикс имён:</source>
        <extracomment>95 pixels wide, bold</extracomment>
        <translation>Name prefix:</translation>
    </message>
    <message>
        <source>Начать с:</source>
        <extracomment>the caption of the first file number, 61 pixels wide, bold</extracomment>
        <translation>Start at:</translation>
    </message>
    <message>
        <source>Отладка</source>
        <extracomment>a push button of 65 x 20 pixels that shows the debug window</extracomment>
        <translation>Debug</translation>
    </message>
    <message>
        <source>Закачка страницы Я.Картинок</source>
        <extracomment>the hint of the lamp that is lit while the results page is fetched</extracomment>
        <translation>Fetching the Yandex Images page</translation>
    </message>
    <message>
        <source>Только url</source>
        <extracomment>a check box of 75 pixels</extracomment>
        <translation>URLs only</translation>
    </message>
    <message>
        <source>Не закачивать картинки, а только сохранять url (например, для передачи ссылок другой качалке)</source>
        <translation>Download no pictures, only save their URLs (for example, to pass the links to another downloader)</translation>
    </message>
</context>
<context>
    <name>lovidar::MessageTexts</name>
    <message>
        <source>Ошибка</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Папка уже занята другой копией программы</source>
        <translation>The folder is in use by another copy of the program</translation>
    </message>
    <message>
        <source>Не удалось прочитать файл %1 (%2). Закачка в эту папку остановлена.</source>
        <translation>Could not read the file %1 (%2). Nothing is downloaded into this folder.</translation>
    </message>
    <message>
        <source>Не удалось заблокировать папку %1 (%2): другая копия программы тоже может писать в неё.</source>
        <translation>Could not lock the folder %1 (%2): another copy of the program could write there too.</translation>
    </message>
    <message>
        <source>Нет папки сохранения и не удалось её создать!</source>
        <translation>There is no save folder, and it could not be made!</translation>
    </message>
    <message>
        <source>Папка забудет адреса этой закачки!</source>
        <translation>The folder will forget the addresses of this run!</translation>
    </message>
    <message>
        <source>Адресов этой закачки в нём нет!</source>
        <translation>The addresses of this run are not in it!</translation>
    </message>
    <message>
        <source>В его первой строке нет адреса поиска этой закачки; из адресов, которые помнит папка, ничего не потеряно.</source>
        <translation>Its first line does not name this run&apos;s search address; no address the folder remembers is lost.</translation>
    </message>
    <message>
        <source>Не удалось записать файл %1 (%2). %3</source>
        <extracomment>%1: the list file, %2: why, %3: what is lost with it</extracomment>
        <translation>Could not save the file %1 (%2). %3</translation>
    </message>
    <message>
        <source>Капча</source>
        <translation>Captcha</translation>
    </message>
    <message>
        <source>Сервис поиска ответил проверкой «я не робот». Откройте адрес в браузере, пройдите проверку, скопируйте код страницы и нажмите «Закачать из буфера».</source>
        <extracomment>«Закачать из буфера» is the caption of the main window&apos;s button</extracomment>
        <translation>The search service answered with its “I am not a robot” check. Open the address in a browser, pass the check, copy the page’s code and press “From clipboard”.</translation>
    </message>
    <message>
        <source>Не удалось загрузить страницу: %1</source>
        <translation>Could not load the page: %1</translation>
    </message>
    <message>
        <source>её состояние не читается с байта %1</source>
        <extracomment>the reason after &quot;Не удалось загрузить страницу: &quot;</extracomment>
        <translation>its state cannot be read from byte %1</translation>
    </message>
    <message>
        <source>%1 КиБ</source>
        <translation>%1 KiB</translation>
    </message>
    <message>
        <source>%1 МиБ</source>
        <translation>%1 MiB</translation>
    </message>
    <message>
        <source>%1 байт</source>
        <translation>%1 bytes</translation>
    </message>
    <message>
        <source>%1 с</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 мин</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>%1 мс</source>
        <translation>%1 ms</translation>
    </message>
    <message>
        <source>адрес не http и не https</source>
        <translation>not an http or https address</translation>
    </message>
    <message>
        <source>неизвестный узел</source>
        <translation>unknown host</translation>
    </message>
    <message>
        <source>нет соединения</source>
        <translation>no connection</translation>
    </message>
    <message>
        <source>время ожидания истекло</source>
        <translation>timed out</translation>
    </message>
    <message>
        <source>слишком медленно: меньше %1/с за %2</source>
        <extracomment>%1: a size (&quot;1 КиБ&quot;), %2: a duration (&quot;30 с&quot;)</extracomment>
        <translation>too slow: less than %1/s over %2</translation>
    </message>
    <message>
        <source>не закончилась за %1</source>
        <translation>not finished after %1</translation>
    </message>
    <message>
        <source>не удалось установить защищённое соединение</source>
        <translation>secure connection failed</translation>
    </message>
    <message>
        <source>слишком много перенаправлений</source>
        <translation>too many redirects</translation>
    </message>
    <message>
        <source>нет ответа</source>
        <translation>no answer</translation>
    </message>
    <message>
        <source>оборвалась после %1 из %2 байт</source>
        <translation>cut off after %1 of %2 bytes</translation>
    </message>
    <message>
        <source>оборвалась после %1 байт</source>
        <translation>cut off after %1 bytes</translation>
    </message>
    <message>
        <source>оборвана после %1 байт: слишком большая</source>
        <translation>cut off after %1 bytes: too large</translation>
    </message>
    <message>
        <source>больше допустимых %1</source>
        <translation>larger than the %1 allowed</translation>
    </message>
    <message>
        <source>неполная картинка %1</source>
        <translation>incomplete %1</translation>
    </message>
    <message>
        <source>не картинка: сжата gzip, как файлы .svgz</source>
        <translation>not a picture: gzip-compressed, as .svgz files are</translation>
    </message>
    <message>
        <source>не картинка</source>
        <translation>not a picture</translation>
    </message>
    <message>
        <source>слишком маленькая: %1x%2</source>
        <translation>too small: %1x%2</translation>
    </message>
    <message>
        <source>слишком маленькая</source>
        <translation>too small</translation>
    </message>
    <message>
        <source>имя файла занято</source>
        <translation>name taken</translation>
    </message>
    <message>
        <source>остановлена</source>
        <translation>stopped</translation>
    </message>
    <message>
        <source>ошибка</source>
        <translation>failed</translation>
    </message>
    <message>
        <source>символическая ссылка другого пользователя</source>
        <translation>a symbolic link of another user</translation>
    </message>
    <message>
        <source>не обычный файл</source>
        <translation>not a regular file</translation>
    </message>
</context>
<context>
    <name>lovidar::ProgramResources</name>
    <message>
        <source>Разработчик: </source>
        <translation>Developer: </translation>
    </message>
    <message>
        <source>Дата выпуска: </source>
        <translation>Release date: </translation>
    </message>
</context>
<context>
    <name>lovidar::SlotButton</name>
    <message>
        <source>%1c</source>
        <extracomment>seconds of a running download</extracomment>
        <translation>%1s</translation>
    </message>
    <message>
        <source>П-%1: %2
СТОП</source>
        <extracomment>%1: the slot&apos;s number, %2: its clock (&quot;%1&quot; before its first download, &quot;12c&quot; while one runs); a push button of 65 x 35 pixels</extracomment>
        <translation>T-%1: %2
STOP</translation>
    </message>
</context>
</TS>
