// The string exports of Varrowin.dll: one zero-terminated text written to, or
// read from, a byte offset of an area.
//
// A stored text is its characters followed by exactly one zero character of
// its kind (char: one byte each, ANSI code page; wchar_t: two bytes each,
// UTF-16), with nothing else around it. Three families each way:
//   String               the text is taken, stored and returned in the kind
//                        of the export's A/W suffix;
//   StringAnsiToUnicode  writes take char and store wchar_t; reads take the
//                        stored char and return wchar_t;
//   StringUnicodeToAnsi  the reverse.
// In the converting families the suffix only decides how prefix and name are
// passed. One template serves each direction; the twelve exports differ only
// in the rows of the two tables below.
#include <windows.h>

#include <optional>
#include <string>

#include "Utils.CodingStr.h"
#include "Utils.Error.h"
#include "Utils.StringBuffer.h"
#include "MT.SyncText.h"
#include "Varrowin.Frame.h"
#include "Varrowin.Types.h"

using Utils::Memory::Mapping;
using Varrowin::ExportFrame;
using Varrowin::ExportSite;
using Varrowin::OnInitArea;
using Varrowin::RequestedSize;

namespace {

constexpr char kSourceName[] = "Varrowin";

// ------------------------------------------------------------------ texts

// The caller's text up to its first zero; a null pointer reads as empty.
template <class C>
std::basic_string<C> CallerText(const C* text)
{
    return text == nullptr ? std::basic_string<C>() : std::basic_string<C>(text);
}

// A text in the kind it is stored or returned in: unchanged when the kinds
// match, otherwise converted through the ANSI code page (an empty text
// converts to an empty one without asking the system).
std::string InKind(const std::string& text, char) { return text; }
std::wstring InKind(const std::wstring& text, wchar_t) { return text; }
std::wstring InKind(const std::string& text, wchar_t) { return Utils::CodingStr::AnsiToUnicode(text, CP_ACP); }
std::string InKind(const std::wstring& text, char) { return Utils::CodingStr::UnicodeToAnsi(text, CP_ACP); }

template <class To, class From>
std::basic_string<To> Converted(const std::basic_string<From>& text)
{
    return InKind(text, To{});
}

// ------------------------------------------------------------------ area access

// The typed string write of the stored kind: every character of text (its
// terminating zero is the last one) at offset.
void WriteStored(Mapping& area, const unsigned long offset, const std::string& text)
{
    area.WriteA<unsigned long>(offset, text, 0, text.size());
}

void WriteStored(Mapping& area, const unsigned long offset, const std::wstring& text)
{
    area.WriteW<unsigned long>(offset, text, 0, text.size());
}

// The registry's string read of the stored kind, under the scope's RW_ that
// this thread owns from the lookup.
std::string ReadStored(const unsigned short scope, Mapping& area, const unsigned long offset,
                       const unsigned long count, char)
{
    return Varrowin::Registry().ReadStringA(scope, &area, offset, count);
}

std::wstring ReadStored(const unsigned short scope, Mapping& area, const unsigned long offset,
                        const unsigned long count, wchar_t)
{
    return Varrowin::Registry().ReadStringW(scope, &area, offset, count);
}

// The per-thread result buffer of the returned kind.
char* StoreResult(const std::string& text) { return MT::SyncText::Instance()->StoreA(text); }
wchar_t* StoreResult(const std::wstring& text) { return MT::SyncText::Instance()->StoreW(text); }

// ------------------------------------------------------------------ the two families

// Stores text (of the caller's kind Text) as Stored characters and one zero.
template <class Stored, class Char, class Text>
int WriteString(const ExportSite& site, const int scope, const Char* prefix, const int index, const Char* name,
                const int offset, const Text* text)
{
    return ExportFrame(site, 0, [&] {
        // Prepared first: a failed conversion leaves scopes and areas alone.
        Utils::_STRINGBUF<Stored> prepared(Converted<Stored>(CallerText(text)));
        const unsigned long size = RequestedSize(offset, prepared.Size() * sizeof(Stored));
        return OnInitArea(scope, prefix, index, name, size, 0, [&](Mapping& area) {
            WriteStored(area, static_cast<unsigned long>(offset), prepared.Copy());
            return 1;
        });
    });
}

// The text of count Stored characters at offset, up to its first zero, in
// the per-thread result buffer of the Result kind.
template <class Stored, class Result, class Char>
Result* ReadString(const ExportSite& site, const int scope, const Char* prefix, const int index, const Char* name,
                   const int offset, const int count)
{
    return ExportFrame<Result*>(site, nullptr, [&]() -> Result* {
        if (count < 0)
            throw Utils::Error::ExceptionTextW(
                Utils::Error::PlaceW(std::string(site.signature) + "[f]", kSourceName, __LINE__),
                L"Количество символов меньше нуля.", false);
        const unsigned __int64 bytes = static_cast<unsigned __int64>(count) * sizeof(Stored);
        const unsigned long size = RequestedSize(offset, bytes);

        // The conversion and the store below run after RW_ is let go.
        const std::optional<std::basic_string<Stored>> copy =
            OnInitArea(scope, prefix, index, name, size, std::optional<std::basic_string<Stored>>(),
                       [&](Mapping& area) {
                           return std::optional(ReadStored(Varrowin::ScopeOf(scope), area,
                                                           static_cast<unsigned long>(offset),
                                                           static_cast<unsigned long>(count), Stored{}));
                       });
        if (!copy)
            return nullptr;
        return StoreResult(Converted<Result>(*copy));
    });
}

}  // namespace

