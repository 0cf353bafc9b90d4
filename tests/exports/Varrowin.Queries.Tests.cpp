// The query and name exports of the real Varrowin.dll: counts of used and free
// slots, the checks by index and by name, the index of a name, and the full
// and user names of a slot handed out in the calling thread's buffers.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <thread>

#include "Varrowin.Queries.Fixture.h"

namespace ExportTests {
namespace {

// ---------------------------------------------------------------- failures

std::intptr_t Result(int value)
{
    // The overloads bring int and pointer results to one type, so every row of a FailingCall table
    // compares with its single failureValue; a null name pointer compares equal to 0.
    return value;
}
std::intptr_t Result(const void* pointer)
{
    return reinterpret_cast<std::intptr_t>(pointer);
}

// The box must name the export by this exact signature text, wide twins here and narrow twins
// written in their rows.
const char* const ActiveSignatureW = "int __cdecl MemoryActiveW(const int,const wchar_t *)";
const char* const FreeSignatureW = "int __cdecl MemoryFreeClassesW(const int,const wchar_t *)";
const char* const CheckIndexSignatureW = "int __cdecl MemoryCheckIndexW(const int,const wchar_t *,const int)";
const char* const CheckNameSignatureW = "int __cdecl MemoryCheckNameW(const int,const wchar_t *,const wchar_t *)";
const char* const IndexByNameSignatureW = "int __cdecl MemoryIndexByNameW(const int,const wchar_t *,const wchar_t *)";
const char* const FullNameSignatureW = "wchar_t *__cdecl MemoryFullNameByIndexW(const int,const wchar_t *,const int)";
const char* const UserNameSignatureW = "wchar_t *__cdecl MemoryUserNameByIndexW(const int,const wchar_t *,const int)";

// The lambda copies scope and the fixedPrefix pointer; a non-null fixedPrefix (here the reserved
// prefix) replaces the test's prefix, so it must point to text that outlives the table, as the
// literals do.
auto ActiveWith(int scope, const wchar_t* fixedPrefix = nullptr)
{
    return [=](const std::wstring& prefix) {
        return Result(VARROWIN(MemoryActiveW, ActiveW)(scope, fixedPrefix ? fixedPrefix : prefix.c_str()));
    };
}
// Same shape as ActiveWith, for the count of free slots.
auto FreeWith(int scope, const wchar_t* fixedPrefix = nullptr)
{
    return [=](const std::wstring& prefix) {
        return Result(VARROWIN(MemoryFreeClassesW, ActiveW)(scope, fixedPrefix ? fixedPrefix : prefix.c_str()));
    };
}
// The index goes to the export as given, so past-table and negative values reach it unchanged.
auto CheckIndexWith(int scope, int index, const wchar_t* fixedPrefix = nullptr)
{
    return [=](const std::wstring& prefix) {
        return Result(VARROWIN(MemoryCheckIndexW, CheckIndexW)(scope, fixedPrefix ? fixedPrefix : prefix.c_str(), index));
    };
}
auto CheckNameWith(int scope, const wchar_t* name, const wchar_t* fixedPrefix = nullptr)
{
    return [=](const std::wstring& prefix) {
        return Result(VARROWIN(MemoryCheckNameW, ByNameW)(scope, fixedPrefix ? fixedPrefix : prefix.c_str(), name));
    };
}
auto IndexByNameWith(int scope, const wchar_t* name, const wchar_t* fixedPrefix = nullptr)
{
    return [=](const std::wstring& prefix) {
        return Result(VARROWIN(MemoryIndexByNameW, ByNameW)(scope, fixedPrefix ? fixedPrefix : prefix.c_str(), name));
    };
}
// The returned text pointer goes through Result, so a failing call's null reads as the failure
// value 0.
auto FullNameWith(int scope, int index, const wchar_t* fixedPrefix = nullptr)
{
    return [=](const std::wstring& prefix) {
        return Result(VARROWIN(MemoryFullNameByIndexW, NameByIndexW)(scope, fixedPrefix ? fixedPrefix : prefix.c_str(), index));
    };
}
auto UserNameWith(int scope, int index, const wchar_t* fixedPrefix = nullptr)
{
    return [=](const std::wstring& prefix) {
        return Result(VARROWIN(MemoryUserNameByIndexW, NameByIndexW)(scope, fixedPrefix ? fixedPrefix : prefix.c_str(), index));
    };
}

// Counts and index lookups fail with -1, checks and name texts with 0; for scope 3, which is no
// scope, the rows check the global scope's mutexes.
const FailingCall QueryFailures[] = {
    // An unknown scope and the reserved prefix, refused by the switch of the scope.
    {"ActiveScope3", ActiveWith(3), -1, Global, ActiveSignatureW, CommutationSignature, "MT.Memory", ScopeText},
    {"ActiveReserved", ActiveWith(Global, ReservedPrefix), -1, Global, ActiveSignatureW, CommutationSignature,
     "MT.Memory", ReservedText},
    {"FreeScope3", FreeWith(3), -1, Global, FreeSignatureW, CommutationSignature, "MT.Memory", ScopeText},
    {"FreeReserved", FreeWith(Terminal, ReservedPrefix), -1, Terminal, FreeSignatureW, CommutationSignature,
     "MT.Memory", ReservedText},
    {"CheckIndexScope3", CheckIndexWith(3, 0), 0, Global, CheckIndexSignatureW, CommutationSignature, "MT.Memory",
     ScopeText},
    {"CheckIndexReserved", CheckIndexWith(Global, 0, ReservedPrefix), 0, Global, CheckIndexSignatureW,
     CommutationSignature, "MT.Memory", ReservedText},
    {"CheckNameScope3", CheckNameWith(3, L"A"), 0, Global, CheckNameSignatureW, CommutationSignature, "MT.Memory",
     ScopeText},
    {"CheckNameReserved", CheckNameWith(Window, L"A", ReservedPrefix), 0, Window, CheckNameSignatureW,
     CommutationSignature, "MT.Memory", ReservedText},
    {"IndexByNameScope3", IndexByNameWith(3, L"A"), -1, Global, IndexByNameSignatureW, CommutationSignature,
     "MT.Memory", ScopeText},
    {"IndexByNameReserved", IndexByNameWith(Global, L"A", ReservedPrefix), -1, Global, IndexByNameSignatureW,
     CommutationSignature, "MT.Memory", ReservedText},
    {"FullNameScope3", FullNameWith(3, 0), 0, Global, FullNameSignatureW, CommutationSignature, "MT.Memory",
     ScopeText},
    {"FullNameReserved", FullNameWith(Global, 0, ReservedPrefix), 0, Global, FullNameSignatureW,
     CommutationSignature, "MT.Memory", ReservedText},
    {"UserNameScope3", UserNameWith(3, 0), 0, Global, UserNameSignatureW, CommutationSignature, "MT.Memory",
     ScopeText},
    {"UserNameReserved", UserNameWith(Global, 0, ReservedPrefix), 0, Global, UserNameSignatureW,
     CommutationSignature, "MT.Memory", ReservedText},
    // An index past the table (25 global slots) or a negative one: CheckIndex
    // takes it as unsigned, so both are the index failure; the name exports
    // search by name for a negative index and have none.
    {"CheckIndexPastTable", CheckIndexWith(Global, 25), 0, Global, CheckIndexSignatureW, IndexFreeSignature,
     "Utils.Memory", IndexText},
    {"CheckIndexNegative", CheckIndexWith(Global, -1), 0, Global, CheckIndexSignatureW, IndexFreeSignature,
     "Utils.Memory", IndexText},
    {"FullNamePastTable", FullNameWith(Global, 25), 0, Global, FullNameSignatureW, PointerByIndexSignature,
     "Utils.Memory", IndexText},
    {"UserNamePastTable", UserNameWith(Global, 25), 0, Global, UserNameSignatureW, PointerByIndexSignature,
     "Utils.Memory", IndexText},
    {"FullNameNegative", FullNameWith(Global, -1), 0, Global, FullNameSignatureW, SearchByNameSignature,
     "MT.Memory", NotSetGlobalText},
    {"UserNameNegative", UserNameWith(Global, -1), 0, Global, UserNameSignatureW, SearchByNameSignature,
     "MT.Memory", NotSetGlobalText},
    // A name that no slot bears: IndexByName's failure value, CheckName's "no"; no box.
    WithoutBox("IndexByNameNotFound", IndexByNameWith(Global, L"NoSuchArea"), -1, Global),
    WithoutBox("CheckNameNotFound", CheckNameWith(Terminal, L"NoSuchArea"), 0, Terminal),
    // The A twins report under their own signatures.
    {"ActiveANarrow",
     [](const std::wstring&) { return Result(VARROWIN(MemoryActiveA, ActiveA)(3, "")); }, -1, Global,
     "int __cdecl MemoryActiveA(const int,const char *)", CommutationSignature, "MT.Memory", ScopeText},
    {"FreeANarrow",
     [](const std::wstring&) { return Result(VARROWIN(MemoryFreeClassesA, ActiveA)(3, "")); }, -1, Global,
     "int __cdecl MemoryFreeClassesA(const int,const char *)", CommutationSignature, "MT.Memory", ScopeText},
    {"CheckIndexANarrow",
     [](const std::wstring&) { return Result(VARROWIN(MemoryCheckIndexA, CheckIndexA)(3, "", 0)); }, 0, Global,
     "int __cdecl MemoryCheckIndexA(const int,const char *,const int)", CommutationSignature, "MT.Memory",
     ScopeText},
    {"CheckNameANarrow",
     [](const std::wstring&) { return Result(VARROWIN(MemoryCheckNameA, ByNameA)(3, "", "A")); }, 0, Global,
     "int __cdecl MemoryCheckNameA(const int,const char *,const char *)", CommutationSignature, "MT.Memory",
     ScopeText},
    {"IndexByNameANarrow",
     [](const std::wstring&) { return Result(VARROWIN(MemoryIndexByNameA, ByNameA)(3, "", "A")); }, -1, Global,
     "int __cdecl MemoryIndexByNameA(const int,const char *,const char *)", CommutationSignature, "MT.Memory",
     ScopeText},
    {"FullNameANarrow",
     [](const std::wstring&) { return Result(VARROWIN(MemoryFullNameByIndexA, NameByIndexA)(3, "", 0)); }, 0,
     Global, "char *__cdecl MemoryFullNameByIndexA(const int,const char *,const int)", CommutationSignature,
     "MT.Memory", ScopeText},
    {"UserNameANarrow",
     [](const std::wstring&) { return Result(VARROWIN(MemoryUserNameByIndexA, NameByIndexA)(3, "", 0)); }, 0,
     Global, "char *__cdecl MemoryUserNameByIndexA(const int,const char *,const int)", CommutationSignature,
     "MT.Memory", ScopeText},
};

using QueryExports = ExportTest;

// CheckFailingCall takes its own box capture per row, so the boxes of one row never count toward
// the next.
TEST_F(QueryExports, FailingCallsGiveTheirFailureValueAndBoxAndLeaveTheScopeFree)
{
    for (const FailingCall& row : QueryFailures)
        CheckFailingCall(row, prefix);
}

// ---------------------------------------------------------------- counts and checks

// A new table of each scope holds its default count of slots, all free; the
// scope is the low 16 bits of the first argument.
TEST_F(QueryExports, NewTablesAreAllFree)
{
    // The default slot counts are 25, 50 and 100; 0x10000 + Terminal is 65537, whose low 16 bits
    // are 1, so it must read as the terminal table with 50 slots.
    const struct {
        int scope;
        int slots;
    } tables[] = {{Global, 25}, {Terminal, 50}, {Window, 100}, {0x10000 + Terminal, 50}};
    for (const auto& table : tables) {
        SCOPED_TRACE(table.scope);
        // A new table has no slot in use, all its slots free, and its last index (slots − 1)
        // answers "free" with 1.
        EXPECT_EQ(VARROWIN(MemoryActiveW, ActiveW)(table.scope, prefix.c_str()), 0);
        EXPECT_EQ(VARROWIN(MemoryFreeClassesW, ActiveW)(table.scope, prefix.c_str()), table.slots);
        EXPECT_EQ(VARROWIN(MemoryCheckIndexW, CheckIndexW)(table.scope, prefix.c_str(), table.slots - 1), 1);
    }
    // A null prefix reads as the empty one.
    EXPECT_EQ(VARROWIN(MemoryFreeClassesA, ActiveA)(Window, nullptr), 100);
    // With no prefix and no name the lookup finds no slot and gives -1.
    EXPECT_EQ(VARROWIN(MemoryIndexByNameW, ByNameW)(Window, nullptr, nullptr), -1);
}

// CheckIndex answers "free", CheckName "in use"; the counts follow the slots
// in use, only in the table of the caller's own prefix.
TEST_F(QueryExports, OneAreaInSlotThree)
{
    // Slot 3 of the global table gets the area, so the counts move by exactly one.
    MakeArea(Global, prefix, L"Slot3", 3);
    EXPECT_EQ(VARROWIN(MemoryActiveW, ActiveW)(Global, prefix.c_str()), 1);
    // 25 slots minus the one in use leaves 24.
    EXPECT_EQ(VARROWIN(MemoryFreeClassesW, ActiveW)(Global, prefix.c_str()), 24);
    // CheckIndex gives 0 for a slot in use and 1 for a free one, the opposite sense of CheckName
    // below.
    EXPECT_EQ(VARROWIN(MemoryCheckIndexW, CheckIndexW)(Global, prefix.c_str(), 3), 0);
    EXPECT_EQ(VARROWIN(MemoryCheckIndexW, CheckIndexW)(Global, prefix.c_str(), 2), 1);
    EXPECT_EQ(VARROWIN(MemoryCheckNameW, ByNameW)(Global, prefix.c_str(), L"Slot3"), 1);
    EXPECT_EQ(VARROWIN(MemoryIndexByNameW, ByNameW)(Global, prefix.c_str(), L"Slot3"), 3);
    // The narrow prefix is a per-character copy of the wide one, which keeps the text only for
    // ASCII.
    EXPECT_EQ(VARROWIN(MemoryIndexByNameA, ByNameA)(Global, std::string(prefix.begin(), prefix.end()).c_str(), "Slot3"), 3);

    // Names are case-sensitive; another prefix is another table.
    TestSupport::MessageBoxCapture boxes;
    // Only the exact spelling "Slot3" is found; both other spellings miss without a box.
    EXPECT_EQ(VARROWIN(MemoryCheckNameW, ByNameW)(Global, prefix.c_str(), L"slot3"), 0);
    EXPECT_EQ(VARROWIN(MemoryIndexByNameW, ByNameW)(Global, prefix.c_str(), L"SLOT3"), -1);
    // OtherPrefix registers the new prefix so TearDown closes its areas too.
    const std::wstring other = OtherPrefix(L"Other");
    EXPECT_EQ(VARROWIN(MemoryCheckNameW, ByNameW)(Global, other.c_str(), L"Slot3"), 0);
    EXPECT_EQ(VARROWIN(MemoryActiveW, ActiveW)(Global, other.c_str()), 0);
    EXPECT_TRUE(boxes.Calls().empty());
}

TEST_F(QueryExports, IndexByNameGivesTheLowestSlotOfTheName)
{
    // The same name goes into slots 7 and then 2; the lookup must give 2, the lowest, not the
    // first made.
    MakeArea(Terminal, prefix, L"Twice", 7);
    MakeArea(Terminal, prefix, L"Twice", 2);
    EXPECT_EQ(VARROWIN(MemoryIndexByNameW, ByNameW)(Terminal, prefix.c_str(), L"Twice"), 2);
    // Two slots of one name count as two in use.
    EXPECT_EQ(VARROWIN(MemoryActiveW, ActiveW)(Terminal, prefix.c_str()), 2);
}

// ---------------------------------------------------------------- names of a slot

TEST_F(QueryExports, FullAndUserNamesOfASlotInBothWidths)
{
    // A per-character copy, valid for the ASCII prefix the tests use.
    const std::string prefixA(prefix.begin(), prefix.end());
    MakeArea(Terminal, prefix, L"Data.1", 4);
    MakeArea(Terminal, prefix, L"Данные", 5);
    // An empty user name makes the full name the bare name prefix.
    MakeArea(Terminal, prefix, L"", 6);  // the bare name prefix is its full name
    const std::wstring namePrefix = NamePrefix(Terminal, prefix);
    const std::string namePrefixA(namePrefix.begin(), namePrefix.end());  // ASCII only

    const struct {
        int index;
        std::wstring full;
        std::wstring user;
        std::string fullA;  // code page 1251
        std::string userA;
    } slots[] = {
        {4, namePrefix + L"Data.1", L"Data.1", namePrefixA + "Data.1", "Data.1"},
        {5, namePrefix + L"Данные", L"Данные", namePrefixA + "\xC4\xE0\xED\xED\xFB\xE5", "\xC4\xE0\xED\xED\xFB\xE5"},
        {6, namePrefix, L"", namePrefixA, ""},
        {7, L"", L"", "", ""},  // a free slot: an empty text, never NULL
    };
    for (const auto& slot : slots) {
        SCOPED_TRACE(slot.index);
        // Each width comes from its own export, and each result must be a text, never null, even
        // for free slot 7.
        const wchar_t* full = VARROWIN(MemoryFullNameByIndexW, NameByIndexW)(Terminal, prefix.c_str(), slot.index);
        ASSERT_NE(full, nullptr);
        EXPECT_EQ(std::wstring(full), slot.full);
        const wchar_t* user = VARROWIN(MemoryUserNameByIndexW, NameByIndexW)(Terminal, prefix.c_str(), slot.index);
        ASSERT_NE(user, nullptr);
        EXPECT_EQ(std::wstring(user), slot.user);

        // The narrow twins take the narrow prefix and must give the narrow forms of the table.
        const char* fullA = VARROWIN(MemoryFullNameByIndexA, NameByIndexA)(Terminal, prefixA.c_str(), slot.index);
        ASSERT_NE(fullA, nullptr);
        EXPECT_EQ(std::string(fullA), slot.fullA);
        const char* userA = VARROWIN(MemoryUserNameByIndexA, NameByIndexA)(Terminal, prefixA.c_str(), slot.index);
        ASSERT_NE(userA, nullptr);
        EXPECT_EQ(std::string(userA), slot.userA);
    }
}

// A returned text lives in the calling thread's buffer of its width: it stays
// while the same thread returns texts of the other width and while other
// threads return texts of any width.
TEST_F(QueryExports, AReturnedNameStaysUntilTheSameThreadsNextOfItsWidth)
{
    MakeArea(Window, prefix, L"First", 0);
    MakeArea(Window, prefix, L"Second", 1);
    const auto fullW = VARROWIN(MemoryFullNameByIndexW, NameByIndexW);
    const auto userW = VARROWIN(MemoryUserNameByIndexW, NameByIndexW);
    const auto userA = VARROWIN(MemoryUserNameByIndexA, NameByIndexA);
    const std::string prefixA(prefix.begin(), prefix.end());

    // The wide full name of slot 0 is read back only after later calls, to see whether they
    // overwrote it.
    const wchar_t* first = fullW(Window, prefix.c_str(), 0);
    ASSERT_NE(first, nullptr);
    const std::wstring firstText = NamePrefix(Window, prefix) + L"First";
    // A narrow name from the same thread must leave the wide text at first intact, as the check
    // after it shows.
    const char* narrow = userA(Window, prefixA.c_str(), 1);
    ASSERT_NE(narrow, nullptr);
    EXPECT_STREQ(narrow, "Second");
    EXPECT_EQ(std::wstring(first), firstText);

    // The other thread's 20 rounds of both widths use its own buffers; this thread's two texts
    // must read the same afterwards.
    std::thread([&] {
        for (int round = 0; round < 20; ++round) {
            EXPECT_STREQ(userW(Window, prefix.c_str(), 1), L"Second");
            EXPECT_STREQ(userA(Window, prefixA.c_str(), 0), "First");
        }
    }).join();
    EXPECT_EQ(std::wstring(first), firstText);
    EXPECT_STREQ(narrow, "Second");

    // The same thread's next wide text takes the wide buffer over.
    const wchar_t* next = userW(Window, prefix.c_str(), 1);
    // The same thread's next wide call may take the buffer first used, so first is not read after
    // this line.
    EXPECT_STREQ(next, L"Second");
}

// The user name is cut by the length of the calling thread's own name
// prefix, even while other threads switch the scope to prefixes of other
// lengths.
TEST_F(QueryExports, UserNamesStayRightWhileOtherThreadsSwitchPrefixes)
{
    // Two prefixes of different lengths, both registered for teardown, each with its own terminal
    // table and an area in slot 0.
    const std::wstring prefixes[] = {OtherPrefix(L"S"), OtherPrefix(L"MuchLongerThanTheOther")};
    const std::wstring names[] = {L"ShortOne", L"LongOne"};
    for (int which = 0; which < 2; ++which)
        MakeArea(Terminal, prefixes[which], names[which], 0);

    const auto userW = VARROWIN(MemoryUserNameByIndexW, NameByIndexW);
    int wrong[2] = {};
    // Each thread asks its own prefix 300 times; a null or wrong user name counts in its own
    // element of wrong, so the two threads never write the same counter.
    auto ask = [&](int which) {
        for (int round = 0; round < 300; ++round) {
            const wchar_t* user = userW(Terminal, prefixes[which].c_str(), 0);
            if (user == nullptr || names[which] != user)
                ++wrong[which];
        }
    };
    // Both threads run at once, so each call meets the other thread switching the scope to a
    // prefix of another length.
    std::thread first(ask, 0);
    std::thread second(ask, 1);
    first.join();
    second.join();
    // Any count above zero means a user name was cut by the other thread's prefix length.
    EXPECT_EQ(wrong[0], 0);
    EXPECT_EQ(wrong[1], 0);
}

}  // namespace
}  // namespace ExportTests
