#include "Utils.Memory.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <limits>

#include "Utils.CodingStr.h"
#include "Utils.DateTime.h"
#include "Utils.FilesFind.h"
#include "Utils.Handle.h"
#include "Utils.Hash.h"
#include "Utils.Info.h"
#include "Utils.Memory.Simple.h"
#include "Utils.Strings.h"

namespace Utils::Memory {

namespace {

constexpr const char* Source = Detail::SourceName;

constexpr const char* SignatureCreate =
    "void *__cdecl Utils::Memory::Mapping::Create(void *const ,const " UTILS_WSTRING_SPELLING
    " &,const unsigned __int64,const bool)";
constexpr const char* SignatureOpen = "void *__cdecl Utils::Memory::Mapping::Open(const " UTILS_WSTRING_SPELLING " &)";
constexpr const char* SignatureClose = "bool __cdecl Utils::Memory::Mapping::Close(void)";
constexpr const char* SignatureCloseHandle = "bool __cdecl Utils::Memory::Mapping::Close(void *const )";
constexpr const char* SignatureSetPathTemp =
    "void __cdecl Utils::Memory::Mapping::SetPathTemp(const " UTILS_WSTRING_SPELLING " &)";
constexpr const char* SignatureViewOfFile =
    "void *__cdecl Utils::Memory::Mapping::ViewOfFile(const unsigned __int64,unsigned __int64)";
constexpr const char* SignatureGeneralViewOfFile =
    "void *__cdecl Utils::Memory::Mapping::GeneralViewOfFile(void *const ,const unsigned __int64,const unsigned "
    "__int64)";
constexpr const char* SignatureGeneralUnViewOfFile =
    "bool __cdecl Utils::Memory::Mapping::GeneralUnViewOfFile(void *)";
constexpr const char* SignatureGeneralRead =
    "bool __cdecl Utils::Memory::Mapping::GeneralRead(const unsigned __int64,void *,unsigned __int64)";
constexpr const char* SignatureGeneralPointer =
    "bool __cdecl Utils::Memory::Mapping::GeneralPointer(const unsigned __int64,void *&,unsigned __int64)";
constexpr const char* SignatureGeneralSet =
    "bool __cdecl Utils::Memory::Mapping::GeneralSet(const unsigned __int64,const __int64,const unsigned __int64)";
constexpr const char* SignatureGeneralWrite =
    "bool __cdecl Utils::Memory::Mapping::GeneralWrite(const unsigned __int64,const void *,unsigned __int64)";

#undef UTILS_WSTRING_SPELLING

constexpr unsigned __int64 AllOnes = std::numeric_limits<unsigned __int64>::max();
// Counts from here up stand for "to the end of the area" when a view is placed.
constexpr unsigned __int64 WholeRestCount = 0xFFFFFFFFULL;

std::wstring Hex16(const void* value)
{
    wchar_t text[17];
    std::swprintf(text, 17, L"%016llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(value)));
    return text;
}

std::wstring Decimal(unsigned __int64 value) { return std::to_wstring(value); }

unsigned __int64 RoundUp(unsigned __int64 value, unsigned __int64 unit)
{
    if (unit == 0)
        return 0;
    const unsigned __int64 rest = value % unit;
    if (rest == 0)
        return value;
    return value > AllOnes - (unit - rest) ? AllOnes - AllOnes % unit : value + (unit - rest);
}

// The length of the mapped view that begins at address: the run of pages the
// system really mapped, which can be shorter than the length asked for.
unsigned __int64 MappedLength(const void* address) noexcept
{
    MEMORY_BASIC_INFORMATION info{};
    if (VirtualQuery(address, &info, sizeof info) == 0)
        return 0;
    return info.RegionSize;
}

void* MapRaw(void* handle, unsigned long access, unsigned __int64 start, unsigned __int64 bytes) noexcept
{
    return MapViewOfFile(handle, access, static_cast<DWORD>(start >> 32), static_cast<DWORD>(start),
                         static_cast<SIZE_T>(bytes));
}

// A character that may not stand in a file name (or that the shell would take
// as a wildcard) becomes "_", so an area name cannot reach outside the folder.
bool ForbiddenInFileName(wchar_t c) { return c < 0x20 || std::wcschr(L"\\<>:\"/|?*", c) != nullptr; }

template <class T>
void FillAs(void* target, unsigned __int64 room, __int64 value, unsigned __int64 count)
{
    Simple::Set<T>(target, room, static_cast<T>(value), count);
}

using Fill = void (*)(void*, unsigned __int64, __int64, unsigned __int64);

// The element type of a fill, by the width code of the value: negative codes
// are the signed widths the value needs, 1 is the value 0; the unsigned codes
// 2, 4 and 8 are never produced by the width function.
Fill FillFor(short width)
{
    switch (width) {
    case 1: return FillAs<unsigned char>;
    case -1: return FillAs<char>;
    case -2: return FillAs<short>;
    case -4: return FillAs<int>;
    case -8: return FillAs<__int64>;
    case 2: return FillAs<unsigned short>;
    case 4: return FillAs<unsigned long>;
    case 8: return FillAs<unsigned __int64>;
    default: return nullptr;
    }
}

std::wstring InMapping(const std::wstring& name) { return L"В файловом отображении \"" + name + L"\""; }

// The report of an offset at or past the end of what can be reached.
std::wstring OffsetTooLarge(const std::wstring& name, unsigned __int64 offset, unsigned __int64 size)
{
    return L"\n" + InMapping(name) +
           L"\nустановлено слишком большое смещение файлового указателя."
           L"\nСмещение больше или равно размеру файлового отображения."
           L"\nСмещение файлового указателя в байтах: " +
           Decimal(offset) + L"\nРазмер файлового отображения: " + Decimal(size);
}

}  // namespace

void Detail::RaiseTyped(const std::string& signature, long line, const wchar_t* message)
{
    throw Utils::Error::ExceptionTextW(Utils::Error::PlaceW(signature, SourceName, line), message, false);
}

// What Create changes, so that a failure can put it back.
struct Mapping::CreateState {
    std::wstring Name;
    void* File;
    bool UserFile;
    unsigned __int64 Size;
    std::wstring FileTemp;
};

// A held view's range, to map it again after the section was re-created.
struct Mapping::ViewRange {
    bool Active;
    unsigned __int64 Start;
    unsigned __int64 Size;
};

// ---------------------------------------------------------------------------
// Construction, reset and the lifecycle of the section

Mapping::Mapping()
{
    SetDefault();
    Protection = PAGE_READWRITE;
    AccessView = FILE_MAP_ALL_ACCESS;
    AutoClose = false;
}

Mapping::~Mapping()
{
    try {
        CloseAndReset(AutoClose);
    } catch (...) {
        // A destructor cannot report; what could be closed is closed.
    }
}

void Mapping::SetDefault()
{
    AutoClose = false;
    ProjectionActive = false;
    UserFile = false;
    HandleFile = nullptr;
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    Granularity = info.dwAllocationGranularity;
    SizePage = info.dwPageSize;
    OffsetInProjection = 0;
    SizeProjection = 0;
    FilePointer = 0;
    StartProjection = 0;
    ViewAtSectionEnd = false;
    FileTemp.clear();
    NameMapping.clear();
    // The dropped handles are not closed: they keep their sections alive.
    Handles.resize(1);
    Handles[0] = nullptr;
    Protection = PAGE_READWRITE;
    AccessView = FILE_MAP_ALL_ACCESS;
    SetPathTemp(L"");
}

void Mapping::SetPathTemp(const std::wstring& folder)
{
    PathTemp = Utils::String::Path::AddSlashW(folder.empty() ? Utils::EnvironVariable::GetTemp() : folder, L'\\');
    if (Utils::FilesFind::StatusLocal(PathTemp) != Utils::FilesFind::StatusDirectory)
        throw Utils::Error::ExceptionTextW(
            UTILS_PLACE(SignatureSetPathTemp, Source),
            L"Установлен несуществующий путь к каталогу временных файлов:\r\n\"" + PathTemp + L"\"", false);
}

std::wstring Mapping::TempFilePath(const std::wstring& folder, const std::wstring& name,
                                   const std::wstring& clockText)
{
    std::wstring part = name;
    std::replace_if(part.begin(), part.end(), ForbiddenInFileName, L'_');
    const unsigned long crc = Utils::Hash::CRC32Q::Instance()->Evaluate(clockText);
    return folder + part + L"_" + Utils::NumToStrW(crc, 2) + L".tmp";
}

void* Mapping::Create(void* const fileGiven, const std::wstring& name, const unsigned __int64 size,
                      const bool markUserFile)
{
    // A caller's "no file" may come as either invalid value.
    void* const file = fileGiven == INVALID_HANDLE_VALUE ? nullptr : fileGiven;
    const CreateState before{NameMapping, HandleFile, UserFile, SizeMemory, FileTemp};
    const bool firstCreation = NameMapping.empty();
    try {
        return CreateSection(file, name, size, markUserFile);
    } catch (...) {
        if (firstCreation)
            RestoreFailedCreation(before);
        throw;
    }
}

void* Mapping::CreateSection(void* const file, const std::wstring& name, const unsigned __int64 size,
                             const bool markUserFile)
{
    if (markUserFile)
        UserFile = file != nullptr;
    unsigned __int64 sizeMemory = RoundUp(size, SizePage);

    SetLastError(0);
    if (sizeMemory == 0 && file == nullptr) {
        SizeMemory = 0;
        throw Utils::Error::ExceptionTextW(
            UTILS_PLACE(SignatureCreate, Source),
            InMapping(NameMapping) + L"\nне выделена память при отсутствии дескриптора пользовательского файла.",
            false);
    }
    // An area is always created under the name given: an empty one would
    // stand for no kernel object at all, or silently for the stored one.
    if (name.empty())
        throw Utils::Error::ExceptionTextW(UTILS_PLACE(SignatureCreate, Source),
                                           L"Отсутствует имя файлового отображения.", false);
    if (sizeMemory == 0) {
        // The area takes the size of the caller's file; an empty file gives an
        // area that could never be read or written.
        LARGE_INTEGER fileSize{};
        SetLastError(0);
        if (GetFileSizeEx(file, &fileSize) && fileSize.QuadPart == 0)
            SetLastError(ERROR_FILE_INVALID);
        if (GetLastError() != 0 || fileSize.QuadPart <= 0)
            throw Utils::Error::ExceptionTextW(UTILS_PLACE(SignatureCreate, Source),
                                               L"Файловое отображение \"" + name + L"\" не создано.", true);
        sizeMemory = static_cast<unsigned __int64>(fileSize.QuadPart);
    }

    Close();
    NameMapping = name;
    if (file != nullptr)
        HandleFile = file;
    SizeMemory = sizeMemory;

    SectionWasNew = !SectionExists();
    if (SectionWasNew && HandleFile == nullptr)
        MakeTempFile(name);

    SetLastError(0);
    void* const section = CreateFileMappingW(HandleFile != nullptr ? HandleFile : INVALID_HANDLE_VALUE, nullptr,
                                             Protection, static_cast<DWORD>(SizeMemory >> 32),
                                             static_cast<DWORD>(SizeMemory), NameMapping.c_str());
    if (section == nullptr)
        throw Utils::Error::ExceptionTextW(UTILS_PLACE(SignatureCreate, Source),
                                           L"Файловое отображение \"" + NameMapping + L"\" не создано.", true);
    Handles.push_back(section);
    return section;
}

// A one-byte read-only section of the name, made and closed at once: the system
// hands back the existing section when there is one.
bool Mapping::SectionExists()
{
    SetLastError(0);
    void* const probe = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 1, NameMapping.c_str());
    const bool exists = probe != nullptr && GetLastError() == ERROR_ALREADY_EXISTS;
    Close(probe);
    return exists;
}

void Mapping::MakeTempFile(const std::wstring& name)
{
    // Names that differ only in case, or in characters turned into "_", give
    // one file name when they are made within the same tick of the clock; the
    // file system does not tell them apart. A path already taken (it backs
    // another area) is never reused: the clock is read again until it gives
    // a free one.
    const Utils::Smart::Pointer<Utils::Time<6>> clock = Utils::Time<6>::Instance();
    FileTemp = TempFilePath(PathTemp, name, clock->LocalTimeText());
    while (Utils::FilesFind::StatusLocal(FileTemp) != Utils::FilesFind::StatusAbsent) {
        Sleep(1);
        FileTemp = TempFilePath(PathTemp, name, clock->LocalTimeText());
    }
    CloseTempFileHandle();
    Hdd.emplace();
    Hdd->Init(FileTemp, nullptr, AutoClose);
    HandleFile = Hdd->Create();
    Hdd->Resize<int>(1);
}

void Mapping::CloseTempFileHandle()
{
    if (Hdd && Hdd->HandleValue() != nullptr)
        Hdd->Close();
}

void Mapping::DeleteTempFile() const
{
    if (!FileTemp.empty() && Utils::FilesFind::StatusLocal(FileTemp) == Utils::FilesFind::StatusFile)
        Utils::ShellDeleteFile(FileTemp);
}

void Mapping::DropTempFile() noexcept
{
    try {
        CloseTempFileHandle();
    } catch (...) {
    }
    Hdd.reset();
    try {
        DeleteTempFile();
    } catch (...) {
    }
}

// A first creation that failed leaves the Mapping free, with no temporary
// file and no handle of its own behind it.
void Mapping::RestoreFailedCreation(const CreateState& before) noexcept
{
    try {
        Close();
    } catch (...) {
    }
    if (FileTemp != before.FileTemp)
        DropTempFile();
    NameMapping = before.Name;
    HandleFile = before.File;
    UserFile = before.UserFile;
    SizeMemory = before.Size;
    FileTemp = before.FileTemp;
}

void* Mapping::Open(const std::wstring& name)
{
    NameMapping = name;
    SetLastError(0);
    if (NameMapping.empty())
        throw Utils::Error::ExceptionTextW(UTILS_PLACE(SignatureOpen, Source),
                                           L"Отсутствует имя файлового отображения.", false);
    void* const section = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, NameMapping.c_str());
    if (section == nullptr)
        throw Utils::Error::ExceptionTextW(UTILS_PLACE(SignatureOpen, Source),
                                           L"Файловое отображение \"" + name + L"\" не открыто.", true);
    Handles.push_back(section);
    return section;
}