// ---------------------------------------------------------------------- exports

// export, prefix and name, text, stored kind, signature text, line of its place
#define VARROWIN_STRING_WRITES(X)                                                                                \
    X(MemoryWriteStringA, char, char, char,                                                                     \
      "int __cdecl MemoryWriteStringA(const int,const char *,const int,const char *,const int,const char *)", 1606) \
    X(MemoryWriteStringW, wchar_t, wchar_t, wchar_t,                                                            \
      "int __cdecl MemoryWriteStringW(const int,const wchar_t *,const int,const wchar_t *,const int,"            \
      "const wchar_t *)",                                                                                       \
      1631)                                                                                                     \
    X(MemoryWriteStringAnsiToUnicodeA, char, char, wchar_t,                                                     \
      "int __cdecl MemoryWriteStringAnsiToUnicodeA(const int,const char *,const int,const char *,const int,"     \
      "const char *)",                                                                                          \
      1657)                                                                                                     \
    X(MemoryWriteStringAnsiToUnicodeW, wchar_t, char, wchar_t,                                                  \
      "int __cdecl MemoryWriteStringAnsiToUnicodeW(const int,const wchar_t *,const int,const wchar_t *,"         \
      "const int,const char *)",                                                                                \
      1683)                                                                                                     \
    X(MemoryWriteStringUnicodeToAnsiA, char, wchar_t, char,                                                     \
      "int __cdecl MemoryWriteStringUnicodeToAnsiA(const int,const char *,const int,const char *,const int,"     \
      "const wchar_t *)",                                                                                       \
      1709)                                                                                                     \
    X(MemoryWriteStringUnicodeToAnsiW, wchar_t, wchar_t, char,                                                  \
      "int __cdecl MemoryWriteStringUnicodeToAnsiW(const int,const wchar_t *,const int,const wchar_t *,"         \
      "const int,const wchar_t *)",                                                                             \
      1735)

// export, prefix and name, stored kind, returned kind, signature text, line of its place
#define VARROWIN_STRING_READS(X)                                                                                 \
    X(MemoryReadStringA, char, char, char,                                                                      \
      "char *__cdecl MemoryReadStringA(const int,const char *,const int,const char *,const int,const int)", 2267) \
    X(MemoryReadStringW, wchar_t, wchar_t, wchar_t,                                                             \
      "wchar_t *__cdecl MemoryReadStringW(const int,const wchar_t *,const int,const wchar_t *,const int,"        \
      "const int)",                                                                                             \
      2291)                                                                                                     \
    X(MemoryReadStringAnsiToUnicodeA, char, char, wchar_t,                                                      \
      "wchar_t *__cdecl MemoryReadStringAnsiToUnicodeA(const int,const char *,const int,const char *,"           \
      "const int,const int)",                                                                                   \
      2316)                                                                                                     \
    X(MemoryReadStringAnsiToUnicodeW, wchar_t, char, wchar_t,                                                   \
      "wchar_t *__cdecl MemoryReadStringAnsiToUnicodeW(const int,const wchar_t *,const int,const wchar_t *,"     \
      "const int,const int)",                                                                                   \
      2341)                                                                                                     \
    X(MemoryReadStringUnicodeToAnsiA, char, wchar_t, char,                                                      \
      "char *__cdecl MemoryReadStringUnicodeToAnsiA(const int,const char *,const int,const char *,"              \
      "const int,const int)",                                                                                   \
      2366)                                                                                                     \
    X(MemoryReadStringUnicodeToAnsiW, wchar_t, wchar_t, char,                                                   \
      "char *__cdecl MemoryReadStringUnicodeToAnsiW(const int,const wchar_t *,const int,const wchar_t *,"        \
      "const int,const int)",                                                                                   \
      2391)

#define VARROWIN_DEFINE_STRING_WRITE(exportName, Char, Text, Stored, signature, line)                           \
    int exportName(const int scope, const Char* prefix, const int index, const Char* name, const int offset,    \
                   const Text* text)                                                                            \
    {                                                                                                           \
        return WriteString<Stored>(ExportSite{signature, line}, scope, prefix, index, name, offset, text);      \
    }

#define VARROWIN_DEFINE_STRING_READ(exportName, Char, Stored, Result, signature, line)                          \
    Result* exportName(const int scope, const Char* prefix, const int index, const Char* name, const int offset, \
                       const int count)                                                                         \
    {                                                                                                           \
        return ReadString<Stored, Result>(ExportSite{signature, line}, scope, prefix, index, name, offset,      \
                                          count);                                                               \
    }

extern "C" {
VARROWIN_STRING_WRITES(VARROWIN_DEFINE_STRING_WRITE)
VARROWIN_STRING_READS(VARROWIN_DEFINE_STRING_READ)
}  // extern "C"
