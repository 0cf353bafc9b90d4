#pragma once
// Failure texts: every failure in the library is a thrown std::wstring composed here.
#include <string>
#include <string_view>

namespace Utils::Error {

// The place text of a raising or catching site: the signature text with its
// tags, "\r\n", and "File: \"<source>\"\r\nLine: <line>\r\n".
std::wstring PlaceW(std::string_view signatureAndTags, std::string_view sourceName, long line);

}  // namespace Utils::Error

// Place text of the statement where it is written.
#define UTILS_PLACE(signatureAndTags, sourceName) \
    ::Utils::Error::PlaceW(signatureAndTags, sourceName, __LINE__)