bool Mapping::Close()
{
    SetLastError(0);
    if (AddressProjection != nullptr) {
        GeneralUnViewOfFile(AddressProjection);
        ClearViewFields();
    }
    for (size_t index = Handles.size(); index-- > 1;) {
        void* const handle = Handles[index];
        if (handle == nullptr)
            continue;
        SetLastError(0);
        if (!CloseHandle(handle))
            throw Utils::Error::ExceptionTextW(UTILS_PLACE(SignatureClose, Source),
                                               L"Не закрыт системный дескриптор: 0x" + Hex16(handle), true);
        Handles.erase(Handles.begin() + static_cast<std::ptrdiff_t>(index));
    }
    return true;
}

bool Mapping::Close(void* const handle)
{
    SetLastError(0);
    if (handle == nullptr)
        return true;
    if (!CloseHandle(handle))
        throw Utils::Error::ExceptionTextW(UTILS_PLACE(SignatureCloseHandle, Source),
                                           L"Не закрыт системный дескриптор: 0x" + Hex16(handle), true);
    if (Handles.size() > 1)
        Handles.erase(std::remove(Handles.begin() + 1, Handles.end(), handle), Handles.end());
    return true;
}

void Mapping::CloseAndReset(const bool flag)
{
    if (flag) {
        Close();
        if (!UserFile) {
            CloseTempFileHandle();
            DeleteTempFile();
        }
    }
    SetDefault();
    Protection = PAGE_READWRITE;
    AccessView = FILE_MAP_ALL_ACCESS;
    AutoClose = flag;
}

