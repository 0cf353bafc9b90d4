#pragma once
// The home of the texts that the library returns to the host as bare C
// strings.
#include <windows.h>

#include <map>
#include <string>

#include "Utils.Smart.h"
#include "Utils.StringBuffer.h"
#include "Utils.Synchronize.h"

namespace MT {

// The buffers that hold the texts returned to the host as bare C strings.
// Every calling thread has a narrow and a wide buffer of its own: the text
// that a store returns stays in place until the same thread's next store of
// that width (or the object's end), whatever other threads store meanwhile.
class SyncText : public virtual Utils::Smart::Base {
public:
    static Utils::Smart::Pointer<SyncText> Instance();

    SyncText();
    ~SyncText() override;

    // A copy of the whole text (zero characters inside it included) and a
    // terminating zero; never null.
    wchar_t* StoreW(const std::wstring& text);
    char* StoreA(const std::string& text);

    static Utils::Smart::Pointer<SyncText> Holder;

private:
    struct Buffers {
        Utils::_STRINGBUF<char> Narrow{std::string()};
        Utils::_STRINGBUF<wchar_t> Wide{std::wstring()};
    };

    // The calling thread's buffers; called inside Section.
    Buffers& OwnBuffers();
    void ForgetEndedThreads();

    std::map<DWORD, Buffers> PerThread;
    // How many threads' buffers are kept before those of ended threads are let go.
    size_t PruneAt = 16;
    Utils::Sync::CriticalSection Section;
};

}  // namespace MT
