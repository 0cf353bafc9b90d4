// The array exports MemoryWrite<T>ArrayA/W and MemoryRead<T>ArrayA/W of the
// real Varrowin.dll: exactly the run named moves, back to back from the
// offset; a run outside the caller's array, a null array with elements to
// move, or a size beyond 32 bits, is refused before anything is made or moved.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "AreaBytes.h"
#include "ExportTable.h"
#include "MessageBoxCapture.h"
#include "ScopeMutexes.h"
#include "TestName.h"
#include "VarrowinDll.h"

namespace {

using TestSupport::AreaBytes;
using TestSupport::AreaExists;
using TestSupport::BytesOf;
using TestSupport::Export;
using TestSupport::ExportBoxText;

template <class T>
using WriteArrayA = int(int, const char*, int, const char*, int, const T*, int, int, int);
template <class T>
using WriteArrayW = int(int, const wchar_t*, int, const wchar_t*, int, const T*, int, int, int);
template <class T>
using ReadArrayA = int(int, const char*, int, const char*, int, T*, int, int, int);
template <class T>
using ReadArrayW = int(int, const wchar_t*, int, const wchar_t*, int, T*, int, int, int);
using SetW = int(int, const wchar_t*, int, const wchar_t*, int, int, int);

constexpr char kSentinel = 0x7F;

// An area of `size` sentinel bytes.
void SentinelArea(const std::wstring& prefix, const std::wstring& name, int size)
{
    ASSERT_EQ(VARROWIN(MemorySetW, SetW)(1, prefix.c_str(), -1, name.c_str(), 0, kSentinel, size), 1);
}

TEST(ArrayExports, ExactlyTheRunNamedMovesAndNothingAroundIt)
{
    TestSupport::MessageBoxCapture boxes;
    const wchar_t* name = L"ArraysRunExact";
    SentinelArea(L"", name, 128);
    const int source[10] = {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009};
    ASSERT_EQ(VARROWIN(MemoryWriteIntArrayW, WriteArrayW<int>)(1, L"", -1, name, 100, source, 10, 2, 3), 1);
    EXPECT_EQ(AreaBytes(1, L"", name, 128).value().substr(96),
              std::string(4, kSentinel) + BytesOf(source + 2, 3) + std::string(16, kSentinel));

    // Read into elements 5 to 7 of a caller's array framed by two more.
    std::vector<int> target(12, -7);
    ASSERT_EQ(VARROWIN(MemoryReadIntArrayA, ReadArrayA<int>)(1, "", -1, "ArraysRunExact", 100, target.data() + 1, 10,
                                                             5, 3),
              1);
    EXPECT_EQ(target, (std::vector<int>{-7, -7, -7, -7, -7, -7, 1002, 1003, 1004, -7, -7, -7}));
    EXPECT_TRUE(boxes.Calls().empty());
}

// A run that ends at the array's last element passes; one of no elements
// from just behind it moves nothing and succeeds.
TEST(ArrayExports, ARunUpToTheLastElementPasses)
{
    TestSupport::MessageBoxCapture boxes;
    const wchar_t* name = L"ArraysLastElement";
    SentinelArea(L"", name, 32);
    const short source[4] = {-1, -2, -3, -4};
    ASSERT_EQ(VARROWIN(MemoryWriteShortArrayA, WriteArrayA<short>)(1, "", -1, "ArraysLastElement", 1, source, 4, 1, 3),
              1);
    ASSERT_EQ(VARROWIN(MemoryWriteShortArrayW, WriteArrayW<short>)(1, L"", -1, name, 20, source, 4, 4, 0), 1);
    EXPECT_EQ(AreaBytes(1, L"", name, 32).value(), kSentinel + BytesOf(source + 1, 3) + std::string(25, kSentinel));

    std::vector<short> target(6, 9);
    ASSERT_EQ(VARROWIN(MemoryReadShortArrayW, ReadArrayW<short>)(1, L"", -1, name, 1, target.data() + 1, 4, 1, 3), 1);
    ASSERT_EQ(VARROWIN(MemoryReadShortArrayA, ReadArrayA<short>)(1, "", -1, "ArraysLastElement", 0, target.data() + 1,
                                                                 4, 4, 0),
              1);
    EXPECT_EQ(target, (std::vector<short>{9, 9, -2, -3, -4, 9}));
    EXPECT_TRUE(boxes.Calls().empty());
}

// Every type word: the A and W writes store the run's raw bytes back to back
// (at an odd offset), the W read gives them back into the same elements.
template <class T>
void RoundTrip(const std::string& word, const T (&values)[5])
{
    SCOPED_TRACE(word);
    const std::string narrowName = "ArraysRoundTrip" + word;
    const std::wstring name(narrowName.begin(), narrowName.end());
    SentinelArea(L"", name, 64);
    ASSERT_EQ(Export<WriteArrayA<T>>("MemoryWrite" + word + "ArrayA")(1, "", -1, narrowName.c_str(), 3, values, 5, 1, 3),
              1);
    ASSERT_EQ(Export<WriteArrayW<T>>("MemoryWrite" + word + "ArrayW")(1, L"", -1, name.c_str(), 36, values, 5, 1, 3),
              1);
    const std::string run = BytesOf(values + 1, 3);
    EXPECT_EQ(AreaBytes(1, L"", name, 64).value(), std::string(3, kSentinel) + run +
                                                       std::string(33 - run.size(), kSentinel) + run +
                                                       std::string(28 - run.size(), kSentinel));

    T target[5];
    std::memset(target, 0x5A, sizeof(target));
    const std::string before = BytesOf(target, 5);
    ASSERT_EQ(Export<ReadArrayW<T>>("MemoryRead" + word + "ArrayW")(1, L"", -1, name.c_str(), 3, target, 5, 1, 3), 1);
    EXPECT_EQ(BytesOf(target, 5), before.substr(0, sizeof(T)) + BytesOf(values + 1, 3) + before.substr(4 * sizeof(T)));
}

TEST(ArrayExports, EveryTypeWordMovesItsRawBytes)
{
    TestSupport::MessageBoxCapture boxes;
    RoundTrip<bool>("Bool", {true, false, true, true, false});
    RoundTrip<char>("Char", {1, -2, 3, -4, 5});
    RoundTrip<unsigned char>("UChar", {1, 0xFE, 3, 0xFC, 5});
    RoundTrip<short>("Short", {1, -2000, 3000, -4000, 5});
    RoundTrip<unsigned short>("UShort", {1, 0xBEEF, 0xCAFE, 0xF00D, 5});
    RoundTrip<int>("Int", {1, -200000, 300000, -400000, 5});
    RoundTrip<unsigned>("UInt", {1, 0xDEADBEEF, 0xC0FFEE00, 0x80000001, 5});
    RoundTrip<int64_t>("Long", {1, -0x123456789ABll, 0x7FFFFFFFFFFFFFFFll, INT64_MIN, 5});
    RoundTrip<uint64_t>("ULong", {1, 0xFEDCBA9876543210ull, 1, 0x8000000000000001ull, 5});
    RoundTrip<float>("Float", {1, -0.0f, 2.5e-40f, -3.75f, 5});
    RoundTrip<double>("Double", {1, -0.0, 1e300, -2.5, 5});
    EXPECT_TRUE(boxes.Calls().empty());
}

// Bool elements are their bytes: 2 is stored and read back as 2.
TEST(ArrayExports, BoolElementsAreTheirBytes)
{
    const unsigned char source[3] = {0, 1, 2};
    ASSERT_EQ(VARROWIN(MemoryWriteBoolArrayW, WriteArrayW<unsigned char>)(1, L"", -1, L"ArraysBoolBytes", 0, source, 3,
                                                                         0, 3),
              1);
    EXPECT_EQ(AreaBytes(1, L"", L"ArraysBoolBytes", 4), std::string("\0\1\2\0", 4));
    unsigned char target[3] = {9, 9, 9};
    ASSERT_EQ(VARROWIN(MemoryReadBoolArrayA, ReadArrayA<unsigned char>)(1, "", -1, "ArraysBoolBytes", 0, target, 3, 0,
                                                                        3),
              1);
    EXPECT_EQ(BytesOf(target, 3), std::string("\0\1\2", 3));
}

TEST(ArrayExports, AReadOfAMissingNameMakesTheAreaAndGivesZeros)
{
    TestSupport::MessageBoxCapture boxes;
    double target[4] = {9, 9, 9, 9};
    ASSERT_EQ(VARROWIN(MemoryReadDoubleArrayW, ReadArrayW<double>)(1, L"", -1, L"ArraysReadMissing", 40, target, 4, 1,
                                                                   2),
              1);
    EXPECT_EQ(std::vector<double>(target, target + 4), (std::vector<double>{9, 0, 0, 9}));
    EXPECT_TRUE(AreaExists(1, L"", L"ArraysReadMissing"));
    EXPECT_TRUE(boxes.Calls().empty());
}

// The refusal of a run outside the caller's array: the box shows the range
// error (its own line) under the export's heading; no area is made and the
// caller's array keeps every element.
struct RangeExport {
    std::string word;
    bool write;
    bool wide;
    std::string signature;
    long rangeLine;
    long line;
};

template <class T>
int CallRange(const RangeExport& e, const std::string& name, T* array, int arraySize, int start, int count)
{
    const std::string exportName = std::string(e.write ? "MemoryWrite" : "MemoryRead") + e.word + "Array" + (e.wide ? "W" : "A");
    const std::wstring wideName(name.begin(), name.end());
    if (e.write && e.wide)
        return Export<WriteArrayW<T>>(exportName)(1, L"", -1, wideName.c_str(), 8, array, arraySize, start, count);
    if (e.write)
        return Export<WriteArrayA<T>>(exportName)(1, "", -1, name.c_str(), 8, array, arraySize, start, count);
    if (e.wide)
        return Export<ReadArrayW<T>>(exportName)(1, L"", -1, wideName.c_str(), 8, array, arraySize, start, count);
    return Export<ReadArrayA<T>>(exportName)(1, "", -1, name.c_str(), 8, array, arraySize, start, count);
}

std::wstring RangeBoxText(const RangeExport& e)
{
    const wchar_t* message = e.write ? L"Указано слишком много элементов массива для записи."
                                     : L"Указано слишком много элементов массива для чтения.";
    return ExportBoxText(e.signature, e.line, ExportBoxText(e.signature, e.rangeLine, message));
}

template <class T>
void ExpectRefused(const RangeExport& e, const std::string& name, int arraySize, int start, int count)
{
    SCOPED_TRACE(name);
    T array[4];
    std::memset(array, 0x5A, sizeof(array));
    const std::string before = BytesOf(array, 4);
    TestSupport::MessageBoxCapture boxes;
    EXPECT_EQ(CallRange<T>(e, name, array, arraySize, start, count), 0);
    const auto calls = boxes.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, RangeBoxText(e));
    EXPECT_FALSE(AreaExists(1, L"", std::wstring(name.begin(), name.end())));
    EXPECT_EQ(BytesOf(array, 4), before);
}

