// The folder of an area's temporary backing files, and the file itself: its
// name, its making, and its closing and deletion.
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
    PathTemp = Utils::String::Path::AddSlashW(folder.empty() ? Utils::EnvironVariable::GetTemp() : folder, L'\\');
    if (Utils::FilesFind::StatusLocal(PathTemp) != Utils::FilesFind::StatusDirectory)
        throw Utils::Error::ExceptionTextW(
            UTILS_PLACE(SignatureSetPathTemp, Source),
            L"Установлен несуществующий путь к каталогу временных файлов:\r\n\"" + PathTemp + L"\"", false);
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
    CloseTempFileHandle();
    Hdd.emplace();
    Hdd->Init(FileTemp, nullptr, AutoClose);
    HandleFile = Hdd->Create();
    Hdd->Resize<int>(1);
}

void Mapping::CloseTempFileHandle()
{
    if (Hdd && Hdd->HandleValue() != nullptr)
        Hdd->Close();
}

void Mapping::DeleteTempFile() const
{
    if (!FileTemp.empty() && Utils::FilesFind::StatusLocal(FileTemp) == Utils::FilesFind::StatusFile)
        Utils::ShellDeleteFile(FileTemp);
}

void Mapping::DropTempFile() noexcept
{
    try {
        CloseTempFileHandle();
    } catch (...) {
    }
    Hdd.reset();
    try {
        DeleteTempFile();
    } catch (...) {
    }
}

}  // namespace Utils::Memory
