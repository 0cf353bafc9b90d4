// The registry across threads and processes: global areas shared by name, the
// shared global RW_ mutex held by another process (and abandoned by it), the
// gap between a lookup and its access, and the returned-string buffers.
#include <atomic>
#include <string>

#include "ChildProcess.h"
#include "MT.Memory.Fixture.h"
#include "MT.SyncText.h"
#include "Utils.Handle.h"

using namespace RegistryTests;

namespace {

constexpr unsigned __int64 ParentValue = 0x0102030405060708ull;
constexpr unsigned __int64 ChildValue = 0x1112131415161718ull;

HANDLE NewEvent(const std::wstring& name)
{
    return CreateEventW(nullptr, TRUE, FALSE, name.c_str());
}

}  // namespace

// arguments: prefix, user name. Reads the parent's global area and answers
// with a value of its own; its terminal area of the same user name is its own.
TEST_CHILD(UseSharedGlobalArea)
{
    Utils::Smart::Pointer<Memory> memory = Memory::Instance();
    const std::wstring& prefix = arguments.at(0);
    const std::wstring& name = arguments.at(1);
    {
        Memory::Commutation commuted(*memory, Global, prefix);
        Memory::AccessLock access;
        Mapping* area = memory->InitIndexOrName(Global, -1, name, 8, access);
        if (area == nullptr || area->Read<unsigned __int64, unsigned long>(0) != ParentValue)
            return 1;
        area->Write<unsigned long, unsigned __int64>(0, ChildValue);
    }
    Memory::Commutation commuted(*memory, Terminal, prefix);
    Memory::AccessLock access;
    Mapping* own = memory->InitIndexOrName(Terminal, -1, name, 8, access);
    return own != nullptr && own->Read<unsigned __int64, unsigned long>(0) == 0 ? 0 : 2;
}

TEST_F(RegistryTest, AGlobalAreaIsOneAreaForEveryProcessATerminalAreaIsNot)
{
    const std::wstring prefix = TestTag();
    Memory::AccessLock access;
    Mapping* global = Area(Global, prefix, L"Shared", 8, access);
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->NameMapping, L"Global\\LumeaGlobal." + prefix + L".Shared");
    global->Write<unsigned long, unsigned __int64>(0, ParentValue);
    access.Release();
    Mapping* terminal = Area(Terminal, prefix, L"Shared", 8, access);
    ASSERT_NE(terminal, nullptr);
    terminal->Write<unsigned long, unsigned __int64>(0, ParentValue);
    access.Release();

    EXPECT_EQ(TestSupport::RunChild(L"UseSharedGlobalArea", {prefix, L"Shared"}), 0);
    EXPECT_EQ((global->Read<unsigned __int64, unsigned long>(0)), ChildValue);
    EXPECT_EQ((terminal->Read<unsigned __int64, unsigned long>(0)), ParentValue);
}

// arguments: mutex name, "ready" event, "go" event, "release" or "abandon".
// Takes the mutex, says so, and either releases it when told or ends owning it.
TEST_CHILD(HoldMutex)
{
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, arguments.at(0).c_str());
    const HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, arguments.at(1).c_str());
    const HANDLE go = OpenEventW(SYNCHRONIZE, FALSE, arguments.at(2).c_str());
    if (!mutex || !ready || !go || WaitForSingleObject(mutex, 10000) != WAIT_OBJECT_0)
        return 1;
    SetEvent(ready);
    if (arguments.at(3) == L"abandon")
        return 0;  // the process ends owning the mutex
    WaitForSingleObject(go, 30000);
    ReleaseMutex(mutex);
    return 0;
}

class HeldGlobalMutex : public RegistryTest {
protected:
    // A global lookup on another thread; true when it returned within the time.
    bool GlobalLookupEnds(DWORD milliseconds)
    {
        const std::wstring prefix = TestTag();
        done_ = false;
        std::thread lookup([this, prefix] {
            Memory::AccessLock access;
            Frame(Global, prefix, [&] { return memory->SearchIndexOrName(Global, 0, L"", access); });
            done_ = true;
        });
        const DWORD start = GetTickCount();
        while (!done_ && GetTickCount() - start < milliseconds)
            Sleep(10);
        const bool ended = done_;
        lookup_ = std::move(lookup);
        return ended;
    }

