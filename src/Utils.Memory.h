#pragma once
// One area of this process: a named kernel section (file mapping), the section
// handles held on it, the file that backs it and at most one mapped view; and
// the typed-access interface through which values, arrays and strings reach
// its bytes.
//
// Nothing here takes a named lock: the registry serialises the lifecycle
// operations and every access to one Mapping with the scope's mutexes. The
// Mapping's own critical section only keeps the threads of this process from
// interleaving the mapping, copying and unmapping of one byte operation.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "Utils.Checking.h"
#include "Utils.Error.h"
#include "Utils.FileHdd.h"
#include "Utils.Smart.h"
#include "Utils.StringBuffer.h"
#include "Utils.Synchronize.h"
#include "Utils.Type.h"

namespace Utils::Memory {

namespace Detail {

inline constexpr const char* SourceName = "Utils.Memory";
inline constexpr const char* BaseName = "Utils::Memory::Base<unsigned __int64,8>::";
inline constexpr const char* WideStringSpelling =
    UTILS_WSTRING_SPELLING;
inline constexpr const char* NarrowStringSpelling =
    UTILS_STRING_SPELLING;

template <class T>
std::string Spell()
{
    if constexpr (std::is_const_v<T>)
        return std::string("const ") + Utils::Type::Spelling<std::remove_const_t<T>>::Text;
    else
        return Utils::Type::Spelling<T>::Text;
}

// The signature texts of the typed members, in MSVC's spelling.
template <class O, class T>
std::string ScalarWriteSignature()
{
    return "bool __cdecl " + std::string(BaseName) + "Write<" + Spell<O>() + "," + Spell<T>() + ">(const " +
           Spell<O>() + ",const " + Spell<T>() + " &)";
}
template <class T, class O>
std::string ScalarReadSignature()
{
    return Spell<T>() + " __cdecl " + BaseName + "Read<" + Spell<T>() + "," + Spell<O>() + ">(const " + Spell<O>() +
           ")";
}
// T carries its const for the array write ("Write<unsigned long,const int>").
template <class O, class T>
std::string ArraySignature(const char* member)
{
    return "bool __cdecl " + std::string(BaseName) + member + "<" + Spell<O>() + "," + Spell<T>() + ">(const " +
           Spell<O>() + "," + Spell<T>() + " *,const unsigned __int64,const unsigned __int64,unsigned __int64)";
}
template <class O>
std::string StringWriteSignature(const char* member, const char* stringSpelling)
{
    return "bool __cdecl " + std::string(BaseName) + member + "<" + Spell<O>() + ">(const " + Spell<O>() +
           ",const " + stringSpelling + " &,const unsigned __int64,unsigned __int64)";
}
template <class O>
std::string StringReadSignature(const char* member, const char* stringSpelling)
{
    return std::string(stringSpelling) + " __cdecl " + BaseName + member + "<" + Spell<O>() + ">(const " +
           Spell<O>() + ",const unsigned __int64)";
}
inline std::string ViewReadSignature(const char* member, const char* stringSpelling)
{
    return std::string(stringSpelling) + " __cdecl " + BaseName + member +
           "(const unsigned long,const unsigned __int64)";
}
template <class O>
std::string SetSignature()
{
    return "bool __cdecl " + std::string(BaseName) + "Set<" + Spell<O>() + ">(const " + Spell<O>() +
           ",const __int64,const unsigned __int64)";
}

// The typed members' failure when their byte operation reports false.
[[noreturn]] void RaiseTyped(const std::string& signature, long line, const wchar_t* message);

}  // namespace Detail

// The abstract typed-access interface over the bytes of one area. Every typed
// member turns one request into one call of a byte operation (the General
// operations) that the Mapping implements; values lie raw, little-endian, at
// the byte offset given, with nothing added.
template <class TSize, int Alignment>
class Base {
public:
    Base() = default;
    Base(const Base&) = delete;
    Base& operator=(const Base&) = delete;
    virtual ~Base()
    {
        AddressProjection = nullptr;
        SizeMemory = 0;
    }

    // The byte operations. Each returns true when it has done its transfer and
    // raises its own failure text otherwise; a transfer that would run past
    // the end of the area moves only the bytes inside it.
    virtual bool GeneralRead(const TSize offset, void* destination, TSize count) = 0;
    virtual bool GeneralPointer(const TSize offset, void*& pointer, TSize count) = 0;
    virtual bool GeneralSet(const TSize offset, const __int64 value, const TSize count) = 0;
    virtual bool GeneralWrite(const TSize offset, const void* source, TSize count) = 0;

