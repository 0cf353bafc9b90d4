// The buffers of the texts returned to the host.
#include "MT.SyncText.h"

#include <algorithm>

#include "Utils.Handle.h"
#include "Utils.Module.h"

// The holder: made before, and destroyed after, every other static object of
// the library, in the order the module fixes.
Utils::Smart::Pointer<MT::SyncText> MT::SyncText::Holder UTILS_STATIC_ORDER(SyncTextHolder);

namespace MT {

Utils::Smart::Pointer<SyncText> SyncText::Instance()
{
    return Utils::Smart::GetOrCreate(Holder);
}

SyncText::SyncText() = default;

SyncText::~SyncText() = default;

wchar_t* SyncText::StoreW(const std::wstring& text)
{
    Utils::Sync::Lock<Utils::Sync::CriticalSection> lock(Section);
    Utils::_STRINGBUF<wchar_t>& own = Wide.Own();
    own.Set(text);
    return own.Pointer<wchar_t>(0);
}

char* SyncText::StoreA(const std::string& text)
{
    Utils::Sync::Lock<Utils::Sync::CriticalSection> lock(Section);
    Utils::_STRINGBUF<char>& own = Narrow.Own();
    own.Set(text);
    return own.Pointer<char>(0);
}

template <class C>
Utils::_STRINGBUF<C>& SyncText::PerThread<C>::Own()
{
    const DWORD thread = GetCurrentThreadId();
    const auto found = Buffers.find(thread);
    if (found != Buffers.end())
        return found->second;
    if (Buffers.size() >= PruneAt)
        ForgetEndedThreads();
    return Buffers.emplace(thread, Utils::_STRINGBUF<C>(std::basic_string<C>())).first->second;
}

// The buffers of threads that have ended are let go, so that a host that keeps
// starting threads does not keep every text they were ever given.
template <class C>
void SyncText::PerThread<C>::ForgetEndedThreads()
{
    for (auto entry = Buffers.begin(); entry != Buffers.end();) {
        SetLastError(0);
        const Utils::Handle::Kernel thread(OpenThread(SYNCHRONIZE, FALSE, entry->first));
        // Only a thread known to be gone loses its texts: one that cannot be
        // opened for another reason (no handles left) may still use them.
        const bool ended = thread ? WaitForSingleObject(thread.Get(), 0) == WAIT_OBJECT_0
                                  : GetLastError() == ERROR_INVALID_PARAMETER;
        entry = ended ? Buffers.erase(entry) : std::next(entry);
    }
    PruneAt = std::max<size_t>(16, 2 * Buffers.size());
}

}  // namespace MT
