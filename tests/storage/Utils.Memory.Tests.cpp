#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iomanip>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "FailureText.h"
#include "TempFolder.h"
#include "Utils.Memory.Fixture.h"
#include "Utils.Memory.h"

namespace {

using MemoryTests::AreaTest;
using MemoryTests::Bytes;
using MemoryTests::GeneralSetSignature;
using MemoryTests::OffsetTooLarge;
using MemoryTests::Source;
using MemoryTests::ViewOfFileSignature;
using TestSupport::CaughtFailure;
using TestSupport::ExpectedFailure;
using TestSupport::FilesIn;
using Utils::Memory::Mapping;

constexpr const char* CreateSignature =
    "void *__cdecl Utils::Memory::Mapping::Create(void *const ,const " TEST_WSTRING
    " &,const unsigned __int64,const bool)";
constexpr const char* CloseHandleSignature = "bool __cdecl Utils::Memory::Mapping::Close(void *const )";
constexpr const char* SetPathTempSignature =
    "void __cdecl Utils::Memory::Mapping::SetPathTemp(const " TEST_WSTRING " &)";
constexpr const char* GeneralViewOfFileSignature =
    "void *__cdecl Utils::Memory::Mapping::GeneralViewOfFile(void *const ,const unsigned __int64,const unsigned "
    "__int64)";

constexpr unsigned __int64 AllOnes = ~0ULL;

Bytes Pattern(size_t count)
{
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    return bytes;
}

HANDLE OpenCallerFile(const std::wstring& path, DWORD access)
{
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// ---------------------------------------------------------------------------
// Creation, the temporary file and closing

using MappingTest = AreaTest;

TEST_F(MappingTest, CreateRoundsToPagesAndBacksTheAreaWithANamedTempFile)
{
    struct Case {
        unsigned __int64 asked, size;
    };
    for (const Case c : {Case{1, 4096}, Case{4096, 4096}, Case{4097, 8192}}) {
        Mapping area;
        const std::wstring name = AreaName(L"." + std::to_wstring(c.asked));
        void* const section = area.Create(nullptr, name, c.asked, true);
        EXPECT_EQ(area.SizeMemory, c.size);
        EXPECT_EQ(area.Handles, (std::vector<void*>{nullptr, section}));
        EXPECT_EQ(area.NameMapping, name);
        EXPECT_FALSE(area.UserFile);

        // Folder, the name with its backslash turned into "_", the clock's CRC, ".tmp".
        const std::wstring prefix = folder.Path() + L"\\Global_UtilsMemoryTest.";
        EXPECT_EQ(area.FileTemp.rfind(prefix, 0), 0u) << area.FileTemp;
        EXPECT_NE(area.FileTemp.find(L"." + std::to_wstring(c.asked) + L"_0x"), std::wstring::npos);
        EXPECT_TRUE(area.FileTemp.ends_with(L".tmp"));
        EXPECT_EQ(TestSupport::FileLength(area.FileTemp), static_cast<long long>(c.size));
        EXPECT_EQ(area.HandleFile, area.Hdd->HandleValue());
        area.AutoClose = true;
    }
    EXPECT_TRUE(FilesIn(folder.Path()).empty()) << "AutoClose deletes the temporary files";
}

TEST_F(MappingTest, TempFilePathHashesTheClockTextAndKeepsTheNameInsideTheFolder)
{
    // The CRC of the text "abc" is 0x04C5A6CD, written without leading zeros.
    EXPECT_EQ(Mapping::TempFilePath(L"C:\\Temp\\", L"Global\\LumeaGlobal.pfx.Quotes", L"abc"),
              L"C:\\Temp\\Global_LumeaGlobal.pfx.Quotes_0x4C5A6CD.tmp");
    // Every character a file name may not hold (or that acts as a wildcard)
    // becomes "_"; dots and spaces stay.
    EXPECT_EQ(Mapping::TempFilePath(L"C:\\Temp\\", L"a\\..\\b/c:d*e?f\"g<h>i|j\x01k l.m", L"abc"),
              L"C:\\Temp\\a_.._b_c_d_e_f_g_h_i_j_k l.m_0x4C5A6CD.tmp");
}

// Names differing only in case are two areas but one file name to the file
// system; made within one millisecond, they still get a file each.
TEST_F(MappingTest, NamesThatGiveOneFileNameStillGetATemporaryFileEach)
{
    std::vector<std::unique_ptr<Mapping>> areas;
    for (int i = 0; i < 100; ++i) {
        for (const std::wstring spelling : {L".case", L".CASE"}) {
            areas.push_back(std::make_unique<Mapping>());
            areas.back()->AutoClose = true;
            const std::wstring name = AreaName(spelling + std::to_wstring(i));
            const std::wstring failure = CaughtFailure([&] {
                areas.back()->Create(nullptr, name, 1, true);
                throw std::wstring();
            });
            ASSERT_TRUE(failure.empty()) << "pair " << i << " was not created";
        }
    }
    EXPECT_EQ(FilesIn(folder.Path()).size(), areas.size());
}

TEST_F(MappingTest, TempFileIsDeletedOnlyByAnAutoClosingMappingAndNeverACallersFile)
{
    std::wstring kept;
    {
        Mapping area;
        area.Create(nullptr, AreaName(L".kept"), 100, true);
        kept = area.FileTemp;
    }
    EXPECT_TRUE(TestSupport::FileExists(kept)) << "without AutoClose the file stays";

    std::wstring deleted;
    {
        Mapping area;
        area.AutoClose = true;
        area.Create(nullptr, AreaName(L".deleted"), 100, true);
        deleted = area.FileTemp;
        ASSERT_TRUE(TestSupport::FileExists(deleted));
    }
    EXPECT_FALSE(TestSupport::FileExists(deleted));

    const std::wstring callerPath = folder / L"caller.bin";
    ASSERT_TRUE(TestSupport::WriteFileBytes(callerPath, std::string(4096, 'c')));
    const HANDLE callerFile = OpenCallerFile(callerPath, GENERIC_READ | GENERIC_WRITE);
    {
        Mapping area;
        area.AutoClose = true;
        area.Create(callerFile, AreaName(L".caller"), 4096, true);
        EXPECT_TRUE(area.UserFile);
        EXPECT_TRUE(area.FileTemp.empty());
        area.CloseAndReset(true);
        EXPECT_EQ(area.Handles, std::vector<void*>{nullptr});
        EXPECT_TRUE(area.NameMapping.empty());
    }
    EXPECT_TRUE(TestSupport::IsOpenHandle(callerFile));
    EXPECT_TRUE(TestSupport::FileExists(callerPath));
    CloseHandle(callerFile);
}

TEST_F(MappingTest, InvalidHandleValueIsNoFile)
{
    Mapping area;
    area.AutoClose = true;
    area.Create(INVALID_HANDLE_VALUE, AreaName(), 10, true);
    EXPECT_FALSE(area.UserFile);
    EXPECT_FALSE(area.FileTemp.empty());
    EXPECT_EQ(area.HandleFile, area.Hdd->HandleValue());
    EXPECT_TRUE(TestSupport::FileExists(area.FileTemp));
}

TEST_F(MappingTest, SizeZeroWithACallersFileTakesTheFileSize)
{
    const std::wstring path = folder / L"five.bin";
    ASSERT_TRUE(TestSupport::WriteFileBytes(path, "hello"));
    const HANDLE file = OpenCallerFile(path, GENERIC_READ | GENERIC_WRITE);
    {
        Mapping area;
        area.Create(file, AreaName(), 0, true);
        EXPECT_EQ(area.SizeMemory, 5u);
        char text[8] = {};
        EXPECT_TRUE(area.GeneralRead(0, text, 8));
        EXPECT_STREQ(text, "hello");
        const std::wstring failure = CaughtFailure([&] { area.GeneralRead(5, text, 1); });
        EXPECT_EQ(failure, ExpectedFailure(failure, ViewOfFileSignature, Source, OffsetTooLarge(area.NameMapping, 5, 5)));
        area.CloseAndReset(true);
    }
    EXPECT_EQ(TestSupport::FileLength(path), 5) << "the caller's file keeps its length";
    CloseHandle(file);
}

// A creation that fails leaves the slot free, with no file and no handle of
// its own behind it, whatever made it fail.
TEST_F(MappingTest, FailedFirstCreationLeavesTheSlotFreeWithNothingBehind)
{
    const std::wstring emptyPath = folder / L"empty.bin";
    const std::wstring readOnlyPath = folder / L"readonly.bin";
    ASSERT_TRUE(TestSupport::WriteFileBytes(emptyPath, ""));
    ASSERT_TRUE(TestSupport::WriteFileBytes(readOnlyPath, std::string(4096, 'r')));
    const HANDLE emptyFile = OpenCallerFile(emptyPath, GENERIC_READ | GENERIC_WRITE);
    const HANDLE readOnlyFile = OpenCallerFile(readOnlyPath, GENERIC_READ);
    const HANDLE otherKind = CreateMutexW(nullptr, FALSE, AreaName(L".mutex").c_str());
    {
        // The first temporary file, the clock and the hash are made once before counting handles.
        Mapping warm;
        warm.AutoClose = true;
        warm.Create(nullptr, AreaName(L".warm"), 1, true);
    }
    // The first exception a process throws makes the system open handles of its own.
    try {
        throw std::wstring(L"warm");
    } catch (const std::wstring&) {
    }
    const std::vector<std::wstring> callerFiles = FilesIn(folder.Path());

    struct Case {
        const char* what;
        HANDLE file;
        std::wstring name;
        unsigned __int64 size;
        std::wstring message;  // empty: not checked
        DWORD lastError;       // 0: the message carries none
    };
    const std::wstring badName = L"No\\Such\\Namespace." + std::to_wstring(GetCurrentProcessId());
    const std::vector<Case> cases = {
        {"read-only caller's file", readOnlyFile, AreaName(L".ro"), 4096,
         L"Файловое отображение \"" + AreaName(L".ro") + L"\" не создано.", ERROR_ACCESS_DENIED},
        {"empty caller's file, size from the file", emptyFile, AreaName(L".empty0"), 0,
         L"Файловое отображение \"" + AreaName(L".empty0") + L"\" не создано.", ERROR_FILE_INVALID},
        {"name the system refuses", nullptr, badName, 100, L"", 0},
        {"name of another kind of object", nullptr, AreaName(L".mutex"), 100, L"", 0},
        {"no size and no file", nullptr, AreaName(L".zero"), 0,
         L"В файловом отображении \"\"\nне выделена память при отсутствии дескриптора пользовательского файла.", 0},
        {"empty name", nullptr, L"", 100, L"Отсутствует имя файлового отображения.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mapping area;
        const HANDLE next = TestSupport::NextHandleValue();
        const std::wstring failure = CaughtFailure([&] { area.Create(c.file, c.name, c.size, true); });
        if (!c.message.empty()) {
            const auto expected = c.lastError ? ExpectedFailure(failure, CreateSignature, Source, c.message, c.lastError)
                                              : ExpectedFailure(failure, CreateSignature, Source, c.message);
            EXPECT_EQ(failure, expected);
        }
        EXPECT_TRUE(area.NameMapping.empty());
        EXPECT_EQ(area.Handles, std::vector<void*>{nullptr});
        EXPECT_EQ(area.HandleFile, nullptr);
        EXPECT_FALSE(area.UserFile);
        EXPECT_EQ(FilesIn(folder.Path()), callerFiles);
        EXPECT_EQ(TestSupport::NextHandleValue(), next) << "a handle was left open";
    }

    // A temporary file that cannot be made (its folder is gone).
    {
        Mapping area;
        area.PathTemp = folder / L"gone\\";
        const HANDLE next = TestSupport::NextHandleValue();
        CaughtFailure([&] { area.Create(nullptr, AreaName(L".disk"), 100, true); });
        EXPECT_TRUE(area.NameMapping.empty());
        EXPECT_TRUE(area.FileTemp.empty());
        EXPECT_EQ(TestSupport::NextHandleValue(), next);
    }
    CloseHandle(emptyFile);
    CloseHandle(readOnlyFile);
    CloseHandle(otherKind);
}

// An empty name is refused also by an area that has a name of its own: it
// keeps its section, and no temporary file without a name part is made.
TEST_F(MappingTest, CreateWithAnEmptyNameFailsAndLeavesACreatedAreaAsItWas)
{
    Mapping area;
    area.AutoClose = true;
    void* const section = area.Create(nullptr, AreaName(), 4096, true);
    area.GeneralWrite(10, "kept", 4);
    const std::vector<std::wstring> files = FilesIn(folder.Path());

    const std::wstring failure = CaughtFailure([&] { area.Create(nullptr, L"", 8192, true); });
    EXPECT_EQ(failure, ExpectedFailure(failure, CreateSignature, Source, L"Отсутствует имя файлового отображения."));
    EXPECT_EQ(area.NameMapping, AreaName());
    EXPECT_EQ(area.Handles, (std::vector<void*>{nullptr, section}));
    EXPECT_EQ(area.SizeMemory, 4096u);
    EXPECT_EQ(FilesIn(folder.Path()), files);
    EXPECT_EQ(Peek(area, 10, 4), (Bytes{'k', 'e', 'p', 't'}));
}

TEST_F(MappingTest, OpenAddsTheCurrentHandleAndCloseClosesThemAll)
{
    Mapping area;
    area.AutoClose = true;
    void* const created = area.Create(nullptr, AreaName(), 4096, true);
    void* const opened = area.Open(AreaName());
    EXPECT_EQ(area.Handles, (std::vector<void*>{nullptr, created, opened}));
    EXPECT_TRUE(area.Close());
    EXPECT_EQ(area.Handles, std::vector<void*>{nullptr});
    EXPECT_FALSE(TestSupport::IsOpenHandle(created));
    EXPECT_FALSE(TestSupport::IsOpenHandle(opened));
    EXPECT_EQ(area.NameMapping, AreaName()) << "closed but still named";

    // A handle that is not in the list is closed and the list left alone.
    const HANDLE stray = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EXPECT_TRUE(area.Close(stray));
    EXPECT_FALSE(TestSupport::IsOpenHandle(stray));
    EXPECT_EQ(area.Handles, std::vector<void*>{nullptr});

    void* const bogus = reinterpret_cast<void*>(0x1234);
    const std::wstring failure = CaughtFailure([&] { area.Close(bogus); });
    EXPECT_EQ(failure, ExpectedFailure(failure, CloseHandleSignature, Source,
                                       L"Не закрыт системный дескриптор: 0x0000000000001234", ERROR_INVALID_HANDLE));
}

// Closing one handle of the list takes out only that handle: the section
// lives on through the other, and closing the area with its reset then
// deletes the temporary file even without AutoClose.
TEST_F(MappingTest, CloseOfOneListedHandleKeepsTheOthersAndResetDeletesTheTempFile)
{
    Mapping area;
    void* const created = area.Create(nullptr, AreaName(), 4096, true);
    void* const opened = area.Open(AreaName());
    ASSERT_TRUE(area.GeneralWrite(10, "kept", 4));

    EXPECT_TRUE(area.Close(opened));
    EXPECT_EQ(area.Handles, (std::vector<void*>{nullptr, created}));
    EXPECT_FALSE(TestSupport::IsOpenHandle(opened));
    EXPECT_TRUE(TestSupport::IsOpenHandle(created));
    char text[5] = {};
    ASSERT_TRUE(area.GeneralRead(10, text, 4));
    EXPECT_STREQ(text, "kept");

    const std::wstring tempFile = area.FileTemp;
    ASSERT_TRUE(TestSupport::FileExists(tempFile));
    area.CloseAndReset(true);
    EXPECT_EQ(area.Handles, std::vector<void*>{nullptr});
    EXPECT_FALSE(TestSupport::IsOpenHandle(created));
    EXPECT_FALSE(TestSupport::FileExists(tempFile));
}

TEST_F(MappingTest, SetDefaultKeepsTheSectionAliveForTheNextCreate)
{
    Mapping area;
    area.Create(nullptr, AreaName(), 4096, true);
    const std::wstring firstFile = area.FileTemp;
    area.GeneralWrite(10, "kept", 4);
    area.SetDefault();
    EXPECT_TRUE(area.NameMapping.empty());

    area.Create(nullptr, AreaName(), 4096, true);
    EXPECT_TRUE(area.FileTemp.empty()) << "the section was found: no new temporary file";
    EXPECT_EQ(area.HandleFile, nullptr);
    char text[5] = {};
    area.GeneralRead(10, text, 4);
    EXPECT_STREQ(text, "kept");
    area.CloseAndReset(true);
    EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::wstring>{firstFile.substr(folder.Path().size() + 1)});
}

TEST_F(MappingTest, ConstructionRefusesATempFolderThatDoesNotExist)
{
    const std::wstring missing = folder / L"missing";
    SetEnvironmentVariableW(L"TEMP", missing.c_str());
    const std::wstring failure = CaughtFailure([] { Mapping area; });
    EXPECT_EQ(failure, ExpectedFailure(failure, SetPathTempSignature, Source,
                                       L"Установлен несуществующий путь к каталогу временных файлов:\r\n\"" +
                                           missing + L"\\\""));
}

// A reset never fails for the folder's sake: when "TEMP" cannot be taken, the
// Mapping keeps no folder and takes "TEMP" when it next makes a temporary
// file, which is refused only while "TEMP" is still wrong.
TEST_F(MappingTest, AResetThatCannotTakeTempKeepsNoFolderAndTakesTempAtTheNextTemporaryFile)
{
    const std::wstring missing = folder / L"missing";
    Mapping area;
    area.Create(nullptr, AreaName(L".first"), 100, true);
    SetEnvironmentVariableW(L"TEMP", missing.c_str());
    area.CloseAndReset(true);
    EXPECT_TRUE(area.NameMapping.empty());
    EXPECT_TRUE(area.PathTemp.empty());
    EXPECT_TRUE(FilesIn(folder.Path()).empty());

    const std::wstring failure = CaughtFailure([&] { area.Create(nullptr, AreaName(L".second"), 100, true); });
    EXPECT_EQ(failure, ExpectedFailure(failure, SetPathTempSignature, Source,
                                       L"Установлен несуществующий путь к каталогу временных файлов:\r\n\"" +
                                           missing + L"\\\""));
    EXPECT_TRUE(area.PathTemp.empty()) << "the refused folder is not kept";
    EXPECT_TRUE(area.NameMapping.empty());
    EXPECT_EQ(area.Handles, std::vector<void*>{nullptr});

    SetEnvironmentVariableW(L"TEMP", folder.Path().c_str());
    area.AutoClose = true;
    area.Create(nullptr, AreaName(L".third"), 100, true);
    EXPECT_EQ(area.PathTemp, folder.Path() + L"\\");
    EXPECT_TRUE(TestSupport::FileExists(area.FileTemp));
}

// "C:\" names the root of drive C; cut off its separator it would be the
// current folder of drive C.
TEST_F(MappingTest, TempAtADriveRootKeepsItsSeparator)
{
    SetEnvironmentVariableW(L"TEMP", L"C:\\");
    Mapping area;
    EXPECT_EQ(area.PathTemp, L"C:\\");
    area.AutoClose = true;
    area.Create(nullptr, AreaName(), 100, true);
    const std::wstring file = area.FileTemp;
    EXPECT_EQ(file.rfind(L"C:\\Global_UtilsMemoryTest.", 0), 0u) << file;
    EXPECT_TRUE(TestSupport::FileExists(file));
    area.CloseAndReset(true);
    EXPECT_FALSE(TestSupport::FileExists(file));
}

// ---------------------------------------------------------------------------
// Views

class ViewTest : public AreaTest {
protected:
    void SetUp() override
    {
        area.AutoClose = true;
        area.Create(nullptr, AreaName(), AreaSize, true);
    }
    static constexpr unsigned __int64 AreaSize = 1048576;
    Mapping area;
};

TEST_F(ViewTest, ViewStartsAtTheGranularityBoundaryAndEndsAtAPageOrTheAreaEnd)
{
    ASSERT_EQ(area.Granularity, 65536u);
    ASSERT_EQ(area.SizePage, 4096u);
    struct Case {
        unsigned __int64 offset, count, start, inView, length;
    };
    const Case cases[] = {
        {100, 50, 0, 100, 4096},
        {70000, 100, 65536, 4464, 8192},
        {1048000, 1000, 983040, 64960, 65536},
        {100, 0, 0, 100, AreaSize},
        {100, AllOnes, 0, 100, AreaSize},
        {AreaSize - 1, 1, 983040, 65535, 65536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        void* const address = area.ViewOfFile(c.offset, c.count);
        EXPECT_EQ(address, area.AddressProjection);
        EXPECT_TRUE(area.ProjectionActive);
        EXPECT_EQ(area.StartProjection, c.start);
        EXPECT_EQ(area.OffsetInProjection, c.inView);
        EXPECT_EQ(area.SizeProjection, c.length);
        EXPECT_EQ(area.FilePointer, c.offset);
        area.UnViewOfFile();
        EXPECT_EQ(area.AddressProjection, nullptr);
    }

    const std::wstring failure = CaughtFailure([&] { area.ViewOfFile(AreaSize, 1); });
    EXPECT_EQ(failure, ExpectedFailure(failure, ViewOfFileSignature, Source,
                                       OffsetTooLarge(area.NameMapping, AreaSize, AreaSize)));
}

TEST_F(ViewTest, ByteOperationMapsItsOwnViewAndCopiesOnlyTheBytesInsideTheArea)
{
    const Bytes pattern = Pattern(8);
    ASSERT_TRUE(area.GeneralWrite(AreaSize - 8, pattern.data(), 8));
    EXPECT_EQ(area.AddressProjection, nullptr);
    EXPECT_FALSE(area.ProjectionActive);

    unsigned char read[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    ASSERT_TRUE(area.GeneralRead(AreaSize - 2, read, 4));
    EXPECT_EQ(Bytes(read, read + 4), (Bytes{pattern[6], pattern[7], 0xEE, 0xEE}));

    // A write across the end stores only what fits.
    ASSERT_TRUE(area.GeneralWrite(AreaSize - 3, "\x01\x02\x03\x04\x05", 5));
    EXPECT_EQ(Peek(area, AreaSize - 3, 3), (Bytes{1, 2, 3}));
    EXPECT_EQ(area.AddressProjection, nullptr);
}

TEST_F(ViewTest, HeldViewServesEveryAccessInsideItAndAnAccessPastTheEndDoesNotMoveIt)
{
    char* const projection = static_cast<char*>(area.ViewOfFile(0, 0));
    ASSERT_TRUE(area.GeneralWrite(70000, "abc", 3));
    EXPECT_EQ(area.AddressProjection, projection);
    EXPECT_TRUE(area.ProjectionActive);
    EXPECT_EQ(std::string(projection + 70000, 3), "abc");

    unsigned char tail[8] = {};
    ASSERT_TRUE(area.GeneralRead(AreaSize - 2, tail, 8));
    EXPECT_EQ(area.AddressProjection, projection) << "the projection's address stays valid";
    EXPECT_EQ(area.StartProjection, 0u);
    EXPECT_EQ(area.SizeProjection, AreaSize);

    ASSERT_TRUE(area.GeneralSet(AreaSize - 1, 1, AllOnes));
    EXPECT_EQ(area.AddressProjection, projection);
    EXPECT_EQ(projection[AreaSize - 1], 1);
}

TEST_F(ViewTest, AccessOutsideAHeldViewMovesItAndTheNewViewStaysHeld)
{
    area.ViewOfFile(0, 100);
    ASSERT_EQ(area.SizeProjection, 4096u);
    ASSERT_TRUE(area.GeneralWrite(70000, "xyz", 3));
    EXPECT_TRUE(area.ProjectionActive);
    ASSERT_NE(area.AddressProjection, nullptr);
    EXPECT_EQ(area.StartProjection, 65536u);
    EXPECT_EQ(area.SizeProjection, 8192u);
    EXPECT_EQ(std::string(area.AddressProjection + area.OffsetInProjection, 3), "xyz");
}

TEST_F(ViewTest, PointerViewStaysHeldAndServesTheNextRead)
{
    void* pointer = nullptr;
    ASSERT_TRUE(area.GeneralPointer(200, pointer, 16));
    EXPECT_TRUE(area.ProjectionActive);
    EXPECT_EQ(pointer, area.AddressProjection + 200);
    memcpy(pointer, "via pointer", 11);
    char text[12] = {};
    char* const held = area.AddressProjection;
    ASSERT_TRUE(area.GeneralRead(200, text, 11));
    EXPECT_STREQ(text, "via pointer");
    EXPECT_EQ(area.AddressProjection, held);
}

TEST_F(ViewTest, AreaWithoutHandlesOrSizeRefusesEveryView)
{
    area.Close();
    const std::wstring noHandles = CaughtFailure([&] { area.ViewOfFile(0, 1); });
    EXPECT_EQ(noHandles, ExpectedFailure(noHandles, ViewOfFileSignature, Source,
                                         L"В файловом отображении \"" + AreaName() +
                                             L"\" отсутствуют системные дескрипторы."));

    Mapping opened;  // opened only: its size is not known
    area.Create(nullptr, AreaName(), AreaSize, true);
    opened.Open(AreaName());
    const std::wstring zero = CaughtFailure([&] { opened.ViewOfFile(0, 1); });
    EXPECT_EQ(zero, ExpectedFailure(zero, ViewOfFileSignature, Source,
                                    L"Размер файлового отображения \"" + AreaName() + L"\" равен нулю."));
}

TEST_F(ViewTest, GeneralViewOfFileRefusesStartsAndLengthsOffThePageGrid)
{
    void* const section = area.Handles.back();
    const std::wstring head = L"\nВ файловом отображении \"" + AreaName() + L"\"\n";
    area.FilePointer = 70000;
    struct Case {
        void* handle;
        unsigned __int64 start, bytes;
        std::wstring message;
    };
    const Case cases[] = {
        {nullptr, 0, 0, L"Не введён системный дескриптор файлового отображения \"" + AreaName() + L"\"."},
        {section, 100, 0,
         head + L"начало проекции не кратно размеру страницы памяти.\nНачало проекции: 100\nРазмер страницы памяти: 4096"},
        {section, 0, 100,
         head + L"размер проекции не кратно размеру страницы памяти.\nРазмер проекции: 100\nРазмер страницы памяти: 4096"},
        {section, 131072, 0,
         head + L"проекция начинается после положения файлового указателя.\nПоложение файлового указателя: 70000"
                L"\nНачало проекции: 131072"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start + c.bytes);
        const std::wstring failure = CaughtFailure([&] { area.GeneralViewOfFile(c.handle, c.start, c.bytes); });
        EXPECT_EQ(failure, ExpectedFailure(failure, GeneralViewOfFileSignature, Source, c.message));
    }
}

TEST_F(MappingTest, ViewTheSystemRefusesIsReportedWithItsError)
{
    const std::wstring path = folder / L"readonly.bin";
    ASSERT_TRUE(TestSupport::WriteFileBytes(path, std::string(8192, 'r')));
    const HANDLE file = OpenCallerFile(path, GENERIC_READ);
    Mapping area;
    area.Protection = PAGE_READONLY;  // a read-only section, asked for a writable view
    area.Create(file, AreaName(), 8192, true);

    const std::wstring failure = CaughtFailure([&] { area.ViewOfFile(100, 100); });
    SetLastError(ERROR_ACCESS_DENIED);
    const std::wstring description = Utils::Error::DescriptionW();
    std::wostringstream handle;
    handle << std::hex << std::uppercase << std::setw(16) << std::setfill(L'0')
           << reinterpret_cast<uintptr_t>(area.Handles.back());
    const std::wstring message = L"\nВ файловое отображение \"" + AreaName() +
                                 L"\".\nСистемный дескриптор файлового отображения: " + handle.str() +
                                 L"\nПоложение файлового указателя: 100\nНачало проекции: 0"
                                 L"\nРазмер проекции: 4096\nНачало проекции, старшие 32 бита: 0"
                                 L"\nНачало проекции, младшие 32 бита: 0\nРазмер страницы памяти: 4096"
                                 L"\nРазмер выделенной памяти: 8192\nНе получен начальный адрес." +
                                 description;
    EXPECT_EQ(failure, ExpectedFailure(failure, GeneralViewOfFileSignature, Source, message));
    EXPECT_EQ(area.AddressProjection, nullptr);
    EXPECT_FALSE(area.ProjectionActive);
    area.CloseAndReset(true);
    CloseHandle(file);
}

// ---------------------------------------------------------------------------
// A section smaller than the size recorded for it

// An area asked larger than the section it finds serves the section's bytes:
// an access that the section holds whole lands, one that runs past its end
// is refused with nothing moved (no part written, no part read), and one "to
// the end" stops at the section's end.
TEST_F(MappingTest, SectionSmallerThanTheAreaServesOnlyWholeAccessesInsideIt)
{
    Mapping owner;
    owner.AutoClose = true;
    owner.Create(nullptr, AreaName(), 4096, true);
    owner.GeneralSet(0, 0x55, 4096);
    EXPECT_EQ(owner.SizeSection, 4096u);

    Mapping larger;  // finds the existing 4096-byte section while asking for more
    larger.AutoClose = true;
    larger.Create(nullptr, AreaName(), 200000, true);
    ASSERT_EQ(larger.SizeMemory, 200704u);
    EXPECT_EQ(larger.SizeSection, 4096u);
    EXPECT_EQ(larger.SizeServed(), 4096u);
    Mapping opened;
    opened.Open(AreaName());
    EXPECT_EQ(opened.SizeSection, 4096u) << "an opened section is measured too";

    struct Refused {
        const char* what;
        unsigned __int64 offset;
        std::function<void()> run;
    };
    unsigned char read[200];
    std::memset(read, 0xEE, sizeof read);
    Bytes whole(200704, 0xEE);  // room for any cut the area could make
    const std::vector<Refused> refused = {
        {"read across the end", 4000, [&] { larger.GeneralRead(4000, read, 200); }},
        {"write across the end", 4090, [&] { larger.GeneralWrite(4090, "abcdefghij", 10); }},
        {"int across the end", 4094, [&] { larger.GeneralWrite(4094, "\x01\x02\x03\x04", 4); }},
        {"write up to the area's end", 4000, [&] { larger.GeneralWrite(4000, whole.data(), 0xFFFFFFF0ULL); }},
        {"write past the section", 100000, [&] { larger.GeneralWrite(100000, "x", 1); }},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.what);
        const std::wstring failure = CaughtFailure(c.run);
        EXPECT_EQ(failure, ExpectedFailure(failure, ViewOfFileSignature, Source,
                                           OffsetTooLarge(AreaName(), c.offset, 4096)));
        EXPECT_EQ(larger.AddressProjection, nullptr);
    }
    const std::wstring fill = CaughtFailure([&] { larger.GeneralSet(4094, 300, 2); });
    EXPECT_NE(fill.find(OffsetTooLarge(AreaName(), 4094, 4096)), std::wstring::npos) << "the fill's cause";
    const std::wstring pastArea = CaughtFailure([&] { larger.GeneralWrite(200704, "x", 1); });
    EXPECT_EQ(pastArea, ExpectedFailure(pastArea, ViewOfFileSignature, Source,
                                        OffsetTooLarge(AreaName(), 200704, 200704)));
    EXPECT_EQ(Peek(owner, 3990, 106), Bytes(106, 0x55)) << "nothing was written";
    EXPECT_EQ(Bytes(read, read + 200), Bytes(200, 0xEE)) << "nothing was read";

    // Accesses that end at the section's end land whole; "to the end" is cut there.
    ASSERT_TRUE(larger.GeneralWrite(4092, "WXYZ", 4));
    EXPECT_EQ(Peek(owner, 4092, 4), (Bytes{'W', 'X', 'Y', 'Z'}));
    ASSERT_TRUE(larger.GeneralRead(4000, whole.data(), AllOnes));
    EXPECT_EQ(Bytes(whole.begin(), whole.begin() + 96), Peek(owner, 4000, 96));
    EXPECT_EQ(Bytes(whole.begin() + 96, whole.end()), Bytes(whole.size() - 96, 0xEE));
    ASSERT_TRUE(larger.GeneralSet(4090, 1, AllOnes));
    EXPECT_EQ(Peek(owner, 4088, 8), (Bytes{0x55, 0x55, 1, 1, 1, 1, 1, 1}));

    // A projection covers the section, and an access inside it does not move it.
    char* const projection = static_cast<char*>(larger.ViewOfFile(0, larger.SizeMemory));
    EXPECT_EQ(larger.SizeProjection, 4096u);
    projection[4095] = 'P';
    EXPECT_EQ(Peek(owner, 4095, 1), Bytes{'P'});
    ASSERT_TRUE(larger.GeneralRead(4000, read, 96));
    EXPECT_EQ(larger.AddressProjection, projection);
    opened.Close();
}

// An access refused past the end of a small section must not leave its mark on
// the views of the full-sized section that the area gets later: a held view
// that ends inside the area is moved by an access that runs past it, and the
// whole access lands.
TEST_F(MappingTest, AccessRefusedPastASmallSectionDoesNotCutLaterViews)
{
    Mapping owner;
    owner.AutoClose = true;
    owner.Create(nullptr, AreaName(), 4096, true);
    Mapping area;
    area.AutoClose = true;
    area.Create(nullptr, AreaName(), 200000, true);  // finds the 4096-byte section
    CaughtFailure([&] { area.GeneralWrite(5000, "x", 1); });
    owner.CloseAndReset(true);
    area.Resize(200000);  // the only holder now: a new section of the full size

    area.ViewOfFile(0, 100);
    ASSERT_EQ(area.SizeProjection, 4096u);
    const Bytes pattern = Pattern(200);
    ASSERT_TRUE(area.GeneralWrite(4000, pattern.data(), pattern.size()));
    EXPECT_EQ(Peek(area, 4000, pattern.size()), pattern);
    EXPECT_EQ(area.StartProjection, 0u);
    EXPECT_EQ(area.SizeProjection, 8192u) << "the held view was moved around the access";
}

// ---------------------------------------------------------------------------
// Resize

TEST_F(ViewTest, ResizeKeepsTheBytesWithAndWithoutAHeldView)
{
    const Bytes pattern = Pattern(64);
    area.GeneralWrite(AreaSize - 64, pattern.data(), 64);

    EXPECT_EQ(area.Resize(2 * AreaSize), 2 * AreaSize);
    EXPECT_EQ(Peek(area, AreaSize - 64, 64), pattern);
    EXPECT_EQ(Peek(area, 2 * AreaSize - 8, 8), Bytes(8, 0));
    EXPECT_EQ(TestSupport::FileLength(area.FileTemp), static_cast<long long>(2 * AreaSize));
    EXPECT_EQ(area.AddressProjection, nullptr);

    char* const before = static_cast<char*>(area.ViewOfFile(0, 0));
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(area.Resize(3 * AreaSize), 3 * AreaSize);
    ASSERT_TRUE(area.ProjectionActive);
    ASSERT_EQ(area.AddressProjection, before) << "the held view stays at the address the host keeps";
    EXPECT_EQ(area.StartProjection, 0u);
    EXPECT_EQ(area.SizeProjection, 2 * AreaSize) << "the held view covers the old range";
    EXPECT_EQ(Bytes(area.AddressProjection + AreaSize - 64, area.AddressProjection + AreaSize), pattern);

    // An access beyond the old range moves the held view.
    ASSERT_TRUE(area.GeneralWrite(3 * AreaSize - 4, "end", 3));
    EXPECT_TRUE(area.ProjectionActive);
    EXPECT_EQ(area.StartProjection, 3 * AreaSize - 65536);
}

TEST_F(ViewTest, FailedResizeLeavesTheAreaAsItWas)
{
    const Bytes pattern = Pattern(64);
    area.GeneralWrite(1000, pattern.data(), 64);
    char* const held = static_cast<char*>(area.ViewOfFile(0, 0));

    // The system refuses a section this large, after the old one was closed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        CaughtFailure([&] { area.Resize(1ULL << 62); });
        EXPECT_EQ(area.SizeMemory, AreaSize);
        EXPECT_EQ(TestSupport::FileLength(area.FileTemp), static_cast<long long>(AreaSize));
        ASSERT_TRUE(area.ProjectionActive) << "the held view is the host's still";
        ASSERT_EQ(area.AddressProjection, held);
        held[2000] = 'h';
        EXPECT_EQ(Peek(area, 2000, 1), Bytes{'h'}) << "and it holds the area's bytes";
        EXPECT_EQ(area.SizeProjection, AreaSize);
        EXPECT_EQ(Bytes(area.AddressProjection + 1000, area.AddressProjection + 1064), pattern);
        unsigned char last = 0;
        EXPECT_TRUE(area.GeneralRead(AreaSize - 1, &last, 1));
    }
}

// A shrink below the held view's start could not keep the view: it is
// refused before the area lets its section go, on a file of its own and on
// the paging file alike, so the section handles and the view stay as they are.
TEST_F(MappingTest, ResizeWhoseHeldViewCannotBeMappedAgainLeavesTheAreaAsItWas)
{
    constexpr unsigned __int64 size = 262144;
    const Bytes pattern = Pattern(64);
    for (const bool onTempFile : {true, false}) {
        SCOPED_TRACE(onTempFile);
        const std::wstring name = AreaName(onTempFile ? L".file" : L".paging");
        Mapping area;
        area.AutoClose = true;
        if (onTempFile) {
            area.Create(nullptr, name, size, true);
        } else {
            Mapping owner;  // once it is gone, the area's section has no file of its own
            owner.AutoClose = true;
            owner.Create(nullptr, name, size, true);
            area.Create(nullptr, name, size, true);
            ASSERT_EQ(area.HandleFile, nullptr);
        }
        area.GeneralWrite(size - 64, pattern.data(), 64);
        char* const held = static_cast<char*>(area.ViewOfFile(size - 100, 10));  // from the boundary below
        const unsigned __int64 start = area.StartProjection;
        ASSERT_EQ(start, size - 65536);
        const std::vector<void*> handles = area.Handles;

        const std::wstring failure = CaughtFailure([&] { area.Resize(4096); });
        EXPECT_EQ(failure, ExpectedFailure(failure, ViewOfFileSignature, Source, OffsetTooLarge(name, start, 4096)));
        EXPECT_EQ(area.SizeMemory, size);
        EXPECT_EQ(area.Handles, handles);
        ASSERT_TRUE(area.ProjectionActive) << "the held view is the host's still";
        EXPECT_EQ(area.AddressProjection, held);
        EXPECT_EQ(area.StartProjection, start);
        EXPECT_EQ(area.SizeProjection, 65536u);
        EXPECT_EQ(Bytes(held + 65536 - 64, held + 65536), pattern);
        EXPECT_EQ(Peek(area, size - 64, 64), pattern);
        held[0] = 'h';
        EXPECT_EQ(Peek(area, start, 1), Bytes{'h'}) << "a write through it reaches the area";
    }
}

TEST_F(MappingTest, ResizeCarriesTheBytesOfASectionWithoutAFileOfItsOwn)
{
    Mapping owner;
    owner.Create(nullptr, AreaName(), 4096, true);
    Mapping guest;  // finds the section: no file of its own
    guest.AutoClose = true;
    guest.Create(nullptr, AreaName(), 4096, true);
    ASSERT_EQ(guest.HandleFile, nullptr);
    guest.GeneralWrite(4000, "carried", 7);
    owner.AutoClose = true;
    owner.CloseAndReset(true);  // the guest's handle is now the only one

    EXPECT_EQ(guest.Resize(8192), 8192u);
    char text[8] = {};
    guest.GeneralRead(4000, text, 7);
    EXPECT_STREQ(text, "carried");
    EXPECT_TRUE(guest.GeneralWrite(8000, "new", 3)) << "the new section has the new size";
}

std::wstring SmallerSectionRefusal(const std::wstring& name, unsigned __int64 asked, unsigned __int64 existing)
{
    return L"\nВ файловом отображении \"" + name +
           L"\"\nразмер не изменён: отображение уже существует с меньшим размером.\nЗапрошенный размер: " +
           std::to_wstring(asked) + L"\nРазмер существующего отображения: " + std::to_wstring(existing);
}

// Another holder keeps the section at its old size: the area cannot follow a
// larger size, so the resize is refused and the area stays as it was, whether
// the section lies on the area's own file or was found in existence. Once the
// area holds its section alone, the same enlargement works.
TEST_F(MappingTest, ResizeOverASmallerSectionHeldElsewhereIsRefusedAndLeavesTheAreaAsItWas)
{
    const Bytes pattern = Pattern(64);
    for (const bool ownFile : {true, false}) {
        SCOPED_TRACE(ownFile);
        const std::wstring name = AreaName(ownFile ? L".own" : L".found");
        Mapping maker;  // makes the section the area then finds
        maker.AutoClose = true;
        Mapping holder;  // only keeps the section open
        Mapping area;
        area.AutoClose = true;
        if (ownFile) {
            area.Create(nullptr, name, 4096, true);
            holder.Open(name);
        } else {
            maker.Create(nullptr, name, 4096, true);
            area.Create(nullptr, name, 4096, true);
            ASSERT_EQ(area.HandleFile, nullptr);
        }
        area.GeneralWrite(4000, pattern.data(), pattern.size());
        char* const held = static_cast<char*>(area.ViewOfFile(0, 0));
        const std::vector<std::wstring> files = FilesIn(folder.Path());

        for (const unsigned __int64 size : {4097ULL, 131072ULL}) {
            const std::wstring failure = CaughtFailure([&] { area.Resize(size); });
            const unsigned __int64 asked = (size + 4095) / 4096 * 4096;
            EXPECT_EQ(failure, ExpectedFailure(failure, CreateSignature, Source, SmallerSectionRefusal(name, asked, 4096)));
            EXPECT_EQ(area.SizeMemory, 4096u);
            EXPECT_EQ(area.SizeServed(), 4096u);
            ASSERT_TRUE(area.ProjectionActive) << "the held view is the host's still";
            EXPECT_EQ(area.AddressProjection, held);
            EXPECT_EQ(area.StartProjection, 0u);
            EXPECT_EQ(area.SizeProjection, 4096u);
            EXPECT_EQ(Bytes(area.AddressProjection + 4000, area.AddressProjection + 4064), pattern);
            EXPECT_EQ(area.HandleFile != nullptr, ownFile);
            EXPECT_EQ(FilesIn(folder.Path()), files) << "no temporary file is left behind";
        }
        EXPECT_EQ(area.Resize(4096), 4096u) << "the size the section has is no enlargement";

        holder.Close();
        maker.CloseAndReset(true);
        EXPECT_EQ(area.Resize(131072), 131072u);
        EXPECT_EQ(area.SizeServed(), 131072u);
        EXPECT_EQ(Peek(area, 4000, 64), pattern);
        EXPECT_TRUE(area.GeneralWrite(131000, "new", 3));
    }
}

// The section stays larger than the area elsewhere: a resize up to its size
// is served by it, and the temporary file made in case the section went with
// the area's handle is not left behind.
TEST_F(MappingTest, ResizeOnALargerSectionHeldElsewhereLeavesNoTemporaryFile)
{
    Mapping owner;
    owner.AutoClose = true;
    owner.Create(nullptr, AreaName(), 65536, true);
    owner.GeneralWrite(8000, "owner", 5);
    Mapping area;
    area.AutoClose = true;
    area.Create(nullptr, AreaName(), 4096, true);
    EXPECT_EQ(area.SizeSection, 65536u);
    EXPECT_EQ(area.SizeServed(), 4096u);
    const std::vector<std::wstring> files = FilesIn(folder.Path());

    EXPECT_EQ(area.Resize(8192), 8192u);
    EXPECT_EQ(area.SizeServed(), 8192u);
    EXPECT_EQ(area.HandleFile, nullptr);
    EXPECT_TRUE(area.FileTemp.empty());
    EXPECT_EQ(FilesIn(folder.Path()), files);
    EXPECT_EQ(Peek(area, 8000, 5), (Bytes{'o', 'w', 'n', 'e', 'r'}));
}

// The area's handle is the only one left on a section it has no file for. An
// enlargement that cannot make its temporary file lets nothing go; one whose
// new section fails after the old one is gone puts the old one back on the
// paging file. Either way the area keeps its size, bytes and held view, and
// grows once the cause is gone.
TEST_F(MappingTest, FailedEnlargementOfAnAreaWithoutAFileOfItsOwnKeepsItUsable)
{
    // The other process's section, on the paging file.
    const HANDLE other = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, AreaName().c_str());
    Mapping area;
    area.AutoClose = true;
    area.Create(nullptr, AreaName(), 4096, true);
    ASSERT_EQ(area.HandleFile, nullptr);
    const Bytes pattern = Pattern(64);
    area.GeneralWrite(4000, pattern.data(), pattern.size());
    CloseHandle(other);
    char* const held = static_cast<char*>(area.ViewOfFile(0, 0));
    const std::vector<void*> handles = area.Handles;
    const std::wstring tempFolder = area.PathTemp;

    area.PathTemp = folder / L"gone\\";
    const std::wstring noFile = CaughtFailure([&] { area.Resize(8192); });
    EXPECT_NE(noFile.find(L"Не открыт файл:\n\"" + area.PathTemp), std::wstring::npos) << noFile;
    EXPECT_EQ(area.Handles, handles) << "the section was not let go";
    EXPECT_EQ(area.AddressProjection, held) << "the held view was not touched";
    EXPECT_EQ(area.SizeMemory, 4096u);
    EXPECT_EQ(area.HandleFile, nullptr);
    EXPECT_TRUE(area.FileTemp.empty());
    EXPECT_TRUE(FilesIn(folder.Path()).empty());
    EXPECT_EQ(Bytes(held + 4000, held + 4064), pattern);

    area.PathTemp = tempFolder;
    CaughtFailure([&] { area.Resize(1ULL << 62); });  // the system refuses a section this large
    EXPECT_EQ(area.SizeMemory, 4096u);
    EXPECT_EQ(area.SizeServed(), 4096u);
    EXPECT_EQ(area.HandleFile, nullptr);
    EXPECT_TRUE(FilesIn(folder.Path()).empty()) << "the prepared file is gone again";
    ASSERT_TRUE(area.ProjectionActive) << "the held view is mapped again, where the host holds it";
    EXPECT_EQ(area.AddressProjection, held);
    EXPECT_EQ(area.StartProjection, 0u);
    EXPECT_EQ(area.SizeProjection, 4096u);
    EXPECT_EQ(Bytes(area.AddressProjection + 4000, area.AddressProjection + 4064), pattern);
    ASSERT_TRUE(area.GeneralWrite(4095, "w", 1));

    EXPECT_EQ(area.Resize(8192), 8192u);
    EXPECT_NE(area.HandleFile, nullptr);
    EXPECT_TRUE(TestSupport::FileExists(area.FileTemp));
    EXPECT_EQ(Peek(area, 4000, 64), pattern);
    EXPECT_EQ(Peek(area, 4095, 1), Bytes{'w'});
    EXPECT_TRUE(area.GeneralWrite(8000, "new", 3));
}

// ---------------------------------------------------------------------------
// Fill failures

TEST_F(ViewTest, FillFailureIsReplacedByTheNotFilledTextAroundTheCause)
{
    const std::wstring failure = CaughtFailure([&] { area.GeneralSet(AreaSize, 1, 1); });
    const std::wstring message = L"В файловом отображении \"" + AreaName() + L"\" память не заполнена.";
    const size_t at = failure.rfind(message);
    ASSERT_NE(at, std::wstring::npos) << failure;
    // The caught text, without the line feed that closes the outer text.
    const std::wstring cause = failure.substr(at + message.size(), failure.size() - at - message.size() - 1);
    EXPECT_EQ(cause, ExpectedFailure(cause, ViewOfFileSignature, Source, OffsetTooLarge(AreaName(), AreaSize, AreaSize)));
    EXPECT_EQ(failure, ExpectedFailure(failure, GeneralSetSignature, Source, message + cause));
    EXPECT_EQ(area.AddressProjection, nullptr);
}

// ---------------------------------------------------------------------------
// Two processes

TEST_CHILD(ReadAndAnswerThroughTheArea)
{
    Mapping area;
    area.Create(nullptr, arguments.at(0), 4096, true);
    char text[6] = {};
    area.GeneralRead(100, text, 5);
    if (std::string(text) != "hello")
        return 1;
    area.GeneralWrite(200, "world", 5);
    area.Close();
    return 0;
}

// Holds the area that the test's process made and reads its bytes; then waits
// for the owner to close it and reads them again, or waits to be killed.
TEST_CHILD(HoldTheAreaPastItsOwnersClose)
{
    const std::wstring& name = arguments.at(0);
    Mapping area;
    area.AutoClose = true;
    area.Create(nullptr, name, 4096, true);
    if (!area.FileTemp.empty())
        return 2;  // the owner's section was not found
    char text[6] = {};
    area.GeneralRead(100, text, 5);
    if (std::string(text) != "hello")
        return 1;
    const HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, (name + L".ready").c_str());
    const HANDLE closed = OpenEventW(SYNCHRONIZE, FALSE, (name + L".closed").c_str());
    SetEvent(ready);
    if (arguments.at(1) == L"killed")
        Sleep(INFINITE);
    if (WaitForSingleObject(closed, 60000) != WAIT_OBJECT_0)
        return 3;
    std::memset(text, 0, sizeof text);
    area.GeneralRead(100, text, 5);
    CloseHandle(ready);
    CloseHandle(closed);
    return std::string(text) == "hello" ? 0 : 4;
}