    // Scalar write: the value's bytes at the offset.
    template <class O, class T>
    bool Write(const O offset, const T& value)
    {
        if (!GeneralWrite(Widen(offset), &value, sizeof(T)))
            Detail::RaiseTyped(Detail::ScalarWriteSignature<O, T>(), __LINE__,
                               L"Переменная в память не записана.");
        return true;
    }

    // Scalar read: a T whose bytes beyond the end of the area stay zero.
    template <class T, class O>
    T Read(const O offset)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        T value;
        std::memset(static_cast<void*>(&value), 0, sizeof(T));
        if (!GeneralRead(Widen(offset), &value, sizeof(T)))
            Detail::RaiseTyped(Detail::ScalarReadSignature<T, O>(), __LINE__,
                               L"Данные в переменную из памяти не прочитаны.");
        return value;
    }

    // Array write: elements start .. start + count - 1 of the caller's array of
    // total elements, back to back from the offset.
    template <class O, class T>
    bool Write(const O offset, T* array, const TSize total, const TSize start, TSize count)
    {
        static_assert(std::is_const_v<T>, "the array write takes a pointer to const elements");
        if (count == 0)
            return true;
        const std::string signature = Detail::ArraySignature<O, T>("Write");
        count = Utils::Checking::CountDirect(Place(signature, ArrayWriteLine), total, start, count);
        if (!GeneralWrite(Widen(offset), array + start, count * sizeof(T)))
            Detail::RaiseTyped(signature, __LINE__, L"Массив в память не записан.");
        return true;
    }

    // Array read: the mirror of the array write. Elements beyond a cut at the
    // end of the area keep what they held.
    template <class O, class T>
    bool Read(const O offset, T* array, const TSize total, const TSize start, TSize count)
    {
        static_assert(!std::is_const_v<T>);
        if (count == 0)
            return true;
        const std::string signature = Detail::ArraySignature<O, T>("Read");
        count = Utils::Checking::CountDirect(Place(signature, ArrayReadLine), total, start, count);
        if (!GeneralRead(Widen(offset), array + start, count * sizeof(T)))
            Detail::RaiseTyped(signature, __LINE__, L"Данные в массив из памяти не прочитаны.");
        return true;
    }

    // String writes: count characters of the text from character start, as
    // they are (nothing appended); the callers pass the terminating zero as
    // the text's last character.
    template <class O>
    bool WriteW(const O offset, const std::wstring& text, const TSize start, TSize count)
    {
        return WriteText<O>(offset, text, start, count, "WriteW", Detail::WideStringSpelling, WriteWLine,
                            L"Строка std::wstring в память не записана.");
    }
    template <class O>
    bool WriteA(const O offset, const std::string& text, const TSize start, TSize count)
    {
        return WriteText<O>(offset, text, start, count, "WriteA", Detail::NarrowStringSpelling, WriteALine,
                            L"Строка std::string в память не записана.");
    }

    // String reads: count characters from the offset, trailing zero, TAB, LF,
    // CR and space characters removed; characters beyond the area read as zero.
    template <class O>
    std::wstring ReadW(const O offset, const TSize count)
    {
        return ReadText<O, wchar_t>(offset, count, "ReadW", Detail::WideStringSpelling);
    }
    template <class O>
    std::string ReadA(const O offset, const TSize count)
    {
        return ReadText<O, char>(offset, count, "ReadA", Detail::NarrowStringSpelling);
    }

    // The text at the area offset up to its first zero character, at most
    // count characters and never past the bytes the area serves; nothing
    // trimmed or padded. For an offset that the held view holds (the registry
    // reads a text at any other offset with ReadW or ReadA, whose view moves
    // to the text): the characters the view holds are taken straight from
    // it, and a text that reaches the view's end goes on in the area through
    // a view of the read's own, so the held view stays where the host keeps
    // it. No character beyond count is touched; count 0 touches nothing.
    std::wstring ReadViewW(const unsigned long offset, const TSize count) { return ReadView<wchar_t>(offset, count); }
    std::string ReadViewA(const unsigned long offset, const TSize count) { return ReadView<char>(offset, count); }

