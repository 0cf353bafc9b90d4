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
}

bool Mapping::HeldView(unsigned __int64& start, unsigned __int64& size) const
{
    if (AddressProjection == nullptr)
        return false;
    start = StartProjection;
    size = SizeProjection;
    return true;
}

unsigned __int64 Mapping::SizeServed() const noexcept { return std::min(SizeMemory, SizeSection); }

// Whether the mapped view holds the bytes of the access, the count first cut
// where the bytes the area serves end: an access that runs past that end does
// not move a view that reaches it.
bool Mapping::ViewCovers(const unsigned __int64 offset, const unsigned __int64 count) const noexcept
{
    if (AddressProjection == nullptr || count == 0 || offset < StartProjection)
        return false;
    const unsigned __int64 viewEnd = StartProjection + SizeProjection;
    const unsigned __int64 end = SizeServed();
    if (offset >= end || offset >= viewEnd)
        return false;
    const unsigned __int64 cut = std::min(count, end - offset);
    return cut <= viewEnd - offset;
}

void* Mapping::ViewOfFile(const unsigned __int64 offset, unsigned __int64 count)
{
    return ViewOfFileAt(offset, count, nullptr);
}

void* Mapping::ViewOfFileAt(const unsigned __int64 offset, unsigned __int64 count, void* const preferred)
{
    if (ViewCovers(offset, count)) {
        FilePointer = offset;
        OffsetInProjection = offset - StartProjection;
        return AddressProjection;
    }
    // A view held for a host is touched only once the access is known to be
    // served: a refused access must leave it, and the address the host keeps
    // for it, as they were.
    RefuseUnreachable(offset);
    if (AddressProjection != nullptr) {
        GeneralUnViewOfFile(AddressProjection);
        ClearViewFields();
    }
    SetLastError(0);

    StartProjection = ViewStartFor(offset);
    FilePointer = offset;
    OffsetInProjection = offset - StartProjection;
    const unsigned __int64 end = SizeServed();
    if (count > 0 && count < WholeRestCount) {
        SizeProjection = RoundUp(OffsetInProjection + count, SizePage);
        if (StartProjection + SizeProjection > end)
            SizeProjection = end - StartProjection;
    } else {
        SizeProjection = end - StartProjection;
    }
    const unsigned __int64 bytes = BytesToMap(StartProjection, SizeProjection);
    AddressProjection = static_cast<char*>(MapMeasuredView(StartProjection, bytes, preferred));
    ProjectionActive = true;
    return AddressProjection;
}

// A view starts at the allocation-granularity boundary at or below the offset.
unsigned __int64 Mapping::ViewStartFor(const unsigned __int64 offset) const noexcept
{
    return offset < Granularity ? 0 : offset - offset % Granularity;
}

// The byte count to map a view of length bytes from start with: whole pages
// as they are asked for, or 0 (to the section's end) for a length that ends
// inside the section's last page (an area the size of a caller's file).
unsigned __int64 Mapping::BytesToMap(const unsigned __int64 start, const unsigned __int64 length) const noexcept
{
    const unsigned __int64 pages = RoundUp(length, SizePage);
    return start + pages <= SizeSection ? pages : 0;
}

// Maps the view, at the preferred address when the system gives it; should
// the system map less than the section's size promised, SizeProjection is cut
// to what is there and an offset past it refused. (Start and byte count are
// those the checks of GeneralViewOfFile pass.)
void* Mapping::MapMeasuredView(const unsigned __int64 start, const unsigned __int64 bytes, void* const preferred)
{
    void* const placed = preferred != nullptr ? MapRaw(Handles.back(), AccessView, start, bytes, preferred) : nullptr;
    Utils::Handle::View view(placed != nullptr ? placed : GeneralViewOfFile(Handles.back(), start, bytes));
    const unsigned __int64 mapped = MappedLength(view.Get());
    if (mapped < SizeProjection)
        SizeProjection = mapped;
    FitBefore(FilePointer, 1, StartProjection + SizeProjection, false);
    return view.Release();
}

// Refuses an offset that no view can serve: the Mapping holds no section, the
// area is empty, or the offset lies at or past the area's end or past the end
// of its section.
void Mapping::RefuseUnreachable(const unsigned __int64 offset) const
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
    FitBefore(offset, 1, SizeSection, false);
}

// A held view that begins at or past the size a resize asks for cannot be
// kept: the resize is refused before the area lets anything go, with the
// failure that mapping the view again would raise. (A size of 0 asks for
// nothing yet: the creation of the section refuses it.)
void Mapping::RefuseHeldViewPast(const unsigned __int64 asked) const
{
    if (asked != 0 && ProjectionActive && AddressProjection != nullptr && StartProjection >= asked)
        throw Utils::Error::ExceptionTextW(UTILS_PLACE(SignatureViewOfFile, Source),
                                           OffsetTooLarge(NameMapping, StartProjection, asked), false);
}

