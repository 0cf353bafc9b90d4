// The folder of an area's temporary backing files, and the file itself: its
// name, its making, and the closing of its handle (the system deletes it once
// no section holds it).
#include "Utils.Memory.Internal.h"

#include <algorithm>
#include <cwchar>

#include "Utils.CodingStr.h"
#include "Utils.DateTime.h"
#include "Utils.FilesFind.h"
#include "Utils.Hash.h"
#include "Utils.Info.h"
#include "Utils.Strings.h"

namespace Utils::Memory {

namespace {

using namespace Detail;

constexpr const char* Source = Detail::SourceName;

constexpr const char* SignatureSetPathTemp =
    "void __cdecl Utils::Memory::Mapping::SetPathTemp(const " UTILS_WSTRING_SPELLING " &)";

// A character that may not stand in a file name (or that the shell would take
// as a wildcard) becomes "_", so an area name cannot reach outside the folder.
bool ForbiddenInFileName(wchar_t c) { return c < 0x20 || std::wcschr(L"\\<>:\"/|?*", c) != nullptr; }

}  // namespace

void Mapping::SetPathTemp(const std::wstring& folder)
{
    // A refused folder is not kept: the next temporary file takes "TEMP" afresh.
    PathTemp.clear();
    PathTemp = CheckedTempFolder(folder);
}

std::wstring Mapping::CheckedTempFolder(const std::wstring& folder)
{
    const std::wstring path =
        Utils::String::Path::AddSlashW(folder.empty() ? Utils::EnvironVariable::GetTemp() : folder, L'\\');
    if (Utils::FilesFind::StatusLocal(path) != Utils::FilesFind::StatusDirectory)
        throw Utils::Error::ExceptionTextW(
            UTILS_PLACE(SignatureSetPathTemp, Source),
            L"Установлен несуществующий путь к каталогу временных файлов:\r\n\"" + path + L"\"", false);
    return path;
}

std::wstring Mapping::TempFolderOrNone() noexcept
{
    try {
        return CheckedTempFolder(L"");
    } catch (...) {
        return {};
    }
}

std::wstring Mapping::TempFilePath(const std::wstring& folder, const std::wstring& name,
                                   const std::wstring& clockText)
{
    std::wstring part = name;
    std::replace_if(part.begin(), part.end(), ForbiddenInFileName, L'_');
    const unsigned long crc = Utils::Hash::CRC32Q::Instance()->Evaluate(clockText);
    return folder + part + L"_" + Utils::NumToStrW(crc, 2) + L".tmp";
}

void Mapping::MakeTempFile(const std::wstring& name)
{
    // The slot's last reset could not take the folder ("TEMP" was wrong then):
    // it is taken now, and refused now only when it is still wrong.
    if (PathTemp.empty())
        SetPathTemp(L"");
    // Names that differ only in case, or in characters turned into "_", give
    // one file name when they are made within the same tick of the clock; the
    // file system does not tell them apart. A path already taken (it backs
    // another area) is never reused: the clock is read again until it gives
    // a free one.
    const Utils::Smart::Pointer<Utils::Time<6>> clock = Utils::Time<6>::Instance();
    FileTemp = TempFilePath(PathTemp, name, clock->LocalTimeText());
    while (Utils::FilesFind::StatusLocal(FileTemp) != Utils::FilesFind::StatusAbsent) {
        Sleep(1);
        FileTemp = TempFilePath(PathTemp, name, clock->LocalTimeText());
    }
    DropTempFile();
    Hdd.emplace();
    Hdd->Init(FileTemp, nullptr, AutoClose);
    // The file goes with the last holder of its section, in whichever process,
    // also one that ends or dies: closing one area never takes bytes from
    // another process that still maps them, and no file outlives its section.
    Hdd->DeleteOnClose();
    SectionFile = Hdd->Create();
    // A caller's file stays the one the area is recorded with, though it
    // backs no section of the area.
    if (!UserFile)
        HandleFile = SectionFile;
    Hdd->Resize<int>(1);
}

void Mapping::DropTempFile() noexcept
{
    if (!Hdd)
        return;
    try {
        if (Hdd->HandleValue() != nullptr)
            Hdd->Close();
    } catch (...) {
        // Nothing more can be done with a handle the system will not close.
    }
    Hdd.reset();
}

}  // namespace Utils::Memory