    // Fill: count elements of the value from the offset; the element width
    // follows from the 64-bit value alone (1 byte for 0 and -128..127, then 2,
    // 4 or 8).
    template <class O>
    bool Set(const O offset, const __int64 value, const TSize count)
    {
        if (!GeneralSet(Widen(offset), value, count))
            Detail::RaiseTyped(Detail::SetSignature<O>(), __LINE__, L"Память не заполнена.");
        return true;
    }

    // Zeroes the first 8 bytes of the area (not the whole area).
    bool Clear()
    {
        Set<TSize>(0, 0, 8);
        return true;
    }

    // The address of the view mapped at the moment; null when none is.
    char* AddressProjection = nullptr;
    // The size of the area in bytes.
    TSize SizeMemory = 0;
    // Serialises the byte operations of this process's threads on the area.
    Utils::Sync::CriticalSection Section;

    // The bytes of the area that can really be reached: SizeMemory, or fewer
    // where what lies behind the area is smaller.
    virtual TSize SizeServed() const noexcept { return SizeMemory; }

protected:
    // Where the held view lies in the area: its first area offset and length.
    // False when no view is held.
    virtual bool HeldView(TSize& start, TSize& size) const = 0;
    // The byte read through a view mapped and unmapped inside the call: the
    // held view, the address a host keeps for it and every view field stay as
    // they were. Refuses and bounds the access as the byte read does; true
    // when the bytes are copied.
    virtual bool ReadAside(const TSize offset, void* destination, TSize count) = 0;

private:
    // The place texts of the count checks carry fixed line numbers: callers
    // outside this library quote them.
    static constexpr long ArrayWriteLine = 196;
    static constexpr long WriteALine = 369;
    static constexpr long WriteWLine = 405;
    static constexpr long ArrayReadLine = 485;

    template <class O>
    static TSize Widen(const O offset)
    {
        static_assert(std::is_unsigned_v<O>, "offsets are widened without sign");
        return static_cast<TSize>(offset);
    }

    static std::wstring Place(const std::string& signature, long line)
    {
        return Utils::Error::PlaceW(signature, Detail::SourceName, line);
    }

    template <class O, class C>
    bool WriteText(const O offset, const std::basic_string<C>& text, const TSize start, TSize count,
                   const char* member, const char* spelling, long line, const wchar_t* message)
    {
        if (count == 0)
            return true;
        const std::string signature = Detail::StringWriteSignature<O>(member, spelling);
        count = Utils::Checking::CountDirect(Place(signature, line), text.size(), start, count);
        if (!GeneralWrite(Widen(offset), text.data() + start, count * sizeof(C)))
            Detail::RaiseTyped(signature, __LINE__, message);
        return true;
    }

    template <class O, class C>
    std::basic_string<C> ReadText(const O offset, const TSize count, const char* member, const char* spelling)
    {
        if (count == 0)
            return {};
        Utils::_STRINGBUF<C> buffer(count);
        if (!GeneralRead(Widen(offset), buffer.template Pointer<C>(), count * sizeof(C)))
            Detail::RaiseTyped(Detail::StringReadSignature<O>(member, spelling), __LINE__,
                               L"Строка из памяти не прочитана.");
        return buffer.CopyTrimRight();
    }

    template <class C>
    std::basic_string<C> ReadView(const unsigned long offset, const TSize count)
    {
        if (count == 0)
            return {};
        std::basic_string<C> text;
        TSize next = offset;
        TSize start = 0, size = 0;
        if (AddressProjection != nullptr && HeldView(start, size) && next >= start && next - start < size) {
            bool zeroSeen = false;
            text = TakeFromView<C>(AddressProjection + (next - start), size - (next - start), count, zeroSeen);
            next += text.size() * sizeof(C);
            // Only a text that the view's end cut goes on, and only inside the
            // bytes the area serves.
            if (zeroSeen || text.size() == count || next >= SizeServed())
                return text;
        }
        return text + ReadOnInArea<C>(next, count - text.size());
    }

    // The whole characters of the view's room from first, up to the first
    // zero and at most count; zeroSeen tells whether a zero ended them.
    template <class C>
    static std::basic_string<C> TakeFromView(const char* first, const TSize room, const TSize count, bool& zeroSeen)
    {
        const C* characters = reinterpret_cast<const C*>(first);
        const TSize whole = std::min<TSize>(count, room / sizeof(C));
        TSize length = 0;
        while (length < whole && characters[length] != C(0))
            ++length;
        zeroSeen = length < whole;
        return std::basic_string<C>(characters, static_cast<size_t>(length));
    }

