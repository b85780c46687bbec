/*
 * Converts between seconds since 1970 and calendar fields, and reads and prints dates and
 * durations. Parsing splits a text at the capital T and at the zone, turns the date part into a
 * day number, adds the time and subtracts the zone offset. Formatting goes the other way: the C
 * library breaks the seconds down, the private placeholders in the pattern are replaced, and
 * strftime fills in the rest. Local dates keep their wall-clock fields encoded as UTC throughout.
 */
#include "foundation/qixDateTime.h"

#include "foundation/qixVariant.h"

#include <chrono>
#include <cinttypes>
#include <vector>

const char* const WeekdayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const MonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

namespace {

// Division rounding toward negative infinity, where C++ rounds toward zero, so that years and
// months below zero land in the right block: FloorDiv(-1, 12) is -1, not 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
  std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12).
std::int64_t DaysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day)
{
  // Years are counted from March, so January and February belong to the year before and the leap
  // day falls at the year's end, which keeps the month lengths regular.
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = FloorDiv(year, 400);
  const std::int64_t yoe = year - era * 400;
  const std::int64_t mp = (month + 9) % 12;
  // Day of the March-based year, from 0: 1 January has mp 10, giving (1530 + 2) / 5 = 306 days
  // since 1 March.
  const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 moves the zero from 0000-03-01 to the epoch.
  // For 1970-01-01 the era is 4 and doe 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

// The first day (Monday) of ISO week 1 of the year: the week holding 4 January.
std::int64_t FirstIsoWeekMonday(std::int64_t year)
{
  const std::int64_t jan4 = DaysFromCivil(year, 1, 4);
  // 1970-01-01 was a Thursday; Monday is 1 and Sunday 7.
  const std::int64_t weekday = ((jan4 + 3) % 7 + 7) % 7 + 1;
  // For 1970, 4 January is day 3, a Sunday (7), so week 1 starts on day -3, 29 December 1969.
  return jan4 - (weekday - 1);
}

int ReadInt(const qixString& text, size_t start, size_t count)
{
  if (start >= text.size())
    return 0;
  return qixVariant(text.substr(start, count)).GetInt();
}

struct DateFields {
  std::int64_t days = 0;  // since the epoch
  bool valid = false;
};

// The date part: calendar, ordinal and week forms. A missing month, day or
// weekday is the first one.
DateFields ParseDatePart(const qixString& part)
{
  DateFields out;
  const size_t n = part.size();
  if (n < 4)
    return out;
  const int year = ReadInt(part, 0, 4);
  const bool extended = n >= 5 && part[4] == '-';
  out.valid = true;

  if (part.find('W') != qixString::npos) {
    // YYYY-Www[-D] or YYYYWww[D]
    const size_t weekAt = extended ? 6 : 5;
    const size_t dayAt = extended ? 9 : 7;
    const int week = n >= weekAt + 2 ? ReadInt(part, weekAt, 2) : 1;
    const int weekday = n > dayAt ? ReadInt(part, dayAt, 1) : 1;
    // Week and weekday count from 1: 2020-W05-3 is 28 + 2 days after Monday 2019-12-30, which
    // gives 2020-01-29.
    out.days = FirstIsoWeekMonday(year) + std::int64_t{week - 1} * 7 + (weekday - 1);
    return out;
  }

  int month = 1;
  int day = 1;
  int ordinal = 0;
  // Without a W, the length and the dash at index 4 tell the forms apart: eight characters are
  // YYYY-DDD with the dash but YYYYMMDD without it. Lengths that match no form keep 1 January.
  if (extended) {
    if (n == 10) {
      month = ReadInt(part, 5, 2);
      day = ReadInt(part, 8, 2);
    } else if (n == 7 || n == 9) {
      month = ReadInt(part, 5, 2);
    } else if (n == 8) {
      ordinal = ReadInt(part, 5, 3);
    }
  } else if (n == 8) {
    month = ReadInt(part, 4, 2);
    day = ReadInt(part, 6, 2);
  } else if (n == 7) {
    ordinal = ReadInt(part, 4, 3);
  }
  if (ordinal > 0)
    out.days = DaysFromCivil(year, 1, 1) + ordinal - 1;
  else
    out.days = UtcSecondsFromFields(year, month, day, 0, 0, 0) / 86400;
  return out;
}

// Seconds since midnight. A field is read only when the text is long enough for both its digits;
// characters after the seconds, such as a fraction, are ignored.
std::int64_t ParseTimePart(const qixString& part)
{
  const size_t n = part.size();
  int hour = 0, minute = 0, second = 0;
  if (n > 1)
    hour = ReadInt(part, 0, 2);
  if (part.find(':') != qixString::npos) {
    if (n > 4)
      minute = ReadInt(part, 3, 2);
    if (n > 7)
      second = ReadInt(part, 6, 2);
  } else {
    if (n > 3)
      minute = ReadInt(part, 2, 2);
    if (n > 5)
      second = ReadInt(part, 4, 2);
  }
  return std::int64_t{hour} * 3600 + std::int64_t{minute} * 60 + second;
}

// Seconds east of UTC of a zone text "+hh", "+hh:mm" or "+hhmm".
std::int64_t ParseZoneOffset(const qixString& zone)
{
  const size_t n = zone.size();
  int hours = 0, minutes = 0;
  if (n >= 3)
    hours = ReadInt(zone, 1, 2);
  // Minutes start one character later when a colon is present: +05:30 and +0530 both give 19800,
  // and a leading minus makes it -19800.
  if (n >= 5)
    minutes = zone.find(':') != qixString::npos ? ReadInt(zone, 4, 2) : ReadInt(zone, 3, 2);
  const std::int64_t offset = std::int64_t{hours} * 3600 + std::int64_t{minutes} * 60;
  return !zone.empty() && zone[0] == '-' ? -offset : offset;
}

bool BrokenDown(std::int64_t seconds, bool utcFields, std::tm& out)
{
  const std::time_t t = static_cast<std::time_t>(seconds);
  return utcFields ? gmtime_r(&t, &out) != nullptr : localtime_r(&t, &out) != nullptr;
}

qixString RunStrftime(const qixString& pattern, const std::tm& fields)
{
  if (pattern.empty())
    return qixString();
  // strftime cannot tell an empty result from one that did not fit, so the
  // buffer doubles a bounded number of times.
  std::vector<char> buffer(pattern.size() * 2 + 16);
  for (int attempt = 0; attempt < 8; ++attempt) {
    const size_t n = std::strftime(buffer.data(), buffer.size(), pattern.c_str(), &fields);
    if (n > 0)
      return qixString(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
  return qixString();
}

}  // namespace

std::int64_t UtcSecondsFromFields(std::int64_t year, std::int64_t month, std::int64_t day,
                                  std::int64_t hour, std::int64_t minute, std::int64_t second)
{
  const std::int64_t monthIndex = month - 1;
  year += FloorDiv(monthIndex, 12);
  // Month 13 has index 12, so the year rises by one and the month becomes 1; month 0 has index -1
  // and becomes December of the year before. The day is added as a plain count, so it rolls over
  // too.
  const std::int64_t normalisedMonth = monthIndex - FloorDiv(monthIndex, 12) * 12 + 1;
  const std::int64_t days = DaysFromCivil(year, normalisedMonth, 1) + day - 1;
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

const char* GetDateTimeFormat(int formatId)
{
  // The index is the format id, so the order matters. A doubled percent marks a placeholder that
  // Format must replace first; strftime would print it as a literal percent sign and letter.
  static const char* const patterns[] = {
      "%Y-%m-%dT%H:%M:%S%%z",           // 0
      "%Y-%m-%d%%z",                    // 1
      "%H:%M:%S%%z",                    // 2
      "%Y%m%d%%z",                      // 3
      "%H%M%S%%z",                      // 4
      "%Y%m%d%H%M%S%%z",                // 5
      "%Y%m%d",                         // 6
      "%H%M%S",                         // 7
      "%Y:%m:%d %H:%M:%S",              // 8
      "%c",                             // 9
      "%x %X",                          // 10
      "%d %b, %H:%M",                   // 11
      "%x",                             // 12
      "%B %Y",                          // 13
      "%X",                             // 14
      "%Y-%m-%d %H.%M.%S",              // 15
      "%%w, %d-%%m-%Y %H:%M:%S GMT",    // 16
      "%Y-%m-%d %H:%M:%S%%z",           // 17
      "%Y",                             // 18
      "%y",                             // 19
      "%m",                             // 20
      "%d",                             // 21
      "%H",                             // 22
      "%M",                             // 23
      "%S",                             // 24
  };
  if (formatId < 0 || formatId >= static_cast<int>(std::size(patterns)))
    return "";
  return patterns[formatId];
}

qixString qixTimeSpan::Format(bool compact) const
{
  const std::int64_t d = m_seconds / 86400;
  // The remainder keeps the sign of the span, so the parts of a negative one are negative or zero:
  // -90 prints as "-1 m -30 s" in the long form.
  std::int64_t r = m_seconds % 86400;
  const std::int64_t h = r / 3600;
  r %= 3600;
  const std::int64_t m = r / 60;
  const std::int64_t s = r % 60;
  if (compact) {
    const std::int64_t hours = d * 24 + h;
    if (hours != 0)
      return FormatString("%" PRId64 ":%02" PRId64 ":%02" PRId64, hours, m, s);
    return FormatString("%" PRId64 ":%02" PRId64, m, s);
  }
  qixString out;
  if (d != 0)
    out += FormatString("%" PRId64 " d ", d);
  if (h != 0)
    out += FormatString("%" PRId64 " h ", h);
  if (m != 0)
    out += FormatString("%" PRId64 " m ", m);
  if (s != 0)
    out += FormatString("%" PRId64 " s ", s);
  if (out.empty())
    return "0 s";
  out.pop_back();
  return out;
}

qixString qixTimeSpan::FormatSeconds(std::int64_t seconds)
{
  return qixTimeSpan(seconds).Format(false);
}

qixDateTime::qixDateTime(std::int64_t seconds, int kind) : m_time(seconds), m_local(kind == KindLocal)
{
  // The seconds are broken into fields without a zone shift, then the other constructor reads
  // those fields as local time: two hours east of UTC, 36000 (10:00) becomes 28800.
  if (kind == KindLocalToUtc) {
    std::tm fields{};
    m_time = BrokenDown(seconds, true, fields) ? qixDateTime(fields, KindLocalToUtc).m_time
                                               : kInvalidTime;
  }
}

qixDateTime::qixDateTime(const std::tm& fields, int kind) : m_local(kind == KindLocal)
{
  if (kind == KindLocalToUtc) {
    std::tm copy = fields;
    // With -1 mktime decides about daylight saving itself; fields from gmtime_r carry 0, which
    // would claim standard time. The copy is needed because mktime rewrites its argument. A failed
    // conversion yields -1, the same value as kInvalidTime.
    copy.tm_isdst = -1;
    m_time = static_cast<std::int64_t>(std::mktime(&copy));
    return;
  }
  m_time = UtcSecondsFromFields(std::int64_t{fields.tm_year} + 1900, std::int64_t{fields.tm_mon} + 1,
                                fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
}

qixDateTime qixDateTime::Now()
{
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return qixDateTime(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

qixDateTime qixDateTime::ParseDateTime(const qixString& text)
{
  qixString datePart = text;
  qixString timePart;
  const size_t t = text.find('T');
  if (t != qixString::npos) {
    datePart = text.substr(0, t);
    timePart = text.substr(t + 1);
  }

  qixString zone;
  bool hasZone = false;
  // The zone is sought only after the T, since dashes in the date are separators.
  if (!timePart.empty()) {
    const size_t sign = timePart.find_first_of("+-");
    if (sign != qixString::npos) {
      zone = timePart.substr(sign);
      timePart.resize(sign);
      hasZone = true;
    } else {
      const size_t z = timePart.find_first_of("Zz");
      if (z != qixString::npos) {
        timePart.resize(z);
        zone = "+00";
        hasZone = true;
      }
    }
  }

  const DateFields date = ParseDatePart(datePart);
  if (!date.valid)
    return Invalid();
  const std::int64_t fields = date.days * 86400 + ParseTimePart(timePart);
  if (!hasZone)
    return qixDateTime(fields, KindLocal);
  // The offset is subtracted because it counts east of UTC: 10:00+02:00 is 08:00 UTC.
  return qixDateTime(fields - ParseZoneOffset(zone), KindUtc);
}

qixString qixDateTime::Format(int formatId, int flags) const
{
  qixString pattern = GetDateTimeFormat(formatId);
  if (pattern.empty() || !IsValid())
    return qixString();
  // A local date's fields are stored as if UTC; sending them through localtime_r would shift them
  // by the system zone.
  const bool utcFields = (flags & FlagUtcFields) != 0 || m_local;
  std::tm fields{};
  if (!BrokenDown(m_time, utcFields, fields))
    return qixString();

  if (pattern.find("%%") != qixString::npos) {
    if (fields.tm_wday >= 0 && fields.tm_wday < 7)
      ReplaceAll(pattern, "%%w", WeekdayNames[fields.tm_wday]);
    if (fields.tm_mon >= 0 && fields.tm_mon < 12)
      ReplaceAll(pattern, "%%m", MonthNames[fields.tm_mon]);
    qixString zone;
    // "Z" only labels UTC fields: an instant shown in local time carries the
    // local offset, or it would read as a different moment.
    if (!m_local && (flags & FlagNoZone) == 0) {
      const bool numeric = (flags & FlagNumericZone) != 0 || !utcFields;
      zone = numeric ? RunStrftime("%z", fields) : qixString("Z");
    }
    // Format 5 takes a numeric zone even for UTC fields, so "Z" turns into "+0000"; an empty zone
    // stays empty.
    if (formatId == 5 && EqualsNoCase(zone, "Z"))
      zone = "+0000";
    ReplaceAll(pattern, "%%z", zone.c_str());
  }
  return RunStrftime(pattern, fields);
}
