// Resizing an area: its section made again with the new size, its bytes and
// its held view kept, and everything put back when that fails.
#include "Utils.Memory.Internal.h"

#include <algorithm>
#include <cstring>

#include "Utils.Handle.h"

namespace Utils::Memory {

using namespace Detail;

unsigned __int64 Mapping::Resize(const unsigned __int64 size)
{
    const CreateState before{NameMapping, HandleFile, UserFile, SizeMemory, SizeSection, FileTemp};
    const ViewRange view{ProjectionActive, StartProjection, SizeProjection};
    const bool ownFile = HandleFile != nullptr;
    // Without a file of its own the section lives only while a handle holds it:
    // its bytes go along in memory, for a new section (or, should the resize
    // fail, the old one made again) to take them over. The file the new
    // section needs is made while the old one still stands, so that a failure
    // to make it leaves the area untouched.
    const std::vector<unsigned char> carried = ownFile ? std::vector<unsigned char>() : CarryOverContents();
    if (!ownFile)
        PrepareTempFile(before);
    bool replaced = false;
    try {
        // A prepared file is passed on as the stored one, not as a caller's:
        // a size of 0 takes no file's size.
        Create(ownFile ? HandleFile : nullptr, NameMapping, size, false);
        replaced = true;
        if (!ownFile && !SectionWasNew)
            LetUnusedTempFileGo(before);  // the section still stood elsewhere
        if (SizeSection < SizeMemory)
            RefuseSmallerSection();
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
void Mapping::RefuseSmallerSection() const
{
    throw Utils::Error::ExceptionTextW(
        UTILS_PLACE(SignatureCreate, SourceName),
        L"\n" + InMapping(NameMapping) +
            L"\nразмер не изменён: отображение уже существует с меньшим размером."
            L"\nЗапрошенный размер: " +
            Decimal(SizeMemory) + L"\nРазмер существующего отображения: " + Decimal(SizeSection),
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

// Puts the section back with its old size and bytes, and its held view; the
// failure that brought us here is the one reported. A section that this
// resize made anew is let go and the old one made again: on the area's own
// file, or, for an area without one, on the paging file with the carried
// bytes, since no new temporary file may be needed to put the area back. A
// section that still stood elsewhere is the old one, and is kept.
void Mapping::RestoreAfterFailedResize(const CreateState& before, const ViewRange& view,
                                       const std::vector<unsigned char>& carried, const bool replaced) noexcept
{
    const bool ownFile = before.File != nullptr;
    try {
        if (replaced && SectionWasNew)
            Close();
        if (!ownFile)
            LetUnusedTempFileGo(before);
        if (!HoldsSection() && !before.Name.empty()) {
            CreateSection(HandleFile, before.Name, before.Size, false, ownFile);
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

}  // namespace Utils::Memory