std::wstring Mapping::Name() const { return NameMapping; }

// ---------------------------------------------------------------------------
// Resize

unsigned __int64 Mapping::Resize(const unsigned __int64 size)
{
    const CreateState before{NameMapping, HandleFile, UserFile, SizeMemory, FileTemp};
    const ViewRange view{ProjectionActive, StartProjection, SizeProjection};
    // Without a file of its own the section lives only while a handle holds it:
    // its bytes go along in memory, for a new section (or, should the resize
    // fail, the old one made again) to take them over.
    const std::vector<unsigned char> carried =
        HandleFile == nullptr ? CarryOverContents() : std::vector<unsigned char>();
    bool replaced = false;
    try {
        Create(HandleFile, NameMapping, size, false);
        replaced = true;
        if (SectionWasNew)
            RefillContents(carried);
        // A held view that the new section cannot hold again fails the resize.
        if (view.Active)
            ViewOfFile(view.Start, view.Size);
    } catch (...) {
        RestoreAfterFailedResize(before, view, carried, replaced);
        throw;
    }
    return SizeMemory;
}

std::vector<unsigned char> Mapping::CarryOverContents()
{
    std::vector<unsigned char> bytes;
    if (!HoldsSection() || SizeMemory == 0)
        return bytes;
    const Utils::Handle::View view(MapRaw(Handles.back(), FILE_MAP_READ, 0, 0));
    if (!view)
        return bytes;
    const unsigned __int64 keep = std::min(MappedLength(view.Get()), SizeMemory);
    const auto* first = static_cast<const unsigned char*>(view.Get());
    bytes.assign(first, first + keep);
    return bytes;
}

