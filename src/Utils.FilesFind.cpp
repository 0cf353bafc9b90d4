#include "Utils.FilesFind.h"

#include <shellapi.h>

#include <cwctype>

#include "Utils.Error.h"
#include "Utils.Strings.h"

namespace Utils {

namespace {

constexpr char SourceName[] = "Utils.FilesFind";
constexpr char StatusSignature[] =
    "unsigned short __cdecl Utils::FilesFind::Status(const class std::basic_string<wchar_t,struct "
    "std::char_traits<wchar_t>,class std::allocator<wchar_t> > &)";

using SectionLock = Utils::Sync::Lock<Utils::Sync::CriticalSection>;

// No confirmation, progress or error window of any kind; no FOF_ALLOWUNDO, so
// nothing goes to the recycle bin.
constexpr FILEOP_FLAGS ShellDeleteFlags =
    FOF_MULTIDESTFILES | FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI;

// The shell reads a list of names and expands wildcards in each; a path that
// would be read as more than one name, or as a pattern, is not one path.
bool IsSinglePath(const std::wstring& path)
{
    return !path.empty() && path.find(L'\0') == std::wstring::npos &&
           path.find_first_of(L"*?") == std::wstring::npos;
}

// A root folder written with its separator: a drive (C:\ ), a drive in long
// form (\\?\C:\ ), the current drive's root (\ ) or a network share
// (\\server\share\ ). A search cannot name a root, and cut off its separator
// C: would be the current folder of drive C, not its root.
bool IsRoot(const std::wstring& path)
{
    if (path.empty() || path.back() != L'\\')
        return false;
    std::wstring rest = path.substr(0, path.size() - 1);
    if (rest.empty())
        return true;
    if (rest.rfind(L"\\\\?\\UNC\\", 0) == 0)
        rest = L"\\\\" + rest.substr(8);
    else if (rest.rfind(L"\\\\?\\", 0) == 0)
        rest = rest.substr(4);
    if (rest.size() == 2 && rest[1] == L':' && std::iswalpha(rest[0]))
        return true;
    if (rest.size() < 5 || rest.rfind(L"\\\\", 0) != 0)
        return false;
    const auto separator = rest.find(L'\\', 2);
    return separator != std::wstring::npos && separator > 2 && separator + 1 < rest.size() &&
           rest.find(L'\\', separator + 1) == std::wstring::npos;
}

unsigned short StatusOfRoot(const std::wstring& root)
{
    const DWORD attributes = GetFileAttributesW(root.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return FilesFind::StatusAbsent;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FilesFind::StatusDirectory : FilesFind::StatusFile;
}

}  // namespace

FilesFind::FilesFind()
{
    Clear();
}

FilesFind::~FilesFind()
{
    Clear();
}

void FilesFind::Clear()
{
    SectionLock lock(&Section);
    FindFlags = 0;
    FindContext = 0;
    Connection = nullptr;
    Mode = ModeNone;
}

void FilesFind::SetLocal()
{
    SectionLock lock(&Section);
    Mode = ModeLocal;
    Connection = nullptr;
    FindFlags = 0;
    FindContext = 0;
}

unsigned short FilesFind::StatusLocal(const std::wstring& path)
{
    FilesFind search;
    search.SetLocal();
    return search.Status(path);
}

unsigned short FilesFind::Status(const std::wstring& path)
{
    SetLastError(0);
    WIN32_FIND_DATAW found{};
    if (Mode != ModeLocal)
        throw Utils::Error::ExceptionTextW(UTILS_PLACE(StatusSignature, SourceName),
                                           L"Класс не инициализирован для поиска файлов.\nНе определено где искать файлы.",
                                           false);

    if (IsRoot(path))
        return StatusOfRoot(path);
    const HANDLE search = FindFirstFileW(Utils::String::Path::TrimSlashW(path).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return StatusAbsent;
    SetLastError(0);
    if (!FindClose(search))
        throw Utils::Error::ExceptionTextW(UTILS_PLACE(StatusSignature, SourceName),
                                           L"Системный дескриптор поиска локальных файлов не закрыт.", true);
    return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? StatusDirectory : StatusFile;
}

bool ShellDeleteFiles(const std::wstring& from, const std::wstring&)
{
    if (!IsSinglePath(from))
        return false;
    std::wstring names = from;
    names.append(2, L'\0');

    SHFILEOPSTRUCTW request{};
    request.hwnd = nullptr;
    request.wFunc = FO_DELETE;
    request.pFrom = names.c_str();
    request.pTo = nullptr;
    request.fFlags = ShellDeleteFlags;
    request.fAnyOperationsAborted = TRUE;
    request.hNameMappings = nullptr;
    request.lpszProgressTitle = nullptr;
    SetLastError(0);
    return SHFileOperationW(&request) == 0 && !request.fAnyOperationsAborted;
}

bool ShellDeleteFile(const std::wstring& path)
{
    return ShellDeleteFiles(path, std::wstring());
}

}  // namespace Utils
