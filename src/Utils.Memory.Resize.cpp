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

}  // namespace Utils::Memory
