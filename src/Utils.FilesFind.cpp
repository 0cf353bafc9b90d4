#include "Utils.FilesFind.h"

#include <shellapi.h>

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
