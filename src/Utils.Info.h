#pragma once
// Values of the process's environment variables.
#include <string>

namespace Utils::EnvironVariable {

// The variable's value without its trailing zero, TAB, LF, CR and space
// characters. A variable that does not exist or has an empty value raises a
// failure that carries the system error.
std::wstring Get(const std::wstring& name);
// The folder named by "TEMP", where areas keep their temporary backing files.
std::wstring GetTemp();

}  // namespace Utils::EnvironVariable
