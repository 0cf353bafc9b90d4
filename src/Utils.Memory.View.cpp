// The single view of an area: how it is mapped, reused, moved and unmapped;
// the holder that supplies it to one byte operation; and the byte operations.
#include "Utils.Memory.Internal.h"

#include <algorithm>

#include "Utils.Handle.h"
#include "Utils.Memory.Simple.h"

namespace Utils::Memory {

namespace {

using namespace Detail;

constexpr const char* Source = Detail::SourceName;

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


}  // namespace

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