TEST(ArrayExports, ARunOutsideTheCallersArrayIsRefusedBeforeAnythingIsTouched)
{
    const RangeExport write{"Int", true, true,
                            "int __cdecl MemoryWriteIntArrayW(const int,const wchar_t *,const int,const wchar_t *,"
                            "const int,int *const ,const int,const int,const int)",
                            2721, 2727};
    const RangeExport read{"Int", false, false,
                           "int __cdecl MemoryReadIntArrayA(const int,const char *,const int,const char *,const int,"
                           "int *,const int,const int,const int)",
                           3295, 3301};
    struct Run {
        const char* why;
        int arraySize, start, count;
    };
    const Run runs[] = {
        {"OnePastTheEnd", 4, 2, 3},      {"NegativeStart", 4, -1, 1},
        {"NegativeCount", 4, 2, -1},     {"NegativeCountFromZero", 4, 0, -4},
        {"NegativeArraySize", -1, 0, 0}, {"NegativeArraySizeAndStart", -4, -4, 0},
        {"WrappingSum", 4, 2147483647, 2}, {"WrappingSumOfCount", 4, 3, 2147483647},
    };
    for (const Run& run : runs) {
        ExpectRefused<int>(write, std::string("ArraysRefusedWrite") + run.why, run.arraySize, run.start, run.count);
        ExpectRefused<int>(read, std::string("ArraysRefusedRead") + run.why, run.arraySize, run.start, run.count);
    }
}

