/*
 * Builds the library's failure texts and shows message boxes. PlaceA or PlaceW makes a place text
 * from a signature with optional tags, a source name and a line. Compose then turns the place into
 * the final text: tags read from it choose a Russian opening phrase, the tag block is cut out, a
 * closing mark follows the signature, and an optional message and last-error description are
 * appended. Descriptions come from the system message table or, for WinINet codes, from a built-in
 * table or the last server response. Most text builders hold a LastErrorKeeper, so the thread's
 * last error is left as found. Boxes use User32's MessageBoxTimeoutW and MessageBoxTimeoutA,
 * looked up by name.
 */
#include "Utils.Error.h"

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <array>
#include <iostream>
#include <vector>

#include "Utils.CodingStr.h"

namespace Utils::Error {
namespace {

// The source name written into the place of the WinINet information boxes.
constexpr const char* SourceName = "Utils.Error";

// Puts the thread's last-error value back when the scope ends: building a
// failure text must not change the code it is about.
class LastErrorKeeper {
public:
    LastErrorKeeper() : value_(GetLastError()) {}
    LastErrorKeeper(const LastErrorKeeper&) = delete;
    LastErrorKeeper& operator=(const LastErrorKeeper&) = delete;
    // Also runs when the scope is left by an exception, so a throwing conversion inside still gets
    // the value restored.
    ~LastErrorKeeper() { SetLastError(value_); }

private:
    DWORD value_;
};

// One literal in the character type of the text being composed. The narrow
// form is stored in the build's narrow code page, the wide form in UTF-16.
template <class C>
constexpr std::basic_string_view<C> Pick(std::string_view narrow, std::wstring_view wide)
{
    // Both views refer to string literals, which last for the whole program, so the returned view
    // outlives the call.
    if constexpr (std::is_same_v<C, char>)
        return narrow;
    else
        return wide;
}
// L"" literal joins an empty wide literal with the narrow one, which makes the same text a wide
// literal; the macro therefore accepts only literals.
#define UTILS_ERROR_TEXT(C, literal) Pick<C>(literal, L"" literal)

template <class C>
using Text = std::basic_string<C>;

// Flags read from the tags and brackets of a place; Opening and InsertClosingMark choose their
// wording from them.
struct Wording {
    bool parenthesised = false;
    bool function = false;
    bool detected = false;
    bool warning = false;
    bool operatorNoun = false;
};

// Tags are matched in either case; only ASCII letters are folded, so the
// bytes of a narrow Cyrillic text stay as they are.
template <class C>
Text<C> FoldAsciiCase(Text<C> text)
{
    // Example: "[D]" becomes "[d]", so an upper-case tag matches its lower-case form.
    for (C& c : text)
        if (c >= C('A') && c <= C('Z'))
            c = static_cast<C>(c - C('A') + C('a'));
    return text;
}

template <class C>
Wording ReadWording(const Text<C>& place)
{
    const Text<C> folded = FoldAsciiCase(place);
    const auto has = [&folded](std::basic_string_view<C> tag) { return folded.find(tag) != Text<C>::npos; };
    Wording wording;
    // Any '(' and any ')' anywhere count, paired or not; the result later decides whether "()" is
    // added to a bare name.
    wording.parenthesised = folded.find(C('(')) != Text<C>::npos && folded.find(C(')')) != Text<C>::npos;
    // An empty parameter list also selects the function wording: "void Foo()" reads as a function,
    // while "void A::f(int)" reads as a method unless it is tagged [f].
    wording.function = has(UTILS_ERROR_TEXT(C, "[f]")) || has(UTILS_ERROR_TEXT(C, "()"));
    wording.detected = has(UTILS_ERROR_TEXT(C, "[d]"));
    wording.warning = has(UTILS_ERROR_TEXT(C, "[w]"));
    wording.operatorNoun = has(UTILS_ERROR_TEXT(C, "(o)")) || has(UTILS_ERROR_TEXT(C, "[o]"));
    return wording;
}

// The tag block runs from the first "[" behind the last "[]" (an array
// parameter of the signature) to the last "]".
template <class C>
void CutTagBlock(Text<C>& place)
{
    // Example: in "void A::f(int x[]) [d][w]" the search starts behind "[]" and finds the '[' of
    // "[d", then "[d][w]" is erased up to the last ']', and the blank before it stays.
    const size_t arrayBrackets = place.rfind(UTILS_ERROR_TEXT(C, "[]"));
    const size_t from = arrayBrackets == Text<C>::npos ? 0 : arrayBrackets + 2;
    const size_t first = place.find(C('['), from);
    const size_t last = place.rfind(C(']'));
    // Nothing is erased when no '[' follows the array brackets or when the last ']' lies before
    // that '['.
    if (first != Text<C>::npos && last != Text<C>::npos && last >= first)
        place.erase(first, last - first + 1);
}

// The closing mark goes in front of the CR LF that ends the signature part;
// a bare name is given an empty parameter list.
template <class C>
void InsertClosingMark(Text<C>& place, bool parenthesised)
{
    const std::basic_string_view<C> mark =
        parenthesised ? UTILS_ERROR_TEXT(C, "\"!") : UTILS_ERROR_TEXT(C, "()\"!");
    // PlaceA puts CR LF in front of File: ", so marker - 2 is that CR and the mark lands right
    // after the signature. For a bare name, "Foo\r\nFile: ..." becomes "Foo()"!\r\nFile: ...".
    // Without the marker the mark is appended at the end.
    const size_t marker = place.rfind(UTILS_ERROR_TEXT(C, "File: \""));
    if (marker == Text<C>::npos)
        place.append(mark);
    else
        place.insert(marker >= 2 ? marker - 2 : 0, mark);
}

template <class C>
Text<C> Opening(const Wording& wording)
{
    // The function wording ignores the operator tag; detected wins over warning when both tags are
    // given.
    if (wording.function) {
        if (wording.detected)
            return Text<C>(UTILS_ERROR_TEXT(C, "Обнаружена ошибка функцией \""));
        if (wording.warning)
            return Text<C>(UTILS_ERROR_TEXT(C, "Предупреждение функции \""));
        return Text<C>(UTILS_ERROR_TEXT(C, "Ошибка в функции \""));
    }
    // Each phrase below completes the noun with the case ending it needs, so both nouns take the
    // same endings.
    const Text<C> noun(wording.operatorNoun ? UTILS_ERROR_TEXT(C, "оператор") : UTILS_ERROR_TEXT(C, "метод"));
    if (wording.detected)
        return Text<C>(UTILS_ERROR_TEXT(C, "Обнаружена ошибка ")) + noun + Text<C>(UTILS_ERROR_TEXT(C, "ом \""));
    if (wording.warning)
        return Text<C>(UTILS_ERROR_TEXT(C, "Предупреждение ")) + noun + Text<C>(UTILS_ERROR_TEXT(C, "а \""));
    // Every opening ends in a quotation mark, which the closing mark inserted into the place then
    // closes.
    return Text<C>(UTILS_ERROR_TEXT(C, "Ошибка в ")) + noun + Text<C>(UTILS_ERROR_TEXT(C, "е \""));
}

// className is written in front of the place in the method wording only.
template <class C>
Text<C> Compose(Text<C> place, const Text<C>& message, const Text<C>& description, const Text<C>& className)
{
    // Read before the tags are cut, since CutTagBlock erases them.
    const Wording wording = ReadWording(place);
    CutTagBlock(place);
    InsertClosingMark(place, wording.parenthesised);

    Text<C> text = Opening<C>(wording);
    // The class name goes between the opening and the place, joined by "::", only in the method or
    // operator wording.
    if (!wording.function && !className.empty())
        text += className + Text<C>(UTILS_ERROR_TEXT(C, "::"));
    text += place;

    const C lineFeed = C('\n');
    if (!message.empty()) {
        // With a message, the description stands in front of it, and an empty description becomes
        // one line feed so the message starts on a new line; without a message, the description
        // alone follows.
        text += description.empty() ? Text<C>(1, lineFeed) : description;
        text += message;
        text += lineFeed;
    } else {
        text += description;
    }
    return text;
}

// "class Utils::FileHdd" -> "Utils::FileHdd"; "struct X" -> "X".
std::wstring BareClassName(const char* runtimeClassName)
{
    // A null name gives the empty string, which Compose treats as no class name.
    if (runtimeClassName == nullptr)
        return {};
    std::wstring name = CodingStr::AnsiToUnicode(runtimeClassName, CP_ACP);
    // The keyword is searched for anywhere in the name but always removed from the front: six
    // characters for "class " and seven for "struct ". min keeps the erase within a shorter name.
    if (name.find(L"class") != std::wstring::npos)
        name.erase(0, std::min<size_t>(6, name.size()));
    else if (name.find(L"struct") != std::wstring::npos)
        name.erase(0, std::min<size_t>(7, name.size()));
    return name;
}

// Capacity, in wide characters, of the system message buffer; its last character is forced to NUL.
constexpr DWORD SystemTextCapacity = 2048;

std::wstring SignedDecimal(long value)
{
    // The digits and sign are ASCII, so widening byte by byte keeps them: -1 gives "-1".
    const std::string digits = NumToStrA(value);
    return std::wstring(digits.begin(), digits.end());
}

// Codes in this closed range go to InternetW instead of the system message table.
constexpr long FirstInternetCode = 12001;
constexpr long LastInternetCode = 12175;

}  // namespace

std::string PlaceA(std::string_view signatureAndTags, std::string_view sourceName, long line)
{
    const LastErrorKeeper keeper;
    std::string place(signatureAndTags);
    place += "\r\nFile: \"";
    place += sourceName;
    place += "\"\r\nLine: " + NumToStrA(line) + "\r\n";
    return place;
}

std::wstring PlaceW(std::string_view signatureAndTags, std::string_view sourceName, long line)
{
    const LastErrorKeeper keeper;
    // The narrow place is converted with the ANSI code page; a refused conversion throws the
    // std::wstring of CodingStr::ErrorW.
    return CodingStr::AnsiToUnicode(PlaceA(signatureAndTags, sourceName, line), CP_ACP);
}

std::wstring ExceptionTextW(std::wstring place, const std::wstring& message, bool withLastError)
{
    const LastErrorKeeper keeper;
    // The description is taken first, while the thread's last error is still the caller's.
    const std::wstring description = DescriptionW<bool>(withLastError);
    return Compose<wchar_t>(std::move(place), message, description, {});
}

std::wstring ExceptionTextW(Object object, std::wstring place, const std::wstring& message)
{
    const LastErrorKeeper keeper;
    // No last-error description here; the object's class name leads the place in the method
    // wording.
    return Compose<wchar_t>(std::move(place), message, {}, BareClassName(object.runtimeClassName));
}

void WriteToConsole(const std::wstring& text)
{
    // flush pushes the text out at once, and clear resets the stream's error state so that one
    // failed write does not silence every later one.
    std::wcout << text << std::flush;
    std::wcout.clear();
}

std::string ExceptionTextA(std::string place, const std::string& message)
{
    const LastErrorKeeper keeper;
    // The narrow form has no description and no class name; tags and the closing mark are handled
    // as in the wide form.
    return Compose<char>(std::move(place), message, {}, {});
}

template <>
std::wstring DescriptionW<bool>(bool withLastError)
{
    // -1 asks DescriptionW<long> to read the thread's last error; false gives the empty
    // description.
    return withLastError ? DescriptionW<long>(-1) : std::wstring();
}

template <>
std::wstring DescriptionW<long>(long code)
{
    const LastErrorKeeper keeper;
    // -1 stands for the thread's last error, so a caller cannot ask for the code -1 itself.
    if (code == -1)
        code = static_cast<long>(GetLastError());
    // Example: 12002 gives the WinINet text, while 5 gives the system message.
    if (code >= FirstInternetCode && code <= LastInternetCode)
        return InternetW(code);
    return SystemW(code);
}

std::wstring DescriptionW()
{
    return DescriptionW<long>(-1);
}

std::wstring SystemW(long code)
{
    // Example: code 5 gives "\nLast Error: 5.\n", then the system text and a line feed. A negative
    // code reaches the system as its unsigned bit pattern.
    return L"\nLast Error: " + SignedDecimal(code) + L".\n" + SystemMessageW(static_cast<unsigned long>(code)) + L"\n";
}

std::wstring SystemMessageW(unsigned long code)
{
    // Zero-filled, so the text is empty when FormatMessageW writes nothing for the code.
    std::vector<wchar_t> buffer(SystemTextCapacity, L'\0');
    // Language 0 lets the system choose the message language; IGNORE_INSERTS leaves inserts such
    // as %1 unexpanded, since no arguments are passed.
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer.data(),
                   SystemTextCapacity, nullptr);
    // Forces a terminator even when the message fills the whole buffer.
    buffer.back() = L'\0';
    return buffer.data();
}

}  // namespace Utils::Error

