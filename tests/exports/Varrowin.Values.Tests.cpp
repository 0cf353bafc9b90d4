// The value exports MemoryWrite<T>A/W and MemoryRead<T>A/W of the real
// Varrowin.dll: raw bytes at the offset, reads of any type word of the bytes
// another wrote, areas made and enlarged on the way, and their failures.
#include <gtest/gtest.h>
#include <windows.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "AreaBytes.h"
#include "MessageBoxCapture.h"
#include "ScopeMutexes.h"
#include "VarrowinDll.h"

namespace {

using TestSupport::AreaBytes;
using TestSupport::AreaExists;
using TestSupport::BytesOf;
using TestSupport::Export;
using TestSupport::ExportBoxText;

template <class T>
using WriteA = int(int, const char*, int, const char*, int, T);
template <class T>
using WriteW = int(int, const wchar_t*, int, const wchar_t*, int, T);
template <class T>
using ReadA = T(int, const char*, int, const char*, int);
template <class T>
using ReadW = T(int, const wchar_t*, int, const wchar_t*, int);
using SetW = int(int, const wchar_t*, int, const wchar_t*, int, int, int);
using CheckNameW = int(int, const wchar_t*, const wchar_t*);

std::string Bytes(std::initializer_list<unsigned char> bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

constexpr char kSentinel = 0x7F;

TEST(ValueExports, AnIntIsReadBackByEveryTypeWordOfItsBytes)
{
    const wchar_t* name = L"ValuesIntLayout";
    ASSERT_EQ(VARROWIN(MemoryWriteIntA, WriteA<int>)(1, "", -1, "ValuesIntLayout", 10, -2), 1);
    EXPECT_EQ(AreaBytes(1, L"", name, 15).value().substr(9), Bytes({0x00, 0xFE, 0xFF, 0xFF, 0xFF, 0x00}));
    EXPECT_EQ(VARROWIN(MemoryReadUIntW, ReadW<unsigned>)(1, L"", -1, name, 10), 4294967294u);
    EXPECT_EQ(VARROWIN(MemoryReadShortA, ReadA<short>)(1, "", -1, "ValuesIntLayout", 10), -2);
    EXPECT_EQ(VARROWIN(MemoryReadShortA, ReadA<short>)(1, "", -1, "ValuesIntLayout", 12), -1);
    EXPECT_EQ(VARROWIN(MemoryReadUCharA, ReadA<unsigned char>)(1, "", -1, "ValuesIntLayout", 13), 255);
    // Overlapping reads: the high half of this Int is the zero beyond the value.
    EXPECT_EQ(VARROWIN(MemoryReadIntW, ReadW<int>)(1, L"", -1, name, 12), 0xFFFF);
}

// Doubles and floats keep every bit, at an offset of no alignment: 1.0 as its
// IEEE bytes, -0.0 with its sign, NaNs with their payloads.
TEST(ValueExports, FloatingValuesKeepTheirBitsAtOddOffsets)
{
    const wchar_t* name = L"ValuesFloatingBits";
    const uint64_t doubles[] = {0x3FF0000000000000ull, 0x8000000000000000ull, 0x7FF4000000000123ull,
                                0xFFF800000000BEEFull};
    for (const uint64_t bits : doubles) {
        SCOPED_TRACE(bits);
        ASSERT_EQ(VARROWIN(MemoryWriteDoubleW, WriteW<double>)(1, L"", -1, name, 3, std::bit_cast<double>(bits)), 1);
        EXPECT_EQ(AreaBytes(1, L"", name, 11).value().substr(3), BytesOf(&bits));
        EXPECT_EQ(VARROWIN(MemoryReadLongW, ReadW<int64_t>)(1, L"", -1, name, 3), static_cast<int64_t>(bits));
        EXPECT_EQ(std::bit_cast<uint64_t>(VARROWIN(MemoryReadDoubleA, ReadA<double>)(1, "", -1, "ValuesFloatingBits", 3)),
                  bits);
    }
    EXPECT_EQ(AreaBytes(1, L"", name, 3), std::string(3, '\0'));

    const uint32_t floatBits = 0x7FC01234u;
    ASSERT_EQ(VARROWIN(MemoryWriteFloatA, WriteA<float>)(1, "", -1, "ValuesFloatingBits", 21,
                                                         std::bit_cast<float>(floatBits)),
              1);
    EXPECT_EQ(VARROWIN(MemoryReadUIntW, ReadW<unsigned>)(1, L"", -1, name, 21), floatBits);
    EXPECT_EQ(std::bit_cast<uint32_t>(VARROWIN(MemoryReadFloatW, ReadW<float>)(1, L"", -1, name, 21)), floatBits);
}

// A bool is its one byte: a 2 is stored as 2 and comes back as the byte 2.
// (The exports are declared here with an unsigned char in the place of the
// bool, which the calling convention passes and returns the same way.)
TEST(ValueExports, ABoolIsItsOneByteNeverNormalised)
{
    const wchar_t* name = L"ValuesBoolByte";
    ASSERT_EQ(VARROWIN(MemoryWriteBoolW, WriteW<unsigned char>)(1, L"", -1, name, 1, 2), 1);
    ASSERT_EQ(VARROWIN(MemoryWriteUCharA, WriteA<unsigned char>)(1, "", -1, "ValuesBoolByte", 2, 0xA5), 1);
    EXPECT_EQ(AreaBytes(1, L"", name, 4), Bytes({0, 2, 0xA5, 0}));
    EXPECT_EQ(VARROWIN(MemoryReadBoolA, ReadA<unsigned char>)(1, "", -1, "ValuesBoolByte", 1), 2);
    EXPECT_EQ(VARROWIN(MemoryReadBoolW, ReadW<unsigned char>)(1, L"", -1, name, 2), 0xA5);
}

// Every type word: the A and W writes store exactly the value's bytes and
// touch none around them; the W and A reads give the value back.
template <class T>
void RoundTrip(const std::string& word, const T value)
{
    SCOPED_TRACE(word);
    const std::string narrowName = "ValuesRoundTrip" + word;
    const std::wstring name(narrowName.begin(), narrowName.end());
    ASSERT_EQ(VARROWIN(MemorySetW, SetW)(1, L"", -1, name.c_str(), 0, kSentinel, 32), 1);
    ASSERT_EQ(Export<WriteA<T>>("MemoryWrite" + word + "A")(1, "", -1, narrowName.c_str(), 5, value), 1);
    ASSERT_EQ(Export<WriteW<T>>("MemoryWrite" + word + "W")(1, L"", -1, name.c_str(), 20, value), 1);
    EXPECT_EQ(AreaBytes(1, L"", name, 32).value(), std::string(5, kSentinel) + BytesOf(&value) +
                                                       std::string(15 - sizeof(T), kSentinel) + BytesOf(&value) +
                                                       std::string(12 - sizeof(T), kSentinel));
    const T viaW = Export<ReadW<T>>("MemoryRead" + word + "W")(1, L"", -1, name.c_str(), 5);
    const T viaA = Export<ReadA<T>>("MemoryRead" + word + "A")(1, "", -1, narrowName.c_str(), 5);
    EXPECT_EQ(BytesOf(&viaW), BytesOf(&value));
    EXPECT_EQ(BytesOf(&viaA), BytesOf(&value));
}

TEST(ValueExports, EveryTypeWordStoresItsRawBytesAndReadsThemBack)
{
    TestSupport::MessageBoxCapture boxes;
    RoundTrip<bool>("Bool", true);
    RoundTrip<char>("Char", static_cast<char>(-3));
    RoundTrip<unsigned char>("UChar", 0xC8);
    RoundTrip<short>("Short", -12345);
    RoundTrip<unsigned short>("UShort", 0xBEEF);
    RoundTrip<int>("Int", -123456789);
    RoundTrip<unsigned>("UInt", 0xDEADBEEFu);
    RoundTrip<int64_t>("Long", -0x123456789ABCDEFll);
    RoundTrip<uint64_t>("ULong", 0xFEDCBA9876543210ull);
    RoundTrip<float>("Float", -1.5f);
    RoundTrip<double>("Double", 3.14159);
    EXPECT_TRUE(boxes.Calls().empty());
}

TEST(ValueExports, AReadOfAMissingNameGivesZerosAndLeavesTheAreaRegistered)
{
    TestSupport::MessageBoxCapture boxes;
    const wchar_t* name = L"ValuesReadMissing";
    EXPECT_EQ(VARROWIN(MemoryReadDoubleW, ReadW<double>)(1, L"", -1, name, 100), 0.0);
    EXPECT_EQ(VARROWIN(MemoryReadLongA, ReadA<int64_t>)(1, "", -1, "ValuesReadMissing", 4000), 0);
    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_EQ(VARROWIN(MemoryCheckNameW, CheckNameW)(1, L"", name), 1);
    EXPECT_EQ(AreaBytes(1, L"", name, 4096), std::string(4096, '\0'));
}

TEST(ValueExports, AnAreaEnlargedByNameKeepsItsBytes)
{
    TestSupport::MessageBoxCapture boxes;
    const wchar_t* name = L"ValuesEnlarged";
    ASSERT_EQ(VARROWIN(MemoryWriteIntW, WriteW<int>)(1, L"Grow", -1, name, 0, 0x11223344), 1);
    ASSERT_EQ(VARROWIN(MemoryWriteULongA, WriteA<uint64_t>)(1, "Grow", -1, "ValuesEnlarged", 70001, 0xA1B2C3D4E5F60718ull),
              1);
    EXPECT_EQ(VARROWIN(MemoryReadIntA, ReadA<int>)(1, "Grow", -1, "ValuesEnlarged", 0), 0x11223344);
    EXPECT_EQ(VARROWIN(MemoryReadULongW, ReadW<uint64_t>)(1, L"Grow", -1, name, 70001), 0xA1B2C3D4E5F60718ull);
    EXPECT_TRUE(boxes.Calls().empty());
}

// An area that holds a projection's view is written and read through it: the
// value shows at once at the projection's address, which stays valid, and
// what the host puts there is what the reads find.
TEST(ValueExports, AHeldProjectionCarriesTheValues)
{
    using CreateProjectionW = uint64_t(int, const wchar_t*, void*, int, const wchar_t*, int);
    using WriteIntArrayW = int(int, const wchar_t*, int, const wchar_t*, int, const int*, int, int, int);
    TestSupport::MessageBoxCapture boxes;
    const wchar_t* name = L"ValuesThroughProjection";
    const uint64_t address = VARROWIN(MemoryCreateProjectionW, CreateProjectionW)(1, L"", nullptr, -1, name, 4096);
    ASSERT_NE(address, 0u);
    char* const view = reinterpret_cast<char*>(static_cast<uintptr_t>(address));

    const double written = -2.5;
    ASSERT_EQ(VARROWIN(MemoryWriteDoubleW, WriteW<double>)(1, L"", -1, name, 9, written), 1);
    const int run[3] = {7, 8, 9};
    ASSERT_EQ(VARROWIN(MemoryWriteIntArrayW, WriteIntArrayW)(1, L"", -1, name, 40, run, 3, 0, 3), 1);
    EXPECT_EQ(std::string(view + 9, 8), BytesOf(&written));
    EXPECT_EQ(std::string(view + 40, 12), BytesOf(run, 3));

    const short fromHost = -300;
    std::memcpy(view + 100, &fromHost, sizeof(fromHost));
    EXPECT_EQ(VARROWIN(MemoryReadShortA, ReadA<short>)(1, "", -1, "ValuesThroughProjection", 100), -300);
    EXPECT_EQ(VARROWIN(MemoryCreateProjectionW, CreateProjectionW)(1, L"", nullptr, -1, name, 4096), address);
    EXPECT_TRUE(boxes.Calls().empty());
}

// offset + size beyond 2^32 - 1 (the offset taken as unsigned) would wrap to
// a size that does not hold the value: refused before any area is made.
TEST(ValueExports, ASizeBeyondThirtyTwoBitsIsRefusedBeforeAnyAreaIsMade)
{
    const std::wstring sizeFailureOpening =
        L"Ошибка в функции \"unsigned long __cdecl Varrowin::RequestedSize(const int,const unsigned __int64)\"!"
        L"\r\nFile: \"Varrowin\"\r\nLine: ";
    const std::wstring sizeFailureEnd = L"\r\n\nРазмер области памяти превышает 4 Гбайт.\n\n";
    struct Case {
        const wchar_t* name;
        std::function<bool()> failedQuietly;  // true when the call gave its failure value
        std::string signature;
        long line;
    };
    const Case cases[] = {
        {L"ValuesWrapIntW", [] { return VARROWIN(MemoryWriteIntW, WriteW<int>)(1, L"", -1, L"ValuesWrapIntW", -1, 5) == 0; },
         "int __cdecl MemoryWriteIntW(const int,const wchar_t *,const int,const wchar_t *,const int,const int)", 1337},
        {L"ValuesWrapCharA", [] { return VARROWIN(MemoryWriteCharA, WriteA<char>)(1, "", -1, "ValuesWrapCharA", -1, 5) == 0; },
         "int __cdecl MemoryWriteCharA(const int,const char *,const int,const char *,const int,const char)", 1114},
        {L"ValuesWrapDoubleW",
         [] { return VARROWIN(MemoryReadDoubleW, ReadW<double>)(1, L"", -1, L"ValuesWrapDoubleW", -8) == 0.0; },
         "double __cdecl MemoryReadDoubleW(const int,const wchar_t *,const int,const wchar_t *,const int)", 2243},
        {L"ValuesWrapLongA",
         [] { return VARROWIN(MemoryReadLongA, ReadA<int64_t>)(1, "", -1, "ValuesWrapLongA", -7) == 0; },
         "__int64 __cdecl MemoryReadLongA(const int,const char *,const int,const char *,const int)", 2082},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signature);
        TestSupport::MessageBoxCapture boxes;
        EXPECT_TRUE(c.failedQuietly());
        const auto calls = boxes.Calls();
        ASSERT_EQ(calls.size(), 1u);
        const std::wstring heading = ExportBoxText(c.signature, c.line, L"");
        const std::wstring& text = calls[0].text;
        EXPECT_EQ(text.substr(0, heading.size() + 1), heading + L"\n");
        EXPECT_EQ(text.find(sizeFailureOpening), heading.size() + 1);
        EXPECT_TRUE(text.ends_with(sizeFailureEnd)) << text.substr(text.size() - std::min<size_t>(60, text.size()));
        EXPECT_FALSE(AreaExists(1, L"", c.name));
    }
}

// A failure of the access itself, while the scope's RW_ is held: slot 1 bound
// by index to the kernel object that slot 0 holds keeps that object's one
// page, so a value far beyond it lies outside the area.
TEST(ValueExports, AFailedAccessLeavesTheScopesMutexesFree)
{
    ASSERT_EQ(VARROWIN(MemoryWriteIntW, WriteW<int>)(1, L"ValuesFailRW", -1, L"Small", 0, 1), 1);
    TestSupport::MessageBoxCapture boxes;
    EXPECT_EQ(VARROWIN(MemoryWriteIntW, WriteW<int>)(1, L"ValuesFailRW", 1, L"Small", 100000, 7), 0);
    EXPECT_EQ(VARROWIN(MemoryReadDoubleA, ReadA<double>)(1, "ValuesFailRW", 1, "Small", 100000), 0.0);
    ASSERT_NO_FATAL_FAILURE(TestSupport::ExpectBoxesHolding(boxes.Calls(), 2u, TestSupport::OffsetPastTheEndText));
    EXPECT_TRUE(TestSupport::ScopeMutexesFree(1));
}

}  // namespace
