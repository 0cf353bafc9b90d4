/*
 * Implements the character buffer for wchar_t and char over a vector of characters: a set buffer
 * ends in a zero, and a sized one is all zeros. Copy runs its range through the checked count
 * before building a string. CopyTrimRight strips trailing blanks from the buffer itself and then
 * copies what is left. Pointer hands out element addresses and refuses an empty buffer. Each
 * failure carries its operation's signature text and the source name.
 */
#include "Utils.StringBuffer.h"

#include <algorithm>
#include <string_view>
#include <type_traits>
#include <utility>

#include "Utils.Checking.h"
#include "Utils.Error.h"

namespace Utils {

namespace {

// Signature texts of the operations that raise, per character type.
template <typename C>
struct Signatures;

// The wide and narrow specialisations differ only in the character type spelled inside each
// signature.
template <>
struct Signatures<wchar_t> {
    static constexpr std::string_view Copy =
        "class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class std::allocator<wchar_t> > __cdecl "
        "Utils::_STRINGBUF<wchar_t>::Copy(const unsigned __int64,unsigned __int64)";
    static constexpr std::string_view PointerChar =
        "wchar_t *__cdecl Utils::_STRINGBUF<wchar_t>::Pointer<wchar_t>(const unsigned __int64)";
    static constexpr std::string_view PointerVoid =
        "void *__cdecl Utils::_STRINGBUF<wchar_t>::Pointer<void>(const unsigned __int64)";
};

template <>
struct Signatures<char> {
    static constexpr std::string_view Copy =
        "class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> > __cdecl "
        "Utils::_STRINGBUF<char>::Copy(const unsigned __int64,unsigned __int64)";
    static constexpr std::string_view PointerChar =
        "char *__cdecl Utils::_STRINGBUF<char>::Pointer<char>(const unsigned __int64)";
    static constexpr std::string_view PointerVoid =
        "void *__cdecl Utils::_STRINGBUF<char>::Pointer<void>(const unsigned __int64)";
};

// Picks the void or the character signature at compile time from the type Pointer is instantiated
// with, so each failure names the form that raised.
template <typename C, typename T>
constexpr std::string_view PointerSignature =
    std::is_void_v<T> ? Signatures<C>::PointerVoid : Signatures<C>::PointerChar;

// What a system call or a text stream may leave behind a filled-in text.
template <typename C>
bool IsTrailingBlank(const C character)
{
    return character == 0 || character == 9 || character == 10 || character == 13 || character == 32;
}

}  // namespace

template <typename C>
_STRINGBUF<C>::_STRINGBUF(std::basic_string<C> text)
{
    Set(std::move(text));
}

template <typename C>
_STRINGBUF<C>::_STRINGBUF(unsigned __int64 count) : Characters(count, C(0))
{
}

template <typename C>
void _STRINGBUF<C>::Set(std::basic_string<C> text)
{
    // One slot more than the text for the terminator, so "ab" gives a size of 3.
    Characters.resize(text.size() + 1);
    // Needed because resize keeps old characters: with "xyz\0" held, Set("ab") resizes to "xyz",
    // and the copy alone would leave "abz" with no zero at the end.
    Clear();
    std::copy(text.begin(), text.end(), Characters.begin());
}

template <typename C>
void _STRINGBUF<C>::Clear()
{
    std::fill(Characters.begin(), Characters.end(), C(0));
}

template <typename C>
void _STRINGBUF<C>::Resize(unsigned __int64 count)
{
    Characters.resize(count, C(0));
}

template <typename C>
unsigned __int64 _STRINGBUF<C>::Size() const noexcept
{
    return Characters.size();
}

template <typename C>
std::basic_string<C> _STRINGBUF<C>::Copy(const unsigned __int64 start, unsigned __int64 count)
{
    // The string is built from the count the check returns, not the one requested; this is how the
    // default npos still yields a string no longer than the buffer.
    const unsigned __int64 taken =
        Checking::CountDirect<unsigned __int64, unsigned __int64, unsigned __int64>(
            UTILS_PLACE(Signatures<C>::Copy, "Utils.StringBuffer"), Characters.size(), start, count);
    return std::basic_string<C>(Characters.data() + start, taken);
}

template <typename C>
std::basic_string<C> _STRINGBUF<C>::CopyTrimRight()
{
    // An empty buffer goes through Copy so that it raises the same failure.
    if (Characters.empty())
        return Copy();
    // Scans backwards for the last character that is not a blank; in "ab \0" it stops at 'b'.
    const auto lastKept = std::find_if_not(Characters.rbegin(), Characters.rend(), IsTrailingBlank<C>);
    // Only blanks were found, so the buffer is left untouched.
    if (lastKept == Characters.rend())
        return {};
    // base() of a reverse iterator points one past the kept character, so 'b' stays and the buffer
    // becomes "ab".
    Characters.erase(lastKept.base(), Characters.end());
    return Copy();
}

template <typename C>
template <typename T>
T* _STRINGBUF<C>::Pointer(const unsigned __int64 index)
{
    static_assert(std::is_same_v<T, C> || std::is_void_v<T>, "a buffer hands out its own characters or raw memory");
    if (Characters.empty())
        throw Error::ExceptionTextW(UTILS_PLACE((PointerSignature<C, T>), "Utils.StringBuffer"), L"Буфер пуст.", false);
    return &Characters.at(index);
}

// The template bodies live in this file, so other files can link only against the forms
// instantiated here.
template class _STRINGBUF<wchar_t>;
template class _STRINGBUF<char>;
template wchar_t* _STRINGBUF<wchar_t>::Pointer<wchar_t>(const unsigned __int64);
template void* _STRINGBUF<wchar_t>::Pointer<void>(const unsigned __int64);
template char* _STRINGBUF<char>::Pointer<char>(const unsigned __int64);
template void* _STRINGBUF<char>::Pointer<void>(const unsigned __int64);

}  // namespace Utils
