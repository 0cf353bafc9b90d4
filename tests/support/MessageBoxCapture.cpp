/*
 * Overwrites the start of User32's MessageBoxTimeoutW and MessageBoxTimeoutA with a jump to a
 * recorder, keeping the overwritten bytes so they can be written back later. The constructor
 * pushes itself as g_active once both patches are in place. The recorder copies each call into
 * g_active's list under its lock and returns IDOK. The destructor pops g_active and restores both
 * functions in reverse order.
 */
#include "MessageBoxCapture.h"

#include <cstring>
#include <stdexcept>
#include <type_traits>

namespace TestSupport {
namespace {

// The capture that records now; the innermost one when captures nest.
MessageBoxCapture* g_active = nullptr;

// x64: mov rax, imm64; jmp rax
constexpr unsigned char JumpHead[] = {0x48, 0xB8};
constexpr unsigned char JumpTail[] = {0xFF, 0xE0};
// On x64 this is 2 + 8 + 2 = 12 bytes, the size of Patch::saved.
constexpr size_t JumpSize = sizeof JumpHead + sizeof(void*) + sizeof JumpTail;

template <class C>
std::basic_string<C> TextOrEmpty(const C* text)
{
    return text != nullptr ? std::basic_string<C>(text) : std::basic_string<C>();
}

// The recorder of MessageBoxTimeoutW (C = wchar_t) or MessageBoxTimeoutA (C = char).
template <class C>
int WINAPI Recorder(HWND owner, const C* text, const C* caption, UINT style, WORD language, DWORD timeOut)
{
    constexpr bool wide = std::is_same_v<C, wchar_t>;
    MessageBoxCall call;
    call.wide = wide;
    if constexpr (wide) {
        call.text = TextOrEmpty(text);
        call.caption = TextOrEmpty(caption);
    } else {
        call.textBytes = TextOrEmpty(text);
        call.captionBytes = TextOrEmpty(caption);
    }
    call.owner = owner;
    call.style = style;
    call.language = language;
    call.timeOut = timeOut;
    // While no capture is active, a call is dropped but still answered with IDOK.
    if (g_active != nullptr)
        g_active->Record(std::move(call));
    return IDOK;
}

bool WriteCode(unsigned char* code, const void* bytes, size_t size)
{
    DWORD oldProtection = 0;
    // Code pages are not writable, so protection is lifted only for these bytes and put back
    // afterwards, and the instruction cache is flushed so that the new bytes are the ones
    // executed.
    if (!VirtualProtect(code, size, PAGE_EXECUTE_READWRITE, &oldProtection))
        return false;
    std::memcpy(code, bytes, size);
    VirtualProtect(code, size, oldProtection, &oldProtection);
    FlushInstructionCache(GetCurrentProcess(), code, size);
    return true;
}

HMODULE User32()
{
    HMODULE module = GetModuleHandleW(L"user32.dll");
    // A test program that calls no User32 function itself may not have it yet;
    // it stays loaded for the rest of the process.
    return module != nullptr ? module : LoadLibraryW(L"user32.dll");
}

}  // namespace

MessageBoxCapture::MessageBoxCapture()
{
    Apply(wide_, "MessageBoxTimeoutW", reinterpret_cast<void*>(&Recorder<wchar_t>));
    try {
        Apply(narrow_, "MessageBoxTimeoutA", reinterpret_cast<void*>(&Recorder<char>));
    } catch (...) {
        // Leaves User32 as it was when the narrow patch fails.
        Restore(wide_);
        throw;
    }
    // Set only after both patches succeed, so a failed constructor leaves the chain of captures
    // unchanged.
    previous_ = g_active;
    g_active = this;
}

MessageBoxCapture::~MessageBoxCapture()
{
    // An inner capture saved the outer one's jump as its bytes, so destroying the inner one first
    // brings back the outer patch rather than the original code.
    g_active = previous_;
    Restore(narrow_);
    Restore(wide_);
}

void MessageBoxCapture::Apply(Patch& patch, const char* name, void* recorder)
{
    FARPROC target = GetProcAddress(User32(), name);
    if (target == nullptr)
        throw std::runtime_error(std::string("MessageBoxCapture: User32 lacks ") + name);
    patch.code = reinterpret_cast<unsigned char*>(reinterpret_cast<void*>(target));
    // These exact bytes are what Restore writes back.
    std::memcpy(patch.saved, patch.code, JumpSize);

    unsigned char jump[JumpSize];
    std::memcpy(jump, JumpHead, sizeof JumpHead);
    std::memcpy(jump + sizeof JumpHead, &recorder, sizeof recorder);
    std::memcpy(jump + sizeof JumpHead + sizeof recorder, JumpTail, sizeof JumpTail);
    if (!WriteCode(patch.code, jump, JumpSize))
        throw std::runtime_error(std::string("MessageBoxCapture: cannot patch ") + name);
}

void MessageBoxCapture::Restore(const Patch& patch)
{
    if (patch.code != nullptr)
        WriteCode(patch.code, patch.saved, JumpSize);
}

std::vector<MessageBoxCall> MessageBoxCapture::Calls() const
{
    // The copy is taken under the shared lock, so the caller can read it while other threads keep
    // recording.
    AcquireSRWLockShared(&lock_);
    std::vector<MessageBoxCall> copy = calls_;
    ReleaseSRWLockShared(&lock_);
    return copy;
}

void MessageBoxCapture::Clear()
{
    AcquireSRWLockExclusive(&lock_);
    calls_.clear();
    ReleaseSRWLockExclusive(&lock_);
}

void MessageBoxCapture::Record(MessageBoxCall call)
{
    AcquireSRWLockExclusive(&lock_);
    calls_.push_back(std::move(call));
    ReleaseSRWLockExclusive(&lock_);
}

}  // namespace TestSupport