// True once no file is at the path; a process that was killed lets its handles
// go a moment after its end is signalled.
bool GoneSoon(const std::wstring& path)
{
    for (int waited = 0; waited < 10000 && TestSupport::FileExists(path); waited += 20)
        Sleep(20);
    return !TestSupport::FileExists(path);
}

// A temporary file goes with the last holder of its section, in whichever
// process: a close here leaves it, bytes and all, to the process that still
// maps it, and it is gone once that process closes the area or is killed.
TEST_F(MappingTest, ATemporaryFileStaysWhileAnotherProcessHoldsItAndGoesWithTheLastHolder)
{
    for (const std::wstring mode : {L"closes", L"killed"}) {
        SCOPED_TRACE(std::string(mode.begin(), mode.end()));
        const std::wstring name = AreaName(L"." + mode);
        const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, (name + L".ready").c_str());
        const HANDLE closed = CreateEventW(nullptr, TRUE, FALSE, (name + L".closed").c_str());
        Mapping area;
        area.Create(nullptr, name, 4096, true);
        area.GeneralWrite(100, "hello", 5);
        const std::wstring file = area.FileTemp;
        TestSupport::ChildProcess holder(L"HoldTheAreaPastItsOwnersClose", {name, mode});
        ASSERT_EQ(WaitForSingleObject(ready, 60000), WAIT_OBJECT_0);

        // What closing the area by name does: its handles closed, the Mapping reset.
        area.Close();
        area.SetDefault();
        EXPECT_TRUE(TestSupport::FileExists(file)) << "another process still maps it";
        if (mode == L"killed")
            TerminateProcess(holder.Handle(), 9);
        else
            SetEvent(closed);
        EXPECT_EQ(holder.Wait(), mode == L"killed" ? 9 : 0);
        EXPECT_TRUE(GoneSoon(file));
        CloseHandle(ready);
        CloseHandle(closed);
    }
}

