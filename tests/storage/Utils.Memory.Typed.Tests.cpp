/*
 * Checks the typed layer of Utils::Memory::Base<unsigned __int64, 8> byte for byte: scalar, array
 * and string reads and writes, fills and clears, and the text each member raises on bad counts or
 * a refusing byte layer. Each TypedTest case gets a fresh 4096-byte Mapping filled with AA, calls
 * one typed member and compares the exact bytes around the target with vectors built by BytesOf
 * and Repeat. RefusingArea overrides every byte operation to return false, so the last test
 * reaches each member's own failure text and compares it in full.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <functional>
#include <vector>

#include "FailureText.h"
#include "Utils.Error.h"
#include "Utils.Memory.Fixture.h"
#include "Utils.Memory.h"

namespace {

using MemoryTests::AreaTest;
using MemoryTests::Bytes;
using MemoryTests::Source;
using TestSupport::CaughtFailure;
using TestSupport::ExpectedFailure;
using Utils::Memory::Mapping;

// These spellings must match, character for character, the signature text that the failures name,
// including the spaces and the closing " >".
#define STRING_TYPE "class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> >"
#define BASE "Utils::Memory::Base<unsigned __int64,8>::"

// One page; the tests aim at AreaSize - n to cross the end of the area and at AreaSize * k for
// offsets beyond a one-page view.
constexpr unsigned __int64 AreaSize = 4096;

template <class T>
Bytes BytesOf(const T& value)
{
    // Copies the object representation, so on little-endian Windows the low byte comes first; read
    // results pass through here too, so floats and bools are compared by bit pattern rather than
    // by value.
    const auto* first = reinterpret_cast<const unsigned char*>(&value);
    return Bytes(first, first + sizeof(T));
}

// Concatenates the element the given number of times, e.g. {0x2C, 0x01} three times gives six
// bytes; zero times gives an empty vector.
Bytes Repeat(const Bytes& element, size_t times)
{
    Bytes bytes;
    for (size_t i = 0; i < times; ++i)
        bytes.insert(bytes.end(), element.begin(), element.end());
    return bytes;
}

// A 4096-byte area whose bytes are all AA, so that every byte an operation
// leaves alone can be told from one it wrote.
class TypedTest : public AreaTest {
protected:
    void SetUp() override
    {
        // AutoClose is set before Create so that it is already in force for the area it creates.
        area.AutoClose = true;
        area.Create(nullptr, AreaName(), AreaSize, true);
        // The fill value is the signed char -86, whose byte is AA; the tests that follow expect AA
        // in every byte nobody wrote.
        area.GeneralSet(0, static_cast<signed char>(0xAA), AreaSize);
    }
    Bytes Around(unsigned __int64 offset, size_t count) { return Peek(area, offset, count); }

    Mapping area;
};

// ---------------------------------------------------------------------------
// Values

TEST_F(TypedTest, ScalarValuesLieRawInLittleEndianOrder)
{
    // Each check moves on by 16 bytes, more than the widest value (8 bytes), so every value keeps
    // AA after it.
    unsigned long offset = 0;
    // Write takes the offset type first and the value type second, while Read takes them the other
    // way round.
    auto check = [&](auto value, const Bytes& expected) {
        using T = decltype(value);
        SCOPED_TRACE(testing::Message() << "sizeof " << sizeof(T) << " at " << offset);
        // The extra parentheses keep the comma in the template argument list from splitting the
        // macro arguments.
        EXPECT_TRUE((area.Write<unsigned long, T>(offset, value)));
        EXPECT_EQ(Around(offset, expected.size()), expected);
        EXPECT_EQ((BytesOf(area.Read<T, unsigned long>(offset))), expected);
        offset += 16;
    };
    check(true, {0x01});
    check(char(-2), {0xFE});
    check(static_cast<unsigned char>(0x81), {0x81});
    check(short(0x1234), {0x34, 0x12});
    check(static_cast<unsigned short>(0xFEDC), {0xDC, 0xFE});
    check(int(0x11223344), {0x44, 0x33, 0x22, 0x11});
    check(0x89ABCDEFu, {0xEF, 0xCD, 0xAB, 0x89});
    check(static_cast<__int64>(-2), {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    check(0x0102030405060708ULL, {8, 7, 6, 5, 4, 3, 2, 1});
    // 1.0f is 0x3F800000 and -2.5 is 0xC004000000000000, stored low byte first.
    check(1.0f, {0x00, 0x00, 0x80, 0x3F});
    check(-2.5, {0, 0, 0, 0, 0, 0, 0x04, 0xC0});

    // A bool is its stored byte, not 0 or 1.
    area.GeneralWrite(500, "\x02", 1);
    // Byte 02 comes back as 02, so Read copies the stored byte into the bool without turning it
    // into 0 or 1.
    EXPECT_EQ((BytesOf(area.Read<bool, unsigned long>(500))), Bytes{0x02});
}

TEST_F(TypedTest, ValueAtTheEndMovesOnlyTheBytesInsideTheArea)
{
    // Only 34 12 lie inside the area; the two bytes beyond the end count as 00 00, which gives
    // 0x00001234.
    area.GeneralWrite(AreaSize - 2, "\x34\x12", 2);
    EXPECT_EQ((area.Read<int, unsigned long>(AreaSize - 2)), 0x1234) << "the half beyond the end reads as zero";

    // The write still reports success, but only the low half 44 33 lands in the last two bytes.
    EXPECT_TRUE((area.Write<unsigned long, int>(AreaSize - 2, 0x11223344)));
    EXPECT_EQ(Around(AreaSize - 4, 4), (Bytes{0xAA, 0xAA, 0x44, 0x33}));
}

// ---------------------------------------------------------------------------
// Arrays

TEST_F(TypedTest, ArrayWriteTakesTheElementsFromStartCutToTheArray)
{
    const short elements[5] = {0x0100, 0x0302, 0x0504, 0x0706, 0x0908};
    // The arguments are the array, its length 5, the start 2 and the count 10; the count is cut to
    // the 3 elements left, so only 6 bytes are written and AA follows.
    EXPECT_TRUE((area.Write<unsigned long, const short>(100, elements, 5, 2, 10)));
    EXPECT_EQ(Around(100, 8), (Bytes{0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0xAA, 0xAA}));

    // Count 0 touches nothing and checks nothing.
    EXPECT_TRUE((area.Write<unsigned long, const short>(200, elements, 0, 9, 0)));
    EXPECT_EQ(Around(200, 2), (Bytes{0xAA, 0xAA}));
}

TEST_F(TypedTest, ArrayReadAcrossTheEndFillsOnlyTheBytesInside)
{
    area.GeneralWrite(AreaSize - 6, "\x01\x00\x02\x00\x03\x00", 6);
    short elements[6] = {-1, -1, -1, -1, -1, -1};
    // Element 0 is skipped by start 1; only 6 bytes lie inside the area, so elements 1 to 3 get 1,
    // 2 and 3, and elements 4 and 5 keep -1.
    EXPECT_TRUE((area.Read<unsigned long, short>(AreaSize - 6, elements, 6, 1, 5)));
    EXPECT_EQ(std::vector<short>(elements, elements + 6), (std::vector<short>{-1, 1, 2, 3, -1, -1}));

    int cut[2] = {-1, -1};  // an element cut by the end gets its leading bytes only
    // The last two bytes are still 03 00 from the write above; cut[0] gets them, its upper half
    // keeps FF FF, and cut[1] is not touched.
    EXPECT_TRUE((area.Read<unsigned long, int>(AreaSize - 2, cut, 2, 0, 2)));
    EXPECT_EQ(BytesOf(cut[0]), (Bytes{0x03, 0x00, 0xFF, 0xFF}));
    EXPECT_EQ(cut[1], -1);
}

TEST_F(TypedTest, ArrayAndStringCountChecksNameTheMemberAtItsFixedLine)
{
    const int numbers[2] = {1, 2};
    int into[2] = {};
    struct Case {
        const char* signature;
        long line;
        std::wstring failure;
    };
    // The cases are an empty array with count 1, start 2 equal to the length 2, an empty target
    // array, an empty narrow string, and start 5 past the two characters of a wide string.
    const Case cases[] = {
        {"bool __cdecl " BASE "Write<unsigned long,const int>(const unsigned long,const int *,const unsigned __int64,"
         "const unsigned __int64,unsigned __int64)",
         196, CaughtFailure([&] { area.Write<unsigned long, const int>(0, numbers, 0, 0, 1); })},
        {"bool __cdecl " BASE "Write<unsigned long,const int>(const unsigned long,const int *,const unsigned __int64,"
         "const unsigned __int64,unsigned __int64)",
         196, CaughtFailure([&] { area.Write<unsigned long, const int>(0, numbers, 2, 2, 1); })},
        {"bool __cdecl " BASE "Read<unsigned long,int>(const unsigned long,int *,const unsigned __int64,"
         "const unsigned __int64,unsigned __int64)",
         485, CaughtFailure([&] { area.Read<unsigned long, int>(0, into, 0, 0, 1); })},
        {"bool __cdecl " BASE "WriteA<unsigned long>(const unsigned long,const " STRING_TYPE
         " &,const unsigned __int64,unsigned __int64)",
         369, CaughtFailure([&] { area.WriteA<unsigned long>(0, std::string(), 0, 1); })},
        {"bool __cdecl " BASE "WriteW<unsigned long>(const unsigned long,const " TEST_WSTRING
         " &,const unsigned __int64,unsigned __int64)",
         405, CaughtFailure([&] { area.WriteW<unsigned long>(0, std::wstring(L"ab"), 5, 1); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signature);
        // The failure must contain the place that PlaceW builds from the signature, Source and the
        // fixed line stored in the case; the rest of the text is not checked here.
        EXPECT_NE(c.failure.find(Utils::Error::PlaceW(c.signature, Source, c.line)), std::wstring::npos) << c.failure;
    }
    // None of the refused calls wrote anything at offset 0.
    EXPECT_EQ(Around(0, 4), Bytes(4, 0xAA));
}

// ---------------------------------------------------------------------------
// Strings

TEST_F(TypedTest, StringWritesStoreExactlyTheGivenCharacters)
{
    // Explicit lengths keep the trailing zero inside the strings, so a written zero can be told
    // apart from a terminator added by the write.
    const std::wstring wide(L"AB\0", 3);
    const std::string narrow("AB\0", 3);
    struct Case {
        const char* what;
        std::function<bool(unsigned long)> write;
        Bytes expected;
    };
    // No terminator is ever added: count 2 stops after B with AA next, and from 1 with ~0ULL the
    // count is cut to the two characters left, B and zero.
    const Case cases[] = {
        {"W, count 3", [&](unsigned long at) { return area.WriteW<unsigned long>(at, wide, 0, 3); },
         {0x41, 0, 0x42, 0, 0, 0, 0xAA}},
        {"W, count 2", [&](unsigned long at) { return area.WriteW<unsigned long>(at, wide, 0, 2); },
         {0x41, 0, 0x42, 0, 0xAA}},
        {"W, from 1, all", [&](unsigned long at) { return area.WriteW<unsigned long>(at, wide, 1, ~0ULL); },
         {0x42, 0, 0, 0, 0xAA}},
        {"A, count 3", [&](unsigned long at) { return area.WriteA<unsigned long>(at, narrow, 0, 3); },
         {0x41, 0x42, 0, 0xAA}},
        {"W, count 0", [&](unsigned long at) { return area.WriteW<unsigned long>(at, std::wstring(), 0, 0); },
         {0xAA}},
    };
    unsigned long offset = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.write(offset));
        EXPECT_EQ(Around(offset, c.expected.size()), c.expected);
        // 32 bytes per case is more than the longest expected run of 7 bytes.
        offset += 32;
    }
}

TEST_F(TypedTest, StringReadsDropTrailingBlanksAndZerosButKeepInnerZeros)
{
    // Five wide characters: trailing blanks and zeros are trimmed from the end, but the zero
    // between B and C is inside the text and stays.
    area.GeneralWrite(0, L"AB\0C ", 10);
    EXPECT_EQ(area.ReadW<unsigned long>(0, 5), std::wstring(L"AB\0C", 4));
    // Tab, CR, LF, space and zero all count as trailing and are dropped, leaving only X.
    area.GeneralWrite(100, L"X\t\r\n \0", 12);
    EXPECT_EQ(area.ReadW<unsigned long>(100, 6), L"X");
    area.GeneralSet(200, 0, 16);
    EXPECT_EQ(area.ReadW<unsigned long>(200, 8), L"");
    EXPECT_EQ(area.ReadW<unsigned long>(0, 0), L"");

    area.GeneralWrite(300, "ab\0c \t", 6);
    EXPECT_EQ(area.ReadA<unsigned long>(300, 6), std::string("ab\0c", 4));
    // Characters past the end of the area read as zero and are dropped.
    area.GeneralWrite(AreaSize - 2, "yz", 2);
    // The 8 characters past the end read as zero and are trimmed, leaving the two inside.
    EXPECT_EQ(area.ReadA<unsigned long>(AreaSize - 2, 10), "yz");
}

TEST_F(TypedTest, ViewReadsTakeTheTextFromTheHeldViewAndGoOnInTheArea)
{
    area.GeneralWrite(10, L"Hello\0", 12);
    area.GeneralWrite(AreaSize - 6, L"ZZZ", 6);
    area.GeneralWrite(64, "narrow\0", 7);
    // Without a held view the read goes through the byte read, and the check that follows shows
    // that it leaves no view behind.
    EXPECT_EQ(area.ReadViewW(10, 20), L"Hello") << "no held view: read through the byte read";
    EXPECT_EQ(area.AddressProjection, nullptr);

    area.ViewOfFile(0, 0);
    EXPECT_EQ(area.ReadViewW(10, 20), L"Hello");
    EXPECT_EQ(area.ReadViewW(10, 3), L"Hel") << "at most count characters";
    EXPECT_EQ(area.ReadViewW(10, 0), L"");
    // ZZZ fills the last six bytes with no terminator; the read stops at the end of the area.
    EXPECT_EQ(area.ReadViewW(AreaSize - 6, 10), L"ZZZ") << "no zero before the area's end";
    EXPECT_EQ(area.ReadViewA(64, 100), "narrow");

    // A held view of the first page of a larger area: a text that its end
    // cuts goes on in the area.
    area.Resize(AreaSize * 20);
    // The text starts 4 bytes before the end of the first page, so a one-page view holds abcd and
    // the area holds efgh and the zero.
    area.GeneralWrite(AreaSize - 4, "abcdefgh\0", 9);
    area.GeneralWrite(AreaSize * 19, L"far\0", 8);
    area.UnViewOfFile();
    area.ViewOfFile(0, 100);
    // Asked for 100 bytes, the view covers a whole page; the next check only works because the
    // view ends exactly at AreaSize.
    ASSERT_EQ(area.SizeProjection, AreaSize);
    EXPECT_EQ(area.ReadViewA(AreaSize - 4, 20), "abcdefgh");
    area.UnViewOfFile();
    area.ViewOfFile(0, 100);
    // The offset lies on page 19, wholly outside the held one-page view, so all of the text comes
    // from the area.
    EXPECT_EQ(area.ReadViewW(AreaSize * 19, 20), L"far") << "an offset outside the held view";
}

// ---------------------------------------------------------------------------
// Fill and clear

TEST_F(TypedTest, FillTakesItsElementWidthFromTheValue)
{
    struct Case {
        __int64 value;
        Bytes element;
    };
    // The element is the narrowest of 1, 2, 4 or 8 bytes that holds the value: -1 fits one byte as
    // FF, 300 needs two, 70000 four, and 4294967295 needs eight because it exceeds a 32-bit int,
    // even though four unsigned bytes could hold it.
    const Case cases[] = {
        {0, {0x00}},
        {1, {0x01}},
        {-1, {0xFF}},
        {300, {0x2C, 0x01}},
        {70000, {0x70, 0x11, 0x01, 0x00}},
        {4294967295LL, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}},
    };
    unsigned long offset = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_TRUE(area.Set<unsigned long>(offset, c.value, 3));
        Bytes expected = Repeat(c.element, 3);
        expected.push_back(0xAA);
        EXPECT_EQ(Around(offset, expected.size()), expected);
        // 64 bytes per case holds three 8-byte elements plus the AA checked after them.
        offset += 64;
    }

    // Count 0 writes nothing, and none of the fills has left a held view behind.
    EXPECT_TRUE(area.Set<unsigned long>(offset, 5, 0));
    EXPECT_EQ(Around(offset, 1), Bytes{0xAA});
    EXPECT_EQ(area.AddressProjection, nullptr);

    // A fill cut by the end of the area ends inside an element.
    EXPECT_TRUE(area.Set<unsigned long>(AreaSize - 3, 70000, 2));
    EXPECT_EQ(Around(AreaSize - 4, 4), (Bytes{0xAA, 0x70, 0x11, 0x01}));
}

TEST_F(TypedTest, ClearZeroesTheFirstEightBytesOnly)
{
    // The whole page exists, yet only bytes 0 to 7 are zeroed; the failure test below shows that
    // Clear reports through Set<unsigned __int64>.
    EXPECT_TRUE(area.Clear());
    EXPECT_EQ(Around(0, 10), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0xAA, 0xAA}));
    EXPECT_EQ(Around(AreaSize - 1, 1), Bytes{0xAA});
}

// ---------------------------------------------------------------------------
// A byte operation that reports false

class RefusingArea : public Utils::Memory::Base<unsigned __int64, 8> {
public:
    // Each byte operation returns false without touching anything, so every typed member built on
    // it reaches its own failure branch.
    bool GeneralRead(const unsigned __int64, void*, unsigned __int64) override { return false; }
    bool GeneralPointer(const unsigned __int64, void*&, unsigned __int64) override { return false; }
    bool GeneralSet(const unsigned __int64, const __int64, const unsigned __int64) override { return false; }
    bool GeneralWrite(const unsigned __int64, const void*, unsigned __int64) override { return false; }

protected:
    // No held view is reported, so ReadViewW and ReadViewA take the path without a view and fail
    // through the refused byte read.
    bool HeldView(unsigned __int64&, unsigned __int64&) const override { return false; }
    bool ReadAside(const unsigned __int64, void*, unsigned __int64) override { return false; }
};

TEST(TypedFailureTest, FalseFromTheByteOperationRaisesTheMembersOwnText)
{
    RefusingArea area;
    const double values[1] = {1.0};
    double into[1] = {};
    struct Case {
        const char* signature;
        const wchar_t* message;
        std::function<void()> call;
    };
    // ReadW, ReadA, ReadViewW and ReadViewA share one message, so only the signature tells their
    // failures apart; Clear is expected under the Set<unsigned __int64> signature.
    const Case cases[] = {
        {"bool __cdecl " BASE "Write<unsigned long,int>(const unsigned long,const int &)",
         L"Переменная в память не записана.", [&] { area.Write<unsigned long, int>(0, 1); }},
        {"double __cdecl " BASE "Read<double,unsigned long>(const unsigned long)",
         L"Данные в переменную из памяти не прочитаны.", [&] { area.Read<double, unsigned long>(0); }},
        {"bool __cdecl " BASE "Write<unsigned long,const double>(const unsigned long,const double *,"
         "const unsigned __int64,const unsigned __int64,unsigned __int64)",
         L"Массив в память не записан.", [&] { area.Write<unsigned long, const double>(0, values, 1, 0, 1); }},
        {"bool __cdecl " BASE "Read<unsigned long,double>(const unsigned long,double *,"
         "const unsigned __int64,const unsigned __int64,unsigned __int64)",
         L"Данные в массив из памяти не прочитаны.", [&] { area.Read<unsigned long, double>(0, into, 1, 0, 1); }},
        {"bool __cdecl " BASE "WriteW<unsigned long>(const unsigned long,const " TEST_WSTRING
         " &,const unsigned __int64,unsigned __int64)",
         L"Строка std::wstring в память не записана.", [&] { area.WriteW<unsigned long>(0, L"a", 0, 1); }},
        {"bool __cdecl " BASE "WriteA<unsigned long>(const unsigned long,const " STRING_TYPE
         " &,const unsigned __int64,unsigned __int64)",
         L"Строка std::string в память не записана.", [&] { area.WriteA<unsigned long>(0, "a", 0, 1); }},
        {TEST_WSTRING " __cdecl " BASE "ReadW<unsigned long>(const unsigned long,const unsigned __int64)",
         L"Строка из памяти не прочитана.", [&] { area.ReadW<unsigned long>(0, 1); }},
        {STRING_TYPE " __cdecl " BASE "ReadA<unsigned long>(const unsigned long,const unsigned __int64)",
         L"Строка из памяти не прочитана.", [&] { area.ReadA<unsigned long>(0, 1); }},
        {TEST_WSTRING " __cdecl " BASE "ReadViewW(const unsigned long,const unsigned __int64)",
         L"Строка из памяти не прочитана.", [&] { area.ReadViewW(0, 1); }},
        {STRING_TYPE " __cdecl " BASE "ReadViewA(const unsigned long,const unsigned __int64)",
         L"Строка из памяти не прочитана.", [&] { area.ReadViewA(0, 1); }},
        {"bool __cdecl " BASE "Set<unsigned long>(const unsigned long,const __int64,const unsigned __int64)",
         L"Память не заполнена.", [&] { area.Set<unsigned long>(0, 1, 1); }},
        {"bool __cdecl " BASE "Set<unsigned __int64>(const unsigned __int64,const __int64,const unsigned __int64)",
         L"Память не заполнена.", [&] { area.Clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signature);
        const std::wstring failure = CaughtFailure(c.call);
        // Here the whole text must equal the expected one built by ExpectedFailure, unlike the
        // containment check in the count test above.
        EXPECT_EQ(failure, ExpectedFailure(failure, c.signature, Source, c.message));
    }
}

}  // namespace
