/*
 * Tests the Copy and Set members of Utils::Memory::Simple. Each case marks a buffer with
 * Untouched, runs the call with a destination size that may be smaller than the buffer, and checks
 * that only the bounded leading bytes changed. Copy is run in both directions: into a void
 * destination from unsigned char, and the reverse. It is also checked on overlapping ranges and
 * across a copy larger than one 2^31 - 1 byte block. Refused calls go through Refusal, and their
 * text is compared with text built by Head, MissingCount or EmptyWhole from the signature of the
 * member that refused.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "FailureText.h"
#include "Utils.Memory.Simple.h"

namespace {

using u64 = unsigned long long;
using Bytes = std::vector<unsigned char>;
using Utils::Memory::Simple;
// Passed as a count, all bits means "as much as fits": the cases expect the smaller of the source
// and destination sizes.
constexpr u64 AllBits = ~0ULL;
// Marks the bytes beyond the destination size, so any of them that changes shows a write past the
// bound.
constexpr unsigned char Untouched = 0xEE;

// These must match the member text in the failure character for character, so a change to a
// member's parameter or template types changes them too.
const std::wstring kCopyReadSignature =
    L"void __cdecl Utils::Memory::Simple::Copy<void,unsigned char>"
    L"(void *,const unsigned __int64,unsigned char *,const unsigned __int64,unsigned __int64)";
const std::wstring kCopyWriteSignature =
    L"void __cdecl Utils::Memory::Simple::Copy<unsigned char,const void>"
    L"(unsigned char *,const unsigned __int64,const void *,const unsigned __int64,unsigned __int64)";
const std::wstring kCountSignature =
    L"unsigned __int64 __cdecl Utils::Checking::CountDirect<unsigned __int64,int,unsigned __int64>"
    L"(const class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class std::allocator<wchar_t> > &,"
    L"const unsigned __int64,const int,const unsigned __int64)";

// For example, L"__int64" gives "...Set<__int64>(void *,const unsigned __int64,const __int64,const
// unsigned __int64)".
std::wstring SetSignature(const std::wstring& type)
{
    return L"void __cdecl Utils::Memory::Simple::Set<" + type + L">(void *,const unsigned __int64,const " + type +
           L",const unsigned __int64)";
}

// The counting check's failure as it quotes the member that asked.
std::wstring Head(const std::wstring& memberSignature)
{
    // Every "Line:" reads "#" because Refusal masks the line numbers before comparing.
    return L"Обнаружена ошибка функцией \"" + kCountSignature +
           L"\"!\r\nFile: \"Utils.Checking\"\r\nLine: #\r\n\n\r\n\nВ методе\r\n" + memberSignature +
           L"\r\nFile: \"Utils.Memory.Simple\"\r\nLine: #\r\n";
}

std::wstring MissingCount(const std::wstring& memberSignature)
{
    return Head(memberSignature) + L"\r\n\r\nОтсутствует количество элементов.";
}

std::wstring EmptyWhole(const std::wstring& memberSignature, u64 count)
{
    // The count check sees a whole of 0 and a start of 0, so both reasons are printed. The count
    // is in bytes: a Copy of 5 bytes prints 5, and a Set of two long long elements prints 16.
    return L"\n" + Head(memberSignature) +
           L"Количество всех элементов равно нулю.\n"
           L"Номер стартового элемента больше или равен количеству всех элементов.\n\n\n"
           L"Количество всех элементов: 0\nСтартовый элемент: 0\nКоличество элементов: " +
           std::to_wstring(count) + L"\n";
}

// Runs a call that must be refused; returns the text it threw (line numbers
// masked). The range report also goes to the console, which is kept quiet.
std::wstring Refusal(const std::function<void()>& call)
{
    // Only the thrown text (.first) is compared; whatever went to the console is dropped.
    return TestSupport::WithoutLines(TestSupport::CaughtFailureAndConsole(call).first);
}

Bytes Source(size_t size)
{
    // The values are 1, 2, 3 and so on, which for the small sizes used here never equal Untouched.
    // A misplaced or missing byte therefore shows.
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(i + 1);
    return bytes;
}

struct CopyCase {
    const char* name;
    u64 sourceSize;
    u64 destinationSize;
    u64 count;
    // The number of leading source bytes expected in the destination.
    size_t copied;
};

TEST(SimpleCopy, MovesTheBoundedCountInBothDirections)
{
    // Traced case: source 6, destination 8, count 10 gives min(10, 6, 8) = 6 bytes copied, with
    // bytes 6 and 7 left Untouched.
    const CopyCase cases[] = {
        {"count below both sizes", 8, 8, 3, 3},
        {"count above the source", 6, 8, 10, 6},
        {"all bits: smaller of the two sizes", 8, 5, AllBits, 5},
        {"all bits: whole source", 4, 8, AllBits, 4},
        {"cut at the destination's end", 8, 5, 7, 5},
        {"empty destination copies nothing", 8, 0, 4, 0},
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes source = Source(c.sourceSize);
        Bytes expected(8, Untouched);
        std::copy_n(source.begin(), c.copied, expected.begin());

        Bytes read(8, Untouched);
        // The read direction takes a non-const source pointer, although nothing is written through
        // it.
        Simple::Copy<void, unsigned char>(read.data(), c.destinationSize, const_cast<unsigned char*>(source.data()),
                                          c.sourceSize, c.count);
        EXPECT_EQ(read, expected);

        Bytes written(8, Untouched);
        Simple::Copy<unsigned char, const void>(written.data(), c.destinationSize, source.data(), c.sourceSize,
                                                c.count);
        EXPECT_EQ(written, expected);
    }
}

TEST(SimpleCopy, RefusesANothingRequestWithTheCountingTextAndCopiesNothing)
{
    Bytes source = Source(8);
    Bytes target(8, Untouched);
    // A zero count is refused before any size check, and the target must stay fully Untouched.
    EXPECT_EQ(Refusal([&] { Simple::Copy<void, unsigned char>(target.data(), 8, source.data(), 8, 0); }),
              MissingCount(kCopyReadSignature));
    EXPECT_EQ(Refusal([&] { Simple::Copy<unsigned char, const void>(target.data(), 8, source.data(), 8, 0); }),
              MissingCount(kCopyWriteSignature));
    // A source of size 0 asked for 5 bytes gives the empty-whole text with count 5.
    EXPECT_EQ(Refusal([&] { Simple::Copy<void, unsigned char>(target.data(), 8, source.data(), 0, 5); }),
              EmptyWhole(kCopyReadSignature, 5));
    // A zero count is refused even when the destination is empty as well.
    EXPECT_EQ(Refusal([&] { Simple::Copy<void, unsigned char>(target.data(), 0, source.data(), 8, 0); }),
              MissingCount(kCopyReadSignature));
    EXPECT_EQ(target, Bytes(8, Untouched));
}

TEST(SimpleCopy, OverlappingRangesArriveUnchanged)
{
    Bytes bytes = Source(16);
    // The destination starts 3 bytes into its own source range. Comparing with a fresh Source(16)
    // shows the first 10 original bytes arrived unchanged, not bytes already overwritten.
    Simple::Copy<unsigned char, const void>(bytes.data() + 3, 13, bytes.data(), 16, 10);
    const Bytes source = Source(16);
    EXPECT_TRUE(std::equal(source.begin(), source.begin() + 10, bytes.begin() + 3));
}

// One block of 2^31 - 1 bytes and then pieces of 2 and 1 bytes. Pages that are
// never written read as zero, so only the marked pages cost memory.
TEST(SimpleCopy, MovesMoreThanOneBlockInOrder)
{
    // 0x7FFFFFFF + 3 bytes: one full block followed by a 3-byte remainder. The marks sit on both
    // sides of each boundary.
    constexpr u64 size = 0x7FFFFFFFULL + 3;
    auto* const source = static_cast<unsigned char*>(VirtualAlloc(nullptr, size, MEM_COMMIT, PAGE_READWRITE));
    // One byte larger than size, so the byte at size catches a copy that runs past the
    // destination.
    auto* const target = static_cast<unsigned char*>(VirtualAlloc(nullptr, size + 1, MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(source, nullptr);
    ASSERT_NE(target, nullptr);
    const u64 marks[] = {0, 1, 0x7FFFFFFE, 0x7FFFFFFF, 0x80000000, 0x80000001};
    for (u64 i = 0; i < std::size(marks); ++i)
        source[marks[i]] = static_cast<unsigned char>(0x10 + i);
    target[size] = Untouched;

    Simple::Copy<void, unsigned char>(target, size, source, size, AllBits);

    for (u64 mark : marks)
        EXPECT_EQ(target[mark], source[mark]) << "at " << mark;
    EXPECT_EQ(target[size], Untouched);
    // Unmarked pages are zero in both areas, so this compares every byte without having written
    // them.
    EXPECT_EQ(std::memcmp(target, source, size), 0);
    VirtualFree(target, 0, MEM_RELEASE);
    VirtualFree(source, 0, MEM_RELEASE);
}

struct SetCase {
    const char* name;
    std::function<void(void*, u64)> fill;
    u64 destinationSize;
    Bytes expected;  // the bytes from the start; the rest must stay untouched
};

TEST(SimpleSet, FillsRepeatedLittleEndianElementsCutToTheDestination)
{
    // Values are laid out little-endian. For example, 70000 is 0x00011170, stored as 70 11 01 00.
    // In the last case, AllBits / 2 int elements overflow 64 bits when counted in bytes, yet only
    // 5 bytes are written: FE FF FF FF, then FE.
    const SetCase cases[] = {
        {"unsigned char 1 x10", [](void* p, u64 n) { Simple::Set<unsigned char>(p, n, 1, 10); }, 16, Bytes(10, 0x01)},
        {"cut to a destination of 4", [](void* p, u64 n) { Simple::Set<unsigned char>(p, n, 1, 10); }, 4,
         Bytes(4, 0x01)},
        {"char -1", [](void* p, u64 n) { Simple::Set<char>(p, n, -1, 3); }, 16, Bytes(3, 0xFF)},
        {"short 300", [](void* p, u64 n) { Simple::Set<short>(p, n, 300, 3); }, 16,
         {0x2C, 0x01, 0x2C, 0x01, 0x2C, 0x01}},
        {"short cut inside an element", [](void* p, u64 n) { Simple::Set<short>(p, n, 0x1234, 3); }, 5,
         {0x34, 0x12, 0x34, 0x12, 0x34}},
        {"unsigned short", [](void* p, u64 n) { Simple::Set<unsigned short>(p, n, 0xBEEF, 2); }, 16,
         {0xEF, 0xBE, 0xEF, 0xBE}},
        {"int 70000", [](void* p, u64 n) { Simple::Set<int>(p, n, 70000, 2); }, 16,
         {0x70, 0x11, 0x01, 0x00, 0x70, 0x11, 0x01, 0x00}},
        {"unsigned long cut", [](void* p, u64 n) { Simple::Set<unsigned long>(p, n, 0x0A0B0C0D, 4); }, 6,
         {0x0D, 0x0C, 0x0B, 0x0A, 0x0D, 0x0C}},
        {"__int64 into 3 bytes", [](void* p, u64 n) { Simple::Set<long long>(p, n, 0x0102030405060708LL, 1); }, 3,
         {0x08, 0x07, 0x06}},
        {"unsigned __int64 all bits", [](void* p, u64 n) { Simple::Set<unsigned long long>(p, n, 0x1122, AllBits); },
         10, {0x22, 0x11, 0, 0, 0, 0, 0, 0, 0x22, 0x11}},
        {"int, an element count that overflows in bytes", [](void* p, u64 n) { Simple::Set<int>(p, n, -2, AllBits / 2); },
         5, {0xFE, 0xFF, 0xFF, 0xFF, 0xFE}},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes buffer(16, Untouched);
        c.fill(buffer.data(), c.destinationSize);
        // The case lists only the changed prefix; the rest of the 16 bytes must read Untouched.
        Bytes expected = c.expected;
        expected.resize(16, Untouched);
        EXPECT_EQ(buffer, expected);
    }
}

// Large fills go through the 4 MB pattern and its power-of-two pieces; every
// whole element holds the value and a cut tail holds its first bytes.
template <class T>
void ExpectLargeFill(T value, u64 size)
{
    SCOPED_TRACE(size);
    // The extra byte at size must survive, proving the fill stops at the destination size.
    Bytes buffer(size + 1, Untouched);
    Simple::Set<T>(buffer.data(), size, value, AllBits);
    unsigned char element[sizeof(T)];
    std::memcpy(element, &value, sizeof(T));
    u64 wrong = 0;
    // Counts every byte that breaks the period. For 3 MB + 3 of int, the last three bytes must be
    // 04 03 02.
    for (u64 i = 0; i < size; ++i)
        wrong += buffer[i] != element[i % sizeof(T)];
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(buffer[size], Untouched);
}

TEST(SimpleSet, LargeFillsKeepThePeriodToTheLastByte)
{
    // The sizes fall below, just under and past four megabytes, and some are not a multiple of the
    // element size.
    constexpr u64 MB = 1 << 20;
    ExpectLargeFill<unsigned char>(1, MB + MB / 2);
    ExpectLargeFill<int>(0x01020304, 3 * MB + 3);
    ExpectLargeFill<long long>(0x0102030405060708LL, 4 * MB - 1);
    ExpectLargeFill<int>(0x0A0B0C0D, 9 * MB + 5);
}

TEST(SimpleSet, RefusesANothingRequestWithTheCountingTextAndFillsNothing)
{
    Bytes buffer(8, Untouched);
    EXPECT_EQ(Refusal([&] { Simple::Set<short>(buffer.data(), 8, 5, 0); }), MissingCount(SetSignature(L"short")));
    // The count shown is two 8-byte elements, 16 bytes, against a whole of 0.
    EXPECT_EQ(Refusal([&] { Simple::Set<long long>(buffer.data(), 0, 5, 2); }),
              EmptyWhole(SetSignature(L"__int64"), 16));
    EXPECT_EQ(Refusal([&] { Simple::Set<unsigned long long>(buffer.data(), 0, 5, 1); }),
              EmptyWhole(SetSignature(L"unsigned __int64"), 8));
    EXPECT_EQ(Refusal([&] { Simple::Set<unsigned long>(buffer.data(), 8, 5, 0); }),
              MissingCount(SetSignature(L"unsigned long")));
    EXPECT_EQ(buffer, Bytes(8, Untouched));
}

}  // namespace
