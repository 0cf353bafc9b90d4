/*
 * Implements bounded copy and fill of raw memory. Each member builds its failure-place text from a
 * per-type signature table, lets Utils::Checking::CountDirect bound the requested count against
 * the range it reads or fills, and then moves bytes. Copy uses memmove for overlapping ranges and
 * a chunked memcpy otherwise. Set builds one pattern buffer of the value repeated and copies
 * power-of-two slices of it. The explicit instantiations at the end fix which types exist.
 */
#include "Utils.Memory.Simple.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Utils.Checking.h"
#include "Utils.Error.h"

namespace Utils::Memory {
namespace {

constexpr const char* SourceName = "Utils.Memory.Simple";
// A count with every bit set; Set substitutes it for a byte count that would overflow, so
// CountDirect treats that request like any all-bits count.
constexpr unsigned long long AllBits = std::numeric_limits<unsigned long long>::max();

// The signature texts that name each member in its failure texts.
template <class Destination, class Source>
struct CopySignature;
template <>
struct CopySignature<void, unsigned char> {
    static constexpr const char* Text =
        "void __cdecl Utils::Memory::Simple::Copy<void,unsigned char>"
        "(void *,const unsigned __int64,unsigned char *,const unsigned __int64,unsigned __int64)";
};
template <>
struct CopySignature<unsigned char, const void> {
    static constexpr const char* Text =
        "void __cdecl Utils::Memory::Simple::Copy<unsigned char,const void>"
        "(unsigned char *,const unsigned __int64,const void *,const unsigned __int64,unsigned __int64)";
};

// Each expansion specializes SetSignature for one type, pasting the spelled name into the text by
// literal concatenation, so name must be a string literal.
#define UTILS_SIMPLE_SET_SIGNATURE(type, name)                                                        \
    template <>                                                                                       \
    struct SetSignature<type> {                                                                       \
        static constexpr const char* Text = "void __cdecl Utils::Memory::Simple::Set<" name          \
                                            ">(void *,const unsigned __int64,const " name            \
                                            ",const unsigned __int64)";                               \
    };

template <class T>
struct SetSignature;
UTILS_SIMPLE_SET_SIGNATURE(char, "char")
UTILS_SIMPLE_SET_SIGNATURE(unsigned char, "unsigned char")
UTILS_SIMPLE_SET_SIGNATURE(short, "short")
UTILS_SIMPLE_SET_SIGNATURE(unsigned short, "unsigned short")
UTILS_SIMPLE_SET_SIGNATURE(int, "int")
UTILS_SIMPLE_SET_SIGNATURE(unsigned long, "unsigned long")
UTILS_SIMPLE_SET_SIGNATURE(long long, "__int64")
UTILS_SIMPLE_SET_SIGNATURE(unsigned long long, "unsigned __int64")
#undef UTILS_SIMPLE_SET_SIGNATURE

// Copies in blocks of 2^31 - 1 bytes, then the rest in power-of-two pieces
// from 1 GB down to one byte, so no single copy exceeds a 31-bit length.
void MoveInBlocks(unsigned char* to, const unsigned char* from, unsigned long long n)
{
    constexpr unsigned long long Block = 0x7FFFFFFF;
    for (; n >= Block; n -= Block, to += Block, from += Block)
        std::memcpy(to, from, Block);
    // After the blocks n is below 2^31 - 1, so halving from 2^30 copies each set bit of n once; n
    // = 5 copies 4 bytes, then 1.
    for (unsigned long long piece = 1ULL << 30; piece != 0; piece >>= 1) {
        if (n < piece)
            continue;
        std::memcpy(to, from, piece);
        to += piece;
        from += piece;
        n -= piece;
    }
}

// True when the half-open ranges [a, a+n) and [b, b+n) intersect; a = 100, b = 103, n = 4 overlap,
// and equal pointers always do for n > 0.
bool Overlap(const unsigned char* a, const unsigned char* b, unsigned long long n)
{
    return a < b + n && b < a + n;
}

// 4 MB: the cap on Set's pattern buffer and the size of each whole chunk of a fill.
constexpr unsigned long long PatternLimit = 0x400000;

// Fills n bytes with the pattern's bytes. The pattern repeats the element with
// its period and is at least as long as the largest power of two not above n
// (up to 4 MB), so every copy from its start lands on an element boundary.
void FillFromPattern(unsigned char* to, const unsigned char* pattern, unsigned long long elementSize,
                     unsigned long long n)
{
    // Reached only when n is at least 4 MB, and then the pattern is the full 4 MB, since
    // bit_floor(n) is capped there.
    for (; n >= PatternLimit; n -= PatternLimit, to += PatternLimit)
        std::memcpy(to, pattern, PatternLimit);
    // Pieces stop at elementSize; both are powers of two, so every copy is a whole number of
    // elements and the next copy starts on an element boundary. After the loop n < elementSize.
    for (unsigned long long piece = PatternLimit / 2; piece >= elementSize; piece >>= 1) {
        if (n < piece)
            continue;
        std::memcpy(to, pattern, piece);
        to += piece;
        n -= piece;
    }
    // The last rest is shorter than one element: the value's first bytes.
    std::memcpy(to, pattern, n);
}

}  // namespace

// Example from the header's rule: count 10, sourceSize 6 and destinationSize 4 bound to 6, then
// cut to 4 bytes.
template <class Destination, class Source>
void Simple::Copy(Destination* destination, const unsigned long long destinationSize, Source* source,
                  const unsigned long long sourceSize, unsigned long long count)
{
    const std::wstring place = UTILS_PLACE((CopySignature<Destination, Source>::Text), SourceName);
    unsigned long long n =
        Utils::Checking::CountDirect<unsigned long long, int, unsigned long long>(place, sourceSize, 0, count);
    n = std::min(n, destinationSize);
    // Only a destinationSize of 0 can give 0 here, and it returns quietly.
    if (n == 0)
        return;

    auto* to = static_cast<unsigned char*>(static_cast<void*>(destination));
    const auto* from = static_cast<const unsigned char*>(static_cast<const void*>(source));
    // memcpy on overlapping ranges is undefined, so the chunked path serves only disjoint ones.
    if (Overlap(to, from, n))
        std::memmove(to, from, n);
    else
        MoveInBlocks(to, from, n);
}

template <class T>
void Simple::Set(void* destination, const unsigned long long destinationSize, const T value,
                 const unsigned long long count)
{
    constexpr unsigned long long elementSize = sizeof(T);
    const std::wstring place = UTILS_PLACE(SetSignature<T>::Text, SourceName);
    // A byte count that would overflow means "everything", like all bits set.
    const unsigned long long bytes = count > AllBits / elementSize ? AllBits : count * elementSize;
    const unsigned long long n =
        Utils::Checking::CountDirect<unsigned long long, int, unsigned long long>(place, destinationSize, 0, bytes);

    // Example: Set<short> with count 5 and room enough gives n = 10, bit_floor 8, a pattern of
    // four shorts; the fill copies 8 bytes, skips piece 4, then copies 2.
    const unsigned long long patternBytes = std::min(std::bit_floor(n), PatternLimit);
    // At least one element: Set<int> into 3 bytes gets bit_floor 2, 2 / 4 = 0, so one int, and the
    // final copy writes its first 3 bytes.
    const std::vector<T> pattern(std::max<unsigned long long>(1, patternBytes / elementSize), value);
    FillFromPattern(static_cast<unsigned char*>(destination), reinterpret_cast<const unsigned char*>(pattern.data()),
                    elementSize, n);
}

// Only these instantiations link; another type needs a signature specialization above and a line
// here.
template void Simple::Copy<void, unsigned char>(void*, const unsigned long long, unsigned char*,
                                                const unsigned long long, unsigned long long);
template void Simple::Copy<unsigned char, const void>(unsigned char*, const unsigned long long, const void*,
                                                      const unsigned long long, unsigned long long);
template void Simple::Set<char>(void*, const unsigned long long, const char, const unsigned long long);
template void Simple::Set<unsigned char>(void*, const unsigned long long, const unsigned char,
                                         const unsigned long long);
template void Simple::Set<short>(void*, const unsigned long long, const short, const unsigned long long);
template void Simple::Set<unsigned short>(void*, const unsigned long long, const unsigned short,
                                          const unsigned long long);
template void Simple::Set<int>(void*, const unsigned long long, const int, const unsigned long long);
template void Simple::Set<unsigned long>(void*, const unsigned long long, const unsigned long,
                                         const unsigned long long);
template void Simple::Set<long long>(void*, const unsigned long long, const long long, const unsigned long long);
template void Simple::Set<unsigned long long>(void*, const unsigned long long, const unsigned long long,
                                              const unsigned long long);

}  // namespace Utils::Memory
