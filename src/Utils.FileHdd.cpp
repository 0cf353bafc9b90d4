/*
 * Keeps one disk file behind a system handle and wraps the Win32 file calls on it. Init binds the
 * object to a path or an existing handle, splits the path and creates a named event. Create,
 * _SetPointer, SetEndPhysical, _SizeEx64, _Read, _Write and _Close then act on the handle held,
 * each under Section. Each handle check and each system call's failure is turned into a wide text
 * by Utils::Error; most of them close the handle involved before throwing. HandleValue and
 * CheckHandle both treat null and INVALID_HANDLE_VALUE as "no file open".
 */
#include "Utils.FileHdd.h"

#include <algorithm>
#include <iomanip>
#include <sstream>

#include "Utils.CodingStr.h"
#include "Utils.Error.h"
#include "Utils.StringBuffer.h"
#include "Utils.Strings.h"

namespace Utils {

namespace {

constexpr char SourceName[] = "Utils.FileHdd";

// Signature texts are spelled as Utils.Error.h expects, so that PlaceW can word the failure; each
// is passed to UTILS_PLACE together with SourceName.
constexpr char InitSignature[] =
    "void __cdecl Utils::FileHdd::Init(const " UTILS_WSTRING_SPELLING " &,void *const ,const bool,const bool)";
constexpr char CreateSignature[] =
    "void *__cdecl Utils::FileHdd::_Create(const " UTILS_WSTRING_SPELLING " &,const unsigned long)";
constexpr char ResizeSignature[] = "__int64 __cdecl Utils::FileHdd::Resize<int>(const int)";
constexpr char SetPointerSignature[] = "__int64 __cdecl Utils::FileHdd::_SetPointer(void *const ,const int,const __int64)";
constexpr char SetEndPhysicalSignature[] = "void __cdecl Utils::FileHdd::SetEndPhysical(void *const )";
constexpr char SizeEx64Signature[] = "__int64 __cdecl Utils::FileHdd::_SizeEx64(void *const )";
constexpr char ReadSignature[] =
    "unsigned __int64 __cdecl Utils::FileHdd::_Read(void *const ,void *const ,const unsigned __int64)";
constexpr char WriteSignature[] =
    "unsigned __int64 __cdecl Utils::FileHdd::_Write(void *const ,const void *const ,const unsigned __int64)";
constexpr char CloseSignature[] = "void __cdecl Utils::FileHdd::_Close(void *const )";
// The "[d]" tag gives this place the "detected" wording, because CheckHandle wraps the caller's
// failure instead of failing in a call of its own.
constexpr char CheckHandlePlace[] =
    "void __cdecl Utils::FileHdd::CheckHandle(const " UTILS_WSTRING_SPELLING " &,void *const )"
    "[d]";
constexpr char PathByHandleSignature[] =
    UTILS_WSTRING_SPELLING " __cdecl Utils::FileHdd::PathByHandle(void *const )";

// The object's class as the type information of the library's compiler names it.
constexpr char ClassName[] = "class Utils::FileHdd";

using SectionLock = Utils::Sync::Lock<Utils::Sync::CriticalSection>;

// CreateFileW reports failure with INVALID_HANDLE_VALUE, and an empty slot is null, so both mean
// no open file.
bool IsOpen(void* const handle) noexcept
{
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

std::wstring Quoted(const std::wstring& path)
{
    return L"\"" + path + L"\"";
}

// Some failures are also written out, one a line, for a console watching the
// process.
void WriteOut(const std::wstring& text)
{
    Utils::Error::WriteToConsole(text + L'\n');
}

// Moves count bytes in chunks of FileHdd::ChunkSize through
// move(offset, chunk) -> bytes moved. Returns the index of the chunk that the
// system failed or cut short, or npos when every chunk went through.
template <class Move>
unsigned __int64 MoveInChunks(const unsigned __int64 count, Move move)
{
    // The count is rounded up to whole chunks. For count 0x100000000 (one byte past ChunkSize)
    // this gives 2 chunks, 0xFFFFFFFF bytes and then 1 byte. A count of 0 gives no chunks and
    // returns npos at once.
    const unsigned __int64 chunks = count / FileHdd::ChunkSize + (count % FileHdd::ChunkSize != 0 ? 1 : 0);
    unsigned __int64 offset = 0;
    for (unsigned __int64 index = 0; index < chunks; ++index) {
        const auto chunk = static_cast<DWORD>(std::min(FileHdd::ChunkSize, count - offset));
        DWORD moved = 0;
        // A short transfer counts as a failure even when the call returned TRUE. The index
        // returned is zero-based.
        if (!move(offset, chunk, moved) || moved != chunk)
            return index;
        offset += moved;
    }
    return Utils::String::npos;
}

}  // namespace

FileHdd::FileHdd()
{
    SetDefault();
}

FileHdd::~FileHdd()
{
    // Each step has its own try so that a failing Release still lets the event close, and so that
    // nothing escapes the destructor.
    try {
        Release();
    } catch (...) {
    }
    try {
        EventFile.Close();
    } catch (...) {
    }
}

void FileHdd::SetDefault()
{
    SectionLock lock(&Section);
    OwnsHandle = true;
    Access = GENERIC_READ | GENERIC_WRITE;
    Attributes = FILE_ATTRIBUTE_NORMAL;
    Share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    Template = nullptr;
    Extension.clear();
    NameFile.clear();
    NameFileNoExt.clear();
    Directory.clear();
    // Release here only empties the slot. The handle is not closed, so the caller must close it
    // first if it is owned.
    Handle.Release();
    Path.clear();
}

void FileHdd::Init(const std::wstring& path, void* const handle, const bool ownsHandle, const bool)
{
    SectionLock lock(&Section);
    if (!path.empty()) {
        try {
            // Only a non-empty path is checked. An empty one is allowed when a handle is given,
            // because the path is then read from the handle.
            Utils::String::Path::Has(path, false);
        } catch (const std::wstring& inner) {
            throw Utils::Error::ExceptionTextW(UTILS_PLACE(InitSignature, SourceName),
                                               L"Указан не правильный путь:\n" + Quoted(path) + L".\r\n\r\n" + inner,
                                               false);
        }
    }
    // The held handle is closed even when the object does not own it, before SetDefault drops it.
    if (Handle)
        Close();
    SetDefault();

    // Assigned after SetDefault, which would otherwise reset it to true.
    OwnsHandle = ownsHandle;
    if (IsOpen(handle))
        Handle.Reset(handle);
    Path = path;
    // A handle given without a path makes PathByHandle fill Path. Its result is in the system's
    // final-path form, not in the caller's spelling.
    if (Path.empty() && Handle)
        Path = PathByHandle(HandleValue());
    if (Path.empty())
        throw Utils::Error::ExceptionTextW(
            UTILS_PLACE(InitSignature, SourceName),
            L"Класс не инициализирован.\r\nДолжены быть указан путь к файлу или системный дескриптор файла.", false);

    SplitPath();
    // Backslashes are replaced so that the event's name holds none. The name is therefore fixed by
    // the path alone.
    EventFile.Create(L"Utils::FileHdd_Event_" + Utils::String::ReplaceW(Path, L'\\', L'_'), 0, 1, INFINITE);
}

void FileHdd::SplitPath()
{
    SectionLock lock(&Section);
    if (Path.empty())
        return;
    Directory = Utils::String::Path::TrimNameFileCW(Path, 1, L'\\');
    const bool hasSlash = Path.find(L'\\') != std::wstring::npos;
    // std::min keeps substr from throwing out_of_range should Directory come out longer than Path.
    NameFile = hasSlash ? Path.substr(std::min(Directory.size(), Path.size())) : Path;
    NameFileNoExt = Utils::String::Path::NameFileNoExtW(Path);
    Extension = Utils::String::Path::ExtensionW(Path);
}

void FileHdd::DeleteOnClose()
{
    SectionLock lock(&Section);
    Attributes |= FILE_FLAG_DELETE_ON_CLOSE;
    Share |= FILE_SHARE_DELETE;
}

void* FileHdd::Create()
{
    SectionLock lock(&Section);
    if (Handle)
        Close();
    // If _Create throws, the previous handle is already closed and Handle stays empty.
    void* const created = _Create(Path, CREATE_ALWAYS);
    if (IsOpen(created))
        Handle.Reset(created);
    return HandleValue();
}

void* FileHdd::_Create(const std::wstring& path, const unsigned long disposition)
{
    SectionLock lock(&Section);
    Utils::String::Path::Has(path, false);
    SetLastError(0);
    void* const created = CreateFileW(path.c_str(), Access, Share, nullptr, disposition, Attributes, Template);
    // The open handle is returned before the last error is looked at. CREATE_ALWAYS on an existing
    // file succeeds but still sets a nonzero last error.
    if (IsOpen(created))
        return created;
    // Because the error was zeroed before the call, a nonzero value here comes from CreateFileW.
    // With none, the call returns null and throws nothing.
    if (GetLastError() != 0)
        throw Utils::Error::ExceptionTextW(UTILS_PLACE(CreateSignature, SourceName),
                                           L"Не открыт файл:\n" + Quoted(path) +
                                               L"\r\nВыполняемые действия с файлом: " + NameDisposition(disposition),
                                           true);
    return nullptr;
}

std::wstring FileHdd::NameDisposition(const unsigned long disposition)
{
    static const wchar_t* const names[] = {L"EMPTY",         L"CREATE_NEW", L"CREATE_ALWAYS", L"OPEN_EXISTING",
                                           L"OPEN_ALWAYS",   L"TRUNCATE_EXISTING"};
    // Indices 1 to 5 are the system's disposition codes, and 0 has the name "EMPTY". Any other
    // value, such as 7, is written as its decimal number "7".
    if (disposition < std::size(names))
        return names[disposition];
    return Utils::NumToStrW(disposition, Utils::NumRadixDecimal);
}

template <>
__int64 FileHdd::Resize<int>(const int size)
{
    SectionLock lock(&Section);
    _SetPointer(HandleValue(), FILE_BEGIN, size);
    SetEndPhysical(HandleValue());
    // The size read back is compared with the requested one. Resize(100) returns 100 only if the
    // file now really is 100 bytes long.
    const __int64 reached = _SizeEx64(HandleValue());
    if (reached == size)
        return reached;

    std::wostringstream text;
    text << L'\n'
         << L"Ошибка в методе \"Utils::FileHdd::()\"." << L'\n'
         << L"Размер файла изменён неверно." << L'\n'
         << L"Устанавливаемый размер: " << size << L'\n'
         << L"Установленный размер: " << reached << L'\n'
         << L"Файл закрыт.";
    // The file is closed before throwing, so after a failed Resize the object holds no handle.
    Close();
    throw Utils::Error::ExceptionTextW(UTILS_PLACE(ResizeSignature, SourceName), text.str(), false);
}

__int64 FileHdd::_SetPointer(void* const handle, const int origin, const __int64 distance)
{
    SectionLock lock(&Section);
    if (origin != FILE_BEGIN && origin != FILE_CURRENT && origin != FILE_END)
        throw Utils::Error::ExceptionTextW(UTILS_PLACE(std::string(SetPointerSignature) + "[f]", SourceName),
                                           L"Точка отсчета перемещения указателя указана неправильно.", false);
    CheckHandle(UTILS_PLACE(SetPointerSignature, SourceName), handle);

    LARGE_INTEGER position;
    position.QuadPart = distance;
    SetLastError(0);
    // The 64-bit distance is passed split: LowPart as the value and HighPart through the pointer,
    // which also receives the new high half. For distance 0x100000010, LowPart is 0x10 and
    // HighPart is 1.
    position.LowPart = SetFilePointer(handle, static_cast<LONG>(position.LowPart), &position.HighPart, origin);
    // Success is judged by the last error, not by the return value, since a low half of 0xFFFFFFFF
    // is also a valid position.
    if (GetLastError() != 0)
        CloseAndThrow(handle, Utils::Error::ExceptionTextW(UTILS_PLACE(SetPointerSignature, SourceName),
                                                           L"Не смещён файловый указатель в файле:\n" + Quoted(Path),
                                                           true));
    return position.QuadPart;
}

void FileHdd::SetEndPhysical(void* const handle)
{
    SectionLock lock(&Section);
    CheckHandle(UTILS_PLACE(SetEndPhysicalSignature, SourceName), handle);
    SetLastError(0);
    if (!SetEndOfFile(handle))
        CloseAndThrow(handle,
                      Utils::Error::ExceptionTextW(UTILS_PLACE(SetEndPhysicalSignature, SourceName),
                                                   L"Не зафиксирован физический размер файла:\n" + Quoted(Path), true));
}

__int64 FileHdd::_SizeEx64(void* const handle)
{
    SectionLock lock(&Section);
    CheckHandle(UTILS_PLACE(SizeEx64Signature, SourceName), handle);
    SetLastError(0);
    LARGE_INTEGER size{};
    // Unlike its siblings, this failure throws without closing the handle.
    if (!GetFileSizeEx(handle, &size))
        throw Utils::Error::ExceptionTextW(UTILS_PLACE(SizeEx64Signature, SourceName),
                                           L"Не получен размер файла:\n" + Quoted(Path), true);
    return size.QuadPart;
}

template <class Move>
unsigned __int64 FileHdd::MoveWhole(void* const handle, const unsigned __int64 count, const char* signature,
                                    const wchar_t* failedText, Move move)
{
    SectionLock lock(&Section);
    CheckHandle(UTILS_PLACE(signature, SourceName), handle);
    SetLastError(0);
    // The lambda fills moved for each chunk; see MoveInChunks for how chunks are counted.
    const unsigned __int64 failed = MoveInChunks(count, move);
    if (failed != Utils::String::npos)
        CloseAndThrow(handle, Utils::Error::ExceptionTextW(UTILS_PLACE(signature, SourceName),
                                                           L"На итерации " + Utils::NumToStrW(failed) + failedText +
                                                               Quoted(Path),
                                                           true));
    // On success the requested count is returned unchanged, since every chunk moved in full.
    return count;
}

unsigned __int64 FileHdd::_Read(void* const handle, void* const buffer, const unsigned __int64 count)
{
    return MoveWhole(handle, count, ReadSignature, L" не прочитаны данные из файла:\n",
                     [&](unsigned __int64 offset, DWORD chunk, DWORD& moved) {
                         // Each chunk goes to buffer plus offset, so the caller's buffer must hold
                         // count bytes.
                         return ReadFile(handle, static_cast<char*>(buffer) + offset, chunk, &moved, nullptr) != FALSE;
                     });
}

unsigned __int64 FileHdd::_Write(void* const handle, const void* const buffer, const unsigned __int64 count)
{
    return MoveWhole(handle, count, WriteSignature, L" не записаны данные в файл:\n",
                     [&](unsigned __int64 offset, DWORD chunk, DWORD& moved) {
                         return WriteFile(handle, static_cast<const char*>(buffer) + offset, chunk, &moved,
                                          nullptr) != FALSE;
                     });
}

void FileHdd::_Close(void* const handle)
{
    SectionLock lock(&Section);
    SetLastError(0);
    // A null or INVALID_HANDLE_VALUE handle returns quietly, as does a close the system accepts.
    if (!IsOpen(handle) || CloseHandle(handle))
        return;
    // The error code is saved at once and restored before ExceptionTextW. Building the text with
    // streams could change it, and the last-error part must describe CloseHandle's failure.
    const DWORD error = GetLastError();

    std::wostringstream text;
    text << L'\n'
         << L"Не закрыт файл:" << L'\n'
         << Quoted(Path) << L'\n'
         << L"Системный дескриптор: " << std::uppercase << std::hex << std::setfill(L'0') << std::setw(16)
         << reinterpret_cast<ULONG_PTR>(handle);
    const std::wstring message = text.str();
    SetLastError(error);
    const std::wstring failure =
        Utils::Error::ExceptionTextW(UTILS_PLACE(CloseSignature, SourceName), message, true);
    WriteOut(failure);
    throw failure;
}

void FileHdd::Close()
{
    SectionLock lock(&Section);
    // Cleared first: a handle the system refused to close is not tried again.
    _Close(Handle.Release());
}

void FileHdd::CheckHandle(const std::wstring& context, void* const handle)
{
    SectionLock lock(&Section);
    if (IsOpen(handle))
        return;
    // The caller's place text goes into the object form, prefixed with "Utils::FileHdd::". That
    // text then becomes the message of a second, detected-worded failure at this site.
    const std::wstring inner = Utils::Error::ExceptionTextW(
        ClassName, context,
        L"Метод не может быть выполнен.\r\nОтсутствует системный дескриптор файла:\r\n" + Quoted(Path) +
            L"\r\nВероятно, файл не открыт.");
    const std::wstring failure =
        Utils::Error::ExceptionTextW(UTILS_PLACE(CheckHandlePlace, SourceName), inner, false);
    WriteOut(failure);
    throw failure;
}

std::wstring FileHdd::PathByHandle(void* const handle)
{
    SectionLock lock(&Section);
    CheckHandle(UTILS_PLACE(PathByHandleSignature, SourceName), handle);
    Utils::_STRINGBUF<wchar_t> buffer(1ULL);
    SetLastError(0);
    // A 1-character buffer makes the first call return the length needed, terminator included.
    // Flags 0 ask for the normalized name with a drive-letter path.
    const DWORD length = GetFinalPathNameByHandleW(handle, buffer.Pointer<wchar_t>(), 1, 0);
    if (length == 0)
        throw Utils::Error::ExceptionTextW(UTILS_PLACE(PathByHandleSignature, SourceName),
                                           L"Не получена длина пути к файлу.", true);
    // The second call is given exactly the length the first one reported.
    buffer.Resize(length);
    SetLastError(0);
    if (GetFinalPathNameByHandleW(handle, buffer.Pointer<wchar_t>(), length, 0) == 0)
        throw Utils::Error::ExceptionTextW(UTILS_PLACE(PathByHandleSignature, SourceName),
                                           L"Не получен путь к файлу.", true);
    return buffer.CopyTrimRight();
}

void FileHdd::Release()
{
    SectionLock lock(&Section);
    // Only an owned handle is closed. A borrowed one is just dropped by the following Release, and
    // SetDefault then clears every field.
    if (OwnsHandle && Handle)
        Close();
    Handle.Release();
    SetDefault();
}

void* FileHdd::HandleValue() const noexcept
{
    // Callers get null rather than INVALID_HANDLE_VALUE, so a plain null test is enough.
    return IsOpen(Handle.Get()) ? Handle.Get() : nullptr;
}

void FileHdd::CloseAndThrow(void* const handle, std::wstring text)
{
    // The object's own handle goes through Close so that Handle is emptied as well. If closing
    // fails, the close failure propagates instead of text.
    if (handle == HandleValue())
        Close();
    else
        _Close(handle);
    throw text;
}

}  // namespace Utils