// ---------------------------------------------------------------------------
// WinINet codes

namespace Utils::Error {
namespace {

// Signature text for the place shown in the WinINet information boxes.
constexpr const char* InternetSignature =
    "class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class std::allocator<wchar_t> > "
    "__cdecl Utils::Error::InternetW(const long)";

// One table row: a code with its English and Russian descriptions, both of which go into the text.
struct InternetEntry {
    long code;
    const wchar_t* english;
    const wchar_t* russian;
};

// Not in InternetTable; its text comes from the last response instead.
constexpr long ExtendedErrorCode = 12003;  // text built from the server's last response

// Sorted by code.
constexpr std::array InternetTable{
    InternetEntry{12001, L"No more handles could be generated at this time.",
                  L"Невозможно сгенерировать дополнительные дескрипторы."},
    InternetEntry{12002, L"The request has timed out.", L"Запрос просрочен."},
    InternetEntry{12004, L"An internal error has occurred.", L"Произошла внутренняя ошибка."},
    InternetEntry{12005, L"The URL is invalid.", L"Недопустимый URL-адрес."},
    InternetEntry{12006, L"The URL scheme could not be recognized, or is not supported.",
                  L"Схема URL-адреса не распознана или не поддерживается."},
    InternetEntry{12007, L"The server name could not be resolved.", L"Не удалось разрешить имя сервера."},
    InternetEntry{12008, L"The requested protocol could not be located.",
                  L"Не удалось найти запрошенный протокол."},
    InternetEntry{12009, L"A request to InternetQueryOption or InternetSetOption specified an invalid option value.",
                  L"В запросе к InternetQueryOption или InternetSetOption указано недопустимое значение параметра."},
    InternetEntry{12010,
                  L"The length of an option supplied to InternetQueryOption or InternetSetOption is incorrect for "
                  L"the type of option specified.",
                  L"Длина параметра, переданного в InternetQueryOption или InternetSetOption, не соответствует "
                  L"типу указанного параметра."},
    InternetEntry{12011, L"The request option cannot be set, only queried.",
                  L"Этот параметр запроса нельзя установить, его можно только запросить."},
    InternetEntry{12012, L"WinINet support is being shut down or unloaded.",
                  L"Поддержка WinINet завершает работу или выгружается."},
    InternetEntry{12013,
                  L"The request to connect and log on to an FTP server could not be completed because the supplied "
                  L"user name is incorrect.",
                  L"Не удалось подключиться и войти на FTP-сервер, так как указано неверное имя пользователя."},
    InternetEntry{12014,
                  L"The request to connect and log on to an FTP server could not be completed because the supplied "
                  L"password is incorrect.",
                  L"Не удалось подключиться и войти на FTP-сервер, так как указан неверный пароль."},
    InternetEntry{12015, L"The request to connect to and log on to an FTP server failed.",
                  L"Не удалось подключиться и войти на FTP-сервер."},
    InternetEntry{12016, L"The requested operation is invalid.", L"Запрошенная операция недопустима."},
    InternetEntry{12017,
                  L"The operation was canceled, usually because the handle on which the request was operating was "
                  L"closed before the operation completed.",
                  L"Операция отменена, обычно потому, что дескриптор, с которым работал запрос, был закрыт до "
                  L"завершения операции."},
    InternetEntry{12018, L"The type of handle supplied is incorrect for this operation.",
                  L"Тип переданного дескриптора не подходит для этой операции."},
    InternetEntry{12019,
                  L"The requested operation cannot be carried out because the handle supplied is not in the "
                  L"correct state.",
                  L"Запрошенную операцию невозможно выполнить, так как переданный дескриптор находится в "
                  L"неподходящем состоянии."},
    InternetEntry{12020, L"The request cannot be made via a proxy.", L"Запрос нельзя выполнить через прокси-сервер."},
    InternetEntry{12021, L"A required registry value could not be located.",
                  L"Не удалось найти необходимое значение реестра."},
    InternetEntry{12022, L"A required registry value was located but is an incorrect type or has an invalid value.",
                  L"Необходимое значение реестра найдено, но имеет неверный тип или недопустимое значение."},
    InternetEntry{12023, L"Direct network access cannot be made at this time.",
                  L"Прямой доступ к сети в данный момент невозможен."},
    InternetEntry{12024, L"An asynchronous request could not be made because a zero context value was supplied.",
                  L"Асинхронный запрос невозможен, так как передано нулевое значение контекста."},
    InternetEntry{12025, L"An asynchronous request could not be made because a callback function has not been set.",
                  L"Асинхронный запрос невозможен, так как не задана функция обратного вызова."},
    InternetEntry{12026,
                  L"The required operation could not be completed because one or more requests are pending.",
                  L"Требуемую операцию невозможно завершить, так как один или несколько запросов ожидают "
                  L"выполнения."},
    InternetEntry{12027, L"The format of the request is invalid.", L"Недопустимый формат запроса."},
    InternetEntry{12028, L"The requested item could not be located.", L"Не удалось найти запрошенный элемент."},
    InternetEntry{12029, L"The attempt to connect to the server failed.", L"Не удалось подключиться к серверу."},
    InternetEntry{12030, L"The connection with the server has been terminated.",
                  L"Соединение с сервером было прервано."},
    InternetEntry{12031, L"The connection with the server has been reset.", L"Соединение с сервером было сброшено."},
    InternetEntry{12032, L"The function needs to redo the request.", L"Функции необходимо повторить запрос."},
    InternetEntry{12033, L"The request to the proxy was invalid.", L"Недопустимый запрос к прокси-серверу."},
    InternetEntry{12034, L"A user interface or other blocking operation has been requested.",
                  L"Запрошен пользовательский интерфейс или другая блокирующая операция."},
    InternetEntry{12036, L"The request failed because the handle already exists.",
                  L"Запрос не выполнен, так как дескриптор уже существует."},
    InternetEntry{12037, L"SSL certificate date that was received from the server is bad. The certificate is expired.",
                  L"Неверная дата SSL-сертификата, полученного от сервера. Срок действия сертификата истёк."},
    InternetEntry{12038, L"SSL certificate common name (host name field) is incorrect.",
                  L"Неверное общее имя SSL-сертификата (поле имени узла)."},
    InternetEntry{12039, L"The application is moving from a non-SSL to an SSL connection because of a redirect.",
                  L"Из-за перенаправления приложение переходит с соединения без SSL на SSL-соединение."},
    InternetEntry{12040, L"The application is moving from an SSL to an non-SSL connection because of a redirect.",
                  L"Из-за перенаправления приложение переходит с SSL-соединения на соединение без SSL."},
    InternetEntry{12041,
                  L"The content is not entirely secure. Some of the content being viewed may have come from "
                  L"unsecured servers.",
                  L"Содержимое защищено не полностью. Часть просматриваемого содержимого могла поступить с "
                  L"незащищённых серверов."},
    InternetEntry{12042,
                  L"The application is posting and attempting to change multiple lines of text on a server that "
                  L"is not secure.",
                  L"Приложение отправляет данные и пытается изменить несколько строк текста на незащищённом "
                  L"сервере."},
    InternetEntry{12043, L"The application is posting data to a server that is not secure.",
                  L"Приложение отправляет данные на незащищённый сервер."},
    InternetEntry{12044, L"The server is requesting client authentication.",
                  L"Сервер запрашивает проверку подлинности клиента."},
    InternetEntry{12045,
                  L"The function is unfamiliar with the Certificate Authority that generated the server's "
                  L"certificate.",
                  L"Функции неизвестен центр сертификации, выдавший сертификат сервера."},
    InternetEntry{12046, L"Client authorization is not set up on this computer.",
                  L"Авторизация клиента на этом компьютере не настроена."},
    InternetEntry{12047, L"The application could not start an asynchronous thread.",
                  L"Приложению не удалось запустить асинхронный поток."},
    InternetEntry{12048,
                  L"The function could not handle the redirection, because the scheme changed (for example, HTTP "
                  L"to FTP).",
                  L"Функции не удалось выполнить перенаправление, так как изменилась схема (например, с HTTP на "
                  L"FTP)."},
    InternetEntry{12049, L"Another thread has a password dialog box in progress.",
                  L"В другом потоке уже открыто диалоговое окно ввода пароля."},
    InternetEntry{12050, L"The dialog box should be retried.", L"Диалоговое окно следует показать повторно."},
    InternetEntry{12052, L"The data being submitted to an SSL connection is being redirected to a non-SSL connection.",
                  L"Данные, отправляемые по SSL-соединению, перенаправляются на соединение без SSL."},
    InternetEntry{12053,
                  L"The request requires a CD-ROM to be inserted in the CD-ROM drive to locate the resource "
                  L"requested.",
                  L"Чтобы найти запрошенный ресурс, необходимо вставить компакт-диск в дисковод."},
    InternetEntry{12054, L"The requested resource requires Fortezza authentication.",
                  L"Запрошенный ресурс требует проверки подлинности Fortezza."},
    InternetEntry{12055, L"The SSL certificate contains errors.", L"SSL-сертификат содержит ошибки."},
    InternetEntry{12056, L"The SSL certificate was not revoked.", L"SSL-сертификат не был отозван."},
    InternetEntry{12057, L"Revocation of the SSL certificate failed.", L"Не удалось проверить отзыв SSL-сертификата."},
    InternetEntry{12110,
                  L"The requested operation cannot be made on the FTP session handle because an operation is "
                  L"already in progress.",
                  L"Запрошенную операцию невозможно выполнить с дескриптором сеанса FTP, так как уже выполняется "
                  L"другая операция."},
    InternetEntry{12111, L"The FTP operation was not completed because the session was aborted.",
                  L"Операция FTP не завершена, так как сеанс был прерван."},
    InternetEntry{12112, L"Passive mode is not available on the server.", L"Пассивный режим на сервере недоступен."},
    InternetEntry{12130, L"An error was detected while parsing data returned from the Gopher server.",
                  L"Обнаружена ошибка при разборе данных, полученных от сервера Gopher."},
    InternetEntry{12131, L"The request must be made for a file locator.",
                  L"Запрос должен выполняться для указателя файла."},
    InternetEntry{12132, L"An error was detected while receiving data from the Gopher server.",
                  L"Обнаружена ошибка при получении данных от сервера Gopher."},
    InternetEntry{12133, L"The end of the data has been reached.", L"Достигнут конец данных."},
    InternetEntry{12134, L"The supplied locator is not valid.", L"Переданный указатель недопустим."},
    InternetEntry{12135, L"The type of the locator is not correct for this operation.",
                  L"Тип указателя не подходит для этой операции."},
    InternetEntry{12136,
                  L"The requested operation can be made only against a Gopher+ server, or with a locator that "
                  L"specifies a Gopher+ operation.",
                  L"Запрошенная операция выполнима только с сервером Gopher+ или с указателем, задающим операцию "
                  L"Gopher+."},
    InternetEntry{12137, L"The requested attribute could not be located.", L"Не удалось найти запрошенный атрибут."},
    InternetEntry{12138, L"The locator type is unknown.", L"Неизвестный тип указателя."},
    InternetEntry{12150, L"The requested header could not be located.", L"Не удалось найти запрошенный заголовок."},
    InternetEntry{12151, L"The server did not return any headers.", L"Сервер не вернул ни одного заголовка."},
    InternetEntry{12152, L"The server response could not be parsed.", L"Не удалось разобрать ответ сервера."},
    InternetEntry{12153, L"The supplied header is invalid.", L"Переданный заголовок недопустим."},
    InternetEntry{12154, L"The request made to HttpQueryInfo is invalid.", L"Недопустимый запрос к HttpQueryInfo."},
    InternetEntry{12155, L"The header could not be added because it already exists.",
                  L"Заголовок не добавлен, так как он уже существует."},
    InternetEntry{12156,
                  L"The redirection failed because either the scheme changed (for example, HTTP to FTP) or all "
                  L"attempts made to redirect failed (default is five attempts).",
                  L"Перенаправление не выполнено: изменилась схема (например, с HTTP на FTP) или не удались все "
                  L"попытки перенаправления (по умолчанию пять попыток)."},
    InternetEntry{12157, L"The application experienced an internal error loading the SSL libraries.",
                  L"Во время загрузки библиотек SSL в приложении произошла внутренняя ошибка."},
    InternetEntry{12158, L"The function was unable to cache the file.", L"Функции не удалось поместить файл в кэш."},
    InternetEntry{12159, L"The required protocol stack is not loaded and the application cannot start WinSock.",
                  L"Необходимый стек протоколов не загружен, и приложение не может запустить WinSock."},
    InternetEntry{12160, L"The HTTP request was not redirected.", L"HTTP-запрос не был перенаправлен."},
    InternetEntry{12161, L"The HTTP cookie requires confirmation.", L"HTTP-cookie требует подтверждения."},
    InternetEntry{12162, L"The HTTP cookie was declined by the server.", L"Сервер отклонил HTTP-cookie."},
    InternetEntry{12163, L"The Internet connection has been lost.", L"Интернет-соединение было утеряно."},
    InternetEntry{12164, L"The website or server indicated is unreachable.", L"Указанный веб-сайт или сервер недоступен."},
    InternetEntry{12165, L"The designated proxy server cannot be reached.", L"Указанный прокси-сервер недоступен."},
    InternetEntry{12166, L"There was an error in the automatic proxy configuration script.",
                  L"Ошибка в сценарии автоматической настройки прокси-сервера."},
    InternetEntry{12167, L"The automatic proxy configuration script could not be downloaded.",
                  L"Не удалось загрузить сценарий автоматической настройки прокси-сервера."},
    InternetEntry{12168, L"The redirection requires user confirmation.",
                  L"Перенаправление требует подтверждения пользователя."},
    InternetEntry{12169, L"SSL certificate is invalid.", L"SSL-сертификат недействителен."},
    InternetEntry{12170, L"SSL certificate was revoked.", L"SSL-сертификат был отозван."},
    InternetEntry{12171, L"The function failed due to a security check.",
                  L"Функция не выполнена из-за проверки безопасности."},
    InternetEntry{12172, L"Initialization of the WinINet API has not occurred.",
                  L"Инициализация WinINet API не выполнена."},
    InternetEntry{12173, L"Not currently implemented.", L"В настоящее время не реализовано."},
    InternetEntry{12174,
                  L"The MS-Logoff digest header has been returned from the website. This header specifically "
                  L"instructs the digest package to purge credentials for the associated realm.",
                  L"Веб-сайт вернул дайджест-заголовок MS-Logoff. Этот заголовок предписывает дайджест-пакету "
                  L"удалить учётные данные для соответствующей области."},
    InternetEntry{12175, L"WinINet failed to perform content decoding on the response.",
                  L"WinINet не удалось декодировать содержимое ответа."},
};

std::wstring InternetHead(long code)
{
    // The same head as SystemW, but with CR LF line ends and a blank line after it.
    return L"\r\nLast Error: " + SignedDecimal(code) + L".\r\n\r\n";
}

const InternetEntry* FindInternetEntry(long code)
{
    // lower_bound needs InternetTable in ascending code order and returns the first row whose code
    // is not below the one sought. Only an equal code counts: 12035 lands on the 12036 row and
    // gives null.
    const auto found = std::lower_bound(InternetTable.begin(), InternetTable.end(), code,
                                        [](const InternetEntry& entry, long value) { return entry.code < value; });
    return found != InternetTable.end() && found->code == code ? &*found : nullptr;
}

// The information box of the code description, shown while the failure text
// is being composed.
void ShowInternetInfoBox(long line, const wchar_t* message)
{
    // The box shows a place built for InternetW with the given line, then a blank line and the
    // message.
    const std::wstring text = PlaceW(InternetSignature, SourceName, line) + L"\r\n" + message;
    MessageBoxTimeoutW(text.c_str(), L"Utils::Error::InternetW", MessageBoxStyleInfo, 0);
}

// The calling thread's last WinINet response text. The reported length does
// not count the terminating NUL, so one more character is asked for, and the
// text ends at its first NUL in any case.
std::wstring LastResponseText()
{
    DWORD error = 0;
    DWORD length = 0;
    // The first call only measures: with no buffer, it reports the length of the text.
    InternetGetLastResponseInfoW(&error, nullptr, &length);
    std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
    DWORD capacity = length + 1;
    // capacity is both in and out: it passes the buffer's room, and the system overwrites it.
    if (!InternetGetLastResponseInfoW(&error, buffer.data(), &capacity)) {
        // On failure the box is shown and the response part is empty, so InternetW still returns
        // its head.
        ShowInternetInfoBox(__LINE__, L"Ошибка получения расширенного описания интернет-ошибки.");
        return {};
    }
    // Cut at the first NUL, so the extra character never shows.
    return buffer.substr(0, buffer.find(L'\0'));
}

}  // namespace

std::wstring InternetW(const long code)
{
    // 12003 takes its text from the server's last response on this thread.
    if (code == ExtendedErrorCode)
        return InternetHead(code) + LastResponseText() + L"\r\n\r\n";
    if (const InternetEntry* entry = FindInternetEntry(code))
        return InternetHead(code) + entry->english + L"\r\n\r\n" + entry->russian + L"\r\n\r\n";
    // Two kinds of code reach here: one in the WinINet range that is missing from the table, such
    // as 12035, and any code outside that range. A box is shown and the empty string returned.
    ShowInternetInfoBox(__LINE__, L"This is not an internet error.\r\n\r\nЭто не интернет-ошибка.");
    return {};
}

}  // namespace Utils::Error

