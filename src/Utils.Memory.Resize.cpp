// Resizing an area: its section made again with the new size, its bytes and
// its held view kept, and everything put back when that fails.
#include "Utils.Memory.Internal.h"

#include <algorithm>
#include <cstring>

namespace Utils::Memory {

using namespace Detail;

unsigned __int64 Mapping::Resize(const unsigned __int64 size)
{
    if (const std::optional<SmallerSection> refused = Remake(size))
        RefuseSmallerSection(*refused);
    return SizeMemory;
}

bool Mapping::TryResize(const unsigned __int64 size)
{
    return !Remake(size).has_value();
}

// The section made again with the new size. A file of the area's own backs
// the new section as it backed the old one; without one the section lives
// only while a handle holds it, so its bytes go along in memory, for a new
// section (or, should the resize fail, the old one made again) to take them
// over, and the file the new section needs is made while the old one still
// stands, so that a failure to make it leaves the area untouched. A held view
// stays mapped until the new section stands; then it is unmapped and its
// range of the new section mapped at the address the host keeps, or elsewhere
// should another mapping or allocation take that range in between. A refused
// resize leaves the view as it is. One that fails hands it back as it is
// while it is still mapped and the area is back on a section that holds its
// bytes (the old one, still held, or one made again on the same file);
// otherwise its range is mapped again as a growth maps it, with the same
// proviso, or let go should that fail.
std::optional<Mapping::SmallerSection> Mapping::Remake(const unsigned __int64 size)
{
    // Another holder keeps the section at fewer bytes than asked: refused
    // before anything is let go, so the handles and the view a host holds
    // stay as they are. (Should one come in between, the section found below
    // tells.)
    const unsigned __int64 asked = BytesAsked(size);
    if (asked > SizeSection && SectionHeldElsewhere())
        return SmallerSection{asked, SizeSection};
    RefuseHeldViewPast(asked);
    const CreateState before = State();
    const bool ownFile = SectionFile != nullptr;
    const std::vector<unsigned char> carried = ownFile ? std::vector<unsigned char>() : CarryOverContents();
    // A temporary file can hold bytes of an earlier, larger section past
    // those the area keeps; a caller's file keeps what it holds.
    const unsigned __int64 staleUpTo = OnOwnTempFile() ? SectionFileLength() : 0;
    if (!ownFile)
        PrepareTempFile(before);
    DetachedView held = DetachHeldView();
    bool replaced = false;
    try {
        CreateSection(ownFile ? SectionFile : nullptr, NameMapping, size, false, false);
        replaced = true;
        // A section that still stood elsewhere is the area's old one: on its
        // own file, or on none.
        if (!SectionWasNew)
            LetUnusedTempFileGo(before);
        if (SizeSection < SizeMemory) {
            const SmallerSection refused{SizeMemory, SizeSection};
            RestoreAfterFailedResize(before, held, carried, replaced);
            return refused;
        }
        if (SectionWasNew) {
            ZeroStaleBytes(std::min(before.Size, before.SizeSection), staleUpTo);
            RefillContents(carried);
        }
        if (held.Host != nullptr)
            MoveHeldView(held);
    } catch (...) {
        RestoreAfterFailedResize(before, held, carried, replaced);
        throw;
    }
    return std::nullopt;
}

// The byte count the new section will be asked for: whole pages, or for 0 on
// a file of the area's own, that file's length (as the section made on it
// takes). The checks of the section's creation come later.
unsigned __int64 Mapping::BytesAsked(const unsigned __int64 size) const noexcept
{
    const unsigned __int64 pages = RoundUp(size, SizePage);
    return pages == 0 && SectionFile != nullptr ? SectionFileLength() : pages;
}

void Mapping::PrepareTempFile(const CreateState& before)
{
    try {
        MakeTempFile(NameMapping);
    } catch (...) {
        LetUnusedTempFileGo(before);
        throw;
    }
}

// Another holder keeps the section at a smaller size: the area cannot grow.
void Mapping::RefuseSmallerSection(const SmallerSection& refused) const
{
    throw Utils::Error::ExceptionTextW(
        UTILS_PLACE(SignatureCreate, SourceName),
        L"\n" + InMapping(NameMapping) +
            L"\nразмер не изменён: отображение уже существует с меньшим размером."
            L"\nЗапрошенный размер: " +
            Decimal(refused.Asked) + L"\nРазмер существующего отображения: " + Decimal(refused.Existing),
        false);
}

std::vector<unsigned char> Mapping::CarryOverContents()
{
    std::vector<unsigned char> bytes;
    if (!HoldsSection() || SizeMemory == 0)
        return bytes;
    const Utils::Handle::View view(MapRaw(Handles.back(), FILE_MAP_READ, 0, 0));
    if (!view)
        return bytes;
    const unsigned __int64 keep = std::min(MappedLength(view.Get()), SizeServed());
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

bool Mapping::OnOwnTempFile() const noexcept
{
    return SectionFile != nullptr && Hdd && Hdd->HandleValue() == SectionFile;
}

unsigned __int64 Mapping::SectionFileLength() const noexcept
{
    LARGE_INTEGER length{};
    return GetFileSizeEx(SectionFile, &length) ? static_cast<unsigned __int64>(length.QuadPart) : 0;
}

// The bytes a growth adds read as zero: those of the new section from kept
// up to where the file held bytes before are cleared. (The file grew with
// zeros past that.)
void Mapping::ZeroStaleBytes(const unsigned __int64 kept, const unsigned __int64 fileLength)
{
    const unsigned __int64 end = std::min(fileLength, SizeSection);
    if (end <= kept)
        return;
    const unsigned __int64 start = ViewStartFor(kept);
    SetLastError(0);
    const Utils::Handle::View view(MapRaw(Handles.back(), AccessView, start, 0));
    if (!view)
        RefuseUnmappedView(Handles.back(), kept, start, 0);
    std::memset(static_cast<char*>(view.Get()) + (kept - start), 0, static_cast<size_t>(end - kept));
}

// The held view leaves the Mapping's fields but stays mapped, so that the
// closing of the old section does not unmap it.
Mapping::DetachedView Mapping::DetachHeldView() noexcept
{
    DetachedView held;
    if (!ProjectionActive || AddressProjection == nullptr)
        return held;
    held.Address.Reset(AddressProjection);
    held.Host = AddressProjection;
    held.Start = StartProjection;
    held.Size = SizeProjection;
    held.Offset = OffsetInProjection;
    held.Pointer = FilePointer;
    ClearViewFields();
    return held;
}

// The held range of the area's section, made anew, in place of the old view
// at the address the host keeps: the old view goes first to free that
// address, and the range is mapped elsewhere only when the system will not
// give it (another mapping or allocation took it in between). A held range
// that the section does not reach (it turned out smaller than asked) fails
// before the old view goes.
void Mapping::MoveHeldView(DetachedView& held)
{
    RefuseUnreachable(held.Start);
    held.Address.Reset();
    ViewOfFileAt(held.Start, held.Size, held.Host);
}

// The host's view goes back to the Mapping. With sameBytes the section holds
// the bytes the view shows, and a view still mapped is taken back as it is;
// otherwise the section was made anew (or the view is gone), and the held
// range is mapped again over it at the address the host keeps (elsewhere
// only when the system will not give that address); should that fail, the
// area holds no view.
void Mapping::ReturnHeldView(DetachedView& held, const bool sameBytes) noexcept
{
    if (held.Host == nullptr || !HoldsSection())
        return;
    if (sameBytes && held.Address) {
        AddressProjection = static_cast<char*>(held.Address.Release());
        StartProjection = held.Start;
        SizeProjection = held.Size;
        ProjectionActive = true;
    } else {
        try {
            MoveHeldView(held);
        } catch (...) {
            ClearViewFields();
            return;
        }
    }
    OffsetInProjection = held.Offset;
    FilePointer = held.Pointer;
}

// Puts the section back with its old size and bytes, and its held view; the
// failure that brought us here is the one reported. A section that this
// resize made anew is let go and the old one made again with its exact byte
// count (a caller's file whose length ends inside a page keeps that length):
// on the area's own file, or, for an area without one, on the paging file
// with the carried bytes, since no new temporary file may be needed to put
// the area back. A section that still stood elsewhere is the old one, and is
// kept.
void Mapping::RestoreAfterFailedResize(const CreateState& before, DetachedView& held,
                                       const std::vector<unsigned char>& carried, const bool replaced) noexcept
{
    const bool ownFile = before.SectionFile != nullptr;
    // Whether the area's section holds the old bytes where the host's view
    // holds them: the old section itself, or one made again on the same file.
    bool sameBytes = true;
    try {
        if (replaced && SectionWasNew)
            Close();
        LetUnusedTempFileGo(before);
        if (!HoldsSection() && !before.Name.empty()) {
            MakeSection(SectionFile, before.Name, before.SizeSection != 0 ? before.SizeSection : before.Size, false);
            sameBytes = SectionWasNew && ownFile;
            if (SectionWasNew && !ownFile)
                RefillContents(carried);
        }
    } catch (...) {
    }
    SizeMemory = before.Size;
    UserFile = before.UserFile;
    ReturnHeldView(held, sameBytes);
}

}  // namespace Utils::Memory