    // At most count characters from the offset (none beyond the area's end),
    // up to the first zero, read aside from the held view: a host that holds
    // a view keeps its address while a text runs on past the view. An offset
    // past the area is refused as the byte read refuses it.
    template <class C>
    std::basic_string<C> ReadOnInArea(const TSize offset, TSize count)
    {
        if (offset < SizeServed())
            count = std::min<TSize>(count, (SizeServed() - offset + sizeof(C) - 1) / sizeof(C));
        std::basic_string<C> text(static_cast<size_t>(count), C(0));
        if (!ReadAside(offset, text.data(), count * sizeof(C)))
            Detail::RaiseTyped(Detail::ViewReadSignature(sizeof(C) == sizeof(char) ? "ReadViewA" : "ReadViewW",
                                                         sizeof(C) == sizeof(char) ? Detail::NarrowStringSpelling
                                                                                   : Detail::WideStringSpelling),
                               __LINE__, L"Строка из памяти не прочитана.");
        const size_t zero = text.find(C(0));
        if (zero != std::basic_string<C>::npos)
            text.resize(zero);
        return text;
    }
};

// The system's page size. A size asked for an area is rounded up to whole
// pages of it; an area on a caller's file may hold that file's length instead.
unsigned long PageSize() noexcept;

// One area: a named section with its handles, its backing file and at most one
// mapped view. Made and owned by the slot table; the registry and the exports
// read and reset several of its fields directly.
class Mapping : public Base<unsigned __int64, 8>, public virtual Utils::Smart::Base {
public:
    // Supplies the view to one byte operation and bounds its count.
    class _LOCK;

    // A free Mapping: no name, only the placeholder handle, "TEMP" as the folder
    // of temporary files (a missing or wrong "TEMP" raises).
    Mapping();
    // A free Mapping whose folder of temporary files is the one given, which
    // the caller has taken with CheckedTempFolder (a table sets up many slots
    // on one reading). Asks the system nothing.
    explicit Mapping(const std::wstring& tempFolder);
    // Closes the section handles when AutoClose is set, and lets its temporary
    // file go; reads no "TEMP" and raises nothing.
    ~Mapping() override;

    // Makes the named section (or finds it in existence) with size bytes,
    // rounded up to whole pages, on the caller's file, on a new temporary file,
    // or on the section that already exists; a file given for a section that
    // exists is recorded, and backs nothing. A null or INVALID_HANDLE_VALUE
    // file is no file; size 0 with a file takes the file's size; an empty name
    // is refused. Returns the new current section handle.
    void* Create(void* const file, const std::wstring& name, const unsigned __int64 size, const bool markUserFile);
    // Opens a further handle on the named section; it becomes the current one.
    void* Open(const std::wstring& name);
    // Unmaps the view and closes every section handle; true.
    bool Close();
    // Closes one handle and removes it from Handles; true.
    bool Close(void* const handle);
    // With the flag: Close. Always lets the temporary file go and resets the
    // Mapping to free with AutoClose = flag. The temporary file is removed by
    // the system once no process holds its section any more.
    void CloseAndReset(const bool flag);
    // The same with the folder of temporary files already taken (see SetDefault).
    void CloseAndReset(const bool flag, const std::wstring& tempFolder);
    // Free again; the dropped section handles stay open (their sections, and
    // their temporary files, live on). The temporary file's own handle is
    // closed. "TEMP" is read and checked afresh; when it cannot be taken the
    // Mapping keeps no folder and takes "TEMP" when it next makes a temporary
    // file. A reset never fails for the folder's sake.
    void SetDefault();
    // The same with the folder given (empty: none yet), asking the system
    // nothing: for resets of many slots on one reading of "TEMP".
    void SetDefault(const std::wstring& tempFolder);
    // The folder of temporary files; empty takes "TEMP". Must be a directory;
    // a refused folder is not kept (PathTemp is then empty).
    void SetPathTemp(const std::wstring& folder);
    // The folder with its final backslash (empty: "TEMP"), when it is an
    // existing directory; raises what SetPathTemp raises otherwise.
    static std::wstring CheckedTempFolder(const std::wstring& folder);
    // "TEMP" as CheckedTempFolder takes it, or empty when it cannot be taken.
    static std::wstring TempFolderOrNone() noexcept;
    // Re-creates the section with the new size, keeping the bytes, and a held
    // view's range at the address the host keeps (elsewhere when another
    // mapping or allocation took that range in between). A refusal, or a
    // failure before the old section is let go, leaves the area as it was,
    // its section handles included; letting the old section go closes them,
    // and a failure (or a smaller section found) after that puts back its
    // size, bytes and held view, on section handles of its own. Returns
    // SizeMemory.
    unsigned __int64 Resize(const unsigned __int64 size);
    // The same, but a section that another holder keeps at a smaller size is
    // no failure: the area keeps its size and bytes (on handles of its own,
    // should that holder be found only once the old section was let go) and
    // false comes back.
    bool TryResize(const unsigned __int64 size);
    std::wstring Name() const;
    // The Mapping holds a section handle of its own (not only the placeholder).
    bool HoldsSection() const noexcept;
    // The Mapping holds at least one section handle, current or older.
    bool HoldsAnyHandle() const noexcept;
    // The bytes the area can really serve: its size, or the size of its
    // section when that is smaller (the section existed before with fewer
    // bytes and another holder keeps it so, or it is a caller's file whose
    // length ends inside a page).
    unsigned __int64 SizeServed() const noexcept override;