void Mapping::RefillContents(const std::vector<unsigned char>& carried)
{
    if (carried.empty())
        return;
    const Utils::Handle::View view(GeneralViewOfFile(Handles.back(), 0, 0));
    const size_t room = static_cast<size_t>(std::min<unsigned __int64>(carried.size(), MappedLength(view.Get())));
    std::memcpy(view.Get(), carried.data(), room);
}

// Puts the section back with its old size and bytes, and its held view; the
// failure that brought us here is the one reported. A new section that
// already stands (replaced) is let go first, and the old one made again.
void Mapping::RestoreAfterFailedResize(const CreateState& before, const ViewRange& view,
                                       const std::vector<unsigned char>& carried, const bool replaced) noexcept
{
    try {
        if (replaced)
            Close();
        if (!HoldsSection() && !before.Name.empty()) {
            Create(HandleFile, before.Name, before.Size, false);
            if (SectionWasNew)
                RefillContents(carried);
        }
    } catch (...) {
    }
    SizeMemory = before.Size;
    UserFile = before.UserFile;
    try {
        if (view.Active && AddressProjection == nullptr)
            ViewOfFile(view.Start, view.Size);
    } catch (...) {
    }
}

bool Mapping::HoldsSection() const noexcept { return Handles.size() > 1 && Handles.back() != nullptr; }