// ---------------------------------------------------------------------------
// Message boxes

namespace Utils {
namespace {

using MessageBoxTimeoutWType = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT, WORD, DWORD);
using MessageBoxTimeoutAType = int(WINAPI*)(HWND, LPCSTR, LPCSTR, UINT, WORD, DWORD);

// User32's box function as loaded in the process, looked up afresh on every
// call; null when User32 lacks it. The process must have User32 loaded.
template <class Function>
Function FindBoxFunction(const char* name, const wchar_t* failureHead)
{
    // Cleared so the code thrown below belongs to the module lookup.
    SetLastError(0);
    HMODULE user32 = nullptr;
    // UNCHANGED_REFCOUNT only finds a module that is already loaded and takes no reference, so
    // nothing has to be freed; an unloaded User32 makes the call fail.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, L"User32.dll", &user32) ||
        user32 == nullptr) {
        const DWORD code = GetLastError();
        // Thrown as a std::wstring: the calling function's failure head followed by the decimal
        // code.
        throw std::wstring(failureHead) + L"\nНе получен системный дескриптор модуля \"User32.dll\".\n" +
            L"Последняя ошибка: " + NumToStrW(static_cast<unsigned long>(code), NumRadixDecimal) + L"\n";
    }
    // GetProcAddress gives null for a missing name, and the callers then show no box; the cast
    // through void* turns the FARPROC into the typed pointer.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name)));
}

}  // namespace

void MessageBoxTimeoutW(const wchar_t* text, const wchar_t* caption, unsigned style, unsigned timeOut)
{
    const auto show = FindBoxFunction<MessageBoxTimeoutWType>(
        "MessageBoxTimeoutW", L"Ошибка в функции \"MessageBoxTimeoutW()\".");
    // Without the function, no box is shown and nothing is thrown; the box has no owner window.
    if (show != nullptr)
        show(nullptr, text, caption, style, 0, timeOut);
}

void MessageBoxTimeoutA(const char* text, const char* caption)
{
    const auto show = FindBoxFunction<MessageBoxTimeoutAType>(
        "MessageBoxTimeoutA", L"Ошибка в функции \"MessageBoxTimeoutA()\".");
    // The narrow box always uses the error style, 0 as the fifth argument and 0 as the time-out.
    if (show != nullptr)
        show(nullptr, text, caption, MessageBoxStyleError, 0, 0);
}

}  // namespace Utils
