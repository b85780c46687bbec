/*
 * Checks parsing, formatting, construction and arithmetic of dates, and the text forms of time
 * spans. A date is either an instant, counted in seconds since the epoch, or a local date, whose
 * seconds encode its wall-clock fields as if they were UTC. That is why a local date reads the
 * same in any time zone, whereas an instant shown in local time shifts with the zone. Tests that
 * depend on the zone set it through a scoped guard, and the others use UTC fields or plain
 * seconds.
 */
#include "foundation/qixDateTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

// Switches the process's time zone for one test and back.
class ScopedTimeZone {
 public:
  // The environment and the C library's zone are shared by the whole process, so no other thread
  // should work with local time while this object exists.
  explicit ScopedTimeZone(const char* tz)
  {
    // Copied into a string because the setenv below may invalidate the pointer that getenv
    // returned.
    if (const char* old = std::getenv("TZ"))
      m_old = old;
    setenv("TZ", tz, 1);
    // Makes the C library read the changed TZ; without it, functions such as localtime_r may keep
    // using the old zone.
    tzset();
  }
  // A variable that was not set before is removed again, since an empty TZ does not mean the same
  // as a missing one.
  ~ScopedTimeZone()
  {
    if (m_old)
      setenv("TZ", m_old->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  // Empty when TZ was not set, which keeps that case apart from TZ set to an empty string.
  std::optional<std::string> m_old;
};

// Central European time without needing the zone database.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

TEST(DateTimeParse, AgreesWithPythonDatetime)
{
  // Without a zone the fields are stored as they stand and local is true. With one, the offset is
  // subtracted: 10:20:30+02:00 is 7200 seconds less than 10:20:30Z. Seven digits are a year and a
  // day of the year, eight are a calendar date, and fractions of a second are dropped. Week dates
  // may fall in a neighbouring year: 2020-W01-1 is 30 December 2019 and 2026-W53-7 is 3 January
  // 2027.
  struct Case {
    const char* text;
    std::int64_t seconds;
    bool local;
  };
  // Generated once with Python's datetime module (calendar.timegm for dates
  // without a zone, datetime.timestamp for instants; ordinal dates through
  // strptime "%Y-%j", week dates through date.fromisocalendar). A missing
  // month, day or weekday is the first one.
  const Case cases[] = {
      {"2020-05-06T10:20:30Z", 1588760430, false},
      {"2020-05-06T10:20:30+02:00", 1588753230, false},
      {"20200506T102030+0200", 1588753230, false},
      {"2020-05-06T10:20:30-05:30", 1588780230, false},
      {"2020-12-31T23:59:59-01:00", 1609462799, false},
      {"2020-05-06T10:20:30z", 1588760430, false},
      {"2020-05-06T10:20:30", 1588760430, true},
      {"20200506T102030.123456", 1588760430, true},
      {"2020-05-06T102030", 1588760430, true},
      {"2020-05-06T10:20", 1588760400, true},
      {"2020-05-06T10", 1588759200, true},
      {"20200506", 1588723200, true},
      {"2020-05-06", 1588723200, true},
      {"2024-02-29T13:05:09", 1709211909, true},
      {"1960-03-01T00:00:00Z", -310435200, false},
      {"2020", 1577836800, true},
      {"2020-05", 1588291200, true},
      {"2020-127", 1588723200, true},
      {"2020127", 1588723200, true},
      {"2021-001", 1609459200, true},
      {"2020-W19", 1588550400, true},
      {"2020-W19-3", 1588723200, true},
      {"2020W193", 1588723200, true},
      {"2020W19", 1588550400, true},
      {"2020-W01-1", 1577664000, true},
      {"2021-W01-1", 1609718400, true},
      {"2026-W53-7", 1798934400, true},
      {"2020-W19-3T08:00:00+01:00", 1588748400, false},
      {"2020-127T23:00:00Z", 1588806000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const qixDateTime d = qixDateTime::ParseDateTime(c.text);
    EXPECT_EQ(d.GetTime(), c.seconds);
    EXPECT_EQ(d.IsLocal(), c.local);
    EXPECT_EQ(d.GetKind(), c.local ? qixDateTime::KindLocal : qixDateTime::KindUtc);
  }
}

TEST(DateTimeParse, TextsWithoutAYearAreInvalid)
{
  // "20" fails because a year needs four digits, and a time alone has no date to belong to.
  for (const char* text : {"", "20", "T10:20:30Z", "abc"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(qixDateTime::ParseDateTime(text).IsValid());
  }
}

TEST(DateTimeFormat, FormatIdsWithUtcFieldsAgreeWithPython)
{
  // Python: datetime.fromtimestamp(1588760430, timezone.utc).strftime(...).
  const std::pair<int, const char*> cases[] = {
      {0, "2020-05-06T10:20:30Z"},
      {1, "2020-05-06Z"},
      {2, "10:20:30Z"},
      {3, "20200506Z"},
      {4, "102030Z"},
      {5, "20200506102030+0000"},
      {6, "20200506"},
      {7, "102030"},
      {8, "2020:05:06 10:20:30"},
      {15, "2020-05-06 10.20.30"},
      {16, "Wed, 06-May-2020 10:20:30 GMT"},
      {17, "2020-05-06 10:20:30Z"},
      {18, "2020"},
      {19, "20"},
      {20, "05"},
      {21, "06"},
      {22, "10"},
      {23, "20"},
      {24, "30"},
  };
  // Taking the fields in UTC makes these results independent of the machine's time zone.
  const qixDateTime instant(1588760430);
  for (const auto& [id, expected] : cases) {
    SCOPED_TRACE(id);
    EXPECT_EQ(instant.Format(id, qixDateTime::FlagUtcFields), expected);
  }
  EXPECT_EQ(instant.Format(3, qixDateTime::FlagUtcFields | qixDateTime::FlagNoZone), "20200506");
  EXPECT_EQ(instant.Format(0, qixDateTime::FlagUtcFields | qixDateTime::FlagNumericZone),
            "2020-05-06T10:20:30+0000");
  // An id outside the known range gives empty text, not a default format; an invalid date does the
  // same.
  EXPECT_EQ(instant.Format(25, qixDateTime::FlagUtcFields), "");
  EXPECT_EQ(instant.Format(-1, qixDateTime::FlagUtcFields), "");
  EXPECT_EQ(qixDateTime::Invalid().Format(0, qixDateTime::FlagUtcFields), "");
  // Before the epoch (Python: 1930-11-18T00:28:30, a Tuesday).
  EXPECT_EQ(qixDateTime(-1234567890).Format(16, qixDateTime::FlagUtcFields),
            "Tue, 18-Nov-1930 00:28:30 GMT");
}

TEST(DateTimeFormat, LocalDatesShowTheirOwnFieldsAndInstantsTheirOffset)
{
  // The zone string sets UTC+1 in winter and UTC+2 from the last Sunday in March to the last
  // Sunday in October.
  ScopedTimeZone zone(kCentralEurope);
  const qixDateTime local(1588760430, qixDateTime::KindLocal);
  // A local date has no known offset, so none of these flags may shift its fields or add a zone,
  // even in formats that otherwise end in "Z" or "+0000".
  for (int flags : {0, 1, 2, 3, 4}) {
    SCOPED_TRACE(flags);
    EXPECT_EQ(local.Format(0, flags), "2020-05-06T10:20:30");
    EXPECT_EQ(local.Format(5, flags), "20200506102030");
  }
  // An instant shown in local time is labelled with the local offset, never
  // with "Z".
  const qixDateTime instant(1588760430);
  EXPECT_EQ(instant.Format(0, 0), "2020-05-06T12:20:30+0200");
  EXPECT_EQ(instant.Format(0, qixDateTime::FlagNumericZone), "2020-05-06T12:20:30+0200");
  EXPECT_EQ(instant.Format(0, qixDateTime::FlagNoZone), "2020-05-06T12:20:30");
  EXPECT_EQ(instant.Format(0, qixDateTime::FlagUtcFields), "2020-05-06T10:20:30Z");
  // A January instant gets the winter offset, so the offset must be worked out for the date shown
  // and not for today.
  EXPECT_EQ(qixDateTime(1578306030).Format(17, 0), "2020-01-06 11:20:30+0100");
}

TEST(DateTimeConstruct, KindsReadTheirInputAsDocumented)
{
  ScopedTimeZone zone(kCentralEurope);
  // 10:20:30 wall-clock time in summer is 08:20:30 UTC.
  EXPECT_EQ(qixDateTime(1588760430, qixDateTime::KindLocalToUtc).GetTime(), 1588753230);
  EXPECT_FALSE(qixDateTime(1588760430, qixDateTime::KindLocalToUtc).IsLocal());
  // Zeroing also sets tm_isdst to 0, which claims standard time. The May date must still be read
  // as summer time, two hours ahead of UTC, to give 1588753230.
  std::tm fields{};
  // std::tm counts years from 1900 and months from 0, so 120 and 4 mean May 2020.
  fields.tm_year = 120;
  fields.tm_mon = 4;
  fields.tm_mday = 6;
  fields.tm_hour = 10;
  fields.tm_min = 20;
  fields.tm_sec = 30;
  EXPECT_EQ(qixDateTime(fields, qixDateTime::KindLocalToUtc).GetTime(), 1588753230);
  EXPECT_EQ(qixDateTime(fields, qixDateTime::KindUtc).GetTime(), 1588760430);
  const qixDateTime local(fields, qixDateTime::KindLocal);
  EXPECT_EQ(local.GetTime(), 1588760430);
  EXPECT_TRUE(local.IsLocal());
  // Day 0 is the last day of the preceding month, as the C library has it.
  fields.tm_mday = 0;
  EXPECT_EQ(qixDateTime(fields, qixDateTime::KindUtc).Format(6, 1), "20200430");
}

TEST(DateTimeArithmetic, SpansKeepTheLocalFlagAndComparisonsUseSeconds)
{
  const qixDateTime local(1000, qixDateTime::KindLocal);
  const qixDateTime later = local + qixTimeSpan::FromHours(1);
  EXPECT_TRUE(later.IsLocal());
  EXPECT_EQ(later.GetTime(), 4600);
  EXPECT_EQ((later - local).GetSeconds(), 3600);
  EXPECT_EQ((later - qixTimeSpan(600)).GetTime(), 4000);
  const qixDateTime instant(4600);
  // Equal seconds make the two dates equal, although one is local and the other an instant.
  EXPECT_TRUE(later == instant);
  EXPECT_FALSE(later != instant);
  EXPECT_TRUE(local < instant);
  EXPECT_TRUE(instant >= later);
  // This is only a lower bound, so the machine's clock must be set later than mid-November 2023.
  EXPECT_GE(qixDateTime::Now().GetTime(), 1700000000);
}

TEST(TimeSpan, FormsAndFactories)
{
  struct Case {
    std::int64_t seconds;
    const char* longForm;
    const char* compact;
  };
  // The long form leaves out units that are zero, but an empty span still prints "0 s". The
  // compact form never turns hours into days, and it pads minutes to two digits only when hours
  // come before them: 125 gives "2:05".
  const Case cases[] = {
      {90061, "1 d 1 h 1 m 1 s", "25:01:01"},
      {125, "2 m 5 s", "2:05"},
      {3600, "1 h", "1:00:00"},
      {0, "0 s", "0:00"},
      {86400, "1 d", "24:00:00"},
      {2592000000LL, "30000 d", "720000:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(qixTimeSpan(c.seconds).Format(false), c.longForm);
    EXPECT_EQ(qixTimeSpan::FormatSeconds(c.seconds), c.longForm);
    EXPECT_EQ(qixTimeSpan(c.seconds).Format(true), c.compact);
  }
  // Months count as 30 days and years as 365, whatever the calendar says.
  EXPECT_EQ(qixTimeSpan::OneMonth().GetSeconds(), 2592000);
  EXPECT_EQ(qixTimeSpan::OneWeek().GetSeconds(), 604800);
  EXPECT_EQ(qixTimeSpan::FromYears(1).GetSeconds(), 31536000);
  // The arguments are seconds, hours and days in that order: 5 + 7200 + 86400 = 93605.
  EXPECT_EQ(qixTimeSpan(5, 2, 1).GetSeconds(), 93605);
  // No 32-bit wrap: 30000 days and 100 years stay exact.
  EXPECT_EQ(qixTimeSpan::FromDays(30000).GetSeconds(), 2592000000LL);
  EXPECT_EQ(qixTimeSpan::FromYears(100).GetSeconds(), 3153600000LL);
  // -90000 seconds is a little more than one day back; the division truncates toward zero and does
  // not give -2.
  EXPECT_EQ(qixTimeSpan(-90000).GetDays(), -1);
  EXPECT_TRUE(qixTimeSpan(2) > qixTimeSpan(1));
}

}  // namespace
