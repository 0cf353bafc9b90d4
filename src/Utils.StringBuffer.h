#pragma once
// Growable character buffers with a terminating zero. A buffer of a known
// number of zero characters is handed to a system call that fills it; a text
// stored with its terminator can be handed out as a C string; a text can be
// turned into a copy that carries its terminator.
#include <string>
#include <vector>

namespace Utils {

template <typename C>
class _STRINGBUF {
public:
    // "As many as there are" for a count.
    static constexpr unsigned __int64 npos = ~0ULL;

    // The text's characters (zero characters inside it included) and a terminating zero.
    explicit _STRINGBUF(std::basic_string<C> text);
    // count zero characters, for a system call to fill.
    explicit _STRINGBUF(unsigned __int64 count);

    _STRINGBUF(const _STRINGBUF&) = default;
    _STRINGBUF(_STRINGBUF&&) noexcept = default;
    _STRINGBUF& operator=(const _STRINGBUF&) = default;
    _STRINGBUF& operator=(_STRINGBUF&&) noexcept = default;
    virtual ~_STRINGBUF() = default;

    // Replaces the content by the text and a terminating zero.
    void Set(std::basic_string<C> text);
    // Every character becomes zero; the size stays.
    void Clear();
    // New size in characters: kept characters stay, added ones are zero.
    void Resize(unsigned __int64 count);
    unsigned __int64 Size() const noexcept;

    // count characters from start, zero characters included; Copy() is the
    // whole buffer with its terminating zero. An empty buffer, or a start at
    // or past its end, raises the range failure of the checked count.
    std::basic_string<C> Copy(const unsigned __int64 start = 0, unsigned __int64 count = npos);

    // The text without its trailing zero, TAB, LF, CR and space characters.
    // The buffer itself is cut to that text (so it no longer ends in a zero),
    // unless nothing but those characters is in it; then it stays as it is and
    // the result is empty. An empty buffer raises like Copy().
    std::basic_string<C> CopyTrimRight();

    // Address of the character at index (T is C or void); valid until the
    // buffer is next resized, set or destroyed. An empty buffer raises
    // "Буфер пуст."; an index past the end of a filled one std::out_of_range.
    template <typename T>
    T* Pointer(const unsigned __int64 index = 0);

private:
    std::vector<C> Characters;
};

}  // namespace Utils
