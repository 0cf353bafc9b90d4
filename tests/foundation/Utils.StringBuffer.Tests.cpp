/*
 * Tests the _STRINGBUF template for both char and wchar_t. Building a buffer from text stores that
 * text plus one terminating zero. Copy returns every element, and CopyTrimRight returns the text
 * without trailing blanks and zeros and shrinks the buffer to match. Further tests cover Set,
 * Resize, Clear and Pointer. An empty buffer makes Copy and CopyTrimRight raise a range failure
 * that quotes Copy's signature, and makes Pointer raise its own failure under each instantiated
 * signature.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "FailureText.h"
#include "Utils.StringBuffer.h"

namespace {

using TestSupport::CaughtFailure;
using TestSupport::ExpectedFailure;

// Both buffers behave alike; the texts are ASCII, widened for wchar_t.
template <class C>
class StringBuffer : public testing::Test {
protected:
    // Widens each ASCII byte to C; the length overload keeps embedded zeros, so Text("ab\0", 3) is
    // the three characters a, b and 0.
    static std::basic_string<C> Text(const char* ascii, std::size_t length)
    {
        return std::basic_string<C>(ascii, ascii + length);
    }
    static std::basic_string<C> Text(const char* ascii) { return Text(ascii, std::strlen(ascii)); }
};

using CharacterTypes = testing::Types<char, wchar_t>;
// Every TYPED_TEST below runs once with TypeParam as char and once as wchar_t.
TYPED_TEST_SUITE(StringBuffer, CharacterTypes);

TYPED_TEST(StringBuffer, CopyCarriesTheTerminatorAndTrimmingDropsIt)
{
    Utils::_STRINGBUF<TypeParam> buffer(this->Text("ab"));
    // Copy returns all Size() elements, so "ab" comes back as a, b, 0.
    EXPECT_EQ(buffer.Copy(), this->Text("ab\0", 3));

    // The trim also changes the buffer itself: Size drops from 3 to 2, and a later Copy no longer
    // carries the terminator.
    EXPECT_EQ(buffer.CopyTrimRight(), this->Text("ab"));
    EXPECT_EQ(buffer.Size(), 2u);
    EXPECT_EQ(buffer.Copy(), this->Text("ab"));
}

TYPED_TEST(StringBuffer, EmptyTextHoldsOneZero)
{
    Utils::_STRINGBUF<TypeParam> buffer(this->Text(""));
    ASSERT_EQ(buffer.Size(), 1u);
    // "template" is required because Pointer is a member template of a type that depends on
    // TypeParam.
    EXPECT_EQ(*buffer.template Pointer<TypeParam>(0), TypeParam(0));
    EXPECT_EQ(buffer.CopyTrimRight(), this->Text(""));
    EXPECT_EQ(buffer.Size(), 1u) << "a buffer of nothing but blanks is left as it is";
}

TYPED_TEST(StringBuffer, SetKeepsZerosInsideTheTextAndReplacesALongerOne)
{
    Utils::_STRINGBUF<TypeParam> buffer(this->Text("a longer text"));
    // The old, longer contents are dropped whole; the three characters including the inner zero
    // are kept and a terminator is appended, giving four.
    buffer.Set(this->Text("a\0b", 3));
    EXPECT_EQ(buffer.Copy(), this->Text("a\0b\0", 4));
}

// What a system call leaves in a buffer of n zeros: its text, maybe some
// blanks, then the zeros it did not touch.
TYPED_TEST(StringBuffer, TrimmingASystemFilledBufferKeepsLeadingBlanks)
{
    const struct {
        const char* written;
        const char* trimmed;
    } cases[] = {
        {"C:\\dir", "C:\\dir"},
        {"C:\\dir \t\r\n ", "C:\\dir"},
        {" \tx y", " \tx y"},
    };
    for (const auto& c : cases) {
        // A buffer made from a count holds that many zeros, so the text copied in below is
        // followed by untouched zeros.
        Utils::_STRINGBUF<TypeParam> buffer(20);
        const auto written = this->Text(c.written);
        std::copy(written.begin(), written.end(), buffer.template Pointer<TypeParam>(0));
        // Only the tail is trimmed: the second case loses space, tab, CR, LF and space, and the
        // third keeps its leading space, tab and inner space.
        EXPECT_EQ(buffer.CopyTrimRight(), this->Text(c.trimmed)) << c.written;
    }
}

TYPED_TEST(StringBuffer, RawPointerIsTheCharactersAddress)
{
    Utils::_STRINGBUF<TypeParam> buffer(this->Text("xy"));
    EXPECT_EQ(buffer.template Pointer<void>(0), static_cast<void*>(buffer.template Pointer<TypeParam>(0)));
}

TYPED_TEST(StringBuffer, ResizedAndClearedBufferIsAllZeros)
{
    Utils::_STRINGBUF<TypeParam> buffer(this->Text("abc"));
    buffer.Resize(6);
    // Copy then returns exactly six zeros, so Resize set the element count to 6 and Clear zeroed
    // every element.
    buffer.Clear();
    EXPECT_EQ(buffer.Copy(), std::basic_string<TypeParam>(6, TypeParam(0)));
}

TYPED_TEST(StringBuffer, CopyOfAnEmptyBufferRaisesTheRangeFailureAtCopy)
{
    Utils::_STRINGBUF<TypeParam> buffer(0);
    // Both failures carry Copy's signature, so the failure that CopyTrimRight raises comes from
    // its call into Copy.
    for (const auto& failure : {CaughtFailure([&] { buffer.Copy(); }), CaughtFailure([&] { buffer.CopyTrimRight(); })}) {
        EXPECT_NE(failure.find(L"Количество всех элементов равно нулю."), std::wstring::npos);
        const std::wstring copyPlace = L"::Copy(const unsigned __int64,unsigned __int64)\r\nFile: \"Utils.StringBuffer\"";
        EXPECT_NE(failure.find(copyPlace), std::wstring::npos) << "the caller's place is quoted";
    }
}

}  // namespace

TEST(StringBuffer, PointerOfAnEmptyBufferRaisesBufferEmpty)
{
    Utils::_STRINGBUF<wchar_t> wide(0);
    Utils::_STRINGBUF<char> narrow(0);
    const struct {
        std::wstring failure;
        const char* signature;
    } cases[] = {
        {CaughtFailure([&] { wide.Pointer<wchar_t>(0); }),
         "wchar_t *__cdecl Utils::_STRINGBUF<wchar_t>::Pointer<wchar_t>(const unsigned __int64)"},
        {CaughtFailure([&] { wide.Pointer<void>(0); }),
         "void *__cdecl Utils::_STRINGBUF<wchar_t>::Pointer<void>(const unsigned __int64)"},
        {CaughtFailure([&] { narrow.Pointer<char>(0); }),
         "char *__cdecl Utils::_STRINGBUF<char>::Pointer<char>(const unsigned __int64)"},
        {CaughtFailure([&] { narrow.Pointer<void>(0); }),
         "void *__cdecl Utils::_STRINGBUF<char>::Pointer<void>(const unsigned __int64)"},
    };
    // Each whole failure text must match the one built from its own instantiated signature.
    for (const auto& c : cases)
        EXPECT_EQ(c.failure, ExpectedFailure(c.failure, c.signature, "Utils.StringBuffer", L"Буфер пуст.")) << c.signature;
}

TEST(StringBuffer, CopyNamesItsOwnSignaturePerCharacterType)
{
    Utils::_STRINGBUF<char> narrow(0);
    // The narrow Copy's signature spells out the full std::string return type, and the search
    // includes the line end after it.
    const auto failure = CaughtFailure([&] { narrow.Copy(); });
    EXPECT_NE(failure.find(L"class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> > "
                           L"__cdecl Utils::_STRINGBUF<char>::Copy(const unsigned __int64,unsigned __int64)\r\n"),
              std::wstring::npos);
}