// ---------------------------------------------------------------------------
// Views

void Mapping::ClearViewFields() noexcept
{
    AddressProjection = nullptr;
    StartProjection = 0;
    SizeProjection = 0;
    ProjectionActive = false;
    ViewAtSectionEnd = false;
}

bool Mapping::HeldView(unsigned __int64& start, unsigned __int64& size) const
{
    if (AddressProjection == nullptr)
        return false;
    start = StartProjection;
    size = SizeProjection;
    return true;
}

// Whether the mapped view holds the bytes of the access, the count first cut
// where the area (or the section, when it ends sooner) ends: an access that
// runs past the end does not move a view that covers the whole area.
bool Mapping::ViewCovers(const unsigned __int64 offset, const unsigned __int64 count) const noexcept
{
    if (AddressProjection == nullptr || count == 0 || offset < StartProjection)
        return false;
    const unsigned __int64 viewEnd = StartProjection + SizeProjection;
    const unsigned __int64 end = ViewAtSectionEnd ? viewEnd : SizeMemory;
    if (offset >= end || offset >= viewEnd)
        return false;
    const unsigned __int64 cut = std::min(count, end - offset);
    return cut <= viewEnd - offset;
}

void* Mapping::ViewOfFile(const unsigned __int64 offset, unsigned __int64 count)
{
    if (ViewCovers(offset, count)) {
        FilePointer = offset;
        OffsetInProjection = offset - StartProjection;
        return AddressProjection;
    }
    // A view held for a host is touched only once the access is known to be
    // served: a refused access must leave it, and the address the host keeps
    // for it, as they were. Without a view to keep, the mapping itself finds
    // the section's real end.
    RefuseUnreachable(offset, AddressProjection != nullptr);
    if (AddressProjection != nullptr) {
        GeneralUnViewOfFile(AddressProjection);
        ClearViewFields();
    }
    SetLastError(0);

    StartProjection = offset < Granularity ? 0 : offset - offset % Granularity;
    FilePointer = offset;
    OffsetInProjection = offset - StartProjection;
    unsigned __int64 bytes = 0;
    if (count > 0 && count < WholeRestCount) {
        SizeProjection = RoundUp(OffsetInProjection + count, SizePage);
        bytes = SizeProjection;
        if (StartProjection + SizeProjection > SizeMemory) {
            SizeProjection = SizeMemory - StartProjection;
            bytes = 0;
        }
    } else {
        SizeProjection = SizeMemory - StartProjection;
    }
    AddressProjection = static_cast<char*>(MapMeasuredView(StartProjection, bytes));
    ProjectionActive = true;
    return AddressProjection;
}