    void TearDown() override
    {
        if (lookup_.joinable())
            lookup_.join();
        RegistryTest::TearDown();
    }

    std::atomic<bool> done_{false};
    std::thread lookup_;
    const std::wstring ready = L"RegistryTests.Ready." + TestTag() + L"." + Pid();
    const std::wstring go = L"RegistryTests.Go." + TestTag() + L"." + Pid();
};

TEST_F(HeldGlobalMutex, BlocksGlobalLookupsOfThisProcessAndNotTerminalOnes)
{
    const Utils::Handle::Kernel readyEvent(NewEvent(ready)), goEvent(NewEvent(go));
    TestSupport::ChildProcess child(L"HoldMutex", {memory->RW_Global.Name(), ready, go, L"release"});
    ASSERT_EQ(WaitForSingleObject(readyEvent.Get(), 20000), WAIT_OBJECT_0);

    // Held briefly: every test process of the session shares this mutex.
    EXPECT_FALSE(GlobalLookupEnds(300));
    Memory::AccessLock access;
    EXPECT_NE(Frame(Terminal, L"", [&] { return memory->SearchIndexOrName(Terminal, 0, L"", access); }), nullptr);
    access.Release();
    SetEvent(goEvent.Get());
    lookup_.join();
    EXPECT_EQ(child.Wait(), 0);
}

TEST_F(HeldGlobalMutex, AbandonedByItsOwnerDoesNotBlock)
{
    const Utils::Handle::Kernel readyEvent(NewEvent(ready)), goEvent(NewEvent(go));
    TestSupport::ChildProcess child(L"HoldMutex", {memory->RW_Global.Name(), ready, go, L"abandon"});
    ASSERT_EQ(WaitForSingleObject(readyEvent.Get(), 20000), WAIT_OBJECT_0);
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_TRUE(GlobalLookupEnds(10000));
    EXPECT_TRUE(AnotherThreadTakes(ScopeMutexes(Global)));
}

// One thread writes to an area by name while another closes that area and
// makes another in the freed slot. Because the writer owns RW_ from its lookup
// to the end of its write, its value never lands in the other area.
TEST_F(RegistryTest, AWriteByNameNeverLandsInAnAreaThatTookOverTheSlot)
{
    constexpr unsigned __int64 Marker = 0x5A5A5A5A5A5A5A5Aull;
    std::atomic<bool> stop{false};
    std::atomic<int> failedWrites{0};
    std::thread writer([&] {
        while (!stop) {
            try {
                Memory::AccessLock access;
                if (Mapping* area = Area(Terminal, L"Race", L"Written", 8, access))
                    area->Write<unsigned long, unsigned __int64>(0, Marker);
            } catch (const std::wstring&) {
                ++failedWrites;  // the area was closed under the writer's feet
            }
        }
    });
    int landed = 0;
    int failedRounds = 0;
    for (int round = 0; round < 150; ++round) {
        try {
            Frame(Terminal, L"Race", [&] { return memory->SynchronCloseAll(Terminal, L"Written"); });
            {
                Memory::AccessLock access;
                Area(Terminal, L"Race", L"Other", 8, access);
            }
            Sleep(round % 3);
            {
                Memory::AccessLock access;
                if (Mapping* other =
                        Frame(Terminal, L"Race", [&] { return memory->SearchIndexOrName(Terminal, -1, L"Other", access); }))
                    landed += other->Read<unsigned __int64, unsigned long>(0) == Marker;
            }
            Frame(Terminal, L"Race", [&] { return memory->SynchronCloseAll(Terminal, L"Other"); });
        } catch (const std::wstring&) {
            ++failedRounds;
        }
    }
    stop = true;
    writer.join();
    EXPECT_EQ(landed, 0);
    EXPECT_EQ(failedWrites, 0);
    EXPECT_EQ(failedRounds, 0);
}

