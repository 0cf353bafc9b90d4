/*
 * Pins down how Utils::Error builds failure texts and shows message boxes, with boxes caught by
 * MessageBoxCapture. A place is a signature, optionally followed by tags, then File and Line
 * entries, as built by PlaceW, PlaceA or UTILS_PLACE. ExceptionTextW and ExceptionTextA turn a
 * place and a message into a heading whose wording the tags choose. When asked, they put a
 * description of the thread's last error between the place and the message: SystemW for system
 * codes, InternetW for WinINet codes. The WinINet tests drive a real refused FTP log-on against a
 * local server running on its own thread, so that a server reply is there to be reported.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <wininet.h>
#include <winsock2.h>

#include <memory>
#include <string>
#include <thread>

#include "MessageBoxCapture.h"
#include "Utils.Error.h"
#include "Utils.Handle.h"

namespace {

using Utils::Error::ExceptionTextA;
using Utils::Error::ExceptionTextW;
using Utils::Error::Object;

// A place as the library builds it, with a fixed source and line.
std::wstring Place(const std::wstring& signatureAndTags)
{
    // Fixing the file and the line keeps every expected text a literal.
    return signatureAndTags + L"\r\nFile: \"Utils.Some\"\r\nLine: 7\r\n";
}
// The same tail that Place appends; in a composed text it follows the quote and "!" that close the
// signature.
const std::wstring kFileLine = L"\r\nFile: \"Utils.Some\"\r\nLine: 7\r\n";

// The name becomes the test's suffix through the generator at the end of INSTANTIATE_TEST_SUITE_P.
struct ComposeCase {
    const char* name;
    std::wstring place;
    std::wstring message;
    std::wstring expected;
};

// Found by googletest through argument-dependent lookup, it makes a failure print just the case's
// name instead of its wide strings.
void PrintTo(const ComposeCase& c, std::ostream* out)
{
    *out << c.name;
}

class Composer : public testing::TestWithParam<ComposeCase> {};

TEST_P(Composer, ComposesTheWholeText)
{
    // The code is set but false is passed, so no Last Error part may appear.
    SetLastError(ERROR_ACCESS_DENIED);  // not asked for, so not described
    EXPECT_EQ(ExceptionTextW(GetParam().place, GetParam().message, false), GetParam().expected);
}

const std::wstring kSig = L"void __cdecl Utils::Some::Run(unsigned long)";

// The tags are taken out of the quoted signature. [f] gives function wording and [o] operator
// wording, while [d] (detected) wins over [w] (warning), and upper and lower case mean the same.
// "(o)" is not a tag, and array "[]" in parameters stays. Empty parentheses mean a function, a
// bare name gets "()", and the quote closes before the last "\r\nFile: " or, without one, at the
// end. A non-empty message adds "\n", the message and "\n".
INSTANTIATE_TEST_SUITE_P(
    Wordings, Composer,
    testing::Values(
        ComposeCase{"Method", Place(kSig), L"Сбой.",
                    L"Ошибка в методе \"" + kSig + L"\"!" + kFileLine + L"\nСбой.\n"},
        ComposeCase{"Function", Place(kSig + L"[f]"), L"m",
                    L"Ошибка в функции \"" + kSig + L"\"!" + kFileLine + L"\nm\n"},
        ComposeCase{"FunctionDetectedUpperCase", Place(kSig + L"[F][D]"), L"m",
                    L"Обнаружена ошибка функцией \"" + kSig + L"\"!" + kFileLine + L"\nm\n"},
        ComposeCase{"FunctionDetected", Place(kSig + L"[f][d]"), L"m",
                    L"Обнаружена ошибка функцией \"" + kSig + L"\"!" + kFileLine + L"\nm\n"},
        ComposeCase{"FunctionWarning", Place(kSig + L"[f][w]"), L"m",
                    L"Предупреждение функции \"" + kSig + L"\"!" + kFileLine + L"\nm\n"},
        ComposeCase{"MethodDetectedBeatsWarning", Place(kSig + L"[w][d]"), L"m",
                    L"Обнаружена ошибка методом \"" + kSig + L"\"!" + kFileLine + L"\nm\n"},
        ComposeCase{"MethodWarning", Place(kSig + L"[W]"), L"m",
                    L"Предупреждение метода \"" + kSig + L"\"!" + kFileLine + L"\nm\n"},
        ComposeCase{"Operator", Place(kSig + L"[o]"), L"m",
                    L"Ошибка в операторе \"" + kSig + L"\"!" + kFileLine + L"\nm\n"},
        ComposeCase{"OperatorDetected", Place(kSig + L"[O][d]"), L"m",
                    L"Обнаружена ошибка оператором \"" + kSig + L"\"!" + kFileLine + L"\nm\n"},
        ComposeCase{"OperatorWarning", Place(L"bool __cdecl Utils::X::operator==(int)(o)[w]"), L"m",
                    L"Предупреждение оператора \"bool __cdecl Utils::X::operator==(int)(o)\"!" + kFileLine +
                        L"\nm\n"},
        ComposeCase{"EmptyParenthesesMeanFunction", Place(L"void __cdecl F()"), L"m",
                    L"Ошибка в функции \"void __cdecl F()\"!" + kFileLine + L"\nm\n"},
        ComposeCase{"BareNameGetsParameterList", Place(L"Utils::Some::Run"), L"m",
                    L"Ошибка в методе \"Utils::Some::Run()\"!" + kFileLine + L"\nm\n"},
        ComposeCase{"BareNameWithTag", Place(L"Utils::Some::Run[d]"), L"m",
                    L"Обнаружена ошибка методом \"Utils::Some::Run()\"!" + kFileLine + L"\nm\n"},
        ComposeCase{"ArrayParameterKeepsBrackets", Place(L"void __cdecl F(int [],char [])[f][d]"), L"m",
                    L"Обнаружена ошибка функцией \"void __cdecl F(int [],char [])\"!" + kFileLine + L"\nm\n"},
        ComposeCase{"ArrayParameterWithoutTags", Place(L"void __cdecl G(int [])"), L"m",
                    L"Ошибка в методе \"void __cdecl G(int [])\"!" + kFileLine + L"\nm\n"},
        ComposeCase{"NoMarkerMarkAtEnd", L"void __cdecl F(int)[f]", L"m",
                    L"Ошибка в функции \"void __cdecl F(int)\"!\nm\n"},
        ComposeCase{"LastMarkerCounts", L"void __cdecl F(int)\r\nFile: \"a\"\r\nFile: \"b\"\r\n", L"",
                    L"Ошибка в методе \"void __cdecl F(int)\r\nFile: \"a\"\"!\r\nFile: \"b\"\r\n"},
        ComposeCase{"MarkerAtStartDoesNotThrow", L"File: \"x\"", L"m", L"Ошибка в методе \"()\"!File: \"x\"\nm\n"},
        ComposeCase{"EmptyMessageEndsWithFileLine", Place(kSig), L"",
                    L"Ошибка в методе \"" + kSig + L"\"!" + kFileLine}),
    [](const testing::TestParamInfo<ComposeCase>& info) { return std::string(info.param.name); });

TEST(ComposerLastError, DescribesTheCodeBetweenPlaceAndMessage)
{
    SetLastError(ERROR_FILE_NOT_FOUND);
    // The description goes after the File and Line entries and before the message.
    const std::wstring withMessage = ExceptionTextW(Place(kSig), L"m", true);
    // Set again so that the second text does not rely on the first call having kept the code.
    SetLastError(ERROR_FILE_NOT_FOUND);
    const std::wstring withoutMessage = ExceptionTextW(Place(kSig), L"", true);

    const std::wstring part = Utils::Error::SystemW(ERROR_FILE_NOT_FOUND);
    const std::wstring head = L"Ошибка в методе \"" + kSig + L"\"!" + kFileLine;
    EXPECT_EQ(withMessage, head + part + L"m\n");
    EXPECT_EQ(withoutMessage, head + part);
    // Composing with the description leaves the last error as it was.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(ComposerLastError, SystemPartLayout)
{
    const std::wstring part = Utils::Error::SystemW(ERROR_ACCESS_DENIED);
    // The part opens with "\nLast Error: ", the decimal code and ".\n", and ends with "\n" after
    // the system's text.
    ASSERT_EQ(part.rfind(L"\nLast Error: 5.\n", 0), 0u) << part;
    EXPECT_GT(part.size(), std::wstring(L"\nLast Error: 5.\n\n").size()) << "the system's own text is missing";
    EXPECT_EQ(part.back(), L'\n');

    // All 32 bits as a signed code.
    EXPECT_EQ(Utils::Error::SystemW(static_cast<long>(0x80070005u)).rfind(L"\nLast Error: -2147024891.\n", 0), 0u);
    EXPECT_EQ(Utils::Error::SystemW(0).rfind(L"\nLast Error: 0.\n", 0), 0u);
}

TEST(ComposerLastError, DescriptionForms)
{
    // DescriptionW() and DescriptionW<bool>(true) describe the current last error, false asks for
    // nothing, and a long code such as 12002 goes to InternetW. None of them changes the last
    // error.
    SetLastError(ERROR_INVALID_HANDLE);
    EXPECT_EQ(Utils::Error::DescriptionW(), Utils::Error::SystemW(ERROR_INVALID_HANDLE));
    EXPECT_EQ(Utils::Error::DescriptionW<bool>(true), Utils::Error::SystemW(ERROR_INVALID_HANDLE));
    EXPECT_EQ(Utils::Error::DescriptionW<bool>(false), L"");
    EXPECT_EQ(Utils::Error::DescriptionW<long>(12002), Utils::Error::InternetW(12002));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// The system refuses a mutex name in a namespace that does not exist; the
// failure text built right after it must describe that refusal, not the
// success of the conversions that build the place.
TEST(ComposerLastError, SurvivesBuildingThePlaceAfterARealFailure)
{
    SetLastError(0);
    // Kernel owns the handle, and Valid reports whether creation gave one.
    const Utils::Handle::Kernel mutex(
        CreateMutexW(nullptr, FALSE, L"NoSuchNamespace_ErrorTests\\SurvivesBuildingThePlace"));
    ASSERT_FALSE(mutex.Valid());
    // Read at once, before anything else can replace it.
    const DWORD refusal = GetLastError();
    ASSERT_NE(refusal, 0u);

    // The string literals join, so the signature ends in the "[d]" tag.
    const std::wstring text = ExceptionTextW(
        UTILS_PLACE("void __cdecl Utils::Sync::Mutex::Create(void)" "[d]", "Utils.Synchronize"), L"Нет мьютекса.",
        true);

    EXPECT_EQ(GetLastError(), refusal);
    const std::wstring tail = Utils::Error::SystemW(static_cast<long>(refusal)) + L"Нет мьютекса.\n";
    // The varying number after "Line: " is not compared; the search only shows the place came from
    // UTILS_PLACE with its file.
    EXPECT_NE(text.find(L"\"!\r\nFile: \"Utils.Synchronize\"\r\nLine: "), std::wstring::npos) << text;
    ASSERT_GT(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST(PlaceText, BuildsSignatureFileAndLineAndKeepsTheLastError)
{
    SetLastError(1234);
    // The number is written signed, so -3 stays -3, and building a place leaves the last error as
    // it was.
    EXPECT_EQ(Utils::Error::PlaceW("int __cdecl F(void)[f]", "Varrowin", 42),
              L"int __cdecl F(void)[f]\r\nFile: \"Varrowin\"\r\nLine: 42\r\n");
    EXPECT_EQ(Utils::Error::PlaceA("int __cdecl F(void)[f]", "Varrowin", -3),
              "int __cdecl F(void)[f]\r\nFile: \"Varrowin\"\r\nLine: -3\r\n");
    EXPECT_EQ(GetLastError(), 1234u);

    // UTILS_PLACE takes the line where it is written, which is the next one.
    const long line = __LINE__ + 1;
    const std::wstring place = UTILS_PLACE("void __cdecl G(void)", "Utils.Error");
    EXPECT_EQ(place, L"void __cdecl G(void)\r\nFile: \"Utils.Error\"\r\nLine: " + std::to_wstring(line) + L"\r\n");
}

TEST(ObjectForm, WritesTheClassNameInMethodWordingOnly)
{
    // The class keyword is dropped, and the class name with "::" goes in front of the whole
    // signature, but only in method wording. An empty Object adds nothing, and [f] wording ignores
    // the object.
    const std::wstring place = Place(L"void __cdecl Utils::FileHdd::Check(void)");
    // The object form takes no flag and leaves the code undescribed.
    SetLastError(ERROR_ACCESS_DENIED);  // the object form never describes it
    EXPECT_EQ(ExceptionTextW(Object{"class Utils::FileHdd"}, place, L"m"),
              L"Ошибка в методе \"Utils::FileHdd::void __cdecl Utils::FileHdd::Check(void)\"!" + kFileLine + L"\nm\n");
    EXPECT_EQ(ExceptionTextW(Object{"struct Utils::Rec"}, Place(L"Utils::Rec::Go[d]"), L""),
              L"Обнаружена ошибка методом \"Utils::Rec::Utils::Rec::Go()\"!" + kFileLine);
    EXPECT_EQ(ExceptionTextW(Object{}, place, L"m"),
              L"Ошибка в методе \"void __cdecl Utils::FileHdd::Check(void)\"!" + kFileLine + L"\nm\n");
    EXPECT_EQ(ExceptionTextW(Object{"class Utils::FileHdd"}, Place(L"bool __cdecl Check(void)[f]"), L"m"),
              L"Ошибка в функции \"bool __cdecl Check(void)\"!" + kFileLine + L"\nm\n");
}

TEST(NarrowTwin, ComposesCodePage1251Bytes)
{
    const std::string text = ExceptionTextA(
        Utils::Error::PlaceA("int __cdecl MemoryActiveA(const int,const char *)[f]", "Varrowin", 12), "Inner.\n");
    EXPECT_EQ(text,
              "Ошибка в функции \"int __cdecl MemoryActiveA(const int,const char *)\"!\r\nFile: \"Varrowin\"\r\n"
              "Line: 12\r\n\nInner.\n\n");
    EXPECT_EQ(text.substr(0, 6), "\xCE\xF8\xE8\xE1\xEA\xE0");  // "Ошибка" in code page 1251

    // [O][D] gives detected operator wording, and the bare name gets "()".
    EXPECT_EQ(ExceptionTextA("Utils::X[O][D]\r\nFile: \"S\"\r\nLine: 1\r\n", ""),
              "Обнаружена ошибка оператором \"Utils::X()\"!\r\nFile: \"S\"\r\nLine: 1\r\n");
}

// --- WinINet codes -----------------------------------------------------------

const std::wstring kInternetSignature =
    L"class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class std::allocator<wchar_t> > "
    L"__cdecl Utils::Error::InternetW(const long)";

TEST(InternetCodes, KnownCodesGiveTheirBilingualEntry)
{
    // A known code gives "\r\nLast Error: ", the code and ".\r\n\r\n", then an English line and a
    // Russian line, each followed by "\r\n\r\n", and no box.
    const TestSupport::MessageBoxCapture boxes;
    EXPECT_EQ(Utils::Error::InternetW(12002),
              L"\r\nLast Error: 12002.\r\n\r\nThe request has timed out.\r\n\r\nЗапрос просрочен.\r\n\r\n");
    EXPECT_EQ(Utils::Error::InternetW(12163),
              L"\r\nLast Error: 12163.\r\n\r\nThe Internet connection has been lost.\r\n\r\n"
              L"Интернет-соединение было утеряно.\r\n\r\n");
    // Only the opening is checked for these further known codes.
    for (long code : {12001L, 12036L, 12057L, 12110L, 12138L, 12150L, 12175L})
        EXPECT_EQ(Utils::Error::InternetW(code).rfind(L"\r\nLast Error: " + std::to_wstring(code) + L".\r\n\r\n", 0),
                  0u)
            << code;
    EXPECT_TRUE(boxes.Calls().empty());
}

TEST(InternetCodes, UnknownCodeOfTheRangeShowsAnInformationBoxAndGivesNothing)
{
    const TestSupport::MessageBoxCapture boxes;
    // An unknown code of the range gives "" and an information box. The box's caption is the
    // function's name, and its text is InternetW's own place followed by a note in both languages.
    EXPECT_EQ(Utils::Error::InternetW(12035), L"");

    const auto calls = boxes.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].wide);
    EXPECT_EQ(calls[0].caption, L"Utils::Error::InternetW");
    EXPECT_EQ(calls[0].style, Utils::MessageBoxStyleInfo);
    EXPECT_EQ(calls[0].timeOut, 0u);
    EXPECT_EQ(calls[0].owner, nullptr);
    const std::wstring head = kInternetSignature + L"\r\nFile: \"Utils.Error\"\r\nLine: ";
    const std::wstring tail = L"\r\n\r\nThis is not an internet error.\r\n\r\nЭто не интернет-ошибка.";
    EXPECT_EQ(calls[0].text.rfind(head, 0), 0u) << calls[0].text;
    EXPECT_EQ(calls[0].text.substr(calls[0].text.size() - tail.size()), tail);
}

TEST(InternetCodes, FailureTextWithAnUnknownCodeHasNoLastErrorPart)
{
    const TestSupport::MessageBoxCapture boxes;
    SetLastError(12051);
    // With 12051 there is no entry, so the text equals the one built without a description, and
    // InternetW's box appears once.
    EXPECT_EQ(ExceptionTextW(Place(kSig), L"m", true), ExceptionTextW(Place(kSig), L"m", false));
    EXPECT_EQ(boxes.Calls().size(), 1u);

    SetLastError(12007);
    // A WinINet code takes InternetW's "\r\n" layout instead of SystemW's part.
    EXPECT_EQ(ExceptionTextW(Place(kSig), L"m", true),
              L"Ошибка в методе \"" + kSig + L"\"!" + kFileLine +
                  L"\r\nLast Error: 12007.\r\n\r\nThe server name could not be resolved.\r\n\r\n"
                  L"Не удалось разрешить имя сервера.\r\n\r\nm\n");
}

// A one-shot FTP server on a free local port that refuses the password with
// the given reply, so WinINet ends the log-on with the extended error 12003
// and keeps the reply as the thread's last response. The test program does
// not link the socket library, so its few functions are looked up.
class RefusingFtpServer {
public:
    explicit RefusingFtpServer(std::string refusal) : refusal_(std::move(refusal))
    {
        const HMODULE ws2 = LoadLibraryW(L"ws2_32.dll");
        Bind(ws2, startup_, "WSAStartup");
        Bind(ws2, socket_, "socket");
        Bind(ws2, bind_, "bind");
        Bind(ws2, listen_, "listen");
        Bind(ws2, name_, "getsockname");
        Bind(ws2, accept_, "accept");
        Bind(ws2, send_, "send");
        Bind(ws2, recv_, "recv");
        Bind(ws2, close_, "closesocket");
        WSADATA data;
        startup_(MAKEWORD(2, 2), &data);
        listener_ = socket_(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = 0x0100007F;  // 127.0.0.1 in network order
        int size = sizeof address;
        if (bind_(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen_(listener_, 1) != 0 ||
            name_(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("no local port for the FTP server");
        // sin_port is in network order; for example, a port of 0x1234 is read on this
        // little-endian host as 0x3412 and swapped back to 0x1234.
        port_ = static_cast<INTERNET_PORT>(((address.sin_port & 0xFF) << 8) | (address.sin_port >> 8));
        thread_.reset(CreateThread(nullptr, 0, &RefusingFtpServer::Serve, this, 0, nullptr));
    }
    // Closing the listener ends an accept still waiting when no client came, so the wait of up to
    // 10 seconds finishes. thread_ closes its handle only after this body.
    ~RefusingFtpServer()
    {
        close_(listener_);  // ends a wait in accept when nobody came
        WaitForSingleObject(thread_.get(), 10000);
    }
    INTERNET_PORT Port() const { return port_; }

private:
    // Looks the export up by name and throws with that name when it is missing. The cast goes
    // through void* to reach the function pointer type.
    template <class Function>
    static void Bind(HMODULE module, Function*& function, const char* name)
    {
        function = reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(module, name)));
        if (function == nullptr)
            throw std::runtime_error(name);
    }

    // Thread entry; the object comes in as CreateThread's parameter.
    static DWORD WINAPI Serve(void* self) { return static_cast<RefusingFtpServer*>(self)->Converse(); }

    // Serves one client. After the greeting, each complete CRLF line is answered before more is
    // received, so several commands in one recv are answered in turn. The first four characters
    // pick the reply: USER asks for a password, PASS gets the refusal and ends the talk, and
    // anything else gets 502. A closed or failed recv also ends it.
    DWORD Converse()
    {
        const SOCKET client = accept_(listener_, nullptr, nullptr);
        if (client == INVALID_SOCKET)
            return 1;
        Reply(client, "220 Ready.\r\n");
        std::string received;
        char chunk[256];
        for (;;) {
            const size_t end = received.find("\r\n");
            if (end != std::string::npos) {
                const std::string command = received.substr(0, 4);
                received.erase(0, end + 2);
                if (command == "USER")
                    Reply(client, "331 Password, please.\r\n");
                else if (command == "PASS") {
                    Reply(client, refusal_ + "\r\n");
                    break;
                } else
                    Reply(client, "502 Not here.\r\n");
                continue;
            }
            const int got = recv_(client, chunk, sizeof chunk, 0);
            if (got <= 0)
                break;
            received.append(chunk, static_cast<size_t>(got));
        }
        close_(client);
        return 0;
    }

    // Sends the whole line in one send call.
    void Reply(SOCKET client, const std::string& line) { send_(client, line.data(), static_cast<int>(line.size()), 0); }

    struct HandleCloser {
        void operator()(HANDLE handle) const { CloseHandle(handle); }
    };

    std::string refusal_;
    // Each pointer has the type of the declaration in winsock2.h, so the calls are type-checked
    // even though the library is reached only through GetProcAddress.
    decltype(::WSAStartup)* startup_ = nullptr;
    decltype(::socket)* socket_ = nullptr;
    decltype(::bind)* bind_ = nullptr;
    decltype(::listen)* listen_ = nullptr;
    decltype(::getsockname)* name_ = nullptr;
    decltype(::accept)* accept_ = nullptr;
    decltype(::send)* send_ = nullptr;
    decltype(::recv)* recv_ = nullptr;
    decltype(::closesocket)* close_ = nullptr;
    SOCKET listener_ = INVALID_SOCKET;
    INTERNET_PORT port_ = 0;
    // Closes the thread's handle through HandleCloser.
    std::unique_ptr<void, HandleCloser> thread_;
};

// Closes WinINet handles when an InternetHandle goes away.
struct InternetCloser {
    void operator()(HINTERNET handle) const { InternetCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, InternetCloser>;

// The response length that WinINet reports leaves out the terminating NUL;
// the whole reply, up to its last character, must reach the text.
TEST(InternetCodes, ExtendedErrorCarriesTheWholeServerResponse)
{
    // Ending in "Z" makes a text cut short by one character miss the reply.
    const std::string refusal = "599 Refused by the test server: Z";
    const RefusingFtpServer server(refusal);
    const InternetHandle session(InternetOpenW(L"Varrowin tests", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    ASSERT_NE(session, nullptr);
    // Cleared so that the code read after the failed connect comes from InternetConnectW.
    SetLastError(0);
    const InternetHandle ftp(
        InternetConnectW(session.get(), L"127.0.0.1", server.Port(), L"user", L"pass", INTERNET_SERVICE_FTP, 0, 0));
    ASSERT_EQ(ftp, nullptr);
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_EXTENDED_ERROR));

    DWORD error = 0;
    std::wstring response(1024, L'\0');
    // The capacity is given in wide characters and comes back as the length written.
    DWORD capacity = static_cast<DWORD>(response.size());
    ASSERT_TRUE(InternetGetLastResponseInfoW(&error, response.data(), &capacity));
    // Keeps the reply up to its NUL, which the reported length leaves out.
    response.resize(response.find(L'\0'));
    ASSERT_NE(response.find(L"599 Refused by the test server: Z"), std::wstring::npos) << response;

    const TestSupport::MessageBoxCapture boxes;
    // InternetW fetches the thread's last response itself and wraps it like a table entry.
    EXPECT_EQ(Utils::Error::InternetW(12003), L"\r\nLast Error: 12003.\r\n\r\n" + response + L"\r\n\r\n");
    // ERROR_INTERNET_EXTENDED_ERROR is 12003, so with the last error set to it, ExceptionTextW
    // routes the description to InternetW.
    SetLastError(ERROR_INTERNET_EXTENDED_ERROR);
    EXPECT_EQ(ExceptionTextW(Place(kSig), L"m", true),
              L"Ошибка в методе \"" + kSig + L"\"!" + kFileLine + L"\r\nLast Error: 12003.\r\n\r\n" + response +
                  L"\r\n\r\nm\n");
    EXPECT_TRUE(boxes.Calls().empty());
}

TEST(InternetCodes, ExtendedErrorWithoutAResponseIsEmpty)
{
    const TestSupport::MessageBoxCapture boxes;
    // WinINet keeps the last response per thread: a fresh thread has none.
    std::wstring text;
    // Joined before the text is read, so the text is complete.
    std::thread([&text] { text = Utils::Error::InternetW(12003); }).join();
    // With no response, nothing is left between the "\r\n\r\n" pairs.
    EXPECT_EQ(text, L"\r\nLast Error: 12003.\r\n\r\n\r\n\r\n");
    EXPECT_TRUE(boxes.Calls().empty());
}

// --- Message boxes -----------------------------------------------------------

TEST(MessageBox, WidePassesTextCaptionStyleAndTimeOutThrough)
{
    const TestSupport::MessageBoxCapture boxes;
    Utils::MessageBoxTimeoutW(L"Текст", L"C:\\Varrowin.dll", Utils::MessageBoxStyleInfo, 0);
    Utils::MessageBoxTimeoutW(L"Second", L"Caption", Utils::MessageBoxStyleError, 2500);

    const auto calls = boxes.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[0].wide);
    EXPECT_EQ(calls[0].text, L"Текст");
    EXPECT_EQ(calls[0].caption, L"C:\\Varrowin.dll");
    // The raw style that MessageBoxStyleInfo stands for reaches the box unchanged, with no owner,
    // language 0 and the given time-out.
    EXPECT_EQ(calls[0].style, 0x52040u);
    EXPECT_EQ(calls[0].timeOut, 0u);
    EXPECT_EQ(calls[0].owner, nullptr);
    EXPECT_EQ(calls[0].language, 0);
    EXPECT_EQ(calls[1].style, 0x50010u);
    EXPECT_EQ(calls[1].timeOut, 2500u);
}

TEST(MessageBox, NarrowUsesErrorStyleAndNoTimeOut)
{
    const TestSupport::MessageBoxCapture boxes;
    // Only text and caption are given, so the narrow form uses MessageBoxStyleError with no
    // time-out, and the literal's bytes pass through unconverted.
    Utils::MessageBoxTimeoutA("Ошибка", "Caption");

    const auto calls = boxes.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].wide);
    EXPECT_EQ(calls[0].textBytes, "\xCE\xF8\xE8\xE1\xEA\xE0");
    EXPECT_EQ(calls[0].captionBytes, "Caption");
    EXPECT_EQ(calls[0].style, Utils::MessageBoxStyleError);
    EXPECT_EQ(calls[0].timeOut, 0u);
    EXPECT_EQ(calls[0].owner, nullptr);
}

TEST(MessageBox, CaptureEndsWithItsScope)
{
    {
        const TestSupport::MessageBoxCapture outer;
        {
            // While the inner capture is alive it takes the calls; when it ends, the outer capture
            // receives them again.
            const TestSupport::MessageBoxCapture inner;
            Utils::MessageBoxTimeoutW(L"inner", L"c", 0, 0);
            EXPECT_EQ(inner.Calls().size(), 1u);
        }
        Utils::MessageBoxTimeoutW(L"outer", L"c", 0, 0);
        ASSERT_EQ(outer.Calls().size(), 1u);
        EXPECT_EQ(outer.Calls()[0].text, L"outer");
    }
    // With the real function back, a box without a display returns at once.
    Utils::MessageBoxTimeoutW(L"real", L"c", Utils::MessageBoxStyleInfo, 1);
}

}  // namespace