// Maps the view and cuts SizeProjection to what the system really mapped: the
// section can be smaller than SizeMemory (it existed before, or another holder
// keeps an older, smaller one). An offset past the real end is refused like an
// offset past the area.
void* Mapping::MapMeasuredView(const unsigned __int64 start, const unsigned __int64 bytes)
{
    void* const section = Handles.back();
    Utils::Handle::View view;
    {
        Utils::Sync::Lock<Utils::Sync::CriticalSection> lock(Section);
        SetLastError(0);
        view.Reset(MapRaw(section, AccessView, start, bytes));
        if (!view && bytes != 0)
            view.Reset(MapRaw(section, AccessView, start, 0));
        if (!view) {
            CheckInsideSection(FilePointer, RealSectionSize());
            view.Reset(GeneralViewOfFile(section, start, bytes));  // raises the system's refusal
        }
    }
    // Decided afresh for every view: a mark left by an earlier, refused view
    // would cut this one's accesses at its end instead of the area's.
    const unsigned __int64 mapped = MappedLength(view.Get());
    ViewAtSectionEnd = mapped < SizeProjection;
    if (ViewAtSectionEnd)
        SizeProjection = mapped;
    CheckInsideSection(FilePointer, StartProjection + SizeProjection);
    return view.Release();
}

// The size of the section behind the current handle as the system maps it; 0
// when it cannot be mapped at all.
unsigned __int64 Mapping::RealSectionSize() const noexcept
{
    const Utils::Handle::View whole(MapRaw(Handles.back(), FILE_MAP_READ, 0, 0));
    return whole ? MappedLength(whole.Get()) : 0;
}

// Refuses an offset that no view can serve: the Mapping holds no section, the
// area is empty, or the offset lies at or past the area's end or, when the
// section is measured, at or past the section's real end.
void Mapping::RefuseUnreachable(const unsigned __int64 offset, const bool measureSection) const
{
    SetLastError(0);
    if (!HoldsSection())
        throw Utils::Error::ExceptionTextW(UTILS_PLACE(SignatureViewOfFile, Source),
                                           InMapping(NameMapping) + L" отсутствуют системные дескрипторы.", false);
    if (SizeMemory == 0)
        throw Utils::Error::ExceptionTextW(UTILS_PLACE(SignatureViewOfFile, Source),
                                           L"Размер файлового отображения \"" + NameMapping + L"\" равен нулю.",
                                           false);
    if (offset >= SizeMemory)
        throw Utils::Error::ExceptionTextW(UTILS_PLACE(SignatureViewOfFile, Source),
                                           OffsetTooLarge(NameMapping, offset, SizeMemory), false);
    if (measureSection)
        CheckInsideSection(offset, RealSectionSize());
}

void Mapping::CheckInsideSection(const unsigned __int64 offset, const unsigned __int64 realEnd) const
{
    if (realEnd != 0 && offset >= realEnd)
        throw Utils::Error::ExceptionTextW(UTILS_PLACE(SignatureViewOfFile, Source),
                                           OffsetTooLarge(NameMapping, offset, realEnd), false);
}

