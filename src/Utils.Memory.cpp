// The lifecycle of one area: construction and reset, the creation and opening
// of its section, and the closing of its handles.
#include "Utils.Memory.Internal.h"

#include <algorithm>
#include <optional>

#include "Utils.Handle.h"


namespace Utils::Memory {

namespace {

using namespace Detail;

constexpr const char* Source = Detail::SourceName;

constexpr const char* SignatureOpen = "void *__cdecl Utils::Memory::Mapping::Open(const " UTILS_WSTRING_SPELLING " &)";
constexpr const char* SignatureClose = "bool __cdecl Utils::Memory::Mapping::Close(void)";
constexpr const char* SignatureCloseHandle = "bool __cdecl Utils::Memory::Mapping::Close(void *const )";

// The page size and the allocation granularity do not change while the
// process runs: they are read once, not once a slot.
struct SystemFacts {
    unsigned long Granularity;
    unsigned long SizePage;
};

// The section's own record, as the native layer answers for it.
struct SectionBasicInformation {
    void* BaseAddress;
    ULONG Attributes;
    LARGE_INTEGER Size;
};
constexpr int SectionBasicInformationClass = 0;

extern "C" LONG NTAPI NtQuerySection(HANDLE section, int informationClass, void* information, SIZE_T length,
                                     SIZE_T* returned);

// The object's own record, as the native layer answers for it.
struct ObjectBasicInformation {
    ULONG Attributes;
    ACCESS_MASK GrantedAccess;
    ULONG HandleCount;
    ULONG PointerCount;
    ULONG Reserved[10];
};
constexpr int ObjectBasicInformationClass = 0;

extern "C" LONG NTAPI NtQueryObject(HANDLE object, int informationClass, void* information, ULONG length,
                                    ULONG* returned);

// The record of the class asked that the native layer keeps for an object;
// nothing when it does not tell.
template <class Record, class Length>
std::optional<Record> NativeRecord(LONG(NTAPI* query)(HANDLE, int, void*, Length, Length*), void* const object,
                                   const int recordClass) noexcept
{
    Record record{};
    if (query(object, recordClass, &record, sizeof record, nullptr) != 0)
        return std::nullopt;
    return record;
}

// The byte count the system keeps for a section; 0 when it does not tell.
unsigned __int64 SectionBytes(void* const section) noexcept
{
    const auto record = NativeRecord<SectionBasicInformation>(NtQuerySection, section, SectionBasicInformationClass);
    return record ? static_cast<unsigned __int64>(record->Size.QuadPart) : 0;
}

// How many handles, in every process, are open on the object; 0 when the
// system does not tell.
unsigned long HandleCountOf(void* const object) noexcept
{
    const auto record = NativeRecord<ObjectBasicInformation>(NtQueryObject, object, ObjectBasicInformationClass);
    return record ? record->HandleCount : 0;
}

const SystemFacts& System() noexcept
{
    static const SystemFacts facts = [] {
        SYSTEM_INFO info{};
        GetSystemInfo(&info);
        return SystemFacts{info.dwAllocationGranularity, info.dwPageSize};
    }();
    return facts;
}

}  // namespace

unsigned long PageSize() noexcept { return System().SizePage; }

void Detail::RaiseTyped(const std::string& signature, long line, const wchar_t* message)
{
    throw Utils::Error::ExceptionTextW(Utils::Error::PlaceW(signature, SourceName, line), message, false);
}

Mapping::Mapping()
{
    ResetFields();
    SetPathTemp(L"");
}

Mapping::Mapping(const std::wstring& tempFolder)
{
    SetDefault(tempFolder);
}

Mapping::~Mapping()
{
    // No reset here: a Mapping that goes needs no folder, and a table of many
    // slots must not read "TEMP" once a slot on its way out.
    try {
        if (AutoClose)
            Close();
    } catch (...) {
        // A destructor cannot report; what could be closed is closed.
    }
    DropTempFile();
}

void Mapping::SetDefault()
{
    SetDefault(TempFolderOrNone());
}

void Mapping::SetDefault(const std::wstring& tempFolder)
{
    ResetFields();
    PathTemp = tempFolder;
}

void Mapping::ResetFields()
{
    AutoClose = false;
    ProjectionActive = false;
    UserFile = false;
    HandleFile = nullptr;
    SectionFile = nullptr;
    const SystemFacts& system = System();
    Granularity = system.Granularity;
    SizePage = system.SizePage;
    OffsetInProjection = 0;
    SizeProjection = 0;
    FilePointer = 0;
    StartProjection = 0;
    SizeSection = 0;
    FileTemp.clear();
    NameMapping.clear();
    // The dropped handles are not closed: they keep their sections alive, and
    // with them the temporary file, whose own handle goes now.
    Handles.resize(1);
    Handles[0] = nullptr;
    DropTempFile();
    Protection = PAGE_READWRITE;
    AccessView = FILE_MAP_ALL_ACCESS;
}

void* Mapping::Create(void* const fileGiven, const std::wstring& name, const unsigned __int64 size,
                      const bool markUserFile)
{
    // A caller's "no file" may come as either invalid value.
    void* const file = fileGiven == INVALID_HANDLE_VALUE ? nullptr : fileGiven;
    const CreateState before = State();
    const bool firstCreation = NameMapping.empty();
    try {
        // The caller's file is recorded whether or not it comes to back the
        // section: the area is found and closed by it.
        if (file != nullptr)
            HandleFile = file;
        return CreateSection(file, name, size, markUserFile, true);
    } catch (...) {
        if (firstCreation)
            RestoreFailedCreation(before);
        throw;
    }
}

Mapping::CreateState Mapping::State() const
{
    return CreateState{NameMapping, HandleFile, SectionFile, UserFile, SizeMemory, SizeSection, FileTemp};
}

// A new section is made on the file given, else on the file of this
// Mapping's earlier sections; without either it gets a temporary file, or,
// without tempFileWhenNew, lives in the paging file (so is an area put back
// that had no file of its own). A file given for a section that turns out to
// exist already backs nothing, now or later.
void* Mapping::CreateSection(void* const file, const std::wstring& name, const unsigned __int64 size,
                             const bool markUserFile, const bool tempFileWhenNew)
{
    if (markUserFile)
        UserFile = file != nullptr;
    return MakeSection(file, name, BytesToCreate(file, name, size), tempFileWhenNew);
}

// The byte count a section of size bytes is made with: whole pages, or for 0
// the length of the file given. Refuses a size of 0 without a file (the area
// is left with size 0), an empty name, and a file that has no bytes.
unsigned __int64 Mapping::BytesToCreate(void* const file, const std::wstring& name, const unsigned __int64 size)
{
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
    return sizeMemory;
}

// The section of exactly `bytes` bytes under the name, made anew on the file
// given (else on the Mapping's own file) or found in existence, after the
// Mapping let its earlier section go.
void* Mapping::MakeSection(void* const file, const std::wstring& name, const unsigned __int64 bytes,
                           const bool tempFileWhenNew)
{
    Close();
    NameMapping = name;
    if (file != nullptr)
        SectionFile = file;
    SizeMemory = bytes;

    const CreateState withoutTempFile = State();
    const bool exists = SectionExists();
    const bool makesTempFile = tempFileWhenNew && SectionFile == nullptr && !exists;
    if (makesTempFile)
        MakeTempFile(name);

    // A file goes to the system only for a section to be made on it: handed
    // over with the name of a section that exists, it could be extended to
    // the size asked before the system finds the name taken. (The section
    // may have gone since the probe: then it is made.)
    void* section = nullptr;
    if (exists && SectionFile != nullptr)
        section = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, NameMapping.c_str());
    SectionWasNew = false;
    if (section == nullptr) {
        SetLastError(0);
        section = CreateFileMappingW(SectionFile != nullptr ? SectionFile : INVALID_HANDLE_VALUE, nullptr, Protection,
                                     static_cast<DWORD>(SizeMemory >> 32), static_cast<DWORD>(SizeMemory),
                                     NameMapping.c_str());
        if (section == nullptr)
            throw Utils::Error::ExceptionTextW(UTILS_PLACE(SignatureCreate, Source),
                                               L"Файловое отображение \"" + NameMapping + L"\" не создано.", true);
        // The system, not the probe, tells whether the section is new: another
        // process may have made it in between.
        SectionWasNew = GetLastError() != ERROR_ALREADY_EXISTS;
    }
    // A section found in existence keeps its own size and its own backing: a
    // temporary file made for it backs nothing, and neither does a file given
    // for it.
    Handles.push_back(section);
    SizeSection = SectionWasNew ? SizeMemory : MeasureSection(section);
    if (makesTempFile && !SectionWasNew)
        LetUnusedTempFileGo(withoutTempFile);
    if (!SectionWasNew)
        SectionFile = nullptr;
    return section;
}

