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
    Buffers& own = OwnBuffers();
    own.Wide.Set(text);
    return own.Wide.Pointer<wchar_t>(0);
}

char* SyncText::StoreA(const std::string& text)
{
    Utils::Sync::Lock<Utils::Sync::CriticalSection> lock(Section);
    Buffers& own = OwnBuffers();
    own.Narrow.Set(text);
    return own.Narrow.Pointer<char>(0);
}

SyncText::Buffers& SyncText::OwnBuffers()
{
    const DWORD thread = GetCurrentThreadId();
    const auto found = PerThread.find(thread);
    if (found != PerThread.end())
        return found->second;
    if (PerThread.size() >= PruneAt)
        ForgetEndedThreads();
    return PerThread[thread];
}

// The buffers of threads that have ended are let go, so that a host that keeps
// starting threads does not keep every text they were ever given.
void SyncText::ForgetEndedThreads()
{
    for (auto entry = PerThread.begin(); entry != PerThread.end();) {
        SetLastError(0);
        const Utils::Handle::Kernel thread(OpenThread(SYNCHRONIZE, FALSE, entry->first));
        // Only a thread known to be gone loses its texts: one that cannot be
        // opened for another reason (no handles left) may still use them.
        const bool ended = thread ? WaitForSingleObject(thread.Get(), 0) == WAIT_OBJECT_0
                                  : GetLastError() == ERROR_INVALID_PARAMETER;
        entry = ended ? PerThread.erase(entry) : std::next(entry);
    }
    PruneAt = std::max<size_t>(16, 2 * PerThread.size());
}

}  // namespace MT
