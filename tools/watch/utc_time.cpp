// SPDX-License-Identifier: MIT
#include "watch/utc_time.h"

#include <chrono>
#include <cstdio>

namespace zelk_tool {

namespace {

constexpr int64_t MS_PER_DAY = 86'400'000;
constexpr int64_t MS_PER_HOUR = 3'600'000;
constexpr int64_t MS_PER_MINUTE = 60'000;
constexpr int64_t MS_PER_SECOND = 1000;

struct civil_date {
    int64_t year;
    unsigned month; // 1 to 12
    unsigned day;   // 1 to 31
};

// The proleptic Gregorian date of a day counted from 1970-01-01, by eras of 400 years (146097
// days), with years that begin on 1 March so that the leap day ends a year.
civil_date date_of_day(int64_t days) {
    constexpr int64_t days_per_era = 146'097;
    days += 719'468; // from 0000-03-01 to 1970-01-01
    const int64_t era = (days >= 0 ? days : days - days_per_era + 1) / days_per_era;
    const auto day_of_era = static_cast<unsigned>(days - era * days_per_era);
    const unsigned year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const unsigned day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const unsigned month_from_march = (5 * day_of_year + 2) / 153;
    const unsigned day = day_of_year - (153 * month_from_march + 2) / 5 + 1;
    const unsigned month = month_from_march < 10 ? month_from_march + 3 : month_from_march - 9;
    const int64_t year = static_cast<int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

} // namespace

int64_t unix_time_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string utc_text(int64_t unix_ms) {
    const int64_t day = (unix_ms >= 0 ? unix_ms : unix_ms - MS_PER_DAY + 1) / MS_PER_DAY;
    const int64_t in_day = unix_ms - day * MS_PER_DAY;
    const civil_date date = date_of_day(day);
    char text[80];
    (void)std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ",
                        static_cast<long long>(date.year), date.month, date.day,
                        static_cast<long long>(in_day / MS_PER_HOUR),
                        static_cast<long long>(in_day % MS_PER_HOUR / MS_PER_MINUTE),
                        static_cast<long long>(in_day % MS_PER_MINUTE / MS_PER_SECOND),
                        static_cast<long long>(in_day % MS_PER_SECOND));
    return text;
}

} // namespace zelk_tool