void* Mapping::GeneralViewOfFile(void* const handle, const unsigned __int64 start, const unsigned __int64 bytes)
{
    Utils::Sync::Lock<Utils::Sync::CriticalSection> lock(Section);
    SetLastError(0);
    const std::wstring head = L"\n" + InMapping(NameMapping);
    if (handle == nullptr)
        throw Utils::Error::ExceptionTextW(
            UTILS_PLACE(SignatureGeneralViewOfFile, Source),
            L"Не введён системный дескриптор файлового отображения \"" + NameMapping + L"\".", false);
    if (start != 0 && (SizePage == 0 || start % SizePage != 0))
        throw Utils::Error::ExceptionTextW(UTILS_PLACE(SignatureGeneralViewOfFile, Source),
                                           head + L"\nначало проекции не кратно размеру страницы памяти."
                                                  L"\nНачало проекции: " +
                                               Decimal(start) + L"\nРазмер страницы памяти: " + Decimal(SizePage),
                                           false);
    if (bytes != 0 && (SizePage == 0 || bytes % SizePage != 0))
        throw Utils::Error::ExceptionTextW(UTILS_PLACE(SignatureGeneralViewOfFile, Source),
                                           head + L"\nразмер проекции не кратно размеру страницы памяти."
                                                  L"\nРазмер проекции: " +
                                               Decimal(bytes) + L"\nРазмер страницы памяти: " + Decimal(SizePage),
                                           false);
    if (FilePointer < start)
        throw Utils::Error::ExceptionTextW(UTILS_PLACE(SignatureGeneralViewOfFile, Source),
                                           head + L"\nпроекция начинается после положения файлового указателя."
                                                  L"\nПоложение файлового указателя: " +
                                               Decimal(FilePointer) + L"\nНачало проекции: " + Decimal(start),
                                           false);
    void* const address = MapRaw(handle, AccessView, start, bytes);
    if (address == nullptr) {
        const std::wstring description = Utils::Error::DescriptionW();
        throw Utils::Error::ExceptionTextW(
            UTILS_PLACE(SignatureGeneralViewOfFile, Source),
            L"\nВ файловое отображение \"" + NameMapping + L"\"." + L"\nСистемный дескриптор файлового отображения: " +
                Hex16(handle) + L"\nПоложение файлового указателя: " + Decimal(FilePointer) +
                L"\nНачало проекции: " + Decimal(start) + L"\nРазмер проекции: " + Decimal(bytes) +
                L"\nНачало проекции, старшие 32 бита: " + Decimal(start >> 32) +
                L"\nНачало проекции, младшие 32 бита: " + Decimal(start & 0xFFFFFFFFULL) +
                L"\nРазмер страницы памяти: " + Decimal(SizePage) + L"\nРазмер выделенной памяти: " +
                Decimal(SizeMemory) + L"\nНе получен начальный адрес." + description,
            false);
    }
    return address;
}

bool Mapping::GeneralUnViewOfFile(void* address)
{
    Utils::Sync::Lock<Utils::Sync::CriticalSection> lock(Section);
    SetLastError(0);
    if (address == nullptr || UnmapViewOfFile(address))
        return true;
    throw Utils::Error::ExceptionTextW(UTILS_PLACE(SignatureGeneralUnViewOfFile, Source),
                                       InMapping(NameMapping) + L" отмена проекции неудачна.", true);
}

bool Mapping::UnViewOfFile()
{
    if (AddressProjection == nullptr)
        return true;
    GeneralUnViewOfFile(AddressProjection);
    ClearViewFields();
    return true;
}

// ---------------------------------------------------------------------------
// The holder of one byte operation's view

Mapping::_LOCK::_LOCK(Mapping& map, const std::wstring& method, const unsigned __int64 offset,
                      unsigned __int64& count, bool& success)
    : Count(count), Offset(offset), Method(method), Map(&map)
{
    ProjectionWasActive = map.ProjectionActive;
    success = true;
    // A missing count is refused before the view is asked for, which would
    // move a held view to the offset; the view's own refusals come first.
    if (Count == 0) {
        map.RefuseUnreachable(Offset, true);
        Utils::Checking::CountDirect(Method, map.SizeMemory, Offset, Count);
    }
    map.AddressProjection = static_cast<char*>(map.ViewOfFile(Offset, Count));
    try {
        Count = Utils::Checking::CountDirect(Method, map.SizeMemory, Offset, Count);
        Count = std::min(Count, map.SizeProjection - map.OffsetInProjection);
    } catch (...) {
        LetViewGo(false);
        throw;
    }
    count = Count;
}

