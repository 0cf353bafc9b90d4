/*
 * Tests `Utils::FilesFind::StatusLocal`, which sorts a path into directory, file or absent,
 * including drive roots and an unused drive. It also tests `Status`, which must fail when no
 * search mode is set. Finally it tests `Utils::ShellDeleteFile`: it must remove exactly one named
 * file and refuse patterns, hidden second names and the empty path. It must do this without
 * creating a window, which a CBT hook counts. A loop checks that none of these calls leaves a
 * handle open.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "FailureText.h"
#include "TempFolder.h"
#include "Utils.FilesFind.h"

namespace {

using TestSupport::CaughtFailure;
using TestSupport::ExpectedFailure;
using TestSupport::FileExists;

class FilesFindTest : public testing::Test {
protected:
    TestSupport::TempFolder folder;
};

TEST_F(FilesFindTest, StatusTellsAbsentFolderAndFile)
{
    ASSERT_TRUE(TestSupport::WriteFileBytes(folder / L"file.tmp", "x"));
    const struct {
        std::wstring path;
        unsigned short status;
    } cases[] = {
        {folder.Path(), Utils::FilesFind::StatusDirectory},
        {folder.Path() + L"\\", Utils::FilesFind::StatusDirectory},
        {folder / L"file.tmp", Utils::FilesFind::StatusFile},
        {folder / L"missing.tmp", Utils::FilesFind::StatusAbsent},
        {folder / L"missing\\file.tmp", Utils::FilesFind::StatusAbsent},
        {L"", Utils::FilesFind::StatusAbsent},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utils::FilesFind::StatusLocal(c.path), c.status) << c.path;
}

// A search finds no entry for a root, and a root cut off its separator ("C:")
// would name the current folder of the drive: a root keeps its separator.
TEST(FilesFind, ARootWithItsSeparatorIsADirectory)
{
    // Looks from Z down to D for a letter with no drive; bit 0 of the `GetLogicalDrives` mask is
    // A, so Z is bit 25.
    wchar_t unused = 0;
    for (wchar_t letter = L'Z'; letter >= L'D' && unused == 0; --letter)
        if ((GetLogicalDrives() & (1u << (letter - L'A'))) == 0)
            unused = letter;
    ASSERT_NE(unused, 0) << "every drive letter is taken";
    const struct {
        std::wstring path;
        unsigned short status;
    } cases[] = {
        {L"C:\\", Utils::FilesFind::StatusDirectory},
        {L"\\\\?\\C:\\", Utils::FilesFind::StatusDirectory},
        {L"\\", Utils::FilesFind::StatusDirectory},
        {std::wstring(1, unused) + L":\\", Utils::FilesFind::StatusAbsent},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utils::FilesFind::StatusLocal(c.path), c.status) << c.path;
}

TEST(FilesFind, StatusWithoutAModeFails)
{
    // A default-built search has no mode, so `Status` must fail with the full signature in its
    // text.
    Utils::FilesFind search;
    const std::wstring failure = CaughtFailure([&] { search.Status(L"C:\\"); });
    EXPECT_EQ(failure, ExpectedFailure(failure,
                                       "unsigned short __cdecl Utils::FilesFind::Status(const class "
                                       "std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class "
                                       "std::allocator<wchar_t> > &)",
                                       "Utils.FilesFind",
                                       L"Класс не инициализирован для поиска файлов.\nНе определено где искать файлы."));
}

// Counts the windows that the calling thread creates while the hook is set.
class WindowWatch {
public:
    // Hooks window creation for the current thread only; a null module handle is allowed for a
    // thread-local hook.
    WindowWatch() : hook_(SetWindowsHookExW(WH_CBT, &WindowWatch::Notice, nullptr, GetCurrentThreadId()))
    {
        // The count is static because the static callback cannot reach the instance, so each new
        // watch resets it; only one watch is meaningful at a time.
        created_ = 0;
    }
    WindowWatch(const WindowWatch&) = delete;
    WindowWatch& operator=(const WindowWatch&) = delete;
    ~WindowWatch() { UnhookWindowsHookEx(hook_); }

    bool Watching() const { return hook_ != nullptr; }
    int Created() const { return created_; }

private:
    static LRESULT CALLBACK Notice(int code, WPARAM wParam, LPARAM lParam)
    {
        // `HCBT_CREATEWND` arrives once for each window about to be created.
        if (code == HCBT_CREATEWND)
            ++created_;
        // Passes the notification on so that other hooks still see it.
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static inline int created_ = 0;
    HHOOK hook_;
};

TEST(FilesFind, TheWindowWatchSeesAWindowBeingMade)
{
    WindowWatch watch;
    ASSERT_TRUE(watch.Watching());
    // A message-only `STATIC` window proves that the hook counts a real creation as one.
    const HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    DestroyWindow(window);
    EXPECT_EQ(watch.Created(), 1);
}

// Exactly the one file named goes, silently; its neighbours stay.
TEST_F(FilesFindTest, ShellDeletionRemovesExactlyTheFileWithoutAWindow)
{
    const std::wstring target = folder / L"area.tmp";
    const std::wstring neighbours[] = {folder / L"area.tmpx", folder / L"area.tm", folder / L"other.tmp"};
    ASSERT_TRUE(TestSupport::WriteFileBytes(target, "x"));
    for (const auto& path : neighbours)
        ASSERT_TRUE(TestSupport::WriteFileBytes(path, "y"));

    WindowWatch watch;
    ASSERT_TRUE(watch.Watching());
    // The neighbours differ only by a trailing or missing character, or by name, and all survive,
    // so nothing is matched by prefix or pattern.
    EXPECT_TRUE(Utils::ShellDeleteFile(target));
    EXPECT_FALSE(FileExists(target));
    for (const auto& path : neighbours)
        EXPECT_TRUE(FileExists(path)) << path;

    // Deleting a file that is already gone returns false, and across both calls no window, such as
    // an error box, was created.
    EXPECT_FALSE(Utils::ShellDeleteFile(target));  // already gone: no error box either
    EXPECT_EQ(watch.Created(), 0);
}

// A pattern or a second name hidden behind a NUL is not one path: nothing is
// removed.
TEST_F(FilesFindTest, ShellDeletionRefusesWhatIsNotOnePath)
{
    const std::wstring first = folder / L"first.tmp";
    const std::wstring second = folder / L"second.tmp";
    ASSERT_TRUE(TestSupport::WriteFileBytes(first, "x"));
    ASSERT_TRUE(TestSupport::WriteFileBytes(second, "y"));

    // Wildcards, a second name after an embedded NUL, and the empty path are all refused, and
    // neither file is touched.
    const std::wstring refused[] = {
        folder / L"*.tmp",
        folder / L"first.tm?",
        first + std::wstring(1, L'\0') + second,
        L"",
    };
    for (const auto& path : refused)
        EXPECT_FALSE(Utils::ShellDeleteFile(path)) << path;
    EXPECT_TRUE(FileExists(first));
    EXPECT_TRUE(FileExists(second));
}

TEST_F(FilesFindTest, LeavesNoHandleOpen)
{
    const std::wstring path = folder / L"loop.tmp";
    // Twenty rounds of write, classify and delete must leave the `NextHandleValue` reading where
    // it started.
    const HANDLE before = TestSupport::NextHandleValue();
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(TestSupport::WriteFileBytes(path, "x"));
        EXPECT_EQ(Utils::FilesFind::StatusLocal(path), Utils::FilesFind::StatusFile);
        EXPECT_EQ(Utils::FilesFind::StatusLocal(folder.Path()), Utils::FilesFind::StatusDirectory);
        EXPECT_TRUE(Utils::ShellDeleteFile(path));
        EXPECT_EQ(Utils::FilesFind::StatusLocal(path), Utils::FilesFind::StatusAbsent);
    }
    EXPECT_EQ(TestSupport::NextHandleValue(), before);
}

}  // namespace
