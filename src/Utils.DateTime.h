#pragma once
// The clock of Windows time counted in milliseconds since 1 January 1601, and
// the local time as text, the piece that makes temporary file names unique.
#include <windows.h>

#include <concepts>
#include <string>

#include "Utils.Smart.h"
#include "Utils.Synchronize.h"

namespace Utils {

// SYSTEMTIME with the two finer fields of a FILETIME tick.
struct _SYSTEMTIMEEX : SYSTEMTIME {
    WORD wMicroseconds;  // 0 to 999
    WORD wNanoseconds;   // a multiple of 100, 0 to 900
};

// Forms of the date-and-time text.
enum class FormDateTime : unsigned short {
    // year.month.day hour:minute:second.milliseconds; the year unpadded, the
    // milliseconds in three digits, the rest in two.
    DateTimeMilliseconds = 0,
};

// Time formats of the clock family: the template argument of Utils::Time.
inline constexpr int TYPE_WINDOWS_TIME_MILLISECOND = 6;

template <int Format>
class Time;

// Milliseconds since 1601-01-01 00:00, a FILETIME's ticks divided by 10,000.
template <>
class Time<TYPE_WINDOWS_TIME_MILLISECOND> : public virtual Utils::Smart::Base {
public:
    // The value type of this format; the conversions accept no other.
    using ValueType = unsigned __int64;

    static constexpr unsigned __int64 TicksPerMillisecond = 10000;

    Time();
    ~Time() override;

    // The process-wide clock, made on the first call.
    static Utils::Smart::Pointer<Time> Instance();

    // The current local time as text (FormDateTime::DateTimeMilliseconds).
    std::wstring LocalTimeText();

    // The system conversion of the SYSTEMTIME part, plus the finer fields.
    // A record the system refuses is reported on the wide standard output and
    // gives the zero time.
    FILETIME SystemTimeToFileTime(const _SYSTEMTIMEEX& time);

    template <typename T>
        requires std::same_as<T, ValueType>
    T FileTimeToTime(const FILETIME& fileTime)
    {
        Utils::Sync::Lock<Utils::Sync::CriticalSection> lock(&SectionConvert);
        const ULARGE_INTEGER ticks{{fileTime.dwLowDateTime, fileTime.dwHighDateTime}};
        return ticks.QuadPart / TicksPerMillisecond;
    }

    template <typename T>
        requires std::same_as<T, ValueType>
    _SYSTEMTIMEEX TimeToSystemTime(const T milliseconds)
    {
        return WindowsTimeToSystemTime(milliseconds);
    }

    // The record of a millisecond count; a value the system refuses is
    // reported on the wide standard output and gives the zero record.
    _SYSTEMTIMEEX WindowsTimeToSystemTime(const unsigned __int64 milliseconds);

    // The text of the record; separator stands between the date's parts.
    std::wstring SystemTimeToString(const _SYSTEMTIMEEX& time, const FormDateTime form = FormDateTime::DateTimeMilliseconds,
                                    const wchar_t separator = L'.');

    Utils::Sync::CriticalSection SectionConvert;
    Utils::Sync::CriticalSection SectionText;

private:
    static Utils::Smart::Pointer<Time> Holder;
};

}  // namespace Utils