// The count of an access from offset that has to end by end: the count
// itself when it fits, the rest up to end for a count "to the end"; any other
// access is refused as lying past the end.
unsigned __int64 Mapping::FitBefore(const unsigned __int64 offset, const unsigned __int64 count,
                                    const unsigned __int64 end, const bool toTheEnd) const
{
    if (offset < end && count <= end - offset)
        return count;
    if (toTheEnd && offset < end)
        return end - offset;
    throw Utils::Error::ExceptionTextW(UTILS_PLACE(SignatureViewOfFile, Source),
                                       OffsetTooLarge(NameMapping, offset, end), false);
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
    if (address == nullptr)
        RefuseUnmappedView(handle, FilePointer, start, bytes);
    return address;
}

// The failure of a view that the system did not map, with the last error of
// the mapping call; position is the offset the view was mapped for.
void Mapping::RefuseUnmappedView(void* const handle, const unsigned __int64 position, const unsigned __int64 start,
                                 const unsigned __int64 bytes) const
{
    const std::wstring description = Utils::Error::DescriptionW();
    throw Utils::Error::ExceptionTextW(
        UTILS_PLACE(SignatureGeneralViewOfFile, Source),
        L"\nВ файловое отображение \"" + NameMapping + L"\"." + L"\nСистемный дескриптор файлового отображения: " +
            Hex16(handle) + L"\nПоложение файлового указателя: " + Decimal(position) + L"\nНачало проекции: " +
            Decimal(start) + L"\nРазмер проекции: " + Decimal(bytes) + L"\nНачало проекции, старшие 32 бита: " +
            Decimal(start >> 32) + L"\nНачало проекции, младшие 32 бита: " + Decimal(start & 0xFFFFFFFFULL) +
            L"\nРазмер страницы памяти: " + Decimal(SizePage) + L"\nРазмер выделенной памяти: " +
            Decimal(SizeMemory) + L"\nНе получен начальный адрес." + description,
        false);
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
    // Every refusal comes before the view is asked for, which would move a
    // held view to the offset: the view's own refusals first (a held view
    // that covers the access serves it as it is), then a missing count, then
    // an access that the section cannot hold whole. A count past the area's
    // end is cut there, as is a count "to the end" at the section's end.
    if (!map.ViewCovers(Offset, Count))
        map.RefuseUnreachable(Offset);
    const bool toTheEnd = Count >= WholeRestCount;
    unsigned __int64 bounded = Utils::Checking::CountDirect(Method, map.SizeMemory, Offset, Count);
    bounded = map.FitBefore(Offset, bounded, map.SizeSection, toTheEnd);
    map.AddressProjection = static_cast<char*>(map.ViewOfFile(Offset, Count));
    try {
        // The view's own measure stands over the section's: nothing is
        // copied outside what the system mapped.
        Count = map.FitBefore(Offset, bounded, map.StartProjection + map.SizeProjection, toTheEnd);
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

// The refusals and bounds are the byte read's; the view is the one the byte
// read would map (whole pages from the granularity boundary, to the
// section's end when those would pass it), but it is this read's own.
bool Mapping::ReadAside(const unsigned __int64 offset, void* destination, unsigned __int64 count)
{
    Utils::Sync::Lock<Utils::Sync::CriticalSection> lock(Section);
    RefuseUnreachable(offset);
    count = Utils::Checking::CountDirect(UTILS_PLACE(SignatureGeneralRead, Source), SizeMemory, offset, count);
    count = FitBefore(offset, count, SizeSection, false);
    const unsigned __int64 start = ViewStartFor(offset);
    const unsigned __int64 inView = offset - start;
    const unsigned __int64 pages = RoundUp(inView + count, SizePage);
    const unsigned __int64 bytes = BytesToMap(start, inView + count);
    SetLastError(0);
    const Utils::Handle::View view(MapRaw(Handles.back(), AccessView, start, bytes));
    if (!view)
        RefuseUnmappedView(Handles.back(), offset, start, bytes);
    // Nothing is copied outside what the system mapped.
    const unsigned __int64 mapped = std::min(pages, MappedLength(view.Get()));
    FitBefore(offset, count, start + mapped, false);
    Simple::Copy<void, unsigned char>(destination, count, static_cast<unsigned char*>(view.Get()) + inView,
                                      mapped - inView, count);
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