// InitMemory takes each scope's General_ before it touches the scope's table:
// while another thread holds the terminal scope's General_ from its
// commutation, InitMemory waits on that scope, and goes on once it is let go.
TEST_F(RegistryTest, InitMemoryWaitsForAScopesGeneralHeldByACommutation)
{
    const Utils::Handle::Kernel commuted(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const Utils::Handle::Kernel letGo(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread holder([&] {
        Memory::Commutation commutation(*memory, Terminal, L"");
        SetEvent(commuted.Get());
        WaitForSingleObject(letGo.Get(), 20000);
    });
    EXPECT_EQ(WaitForSingleObject(commuted.Get(), 10000), WAIT_OBJECT_0);
    std::atomic<bool> done{false};
    std::thread init([&] {
        memory->InitMemory(30, 70, 120);
        done = true;
    });
    Sleep(300);
    EXPECT_FALSE(done) << "InitMemory went on while another thread held General_";
    SetEvent(letGo.Get());
    holder.join();
    init.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(Frame(Terminal, L"", [&] { return memory->SynchronMemoryFree(Terminal); }), 70);
}

// ---------------------------------------------------------------- returned strings

TEST(SyncText, EveryThreadKeepsItsTextUntilItsOwnNextStore)
{
    Utils::Smart::Pointer<MT::SyncText> texts = MT::SyncText::Instance();
    std::atomic<int> changed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 300; ++round) {
                // Lengths vary so that every store may move its buffer.
                const std::wstring wide(1 + (round * 7 + t) % 200, static_cast<wchar_t>(L'A' + t));
                const std::string narrow(1 + (round * 5 + t) % 150, static_cast<char>('a' + t));
                const wchar_t* w = texts->StoreW(wide);
                const char* n = texts->StoreA(narrow);
                Sleep(0);
                changed += std::wstring(w) != wide;
                changed += std::string(n) != narrow;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(changed, 0);
}

TEST(SyncText, StoresTheWholeTextWithATerminatingZero)
{
    Utils::Smart::Pointer<MT::SyncText> texts = MT::SyncText::Instance();
    const wchar_t* empty = texts->StoreW(L"");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], L'\0');

    const wchar_t* inner = texts->StoreW(std::wstring(L"ab\0cd", 5));
    EXPECT_EQ(std::wstring(inner, 6), std::wstring(L"ab\0cd\0", 6));
    EXPECT_EQ(std::wstring(inner), L"ab");

    // A store of the other width leaves the wide text in place.
    const char* narrow = texts->StoreA("narrow");
    EXPECT_STREQ(narrow, "narrow");
    EXPECT_EQ(std::wstring(inner, 5), std::wstring(L"ab\0cd", 5));
}

// Texts of threads that have ended are let go as more threads come; the text
// of a thread that still runs stays where its pointer says.
TEST(SyncText, ThreadsComingAndGoingLeaveALivingThreadsTextInPlace)
{
    Utils::Smart::Pointer<MT::SyncText> texts = MT::SyncText::Instance();
    const std::wstring kept(40, L'K');
    const wchar_t* own = texts->StoreW(kept);
    for (int round = 0; round < 200; ++round)
        std::thread([&] { texts->StoreW(std::wstring(40, L'x')); }).join();
    EXPECT_EQ(std::wstring(own), kept);
}

// The wide stores of many new threads let go of ended threads' wide buffers
// only: a narrow text that a thread was given and handed on before it ended
// stays in place until the next narrow store. The text is large, so freeing it
// gives its pages back and reading it would fault.
TEST(SyncText, StoresOfOneWidthLeaveTheOtherWidthsTextsOfEndedThreads)
{
    Utils::Smart::Pointer<MT::SyncText> texts = MT::SyncText::Instance();
    const std::string handedOn(1 << 20, 'N');
    const char* narrow = nullptr;
    std::thread([&] { narrow = texts->StoreA(handedOn); }).join();
    for (int round = 0; round < 40; ++round)
        std::thread([&] { texts->StoreW(std::wstring(40, L'w')); }).join();
    const std::vector<std::string> laterAllocations(4, std::string(1 << 20, 'z'));
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(std::string(narrow), handedOn);
}