// A null array with elements to move is refused like a run outside the
// array, at the same line, for every member: nothing is converted, locked or
// made (the global scope here, whose RW_ every process shares). With no
// element to move the array is never touched: the call works as usual.
TEST(ArrayExports, ANullArrayWithElementsIsRefusedBeforeAnythingIsTouched)
{
    const std::wstring prefix = TestSupport::TestPrefix();
    const auto setW = VARROWIN(MemorySetW, SetW);
    ASSERT_EQ(setW(0, prefix.c_str(), -1, L"Existing", 0, kSentinel, 64), 1);
    size_t members = 0;
    for (const ExportTable::Entry& entry : ExportTable::Exports) {
        if (entry.rangeLine == 0)
            continue;
        ++members;
        SCOPED_TRACE(entry.name);
        const std::string narrowName(entry.name);
        ExportTable::Arguments arguments{0, prefix, std::wstring(narrowName.begin(), narrowName.end()), 8, nullptr,
                                         4, 0, 4};
        TestSupport::MessageBoxCapture boxes;
        EXPECT_EQ(entry.call(entry.name, arguments), 0u);
        const std::wstring refusal = ExportBoxText(entry.signature, entry.rangeLine, L"Указатель на массив равен нулю.");
        const auto calls = boxes.Calls();
        if (calls.size() == 1u)
            EXPECT_EQ(calls[0].text, ExportBoxText(entry.signature, entry.line, refusal));
        else
            ADD_FAILURE() << calls.size() << " boxes";
        EXPECT_FALSE(AreaExists(0, prefix, arguments.name));
        EXPECT_TRUE(TestSupport::AnotherThreadTakesScope(0));

        boxes.Clear();
        arguments.name = L"Existing";
        arguments.count = 0;
        EXPECT_EQ(entry.call(entry.name, arguments), 1u);
        EXPECT_TRUE(boxes.Calls().empty());
    }
    EXPECT_EQ(members, 44u);
    EXPECT_EQ(AreaBytes(0, prefix, L"Existing", 65), std::string(64, kSentinel) + '\0');
    EXPECT_TRUE(TestSupport::ScopeMutexesFree(0));
}

