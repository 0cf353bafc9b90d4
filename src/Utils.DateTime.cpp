/*
 * Implements the process-wide millisecond clock. It turns an extended SYSTEMTIME into FILETIME
 * ticks with the microseconds and nanoseconds added, turns a millisecond count back into such a
 * record, and writes a record as date-and-time text. Conversion calls hold SectionConvert and text
 * formatting holds SectionText; both are members of the one instance. A conversion the system
 * refuses is written to the console through Utils::Error and yields the zero value instead of
 * throwing.
 */
#include "Utils.DateTime.h"

#include <iomanip>
#include <sstream>

#include "Utils.Error.h"
#include "Utils.Module.h"
#include "Utils.Strings.h"

namespace Utils {

namespace {

constexpr char SourceName[] = "Utils.DateTime";
constexpr char SystemTimeToFileTimeSignature[] =
    "struct _FILETIME __cdecl Utils::Time<6>::SystemTimeToFileTime(const struct Utils::_SYSTEMTIMEEX &)";
constexpr char WindowsTimeToSystemTimeSignature[] =
    "struct Utils::_SYSTEMTIMEEX __cdecl Utils::Time<6>::WindowsTimeToSystemTime(const unsigned __int64)";

using SectionLock = Utils::Sync::Lock<Utils::Sync::CriticalSection>;

// A conversion the system refuses does not stop the caller: it is reported
// for a console watching the process, and the caller goes on with zero time.
void ReportRefusal(const std::wstring& place, const wchar_t* message)
{
    // The true argument asks for the description of the thread's last error, which each caller
    // cleared just before the failed system call.
    Utils::Error::WriteToConsole(Utils::Error::ExceptionTextW(place, message, true) + L'\n');
}

FILETIME ToFileTime(const unsigned __int64 ticks) noexcept
{
    // ULARGE_INTEGER splits the 64-bit tick count into the low and high halves that FILETIME
    // stores.
    ULARGE_INTEGER value;
    value.QuadPart = ticks;
    return FILETIME{value.LowPart, value.HighPart};
}

unsigned __int64 ToTicks(const FILETIME& fileTime) noexcept
{
    ULARGE_INTEGER value;
    value.LowPart = fileTime.dwLowDateTime;
    value.HighPart = fileTime.dwHighDateTime;
    return value.QuadPart;
}

}  // namespace

Utils::Smart::Pointer<Time<TYPE_WINDOWS_TIME_MILLISECOND>> Time<TYPE_WINDOWS_TIME_MILLISECOND>::Holder
    UTILS_STATIC_ORDER(TimeHolder);

Time<TYPE_WINDOWS_TIME_MILLISECOND>::Time() = default;

Time<TYPE_WINDOWS_TIME_MILLISECOND>::~Time() = default;

Utils::Smart::Pointer<Time<TYPE_WINDOWS_TIME_MILLISECOND>> Time<TYPE_WINDOWS_TIME_MILLISECOND>::Instance()
{
    return Utils::Smart::GetOrCreate(Holder);
}

std::wstring Time<TYPE_WINDOWS_TIME_MILLISECOND>::LocalTimeText()
{
    // The nested conversions lock SectionConvert again on this same thread, so the section must
    // let its owner enter again.
    SectionLock lock(&SectionConvert);
    _SYSTEMTIMEEX now{};
    // _SYSTEMTIMEEX derives from SYSTEMTIME, so the system fills the base part, and the zero
    // initialisation leaves microseconds and nanoseconds at 0.
    GetLocalTime(&now);
    // Through the millisecond count and back: the text shows exactly the
    // resolution of this clock.
    const _SYSTEMTIMEEX exact = TimeToSystemTime<ValueType>(FileTimeToTime<ValueType>(SystemTimeToFileTime(now)));
    return Utils::String::CutAtNullW(SystemTimeToString(exact, FormDateTime::DateTimeMilliseconds, L'.'));
}

FILETIME Time<TYPE_WINDOWS_TIME_MILLISECOND>::SystemTimeToFileTime(const _SYSTEMTIMEEX& time)
{
    SectionLock lock(&SectionConvert);
    FILETIME converted{};
    // Cleared so the report shows only this call's code.
    SetLastError(0);
    if (!::SystemTimeToFileTime(&time, &converted)) {
        ReportRefusal(UTILS_PLACE(SystemTimeToFileTimeSignature, SourceName),
                      L"Системное время не преобразовано в файловое.");
        return FILETIME{};
    }
    // The system conversion covers whole milliseconds only, and the finer fields add 100 ns ticks:
    // 5 microseconds and 300 nanoseconds add 50 + 3 = 53 ticks.
    return ToFileTime(ToTicks(converted) + time.wMicroseconds * 10ULL + time.wNanoseconds / 100ULL);
}

_SYSTEMTIMEEX Time<TYPE_WINDOWS_TIME_MILLISECOND>::WindowsTimeToSystemTime(const unsigned __int64 milliseconds)
{
    SectionLock lock(&SectionConvert);
    const unsigned __int64 ticks = milliseconds * TicksPerMillisecond;
    const FILETIME fileTime = ToFileTime(ticks);
    _SYSTEMTIMEEX converted{};
    SetLastError(0);
    if (!::FileTimeToSystemTime(&fileTime, &converted)) {
        ReportRefusal(UTILS_PLACE(WindowsTimeToSystemTimeSignature, SourceName),
                      L"Файловое время не преобразовано в системное.");
        return _SYSTEMTIMEEX{};
    }
    // The finer fields come from the ticks below a millisecond: 12345 ticks give 1234 % 1000 = 234
    // microseconds and 5 * 100 = 500 nanoseconds.
    converted.wMicroseconds = static_cast<WORD>((ticks / 10) % 1000);
    converted.wNanoseconds = static_cast<WORD>((ticks % 10) * 100);
    return converted;
}

std::wstring Time<TYPE_WINDOWS_TIME_MILLISECOND>::SystemTimeToString(const _SYSTEMTIMEEX& time, const FormDateTime,
                                                                     const wchar_t separator)
{
    SectionLock lock(&SectionText);
    std::wostringstream text;
    // setfill lasts for the whole stream while each setw covers only the next field, and the year
    // is written before the fill is set: month 3 prints as 03 and milliseconds 45 as 045.
    text << time.wYear << std::setfill(L'0')
         << separator << std::setw(2) << time.wMonth
         << separator << std::setw(2) << time.wDay
         << L' ' << std::setw(2) << time.wHour
         << L':' << std::setw(2) << time.wMinute
         << L':' << std::setw(2) << time.wSecond
         << L'.' << std::setw(3) << time.wMilliseconds;
    return text.str();
}

}  // namespace Utils