// Whether a handle other than this Mapping's keeps its section: another
// slot's, or another process's. A count the system does not give counts as
// none.
bool Mapping::SectionHeldElsewhere() const noexcept
{
    if (!HoldsSection())
        return false;
    const auto own = std::count_if(Handles.begin() + 1, Handles.end(), [](void* handle) { return handle != nullptr; });
    return HandleCountOf(Handles.back()) > static_cast<unsigned long>(own);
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

// The section's exact byte count as the system keeps it: one made on a
// caller's file takes the file's length, which need not be a whole number of
// pages (a view's length would be). Should the system not tell, the area's
// size stands.
unsigned __int64 Mapping::MeasureSection(void* const section) const noexcept
{
    const unsigned __int64 bytes = SectionBytes(section);
    return bytes != 0 ? bytes : SizeMemory;
}

void Mapping::LetUnusedTempFileGo(const CreateState& before) noexcept
{
    if (FileTemp != before.FileTemp)
        DropTempFile();
    HandleFile = before.File;
    SectionFile = before.SectionFile;
    FileTemp = before.FileTemp;
}

// A first creation that failed leaves the Mapping free, with no temporary
// file and no handle of its own behind it.
void Mapping::RestoreFailedCreation(const CreateState& before) noexcept
{
    try {
        Close();
    } catch (...) {
    }
    LetUnusedTempFileGo(before);
    NameMapping = before.Name;
    UserFile = before.UserFile;
    SizeMemory = before.Size;
    SizeSection = before.SizeSection;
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
    SizeSection = MeasureSection(section);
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
    CloseAndReset(flag, TempFolderOrNone());
}

void Mapping::CloseAndReset(const bool flag, const std::wstring& tempFolder)
{
    if (flag)
        Close();
    SetDefault(tempFolder);
    AutoClose = flag;
}

std::wstring Mapping::Name() const { return NameMapping; }

bool Mapping::HoldsSection() const noexcept { return Handles.size() > 1 && Handles.back() != nullptr; }

bool Mapping::HoldsAnyHandle() const noexcept
{
    return std::any_of(Handles.begin(), Handles.end(), [](void* handle) { return handle != nullptr; });
}

}  // namespace Utils::Memory
