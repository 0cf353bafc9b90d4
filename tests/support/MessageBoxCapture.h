#pragma once
// Records the message boxes that this process asks User32 for, instead of
// showing them. While a MessageBoxCapture lives, User32's MessageBoxTimeoutW
// and MessageBoxTimeoutA jump to a recorder that notes the call and returns
// IDOK at once. The patch is in User32's own code, so it catches code linked
// into the test as well as a Varrowin.dll loaded with LoadLibraryW that looks
// the functions up with GetProcAddress. The destructor restores the code.
//
//   TestSupport::MessageBoxCapture boxes;
//   MemoryActiveW(7, L"");                 // fails and shows a box
//   ASSERT_EQ(boxes.Calls().size(), 1u);
//   EXPECT_EQ(boxes.Calls()[0].style, Utils::MessageBoxStyleError);
//
// Captures may nest (the inner one records while it lives); keep them on one
// thread's stack. Boxes may be recorded from any thread.
#include <windows.h>

#include <string>
#include <vector>

namespace TestSupport {

struct MessageBoxCall {
    bool wide = true;          // MessageBoxTimeoutW, else MessageBoxTimeoutA
    std::wstring text;         // wide calls
    std::wstring caption;      // wide calls
    std::string textBytes;     // narrow calls: the bytes as passed (code page 1251)
    std::string captionBytes;  // narrow calls
    HWND owner = nullptr;
    unsigned style = 0;
    unsigned short language = 0;
    unsigned timeOut = 0;
};

class MessageBoxCapture {
public:
    MessageBoxCapture();
    MessageBoxCapture(const MessageBoxCapture&) = delete;
    MessageBoxCapture& operator=(const MessageBoxCapture&) = delete;
    ~MessageBoxCapture();

    // The calls recorded so far, in order.
    std::vector<MessageBoxCall> Calls() const;
    void Clear();

    // Used by the recorder.
    void Record(MessageBoxCall call);

private:
    struct Patch {
        unsigned char* code = nullptr;
        unsigned char saved[12] = {};
    };
    static void Apply(Patch& patch, const char* name, void* recorder);
    static void Restore(const Patch& patch);

    Patch wide_;
    Patch narrow_;
    MessageBoxCapture* previous_ = nullptr;
    mutable SRWLOCK lock_ = SRWLOCK_INIT;
    std::vector<MessageBoxCall> calls_;
};

}  // namespace TestSupport
