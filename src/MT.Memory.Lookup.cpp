// Finding and creating areas, and reading the texts stored in them.
#include "MT.Memory.Internal.h"

using namespace MT::Detail;

namespace {

// Returns the text resized to exactly count characters: a longer text is cut and a shorter one is
// padded with zero characters, so "ab" with a count of 5 becomes "ab" followed by three zeros.
template <class C>
std::basic_string<C> FitTo(std::basic_string<C> text, const unsigned long count)
{
    text.resize(count, C(0));
    return text;
}

// True only when the area has a mapped view and the offset lies inside it. The lower-bound test
// runs first, so the unsigned subtraction cannot wrap. With a start of 100 and a size of 50,
// offset 149 holds, 150 does not, and 99 fails the first test.
bool HeldViewHolds(const Utils::Memory::Mapping& area, const unsigned long offset)
{
    return area.AddressProjection != nullptr && offset >= area.StartProjection &&
           offset - area.StartProjection < area.SizeProjection;
}

template <class C>
std::basic_string<C> ReadFromView(Utils::Memory::Mapping& area, const unsigned long offset, const unsigned long count)
{
    // The character size picks the wide or the narrow view read, so one template serves both
    // ReadStringW and ReadStringA.
    if constexpr (sizeof(C) == sizeof(wchar_t))
        return area.ReadViewW(offset, count);
    else
        return area.ReadViewA(offset, count);
}

template <class C>
std::basic_string<C> ReadBounded(Utils::Memory::Mapping& area, const unsigned long offset, const unsigned long count)
{
    // Same choice as ReadFromView, but these reads work within the whole area rather than the held
    // view.
    if constexpr (sizeof(C) == sizeof(wchar_t))
        return area.ReadW<unsigned long>(offset, count);
    else
        return area.ReadA<unsigned long>(offset, count);
}

// The slot of an index of 0 or more (free or not), else the area of a user
// name (null when no slot has it); no value when neither was given.
std::optional<Utils::Memory::Mapping*> SlotOrName(Utils::Memory::ManagerMaps& table, const std::wstring& namePrefix,
                                                  const int index, const std::wstring& name)
{
    // A slot index of 0 or more wins even when a name is given too. The result may be null, which
    // Lookup returns as "not found".
    if (index >= 0)
        return table.PointerClassByIndex(static_cast<unsigned long>(index));
    // The user name gets the scope's name prefix in front, because tables store full names.
    if (!name.empty())
        return table.PointerClassByName(namePrefix + name);
    return std::nullopt;
}

}  // namespace