TEST_F(MappingTest, SecondProcessFindsTheAreaByNameAndSharesItsBytes)
{
    Mapping area;
    area.AutoClose = true;
    area.Create(nullptr, AreaName(), 4096, true);
    area.GeneralWrite(100, "hello", 5);
    EXPECT_EQ(TestSupport::RunChild(L"ReadAndAnswerThroughTheArea", {AreaName()}), 0);
    char text[6] = {};
    area.GeneralRead(200, text, 5);
    EXPECT_STREQ(text, "world");
    EXPECT_EQ(FilesIn(folder.Path()).size(), 1u) << "the second process made no temporary file";
}


// arguments: area name, "ready" event, "go" event. Holds a 4096-byte section
// of the name, with a text at 4000, until told to go.
TEST_CHILD(HoldASmallSection)
{
    Mapping area;
    area.AutoClose = true;
    area.Create(nullptr, arguments.at(0), 4096, true);
    area.GeneralWrite(4000, "child", 5);
    const HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, arguments.at(1).c_str());
    const HANDLE go = OpenEventW(SYNCHRONIZE, FALSE, arguments.at(2).c_str());
    if (ready == nullptr || go == nullptr)
        return 1;
    SetEvent(ready);
    return WaitForSingleObject(go, 30000) == WAIT_OBJECT_0 ? 0 : 2;
}