// offset + count x element size beyond 2^32 - 1 (the offset as unsigned, the
// product without wrap-around) is refused before any area is made: the run
// would be cut or land where nobody asked.
TEST(ArrayExports, ASizeBeyondThirtyTwoBitsIsRefusedBeforeAnyAreaIsMade)
{
    struct Case {
        const char* name;
        int offset, count;
    };
    const Case cases[] = {
        {"ArraysWrapOffset", -16, 2},               // 4294967280 + 16
        {"ArraysWrapSum", 8, 536870911},            // 8 + 4294967288
        {"ArraysWrapProduct", 0, 536870912},        // 8 x 2^29 = 2^32
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring name(c.name, c.name + strlen(c.name));
        // Only the run's first elements exist: a call that went on would
        // read past them, so nothing may be moved at all.
        int64_t array[2] = {0x1111, 0x2222};
        TestSupport::MessageBoxCapture boxes;
        EXPECT_EQ(VARROWIN(MemoryWriteLongArrayW, WriteArrayW<int64_t>)(1, L"", -1, name.c_str(), c.offset, array,
                                                                        c.count, 0, c.count),
                  0);
        EXPECT_EQ(VARROWIN(MemoryReadLongArrayA, ReadArrayA<int64_t>)(1, "", -1, c.name, c.offset, array, c.count, 0,
                                                                      c.count),
                  0);
        EXPECT_EQ(array[0], 0x1111);
        EXPECT_EQ(array[1], 0x2222);
        const auto calls = boxes.Calls();
        ASSERT_EQ(calls.size(), 2u);
        for (const auto& call : calls)
            EXPECT_TRUE(call.text.ends_with(L"\r\n\nРазмер области памяти превышает 4 Гбайт.\n\n")) << call.text;
        EXPECT_FALSE(AreaExists(1, L"", name));
    }
}

// A failure of the copy itself, while RW_ is held (slot 1 bound by index to
// the one-page object that slot 0 holds; the run lies far beyond it), leaves
// every mutex of the scope free; here the global scope, shared with other
// processes.
TEST(ArrayExports, AFailedCopyLeavesTheScopesMutexesFree)
{
    const float values[2] = {1.5f, 2.5f};
    ASSERT_EQ(VARROWIN(MemoryWriteFloatArrayA, WriteArrayA<float>)(0, "ArraysFailRW", -1, "Small", 0, values, 2, 0, 2),
              1);
    TestSupport::MessageBoxCapture boxes;
    float target[2] = {7, 7};
    EXPECT_EQ(VARROWIN(MemoryWriteFloatArrayW, WriteArrayW<float>)(0, L"ArraysFailRW", 1, L"Small", 200000, values,
                                                                   2, 0, 2),
              0);
    EXPECT_EQ(VARROWIN(MemoryReadFloatArrayA, ReadArrayA<float>)(0, "ArraysFailRW", 1, "Small", 200000, target, 2, 0,
                                                                 2),
              0);
    EXPECT_EQ(target[0], 7.0f);
    EXPECT_EQ(target[1], 7.0f);
    ASSERT_NO_FATAL_FAILURE(TestSupport::ExpectBoxesHolding(boxes.Calls(), 2u, TestSupport::OffsetPastTheEndText));
    EXPECT_TRUE(TestSupport::ScopeMutexesFree(0));
}

}  // namespace
