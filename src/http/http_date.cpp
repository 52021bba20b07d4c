#include "http/http_date.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <initializer_list>

namespace http {
namespace {

constexpr std::array<std::string_view, 7> dayNames = {"Sun", "Mon", "Tue", "Wed",
                                                      "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 7> longDayNames = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> monthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

constexpr std::int64_t secondsPerDay = 86400;

// Proleptic Gregorian calendar on days since 1970-01-01, by 400-year eras so that negative days
// need no special case.
constexpr std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

struct CivilDate {
  std::int64_t year;
  int month;
  int day;
};

constexpr CivilDate civilFromDays(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
  const int day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  const int month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// 1970-01-01 was a Thursday.
constexpr int weekdayFromDays(std::int64_t days) {
  return static_cast<int>(((days + 4) % 7 + 7) % 7);
}

constexpr bool isLeapYear(std::int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

constexpr int daysInMonth(std::int64_t year, int month) {
  constexpr std::array<int, 12> monthDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : monthDays[month - 1];
}

// The fixdate form has a four-digit year, so times outside years 0000 to 9999 are clamped.
constexpr std::int64_t firstSecond = daysFromCivil(0, 1, 1) * secondsPerDay;
constexpr std::int64_t lastSecond = daysFromCivil(10000, 1, 1) * secondsPerDay - 1;

void putDigits(char* out, std::int64_t value, int count) {
  for (int i = count - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

void putName(char* out, std::string_view name) { std::copy(name.begin(), name.end(), out); }

struct DateFields {
  int day = 0;
  int month = 0;
  std::int64_t year = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

class Scanner {
 public:
  explicit Scanner(std::string_view text) : rest_(text) {}

  bool literal(std::string_view expected) {
    if (!rest_.starts_with(expected)) return false;
    rest_.remove_prefix(expected.size());
    return true;
  }

  template <std::size_t N>
  bool name(const std::array<std::string_view, N>& names, int& index) {
    for (std::size_t i = 0; i < N; ++i) {
      if (literal(names[i])) {
        index = static_cast<int>(i);
        return true;
      }
    }
    return false;
  }

  template <std::size_t N>
  bool oneOf(const std::array<std::string_view, N>& names) {
    int ignored;
    return name(names, ignored);
  }

  template <class T>
  bool digits(std::size_t count, T& value) {
    if (rest_.size() < count) return false;
    T result = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = rest_[i];
      if (c < '0' || c > '9') return false;
      result = result * 10 + (c - '0');
    }
    rest_.remove_prefix(count);
    value = result;
    return true;
  }

  // asctime's day: two digits, or a space and one digit.
  bool paddedDay(int& value) { return literal(" ") ? digits(1, value) : digits(2, value); }

  bool timeOfDay(DateFields& f) {
    return digits(2, f.hour) && literal(":") && digits(2, f.minute) && literal(":") &&
           digits(2, f.second);
  }

  bool atEnd() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

// "Sun, 06 Nov 1994 08:49:37 GMT"
bool scanFixdate(std::string_view text, DateFields& f) {
  Scanner s(text);
  return s.oneOf(dayNames) && s.literal(", ") && s.digits(2, f.day) && s.literal(" ") &&
         s.name(monthNames, f.month) && s.literal(" ") && s.digits(4, f.year) && s.literal(" ") &&
         s.timeOfDay(f) && s.literal(" GMT") && s.atEnd();
}

// "Sunday, 06-Nov-94 08:49:37 GMT"; two-digit years 69 to 99 are 19xx and 00 to 68 are 20xx.
bool scanRfc850(std::string_view text, DateFields& f) {
  Scanner s(text);
  if (!(s.oneOf(longDayNames) && s.literal(", ") && s.digits(2, f.day) && s.literal("-") &&
        s.name(monthNames, f.month) && s.literal("-") && s.digits(2, f.year) && s.literal(" ") &&
        s.timeOfDay(f) && s.literal(" GMT") && s.atEnd())) {
    return false;
  }
  f.year += f.year >= 69 ? 1900 : 2000;
  return true;
}

// "Sun Nov  6 08:49:37 1994"
bool scanAsctime(std::string_view text, DateFields& f) {
  Scanner s(text);
  return s.oneOf(dayNames) && s.literal(" ") && s.name(monthNames, f.month) && s.literal(" ") &&
         s.paddedDay(f.day) && s.literal(" ") && s.timeOfDay(f) && s.literal(" ") &&
         s.digits(4, f.year) && s.atEnd();
}

// Second 60 is a leap second and counts as the first second of the next minute.
std::optional<std::int64_t> toUnixSeconds(const DateFields& f) {
  const int month = f.month + 1;
  if (f.day < 1 || f.day > daysInMonth(f.year, month) || f.hour > 23 || f.minute > 59 ||
      f.second > 60) {
    return std::nullopt;
  }
  const std::int64_t days = daysFromCivil(f.year, month, f.day);
  return days * secondsPerDay + f.hour * 3600 + f.minute * 60 + f.second;
}

}  // namespace

std::int64_t floorToSeconds(std::int64_t unixNanoseconds) {
  return std::chrono::floor<std::chrono::seconds>(std::chrono::nanoseconds(unixNanoseconds))
      .count();
}

std::string formatHttpDate(std::int64_t unixSeconds) {
  const std::int64_t clamped = std::clamp(unixSeconds, firstSecond, lastSecond);
  // Floor division, so that times before the epoch fall on the right day.
  const std::int64_t days = clamped / secondsPerDay - (clamped % secondsPerDay < 0 ? 1 : 0);
  const std::int64_t secondOfDay = clamped - days * secondsPerDay;
  const CivilDate date = civilFromDays(days);

  char out[29];
  putName(out, dayNames[weekdayFromDays(days)]);
  putName(out + 3, ", ");
  putDigits(out + 5, date.day, 2);
  out[7] = ' ';
  putName(out + 8, monthNames[date.month - 1]);
  out[11] = ' ';
  putDigits(out + 12, date.year, 4);
  out[16] = ' ';
  putDigits(out + 17, secondOfDay / 3600, 2);
  out[19] = ':';
  putDigits(out + 20, secondOfDay / 60 % 60, 2);
  out[22] = ':';
  putDigits(out + 23, secondOfDay % 60, 2);
  putName(out + 25, " GMT");
  return std::string(out, sizeof out);
}

std::optional<std::int64_t> parseHttpDate(std::string_view text) {
  for (const auto scan : {scanFixdate, scanRfc850, scanAsctime}) {
    DateFields fields;
    if (scan(text, fields)) return toUnixSeconds(fields);
  }
  return std::nullopt;
}

}  // namespace http
