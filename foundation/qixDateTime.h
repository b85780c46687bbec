#pragma once
// qixDateTime, the library's point in time, and qixTimeSpan, its duration.
//
// A date is either an instant (seconds since 1970-01-01 00:00:00 UTC) or a
// local wall-clock time whose zone is unknown; the latter keeps its fields
// encoded as if they were UTC and carries the local flag, which survives
// arithmetic and decides how the date is formatted (its own fields, never a
// zone text). Dates come from file times, the clock, slide metadata (ISO 8601
// and DICOM texts), server replies and the log.
//
// All arithmetic is 64-bit. The value -1 marks an invalid date. Values are
// plain data; every function is thread-safe (the system time zone is read
// through the reentrant C library calls). Nothing here throws.
#include "foundation/qixString.h"

#include <cstdint>
#include <ctime>

class qixTimeSpan final {
 public:
  qixTimeSpan() = default;
  explicit constexpr qixTimeSpan(std::int64_t seconds) : m_seconds(seconds) {}
  // days x 86400 + hours x 3600 + seconds, in 64-bit arithmetic.
  constexpr qixTimeSpan(std::int32_t seconds, std::int32_t hours, std::int32_t days)
      : m_seconds(std::int64_t{days} * 86400 + std::int64_t{hours} * 3600 + seconds)
  {
  }

  static constexpr qixTimeSpan FromHours(std::int32_t hours) { return {0, hours, 0}; }
  static constexpr qixTimeSpan FromDays(std::int32_t days) { return {0, 0, days}; }
  static constexpr qixTimeSpan OneWeek() { return FromDays(7); }
  static constexpr qixTimeSpan OneMonth() { return FromDays(30); }
  static constexpr qixTimeSpan FromYears(std::int32_t years)
  {
    return qixTimeSpan(std::int64_t{years} * 365 * 86400);
  }

  constexpr std::int64_t GetSeconds() const { return m_seconds; }
  // Whole days, truncated toward zero.
  constexpr std::int64_t GetDays() const { return m_seconds / 86400; }

  constexpr auto operator<=>(const qixTimeSpan&) const = default;

  // Compact: "H:MM:SS" with the hours counting whole days too, or "M:SS"
  // below an hour ("25:01:01", "2:05"). Long: "1 d 1 h 1 m 1 s", zero parts
  // left out, "0 s" for nothing. Negative spans print their negative parts.
  qixString Format(bool compact) const;
  static qixString FormatSeconds(std::int64_t seconds);

 private:
  std::int64_t m_seconds = 0;
};

class qixDateTime final {
 public:
  // How a constructor reads its input.
  enum Kind : int {
    KindUtc = 0,          // the input is UTC
    KindLocalToUtc = 1,   // local wall-clock time, converted to UTC by the system zone
    KindLocal = 2,        // local wall-clock time kept as such (fields read as UTC)
  };

  // Format flags.
  static constexpr int FlagUtcFields = 1;     // show an instant's UTC fields, not local time
  static constexpr int FlagNumericZone = 2;   // "%%z" becomes +hhmm instead of "Z"
  static constexpr int FlagNoZone = 4;        // "%%z" becomes empty

  static constexpr std::int64_t kInvalidTime = -1;

  constexpr qixDateTime() = default;
  // Kind 1 reads the seconds' UTC fields as local wall-clock time and converts
  // them to UTC (daylight saving decided by the system); kinds 0 and 2 store
  // the seconds (kind 2 as a local date).
  explicit qixDateTime(std::int64_t seconds, int kind = KindUtc);
  // Kind 1: the fields are local time (mktime); kinds 0 and 2: the fields are
  // read as UTC. Out-of-range fields are normalised (day 0 is the last day of
  // the preceding month).
  qixDateTime(const std::tm& fields, int kind);

  // The system clock in whole seconds, an instant.
  static qixDateTime Now();
  static qixDateTime Invalid() { return qixDateTime(kInvalidTime); }

  // ISO 8601 and the compact DICOM forms: dates YYYY-MM-DD, YYYYMMDD,
  // YYYY-MM, YYYY, ordinal YYYY-DDD / YYYYDDD and week dates YYYY-Www[-D] /
  // YYYYWww[D] (a missing month, day or weekday is the first one); after a
  // capital "T" a time hh:mm:ss or hhmmss, fractions ignored; a zone "Z",
  // "+hh", "+hh:mm" or "+hhmm" (or "-"). With a zone the result is an
  // instant, without one a local date. A text without a four-character year
  // gives an invalid date; other malformed fields read as 0.
  static qixDateTime ParseDateTime(const qixString& text);

  constexpr std::int64_t GetTime() const { return m_time; }
  constexpr bool IsValid() const { return m_time != kInvalidTime; }
  constexpr bool IsLocal() const { return m_local; }
  // KindLocal for a local date, else KindUtc: the kind that rebuilds a like
  // date from GetTime().
  constexpr int GetKind() const { return m_local ? KindLocal : KindUtc; }

  // Text of the date in the pattern of the format id (GetDateTimeFormat) with
  // the format flags; empty for an unknown id or an invalid date. Instants
  // show local-time fields unless FlagUtcFields is given; local dates always
  // show their own fields and never a zone text. The zone placeholder reads
  // "Z" only for UTC fields; local-time fields, or FlagNumericZone, give the
  // offset "+hhmm" of the fields shown. Locale-dependent patterns
  // (%c, %x, %X, %B) follow the runtime locale.
  qixString Format(int formatId, int flags) const;

  qixDateTime operator+(const qixTimeSpan& span) const { return {m_time + span.GetSeconds(), m_local}; }
  qixDateTime operator-(const qixTimeSpan& span) const { return {m_time - span.GetSeconds(), m_local}; }
  qixTimeSpan operator-(const qixDateTime& other) const { return qixTimeSpan(m_time - other.m_time); }

  // Compare the stored seconds only: a local date and an instant compare by
  // their numbers.
  bool operator==(const qixDateTime& o) const { return m_time == o.m_time; }
  auto operator<=>(const qixDateTime& o) const { return m_time <=> o.m_time; }

 private:
  constexpr qixDateTime(std::int64_t time, bool local) : m_time(time), m_local(local) {}

  std::int64_t m_time = 0;
  bool m_local = false;
};

// The strftime pattern of a format id, with the placeholders "%%w" (English
// weekday), "%%m" (English month) and "%%z" (zone); empty for an unknown id.
const char* GetDateTimeFormat(int formatId);

// "Sun".."Sat" (index 0 = Sunday) and "Jan".."Dec" (index 0 = January),
// English whatever the locale.
extern const char* const WeekdayNames[7];
extern const char* const MonthNames[12];

// Seconds since the epoch of the given UTC fields (month 1..12, day 1..31);
// fields out of range are normalised arithmetically (month 13 is January of
// the next year, day 0 the last day of the preceding month).
std::int64_t UtcSecondsFromFields(std::int64_t year, std::int64_t month, std::int64_t day,
                                  std::int64_t hour, std::int64_t minute, std::int64_t second);