Mapping::_LOCK::~_LOCK()
{
    if (!finished_)
        LetViewGo(false);
}

void Mapping::_LOCK::Finish()
{
    finished_ = true;
    LetViewGo(true);
}

bool Mapping::_LOCK::KeepsView() const
{
    return ProjectionWasActive || Method.starts_with(L"bool __cdecl Utils::Memory::Mapping::GeneralPointer(");
}

void Mapping::_LOCK::LetViewGo(const bool raise)
{
    if (KeepsView() || Map->AddressProjection == nullptr)
        return;
    try {
        Map->GeneralUnViewOfFile(Map->AddressProjection);
        Map->ClearViewFields();
    } catch (...) {
        if (raise)
            throw;
    }
}

// ---------------------------------------------------------------------------
// The byte operations

bool Mapping::GeneralRead(const unsigned __int64 offset, void* destination, unsigned __int64 count)
{
    Utils::Sync::Lock<Utils::Sync::CriticalSection> lock(Section);
    bool success = false;
    _LOCK holder(*this, UTILS_PLACE(SignatureGeneralRead, Source), offset, count, success);
    Simple::Copy<void, unsigned char>(destination, count,
                                      reinterpret_cast<unsigned char*>(AddressProjection + OffsetInProjection),
                                      SizeProjection - OffsetInProjection, count);
    holder.Finish();
    return true;
}

bool Mapping::GeneralWrite(const unsigned __int64 offset, const void* source, unsigned __int64 count)
{
    Utils::Sync::Lock<Utils::Sync::CriticalSection> lock(Section);
    SetLastError(0);
    bool success = false;
    _LOCK holder(*this, UTILS_PLACE(SignatureGeneralWrite, Source), offset, count, success);
    Simple::Copy<unsigned char, const void>(reinterpret_cast<unsigned char*>(AddressProjection + OffsetInProjection),
                                            SizeProjection - OffsetInProjection, source, count, count);
    holder.Finish();
    return true;
}

bool Mapping::GeneralPointer(const unsigned __int64 offset, void*& pointer, unsigned __int64 count)
{
    Utils::Sync::Lock<Utils::Sync::CriticalSection> lock(Section);
    bool success = false;
    _LOCK holder(*this, UTILS_PLACE(SignatureGeneralPointer, Source), offset, count, success);
    pointer = AddressProjection + OffsetInProjection;
    holder.Finish();
    return true;
}

bool Mapping::GeneralSet(const unsigned __int64 offset, const __int64 value, const unsigned __int64 count)
{
    const short width = Utils::Type::Bytes<__int64>(value);
    Utils::Sync::Lock<Utils::Sync::CriticalSection> lock(Section);
    if (count == 0)
        return true;
    const unsigned __int64 size = static_cast<unsigned __int64>(width < 0 ? -width : width);
    const std::wstring message = InMapping(NameMapping) + L" память не заполнена.";
    try {
        unsigned __int64 bytes = count > AllOnes / size ? AllOnes : count * size;
        bool success = false;
        _LOCK holder(*this, UTILS_PLACE(SignatureGeneralSet, Source), offset, bytes, success);
        FillFor(width)(AddressProjection + OffsetInProjection, SizeProjection - OffsetInProjection, value, count);
        holder.Finish();
    } catch (const std::wstring& caught) {
        throw Utils::Error::ExceptionTextW(UTILS_PLACE(SignatureGeneralSet, Source), message + caught, false);
    } catch (const wchar_t* caught) {
        throw Utils::Error::ExceptionTextW(UTILS_PLACE(SignatureGeneralSet, Source),
                                           message + (caught != nullptr ? caught : L""), false);
    } catch (...) {
        throw Utils::Error::ExceptionTextW(UTILS_PLACE(SignatureGeneralSet, Source), message, true);
    }
    return true;
}

}  // namespace Utils::Memory