    // The single view: reused when it covers the access, else mapped anew
    // around it (from the allocation-granularity boundary at or below the
    // offset). Returns the view address.
    void* ViewOfFile(const unsigned __int64 offset, unsigned __int64 count);
    // MapViewOfFile with the checks of a view start and length (byte count 0
    // maps to the end of the section).
    void* GeneralViewOfFile(void* const handle, const unsigned __int64 start, const unsigned __int64 bytes);
    // UnmapViewOfFile; null is no failure. Writes no field.
    bool GeneralUnViewOfFile(void* address);
    // Unmaps the view, if any, and clears the view fields.
    bool UnViewOfFile();

    bool GeneralRead(const unsigned __int64 offset, void* destination, unsigned __int64 count) override;
    bool GeneralPointer(const unsigned __int64 offset, void*& pointer, unsigned __int64 count) override;
    bool GeneralSet(const unsigned __int64 offset, const __int64 value, const unsigned __int64 count) override;
    bool GeneralWrite(const unsigned __int64 offset, const void* source, unsigned __int64 count) override;

    // The path of a temporary backing file: folder, the area name with every
    // character that a file name may not hold turned into "_", "_", the CRC of
    // the clock text as "0x" and upper-case hex digits, ".tmp".
    static std::wstring TempFilePath(const std::wstring& folder, const std::wstring& name,
                                     const std::wstring& clockText);

    bool AutoClose = false;
    bool ProjectionActive = false;
    bool UserFile = false;
    unsigned long AccessView = FILE_MAP_ALL_ACCESS;
    unsigned long Granularity = 0;
    unsigned long SizePage = 0;
    unsigned long Protection = PAGE_READWRITE;
    unsigned __int64 OffsetInProjection = 0;
    unsigned __int64 SizeProjection = 0;
    unsigned __int64 FilePointer = 0;
    unsigned __int64 StartProjection = 0;
    // The real size of the section behind the current handle, to the byte:
    // SizeMemory for a section that Create made, asked of the system once for
    // one that it found in existence or that Open opened. A section keeps its
    // size while a handle is held on it.
    unsigned __int64 SizeSection = 0;
    // The file the area is recorded with: the caller's file (whether or not
    // it backs the section) or the temporary file; null: none.
    void* HandleFile = nullptr;
    // Kernel name of the section; empty: the Mapping is free.
    std::wstring NameMapping;
    std::wstring PathTemp;
    std::wstring FileTemp;
    // Element 0 is a null placeholder; the last element is the current section handle.
    std::vector<void*> Handles;
    // The temporary backing file; none until Create makes one.
    std::optional<Utils::FileHdd> Hdd;

protected:
    bool HeldView(unsigned __int64& start, unsigned __int64& size) const override;
    bool ReadAside(const unsigned __int64 offset, void* destination, unsigned __int64 count) override;

private:
    struct CreateState;
    struct DetachedView;
    struct SmallerSection;

