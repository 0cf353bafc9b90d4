/*
 * Exercises `Utils::FileHdd` over scratch files: `Init` binds a path or a handle, `Create` opens
 * it, `Resize` sets its length, and `Close` or `Release` ends it. Other tests cover path
 * splitting, deletion on last close, and 64-bit pointer moves. Every failure is caught as text and
 * compared whole with `ExpectedFailure`, built from the method's signature, the source name, the
 * message and the system error. Most failing steps must also leave the handle closed. A final loop
 * checks that repeated use leaves no handle open.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "FailureText.h"
#include "TempFolder.h"
#include "Utils.FileHdd.h"
#include "Utils.Strings.h"

namespace {

using TestSupport::CaughtFailure;
using TestSupport::ExpectedFailure;
using TestSupport::FileLength;
using TestSupport::IsOpenOn;

// The source name that the failure texts carry in their place records.
constexpr const char* Source = "Utils.FileHdd";
// The method signatures as they appear in failure texts; `TEST_WSTRING` supplies the spelling of
// the wide string type inside them.
constexpr const char* InitSignature =
    "void __cdecl Utils::FileHdd::Init(const " TEST_WSTRING " &,void *const ,const bool,const bool)";
constexpr const char* CreateSignature =
    "void *__cdecl Utils::FileHdd::_Create(const " TEST_WSTRING " &,const unsigned long)";
constexpr const char* SetPointerSignature =
    "__int64 __cdecl Utils::FileHdd::_SetPointer(void *const ,const int,const __int64)";
constexpr const char* SetEndPhysicalSignature = "void __cdecl Utils::FileHdd::SetEndPhysical(void *const )";
constexpr const char* SizeEx64Signature = "__int64 __cdecl Utils::FileHdd::_SizeEx64(void *const )";
constexpr const char* ReadSignature =
    "unsigned __int64 __cdecl Utils::FileHdd::_Read(void *const ,void *const ,const unsigned __int64)";
constexpr const char* CloseSignature = "void __cdecl Utils::FileHdd::_Close(void *const )";
constexpr const char* CheckHandleSignature =
    "void __cdecl Utils::FileHdd::CheckHandle(const " TEST_WSTRING " &,void *const )";

// Failure texts show paths wrapped in double quotes.
std::wstring Quoted(const std::wstring& path)
{
    return L"\"" + path + L"\"";
}

// The name of the object's named event is its path with each backslash turned into an underscore,
// e.g. `C:\t\a.tmp` gives `Utils::FileHdd_Event_C:_t_a.tmp`.
std::wstring EventName(const std::wstring& path)
{
    return L"Utils::FileHdd_Event_" + Utils::String::ReplaceW(path, L'\\', L'_');
}

// Each test gets its own scratch folder from `TestSupport::TempFolder`; paths are formed with
// `folder / name`.
class FileHddTest : public testing::Test {
protected:
    TestSupport::TempFolder folder;
};

// The road of an area's temporary file: bound by path, created (emptying what
// was there), set to one byte, closed by its owner.
TEST_F(FileHddTest, BackingFileIsCreatedEmptySizedToOneByteAndClosed)
{
    const std::wstring path = folder / L"area.tmp";
    // Old contents let the zero length after `Create` prove that it empties an existing file.
    ASSERT_TRUE(TestSupport::WriteFileBytes(path, "old contents"));

    HANDLE handle = nullptr;
    {
        Utils::FileHdd hdd;
        // The third argument says whether the object owns the handle; `Init` only records the path
        // and opens nothing.
        hdd.Init(path, nullptr, true);
        EXPECT_EQ(hdd.Path, path);
        EXPECT_EQ(hdd.HandleValue(), nullptr);

        handle = hdd.Create();
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(hdd.HandleValue(), handle);
        EXPECT_EQ(FileLength(path), 0);

        // `Resize<int>` returns the new length, and the file on disk must match it.
        EXPECT_EQ(hdd.Resize<int>(1), 1);
        EXPECT_EQ(FileLength(path), 1);

        // Shared for reading and writing: another opener gets in.
        const HANDLE other = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(other, INVALID_HANDLE_VALUE);
        CloseHandle(other);

        // The file's event exists, signalled, under the path's name.
        const HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, EventName(path).c_str());
        ASSERT_NE(event, nullptr);
        // A zero timeout returns `WAIT_OBJECT_0` only if the event is already signalled.
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
        CloseHandle(event);

        hdd.Close();
        EXPECT_EQ(hdd.HandleValue(), nullptr);
        EXPECT_FALSE(IsOpenOn(handle, path));
        EXPECT_TRUE(TestSupport::FileExists(path));  // closing never deletes
    }
    // Once the object is destroyed, no handle to the event remains, so opening it by name fails.
    EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, EventName(path).c_str()), nullptr);
}

// Asked for, a file goes with its last handle, a section's included, and lets
// others open it only when they allow its deletion; Init asks for it no more.
TEST_F(FileHddTest, AFileAskedToGoWithItsLastHandleDoesSoOnlyThen)
{
    const std::wstring path = folder / L"passing.tmp";
    Utils::FileHdd hdd;
    hdd.Init(path, nullptr, true);
    // The request is made before `Create`, so the file is opened for deletion on its last close.
    hdd.DeleteOnClose();
    hdd.Create();
    hdd.Resize<int>(1);
    // The section holds its own reference to the file, which keeps the file alive after `Close`.
    const HANDLE section = CreateFileMappingW(hdd.HandleValue(), nullptr, PAGE_READWRITE, 0, 4096, nullptr);
    ASSERT_NE(section, nullptr);
    const HANDLE sharing = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
    // This opener does not share deletion rights, so the open is refused while the file is marked
    // to go.
    EXPECT_EQ(sharing, INVALID_HANDLE_VALUE) << "an opener that does not allow deletion is kept out";
    hdd.Close();
    EXPECT_TRUE(TestSupport::FileExists(path)) << "the section still holds it";
    CloseHandle(section);
    // Closing the section drops the last reference, and only then does the file disappear.
    EXPECT_FALSE(TestSupport::FileExists(path));

    // A fresh `Init` clears the deletion request, so this next file survives its close.
    hdd.Init(path, nullptr, true);
    hdd.Create();
    hdd.Close();
    EXPECT_TRUE(TestSupport::FileExists(path)) << "Init made the next file an ordinary one";
}

TEST_F(FileHddTest, ReleaseClosesOnlyAHandleTheObjectOwns)
{
    // Runs once owning and once not; after `Release` the handle must be closed only in the owning
    // case.
    for (const bool owns : {true, false}) {
        const std::wstring path = folder / L"owned.tmp";
        Utils::FileHdd hdd;
        hdd.Init(path, nullptr, owns);
        const HANDLE handle = hdd.Create();
        hdd.Release();
        EXPECT_EQ(hdd.HandleValue(), nullptr);
        EXPECT_TRUE(hdd.Path.empty());
        EXPECT_EQ(IsOpenOn(handle, path), !owns) << owns;
        if (!owns)
            CloseHandle(handle);
    }
}

TEST_F(FileHddTest, InitByHandleTakesThePathFromTheHandle)
{
    const std::wstring path = folder / L"by-handle.tmp";
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    {
        Utils::FileHdd hdd;
        // An empty path with a handle makes `Init` read the path back from the handle, and with
        // `false` the object never closes it.
        hdd.Init(L"", handle, false);
        EXPECT_EQ(hdd.HandleValue(), handle);
        EXPECT_EQ(hdd.NameFile, L"by-handle.tmp");
        // Drops the two characters of the drive letter and colon, since the system may return
        // another prefix; for `C:\T\x` only the last four characters `\T\x` are compared.
        ASSERT_GE(hdd.Path.size(), path.size() - 2);  // the system may spell the drive's prefix otherwise
        EXPECT_EQ(hdd.Path.substr(hdd.Path.size() - (path.size() - 2)), path.substr(2));
    }
    EXPECT_TRUE(IsOpenOn(handle, path));  // not the object's to close
    CloseHandle(handle);
}

// `Directory` keeps its trailing separator, and a path with no separator gives the whole path. The
// extension is taken after the last dot only, and a dot in a folder name is ignored.
TEST(FileHdd, SplitsThePathIntoItsParts)
{
    const struct {
        std::wstring path, directory, nameFile, nameNoExt, extension;
    } cases[] = {
        {L"C:\\dir.x\\name.tar.gz", L"C:\\dir.x\\", L"name.tar.gz", L"name.tar", L"gz"},
        {L"C:\\dir\\noext", L"C:\\dir\\", L"noext", L"noext", L""},
        {L"plain.txt", L"plain.txt", L"plain.txt", L"plain", L"txt"},
    };
    for (const auto& c : cases) {
        Utils::FileHdd hdd;
        hdd.Init(c.path, nullptr, true);
        EXPECT_EQ(hdd.Directory, c.directory) << c.path;
        EXPECT_EQ(hdd.NameFile, c.nameFile) << c.path;
        EXPECT_EQ(hdd.NameFileNoExt, c.nameNoExt) << c.path;
        EXPECT_EQ(hdd.Extension, c.extension) << c.path;
    }
}

TEST_F(FileHddTest, WritesReadsAndMovesThePointerBy64Bits)
{
    Utils::FileHdd hdd;
    hdd.Init(folder / L"data.tmp", nullptr, true);
    const HANDLE handle = hdd.Create();

    const char bytes[] = "\x01\x02\x03\x04\x05";
    EXPECT_EQ(hdd._Write(handle, bytes, 5), 5u);
    // A zero-length write and a zero-length read both return 0 and raise nothing.
    EXPECT_EQ(hdd._Write(handle, bytes, 0), 0u);
    EXPECT_EQ(hdd._SizeEx64(handle), 5);
    EXPECT_EQ(hdd._SetPointer(handle, FILE_BEGIN, 1), 1);
    char read[4] = {};
    EXPECT_EQ(hdd._Read(handle, read, 4), 4u);
    EXPECT_EQ(std::string(read, 4), std::string(bytes + 1, 4));
    EXPECT_EQ(hdd._Read(handle, read, 0), 0u);

    // Past 4 GiB: the high half of the distance is moved too; the file stays small.
    const __int64 beyond4GiB = (1LL << 32) + 7;
    EXPECT_EQ(hdd._SetPointer(handle, FILE_BEGIN, beyond4GiB), beyond4GiB);
    // Going back 7 from 2^32 + 7 gives exactly 2^32, so both halves take part in the arithmetic.
    EXPECT_EQ(hdd._SetPointer(handle, FILE_CURRENT, -7), 1LL << 32);
    // From the end of a 5-byte file, -2 gives position 3; moving past the end earlier did not grow
    // the file.
    EXPECT_EQ(hdd._SetPointer(handle, FILE_END, -2), 3);
    EXPECT_EQ(hdd._SizeEx64(handle), 5);
}

// Each failure with its whole text; the failing step leaves the file open or
// closed as its kind says.
TEST_F(FileHddTest, CreateInAMissingFolderFailsWithTheSystemError)
{
    const std::wstring path = folder / L"missing\\area.tmp";
    Utils::FileHdd hdd;
    hdd.Init(path, nullptr, true);
    // `CaughtFailure` runs the lambda and returns the text it throws.
    const std::wstring failure = CaughtFailure([&] { hdd.Create(); });
    EXPECT_EQ(failure, ExpectedFailure(failure, CreateSignature, Source,
                                       L"Не открыт файл:\n" + Quoted(path) +
                                           L"\r\nВыполняемые действия с файлом: CREATE_ALWAYS",
                                       ERROR_PATH_NOT_FOUND));
    // A failed open leaves the object with no handle.
    EXPECT_EQ(hdd.HandleValue(), nullptr);
}

TEST_F(FileHddTest, InitRefusesABadPathAndKeepsTheFileItHolds)
{
    const std::wstring good = folder / L"kept.tmp";
    Utils::FileHdd hdd;
    hdd.Init(good, nullptr, true);
    const HANDLE handle = hdd.Create();

    const std::wstring bad = L"C:\\a|b";
    // The path check's own failure text is captured separately, because `Init` nests it inside its
    // report.
    const std::wstring inner = CaughtFailure([&] { Utils::String::Path::Has(bad, false); });
    const std::wstring failure = CaughtFailure([&] { hdd.Init(bad, nullptr, true); });
    EXPECT_EQ(failure, ExpectedFailure(failure, InitSignature, Source,
                                       L"Указан не правильный путь:\n" + Quoted(bad) + L".\r\n\r\n" + inner));
    // A refused path changes nothing: the previous path and open handle stay.
    EXPECT_EQ(hdd.Path, good);
    EXPECT_EQ(hdd.HandleValue(), handle);
}

TEST_F(FileHddTest, InitWithoutPathOrHandleClosesTheFileAndFails)
{
    const std::wstring path = folder / L"first.tmp";
    Utils::FileHdd hdd;
    hdd.Init(path, nullptr, false);
    const HANDLE handle = hdd.Create();

    // With neither a path nor a handle, `Init` closes the held file even though the object was
    // told it does not own it, then throws.
    const std::wstring failure = CaughtFailure([&] { hdd.Init(L"", nullptr, true); });
    EXPECT_EQ(failure,
              ExpectedFailure(failure, InitSignature, Source,
                              L"Класс не инициализирован.\r\nДолжены быть указан путь к файлу или системный "
                              L"дескриптор файла."));
    EXPECT_FALSE(IsOpenOn(handle, path));  // closed although the object did not own it
    EXPECT_TRUE(hdd.Path.empty());
}

TEST(FileHdd, ABadOriginFailsBeforeTheHandleIsLookedAt)
{
    Utils::FileHdd hdd;
    // Origin 3 is none of `FILE_BEGIN`, `FILE_CURRENT` or `FILE_END`, so the call fails on the
    // origin before the null handle is examined.
    const std::wstring failure = CaughtFailure([&] { hdd._SetPointer(nullptr, 3, 0); });
    EXPECT_EQ(failure, ExpectedFailure(failure, std::string(SetPointerSignature) + "[f]", Source,
                                       L"Точка отсчета перемещения указателя указана неправильно."));
}

// The handle check nests the caller's report (in the object's wording) inside
// its own "detected" report.
TEST_F(FileHddTest, AMissingHandleIsReportedWithTheCallersPlace)
{
    const std::wstring path = folder / L"unopened.tmp";
    Utils::FileHdd hdd;
    hdd.Init(path, nullptr, true);
    // `Create` was never called, so the handle is null and the check fails.
    const std::wstring failure = CaughtFailure([&] { hdd._SizeEx64(hdd.HandleValue()); });

    // The text holds two place records: the first is the handle check's, the second the caller's.
    // Their line numbers are parsed out so that the expected text can be rebuilt exactly.
    const std::wstring marker = L"File: \"Utils.FileHdd\"\r\nLine: ";
    const size_t first = failure.find(marker);
    const size_t second = failure.find(marker, first + 1);
    ASSERT_NE(second, std::wstring::npos) << failure;
    const long checkLine = std::wcstol(failure.c_str() + first + marker.size(), nullptr, 10);
    const long callerLine = std::wcstol(failure.c_str() + second + marker.size(), nullptr, 10);

    // The inner report carries the class name and the caller's place; the outer one wraps it with
    // the check's place.
    const std::wstring inner = Utils::Error::ExceptionTextW(
        "class Utils::FileHdd", Utils::Error::PlaceW(SizeEx64Signature, Source, callerLine),
        L"Метод не может быть выполнен.\r\nОтсутствует системный дескриптор файла:\r\n" + Quoted(path) +
            L"\r\nВероятно, файл не открыт.");
    EXPECT_EQ(failure, Utils::Error::ExceptionTextW(
                           Utils::Error::PlaceW(std::string(CheckHandleSignature) + "[d]", Source, checkLine), inner,
                           false));
    EXPECT_NE(failure.find(L"Обнаружена ошибка методом \""), std::wstring::npos);
    EXPECT_NE(failure.find(L"Ошибка в методе \"Utils::FileHdd::__int64"), std::wstring::npos);
}

TEST_F(FileHddTest, AFailedMoveClosesTheFile)
{
    const std::wstring path = folder / L"closing.tmp";
    Utils::FileHdd hdd;
    hdd.Init(path, nullptr, true);
    const HANDLE handle = hdd.Create();
    // Seeking to -1 from the start gives `ERROR_NEGATIVE_SEEK`, and the failing move closes the
    // file.
    const std::wstring failure = CaughtFailure([&] { hdd._SetPointer(handle, FILE_BEGIN, -1); });
    EXPECT_EQ(failure, ExpectedFailure(failure, SetPointerSignature, Source,
                                       L"Не смещён файловый указатель в файле:\n" + Quoted(path), ERROR_NEGATIVE_SEEK));
    EXPECT_EQ(hdd.HandleValue(), nullptr);
    EXPECT_FALSE(IsOpenOn(handle, path));
}

// A section with a view over the file keeps the system from cutting it.
TEST_F(FileHddTest, AResizeTheSystemRefusesClosesTheFile)
{
    const std::wstring path = folder / L"mapped.tmp";
    Utils::FileHdd hdd;
    hdd.Init(path, nullptr, true);
    const HANDLE handle = hdd.Create();
    // Mapping 8192 bytes grows the file, and the mapped view then blocks any cut back to one byte.
    const HANDLE section = CreateFileMappingW(handle, nullptr, PAGE_READWRITE, 0, 8192, nullptr);
    ASSERT_NE(section, nullptr);
    void* const view = MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    ASSERT_NE(view, nullptr);

    // Setting the end fails with `ERROR_USER_MAPPED_FILE`, and the file is closed before the
    // failure is thrown.
    const std::wstring failure = CaughtFailure([&] { hdd.Resize<int>(1); });
    EXPECT_EQ(failure, ExpectedFailure(failure, SetEndPhysicalSignature, Source,
                                       L"Не зафиксирован физический размер файла:\n" + Quoted(path),
                                       ERROR_USER_MAPPED_FILE));
    EXPECT_EQ(hdd.HandleValue(), nullptr);
    EXPECT_FALSE(IsOpenOn(handle, path));
    // The view and section are released only after the check, so the file cannot be cut while they
    // exist.
    UnmapViewOfFile(view);
    CloseHandle(section);
}

TEST_F(FileHddTest, AShortReadFailsAtItsChunkAndClosesTheFile)
{
    const std::wstring path = folder / L"short.tmp";
    ASSERT_TRUE(TestSupport::WriteFileBytes(path, "abc"));
    Utils::FileHdd hdd;
    hdd.Init(path, nullptr, true);
    // Opens the existing file directly and hands the handle to the holder, so `Create` cannot
    // truncate the three bytes.
    const HANDLE handle = hdd._Create(path, OPEN_EXISTING);
    hdd.Handle.Reset(handle);
    char buffer[8] = {};
    // Asks for 8 bytes from a 3-byte file. The first chunk comes back short, the expected error
    // code is 0, and the file is closed.
    const std::wstring failure = CaughtFailure([&] { hdd._Read(handle, buffer, sizeof buffer); });
    EXPECT_EQ(failure, ExpectedFailure(failure, ReadSignature, Source,
                                       L"На итерации 0 не прочитаны данные из файла:\n" + Quoted(path), 0));
    EXPECT_EQ(hdd.HandleValue(), nullptr);
    EXPECT_FALSE(IsOpenOn(handle, path));
}

TEST_F(FileHddTest, AFailedCloseNamesTheHandleInSixteenHexDigits)
{
    const std::wstring path = folder / L"stale.tmp";
    Utils::FileHdd hdd;
    hdd.Init(path, nullptr, true);
    const HANDLE handle = hdd.Create();
    // Detaches the handle without closing it; closing it outside then leaves `_Close` a stale
    // value that fails with `ERROR_INVALID_HANDLE`.
    hdd.Handle.Release();
    CloseHandle(handle);

    wchar_t digits[17] = {};
    // The handle is printed as 16 uppercase, zero-padded hex digits, e.g. 0x1A4 becomes
    // `00000000000001A4`.
    swprintf(digits, 17, L"%016llX", static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(handle)));
    const std::wstring failure = CaughtFailure([&] { hdd._Close(handle); });
    EXPECT_EQ(failure, ExpectedFailure(failure, CloseSignature, Source,
                                       L"\nНе закрыт файл:\n" + Quoted(path) + L"\nСистемный дескриптор: " + digits,
                                       ERROR_INVALID_HANDLE));
    // A null handle is passed over without a failure.
    EXPECT_NO_THROW(hdd._Close(nullptr));
}

TEST_F(FileHddTest, LeavesNoHandleOpen)
{
    // The value from `NextHandleValue` taken before and after 20 rounds must match; a leaked
    // handle would change it.
    const HANDLE before = TestSupport::NextHandleValue();
    for (int i = 0; i < 20; ++i) {
        Utils::FileHdd hdd;
        hdd.Init(folder / (L"loop" + std::to_wstring(i % 3) + L".tmp"), nullptr, true);
        hdd.Create();
        hdd.Resize<int>(1);
        // Binding a new path closes the file the object holds.
        hdd.Init(folder / L"again.tmp", nullptr, true);  // closes the file held
        hdd.Create();
        try {
            hdd._SetPointer(hdd.HandleValue(), FILE_BEGIN, -1);  // fails and closes
        } catch (const std::wstring&) {
        }
    }
    EXPECT_EQ(TestSupport::NextHandleValue(), before);
}

}  // namespace
