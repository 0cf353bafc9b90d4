#include "Utils.Error.h"

namespace Utils::Error {

std::wstring PlaceW(std::string_view signatureAndTags, std::string_view sourceName, long line)
{
    std::string place(signatureAndTags);
    place += "\r\nFile: \"";
    place += sourceName;
    place += "\"\r\nLine: " + std::to_string(line) + "\r\n";
    return std::wstring(place.begin(), place.end());
}

}  // namespace Utils::Error