    CreateState State() const;
    void* CreateSection(void* const file, const std::wstring& name, const unsigned __int64 size,
                        const bool markUserFile, const bool tempFileWhenNew);
    unsigned __int64 BytesToCreate(void* const file, const std::wstring& name, const unsigned __int64 size);
    void* MakeSection(void* const file, const std::wstring& name, const unsigned __int64 bytes,
                      const bool tempFileWhenNew);
    bool SectionExists();
    bool SectionHeldElsewhere() const noexcept;
    unsigned __int64 MeasureSection(void* const section) const noexcept;
    void MakeTempFile(const std::wstring& name);
    // Closes the temporary file's handle and forgets the file object; a failure
    // to close is dropped. The system removes the file once its last handle,
    // a section's included, is gone.
    void DropTempFile() noexcept;
    // Everything of SetDefault but the folder of temporary files.
    void ResetFields();
    // A temporary file made since the state before, that no section took, is
    // let go (the system removes it with its handle); the Mapping is back on
    // that state's files.
    void LetUnusedTempFileGo(const CreateState& before) noexcept;
    void RestoreFailedCreation(const CreateState& before) noexcept;
    void PrepareTempFile(const CreateState& before);
    std::optional<SmallerSection> Remake(const unsigned __int64 size);
    [[noreturn]] void RefuseSmallerSection(const SmallerSection& refused) const;
    void RestoreAfterFailedResize(const CreateState& before, DetachedView& held,
                                  const std::vector<unsigned char>& carried, const bool replaced) noexcept;
    unsigned __int64 BytesAsked(const unsigned __int64 size) const noexcept;
    DetachedView DetachHeldView() noexcept;
    void MoveHeldView(DetachedView& held);
    void ReturnHeldView(DetachedView& held, const bool sameBytes) noexcept;
    bool OnOwnTempFile() const noexcept;
    unsigned __int64 SectionFileLength() const noexcept;
    void ZeroStaleBytes(const unsigned __int64 kept, const unsigned __int64 fileLength);
    std::vector<unsigned char> CarryOverContents();
    void RefillContents(const std::vector<unsigned char>& carried);
    void ClearViewFields() noexcept;
    // ViewOfFile, with a view mapped anew placed at `preferred` where the
    // system gives that address (null: wherever it maps it).
    void* ViewOfFileAt(const unsigned __int64 offset, unsigned __int64 count, void* const preferred);
    void* MapMeasuredView(const unsigned __int64 start, const unsigned __int64 bytes, void* const preferred);
    unsigned __int64 ViewStartFor(const unsigned __int64 offset) const noexcept;
    unsigned __int64 BytesToMap(const unsigned __int64 start, const unsigned __int64 length) const noexcept;
    [[noreturn]] void RefuseUnmappedView(void* const handle, const unsigned __int64 position,
                                         const unsigned __int64 start, const unsigned __int64 bytes) const;
    void RefuseUnreachable(const unsigned __int64 offset) const;
    void RefuseHeldViewPast(const unsigned __int64 asked) const;
    unsigned __int64 FitBefore(const unsigned __int64 offset, const unsigned __int64 count,
                               const unsigned __int64 end, const bool toTheEnd) const;
    bool ViewCovers(const unsigned __int64 offset, const unsigned __int64 count) const noexcept;

    // The last Create made its section anew (it did not exist before).
    bool SectionWasNew = false;
    // The file this Mapping makes its sections on: a caller's file that backs
    // its section, or its temporary file. Null: its section lives in the
    // paging file, or was found in existence and so is backed by no file of
    // this Mapping (a file given for it is only recorded, in HandleFile).
    void* SectionFile = nullptr;
};

// Supplies the view to one byte operation: maps it (or reuses the held one)
// and bounds the operation's count to the area. An access that runs past the
// end of the area's section (smaller than the area) is refused before any
// view moves; one "to the end" is cut there. A view the
// operation mapped for itself is unmapped when the holder goes, unless the
// holder was made by GeneralPointer, whose view stays held.
class Mapping::_LOCK : public virtual Utils::Smart::Base {
public:
    _LOCK(Mapping& map, const std::wstring& method, const unsigned __int64 offset, unsigned __int64& count,
          bool& success);
    // Lets the view go; a failure to unmap is dropped here (another failure is
    // already passing when a holder dies early). Use Finish on the success path.
    ~_LOCK() override;
    // Lets the view go and raises a failure to unmap.
    void Finish();

    bool ProjectionWasActive = false;
    unsigned __int64 Count = 0;
    unsigned __int64 Offset = 0;
    std::wstring Method;
    Mapping* Map = nullptr;

private:
    bool KeepsView() const;
    void LetViewGo(const bool raise);
    bool finished_ = false;
};

}  // namespace Utils::Memory