TEST_F(MappingTest, AreaOnASmallerSectionOfAnotherProcessGrowsOnlyOnceThatProcessLetsItGo)
{
    const std::wstring ready = AreaName(L".ready"), go = AreaName(L".go");
    const HANDLE readyEvent = CreateEventW(nullptr, TRUE, FALSE, ready.c_str());
    const HANDLE goEvent = CreateEventW(nullptr, TRUE, FALSE, go.c_str());
    TestSupport::ChildProcess child(L"HoldASmallSection", {AreaName(), ready, go});
    ASSERT_EQ(WaitForSingleObject(readyEvent, 20000), WAIT_OBJECT_0);

    Mapping area;
    area.AutoClose = true;
    area.Create(nullptr, AreaName(), 8192, true);
    EXPECT_EQ(area.SizeMemory, 8192u);
    EXPECT_EQ(area.SizeServed(), 4096u);
    const std::wstring cut = CaughtFailure([&] { area.GeneralWrite(4094, "1234", 4); });
    EXPECT_EQ(cut, ExpectedFailure(cut, ViewOfFileSignature, Source, OffsetTooLarge(AreaName(), 4094, 4096)));
    const std::wstring refused = CaughtFailure([&] { area.Resize(131072); });
    EXPECT_EQ(refused,
              ExpectedFailure(refused, CreateSignature, Source, SmallerSectionRefusal(AreaName(), 131072, 4096)));
    EXPECT_EQ(area.SizeMemory, 8192u) << "the area is as it was";

    SetEvent(goEvent);
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_EQ(area.Resize(131072), 131072u);
    EXPECT_EQ(Peek(area, 4000, 5), (Bytes{'c', 'h', 'i', 'l', 'd'}));
    ASSERT_TRUE(area.GeneralWrite(4094, "1234", 4));
    EXPECT_EQ(Peek(area, 4094, 4), (Bytes{'1', '2', '3', '4'}));
    CloseHandle(readyEvent);
    CloseHandle(goEvent);
}

}  // namespace
