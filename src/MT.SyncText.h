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
// The buffers of ended threads are let go by later stores of the same width
// only, so a text handed on by a thread that ended stays until then.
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
    // The buffers of one width, by thread id.
    template <class C>
    struct PerThread {
        std::map<DWORD, Utils::_STRINGBUF<C>> Buffers;
        // How many threads' buffers are kept before those of ended threads are let go.
        size_t PruneAt = 16;

        // The calling thread's buffer; called inside Section.
        Utils::_STRINGBUF<C>& Own();
        void ForgetEndedThreads();
    };

    PerThread<char> Narrow;
    PerThread<wchar_t> Wide;
    Utils::Sync::CriticalSection Section;
};

}  // namespace MT