namespace MT {

// ---------------------------------------------------------------- lookups

template <class Find>
Utils::Memory::Mapping* Memory::Lookup(const unsigned short scope, const Site& site, AccessLock& access, Find&& find)
{
    access.Release();  // the thread must own no RW_ while it waits for RW_ and Search_
    // The scope must be checked before the lock is built, because RegistryLock indexes the
    // per-scope thread-local counters and texts by it.
    CheckScope(scope, site.Signature, site.Line);
    // Takes over any General_ that this thread's commutation left, then takes RW_ and Search_ in
    // one wait.
    RegistryLock lock(*this, scope, site);
    // No value: nothing was given to search by.
    const std::optional<Utils::Memory::Mapping*> found = find(CurrentTable(scope), Fields(scope).NamePrefix);
    if (!found) {
        // Finish releases explicitly, unlike the holders' destructors, which swallow failures. A
        // failed release is therefore raised in place of the NotSetTexts message.
        lock.Finish();
        Raise(site.Signature, site.Line, NotSetTexts[scope], false);
    }
    if (*found == nullptr) {
        // Nothing matched: all three mutexes are released, and the caller gets null with an empty
        // access holder, since that holder was emptied above.
        lock.Finish();
        return nullptr;
    }
    // Search_ and General_ are released, but RW_ stays owned through the access holder. The
    // caller's later reads through UnderRW then run without waiting again, until the holder is
    // released.
    lock.HandOver(*this, scope, access);
    return *found;
}

Utils::Memory::Mapping* Memory::InitIndexOrName(const unsigned short scope, const int index, const std::wstring& name,
                                                const unsigned long size, AccessLock& access)
{
    // Passes a null file. Each overload passes its own site, so a failure names the overload that
    // was called.
    return FindOrCreate(scope, nullptr, index, name, size, access, MT_SITE(Signature::InitIndexOrName));
}

Utils::Memory::Mapping* Memory::InitIndexOrName(const unsigned short scope, void* const file, const int index,
                                                const std::wstring& name, const unsigned long size,
                                                AccessLock& access)
{
    return FindOrCreate(scope, file, index, name, size, access, MT_SITE(Signature::InitIndexOrNameFile));
}

Utils::Memory::Mapping* Memory::FindOrCreate(const unsigned short scope, void* const file, const int index,
                                             const std::wstring& name, const unsigned long size, AccessLock& access,
                                             const Site& site)
{
    return Lookup(scope, site, access,
                  [&](Utils::Memory::ManagerMaps& table,
                      const std::wstring& namePrefix) -> std::optional<Utils::Memory::Mapping*> {
                      // An index of 0 or more creates or reuses that slot. Otherwise a non-empty
                      // name is used. With neither, Lookup raises NotSetTexts.
                      if (index >= 0)
                          return table.InitClassCopy(static_cast<unsigned long>(index), file, namePrefix + name, size);
                      if (!name.empty())
                          return table.InitClassCopy(file, namePrefix + name, size);
                      return std::nullopt;
                  });
}

Utils::Memory::Mapping* Memory::SearchIndexOrName(const unsigned short scope, const int index,
                                                  const std::wstring& name, AccessLock& access)
{
    return Lookup(scope, MT_SITE(Signature::SearchIndexOrName), access,
                  [&](Utils::Memory::ManagerMaps& table, const std::wstring& namePrefix) {
                      return SlotOrName(table, namePrefix, index, name);
                  });
}

Utils::Memory::Mapping* Memory::SearchIndexOrNameOrAddress(const unsigned short scope, const int index,
                                                           const std::wstring& name, void* address,
                                                           AccessLock& access)
{
    return Lookup(scope, MT_SITE(Signature::SearchIndexOrNameOrAddress), access,
                  [&](Utils::Memory::ManagerMaps& table,
                      const std::wstring& namePrefix) -> std::optional<Utils::Memory::Mapping*> {
                      // The address is tried only when neither slot nor name was given.
                      if (index < 0 && name.empty() && address != nullptr)
                          return table.PointerClassByAddress(address);
                      return SlotOrName(table, namePrefix, index, name);
                  });
}

Utils::Memory::Mapping* Memory::SearchIndexOrHandle(const unsigned short scope, const int index, void* const handle,
                                                    AccessLock& access)
{
    return Lookup(scope, MT_SITE(Signature::SearchIndexOrHandle), access,
                  [&](Utils::Memory::ManagerMaps& table, const std::wstring&) -> std::optional<Utils::Memory::Mapping*> {
                      if (index >= 0)
                          return table.PointerClassByIndex(static_cast<unsigned long>(index));
                      if (handle != nullptr)
                          return table.PointerClassByHandle(handle);
                      return std::nullopt;
                  });
}

// ---------------------------------------------------------------- string reads

template <class C>
std::basic_string<C> Memory::ReadString(const unsigned short scope, Utils::Memory::Mapping* area,
                                        const unsigned long offset, const unsigned long count, const Site& site)
{
    // UnderRW runs at once when this thread still holds RW_ from a lookup; otherwise it waits for
    // RW_ itself. Only the view path is fitted to count characters. For example, with a view
    // starting at 100 of size 50, offset 120 reads from the view and offset 160 takes the bounded
    // read.
    return UnderRW(scope, site, [&] {
        // A held view serves only the offsets inside it; any other offset (the
        // view may cover only part of an enlarged area) is read within the area.
        // A text that runs on past the view's end is read on in the area: the
        // view may end before the text does.
        return HeldViewHolds(*area, offset) ? FitTo(ReadFromView<C>(*area, offset, count), count)
                                            : ReadBounded<C>(*area, offset, count);
    });
}

std::wstring Memory::ReadStringW(const unsigned short scope, Utils::Memory::Mapping* area, const unsigned long offset,
                                 const unsigned long count)
{
    // The site passed here is what a failure's text names.
    return ReadString<wchar_t>(scope, area, offset, count, MT_SITE(Signature::ReadStringW));
}

std::string Memory::ReadStringA(const unsigned short scope, Utils::Memory::Mapping* area, const unsigned long offset,
                                const unsigned long count)
{
    return ReadString<char>(scope, area, offset, count, MT_SITE(Signature::ReadStringA));
}

int Memory::ShiftNameUser(const unsigned short scope)
{
    CheckScope(scope, Signature::ShiftNameUser, __LINE__);
    // The number of leading characters that the scope's prefix adds to a user name, so a caller
    // can cut a full name back to the user name. It is 0 before any commutation, because Init
    // clears the prefix.
    return static_cast<int>(Fields(scope).NamePrefix.size());
}

std::wstring Memory::NameUserToFull(const unsigned short scope, const std::wstring& name)
{
    CheckScope(scope, Signature::NameUserToFull, __LINE__);
    // The name is not checked, so an empty name gives the prefix alone.
    return Fields(scope).NamePrefix + name;
}

}  // namespace MT
