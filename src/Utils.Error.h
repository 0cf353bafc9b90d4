#pragma once
// Failure texts: every failure in the library is a thrown std::wstring composed
// here, where the failure happens; the exports catch it and show it in a box.
//
// Raising a failure:
//   SetLastError(0);
//   if (!SomeSystemCall(...))
//       throw Utils::Error::ExceptionTextW(
//           UTILS_PLACE("void __cdecl Utils::Some::Method(int)" "[d]", "Utils.Some"),
//           L"Message.", true);
//
// Tags written behind the signature text choose the wording (either case):
//   "[f]" or "()"  function instead of method      "[d]"  "detected"
//   "[w]"          warning                           "[o]" or "(o)"  operator
#include <cstddef>
#include <string>
#include <string_view>

namespace Utils::Error {

// The place text of a raising or catching site: the signature text with its
// tags, "\r\n", and "File: \"<source>\"\r\nLine: <line>\r\n", converted from the
// ANSI code page. The thread's last-error value is left as it was found.
std::wstring PlaceW(std::string_view signatureAndTags, std::string_view sourceName, long line);

// The same place text kept narrow (code page 1251 bytes), for ExceptionTextA.
std::string PlaceA(std::string_view signatureAndTags, std::string_view sourceName, long line);

// The failure text: opening, place with its closing mark, then, on request,
// the description of the thread's last error, and the message.
std::wstring ExceptionTextW(std::wstring place, const std::wstring& message, bool withLastError);

// The object whose method raises, for the object form: its class name as
// MSVC's type information spells it ("class Utils::FileHdd"), or nothing when
// there is no object (Object{}).
struct Object {
    Object(const char* runtimeClassNameText = nullptr) : runtimeClassName(runtimeClassNameText) {}
    const char* runtimeClassName;
};

// The object form: in the method wording the class name (without its
// "class "/"struct ") and "::" are written in front of the place. It never
// describes the last error.
//   throw ExceptionTextW("class Utils::FileHdd", UTILS_PLACE("<signature>", "Utils.FileHdd"), L"Message.");
std::wstring ExceptionTextW(Object object, std::wstring place, const std::wstring& message);
// A bare null would pick the place form; say Object{} instead.
std::wstring ExceptionTextW(std::nullptr_t, std::wstring, const std::wstring&) = delete;

// Writes a failure text to the wide standard output as well (the few helpers
// whose failures usually mean a caller computed a position or a path wrongly).
// A console that cannot take the Russian text must not stay broken for the
// host's own output, so the stream's error state is reset afterwards.
void WriteToConsole(const std::wstring& text);

// The narrow twin for a caught narrow text; never describes the last error.
std::string ExceptionTextA(std::string place, const std::string& message);

// The last-error part: DescriptionW<bool>(false) is "", DescriptionW<bool>(true)
// describes the thread's last-error code; DescriptionW<long>(code) describes
// the code, where -1 stands for the thread's last-error code.
template <class T>
std::wstring DescriptionW(T value);
template <>
std::wstring DescriptionW<bool>(bool withLastError);
template <>
std::wstring DescriptionW<long>(long code);

// The description of the thread's last-error code.
std::wstring DescriptionW();

// "\nLast Error: <code>.\n<system's text>\n"
std::wstring SystemW(long code);

// The system's own message text for a code, as it ends up in a last-error
// part; "" when the system has none.
std::wstring SystemMessageW(unsigned long code);

// The library's own description of a WinINet code (12001-12175); "" (after an
// information box) for a code it does not know.
std::wstring InternetW(const long code);

}  // namespace Utils::Error

namespace Utils {

// Message-box types: error icon, foreground, topmost; information icon,
// task-modal, foreground, topmost.
inline constexpr unsigned MessageBoxStyleError = 0x50010;
inline constexpr unsigned MessageBoxStyleInfo = 0x52040;

// Shows text in User32's MessageBoxTimeoutW/A (looked up at each call), with no
// owner window. A missing box function passes silently; a process without
// User32.dll gets a thrown std::wstring.
void MessageBoxTimeoutW(const wchar_t* text, const wchar_t* caption, unsigned style, unsigned timeOut);
void MessageBoxTimeoutA(const char* text, const char* caption);

}  // namespace Utils

// The standard string types as signature texts spell them.
#define UTILS_WSTRING_SPELLING \
    "class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class std::allocator<wchar_t> >"
#define UTILS_STRING_SPELLING "class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> >"

// Place text of the statement where it is written.
#define UTILS_PLACE(signatureAndTags, sourceName) \
    ::Utils::Error::PlaceW(signatureAndTags, sourceName, __LINE__)

// Narrow place text of the statement where it is written.
#define UTILS_PLACE_A(signatureAndTags, sourceName) \
    ::Utils::Error::PlaceA(signatureAndTags, sourceName, __LINE__)
