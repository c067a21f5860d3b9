#include "vemux/CDVD/CdvdCommands.h"
#include "vemux/CDVD/CdvdLinks.h"
#include "vemux/CDVD/CdvdNvram.h"
#include "vemux/CDVD/CdvdState.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/EeBiosCalls.h"

#include "common/Logger.h"

#include <cstdlib>
#include <ctime>

namespace {

constexpr LogColor kClockColor = 13;
// The clock keeps Japan time.
constexpr time_t kJapanOffset = 32400;

// 128 time-zone locations of the OSD settings: country or region, then city.
constexpr const char* kTimeZoneNames[128][2] = {
  {"Afghanistan", "Kabul"}, {"Albania", "Tirana"}, {"Algeria", "Algiers"}, {"Andorra", "Andorra la Vella"},
  {"Armenia", "Yerevan"}, {"Australia \u2013 Perth", "Perth"}, {"Australia \u2013 Adelaide", "Adelaide"},
  {"Australia \u2013 Sydney", "Sydney"}, {"Australia \u2013 Lord Howe Island", "Lord Howe Island"}, {"Austria", "Vienna"},
  {"Azerbaijan", "Baku"}, {"Bahrain", "Manama"}, {"Bangladesh", "Dhaka"}, {"Belarus", "Minsk"}, {"Belgium", "Brussels"},
  {"Bosnia and Herzegovina", "Sarajevo"}, {"Bulgaria", "Sofia"}, {"Canada \u2013 Pacific, Yukon", "Pacific (Canada)"},
  {"Canada \u2013 Mountain", "Mountain (Canada)"}, {"Canada \u2013 Central", "Central (Canada)"},
  {"Canada \u2013 Eastern", "Eastern (Canada)"}, {"Canada \u2013 Atlantic", "Atlantic (Canada)"},
  {"Canada \u2013 Newfoundland", "Newfoundland"}, {"Cape Verde", "Praia"}, {"Chile \u2013 Santiago", "Santiago"},
  {"Chile \u2013 Easter Island", "Easter Island"}, {"China", "Beijing"}, {"Croatia", "Zagreb"}, {"Cyprus", "Nicosia"},
  {"Czech Republic", "Prague"}, {"Denmark", "Copenhagen"}, {"Egypt", "Cairo"}, {"Estonia", "Tallinn"}, {"Fiji", "Suva"},
  {"Finland", "Helsinki"}, {"France", "Paris"}, {"Georgia", "Tbilisi"}, {"Germany", "Berlin"}, {"Gibraltar", "Gibraltar"},
  {"Greece", "Athens"}, {"Greenland \u2013 Pituffik", "Northwestern Greenland"},
  {"Greenland \u2013 Greenland", "Southwestern Greenland"}, {"Greenland \u2013 Ittoqqortoormiit", "Eastern Greenland"},
  {"Hungary", "Budapest"}, {"Iceland", "Reykjavik"}, {"India", "Calcutta"}, {"Iran", "Tehran"}, {"Iraq", "Baghdad"},
  {"Ireland", "Dublin"}, {"Israel", "Jerusalem"}, {"Italy", "Rome"}, {"Japan", "Tokyo"}, {"Jordan", "Amman"},
  {"Kazakhstan \u2013 Western", "Western Kazakhstan"}, {"Kazakhstan \u2013 Central", "Central Kazakhstan"},
  {"Kazakhstan \u2013 Eastern", "Eastern Kazakhstan"}, {"Kuwait", "Kuwait City"}, {"Kyrgyzstan", "Bishkek"},
  {"Latvia", "Riga"}, {"Lebanon", "Beirut"}, {"Liechtenstein", "Vaduz"}, {"Lithuania", "Vilnius"},
  {"Luxembourg", "Luxembourg"}, {"Macedonia", "Skopje"}, {"Malta", "Valletta"}, {"Mexico \u2013 Tijuana", "Tijuana"},
  {"Mexico \u2013 Chihuahua", "Chihuahua"}, {"Mexico \u2013 Mexico City", "Mexico City"},
  {"Midway Islands", "Midway Islands"}, {"Monaco", "Monaco"}, {"Morocco", "Casablanca"}, {"Namibia", "Windhoek"},
  {"Nepal", "Kathmandu"}, {"Netherlands", "Amsterdam"}, {"New Caledonia", "New Caledonia"},
  {"New Zealand", "Wellington"}, {"Norway", "Oslo"}, {"Oman", "Muscat"}, {"Pakistan", "Karachi"},
  {"Panama", "Panama City"}, {"Poland", "Warsaw"}, {"Portugal \u2013 Azores", "Azores"},
  {"Portugal \u2013 Lisbon", "Lisbon"}, {"Puerto Rico", "Puerto Rico"}, {"Reunion", "Reunion"},
  {"Romania", "Bucharest"}, {"Russian Federation \u2013 Kaliningrad", "Kaliningrad"},
  {"Russian Federation \u2013 Moscow", "Moscow"}, {"Russian Federation \u2013 Izhevsk", "Izhevsk"},
  {"Russian Federation \u2013 Perm", "Perm"}, {"Russian Federation \u2013 Omsk", "Omsk"},
  {"Russian Federation \u2013 Norilsk", "Norilsk"}, {"Russian Federation \u2013 Bratsk", "Bratsk"},
  {"Russian Federation \u2013 Yakutsk", "Yakutsk"}, {"Russian Federation \u2013 Vladivostok", "Vladivostok"},
  {"Russian Federation \u2013 Magadan", "Magadan"},
  {"Russian Federation \u2013 Petropavlovsk-Kamchatsky", "Petropavlovsk-Kamchatsky"}, {"Samoa", "Samoa Islands"},
  {"San Marino", "San Marino"}, {"Saudi Arabia", "Riyadh"}, {"Slovakia", "Bratislava"}, {"Slovenia", "Ljubljana"},
  {"South Africa", "Johannesburg"}, {"Spain \u2013 Canary Islands", "Canary Islands"}, {"Spain \u2013 Madrid", "Madrid"},
  {"Sweden", "Stockholm"}, {"Switzerland", "Bern"}, {"Syria", "Damascus"}, {"Tunisia", "Tunis"},
  {"Turkey", "Istanbul"}, {"Ukraine", "Kiev"}, {"United Arab Emirates", "Abu Dhabi"}, {"United Kingdom", "London"},
  {"United States \u2013 Hawaii", "Hawaii"}, {"United States \u2013 Alaska", "Alaska"},
  {"United States \u2013 Pacific", "Pacific (USA)"}, {"United States \u2013 Mountain", "Mountain (USA)"},
  {"United States \u2013 Central", "Central (USA)"}, {"United States \u2013 Eastern", "Eastern (USA)"},
  {"Uzbekistan", "Tashkent"}, {"Venezuela", "Caracas"}, {"Yugoslavia", "Belgrade"}, {"Thailand", "Bangkok"},
  {"Hong Kong", "Hong Kong"}, {"Malaysia", "Kuala Lumpur"}, {"Singapore", "Singapore"}, {"Taiwan", "Taipei"},
  {"South Korea", "Seoul"},
};

std::tm Utc(time_t t)
{
  std::tm fields{};
  gmtime_r(&t, &fields);
  return fields;
}

void SetClock(const std::tm& t)
{
  CdvdRtc& rtc = cdvdState.rtc;
  rtc.second = static_cast<uint8_t>(t.tm_sec);
  rtc.minute = static_cast<uint8_t>(t.tm_min);
  rtc.hour = static_cast<uint8_t>(t.tm_hour);
  rtc.zero = 0;
  rtc.day = static_cast<uint8_t>(t.tm_mday);
  rtc.month = static_cast<uint8_t>(t.tm_mon + 1);
  // The clock counts years 0-99 from 2000; a time in 2100 (Japan time of the last hours of 2099)
  // is year 0 again, as the clock's own step takes it.
  rtc.year = static_cast<uint8_t>((t.tm_year + 1900 - 2000) % 100);
}

uint32_t DaysInMonth(uint32_t month, uint32_t year)
{
  constexpr uint8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && year % 4 == 0)
    return 29;
  return month >= 1 && month <= 12 ? kDays[month - 1] : 0;
}

} // namespace

void cdvdSetClockAtReset()
{
  // The OSD settings as the BIOS glue packed them from the NVRAM: the time-zone offset in
  // minutes in bits 21-31, summer time, the 12-hour clock and the date format in byte 1 of the
  // second word; the location from the OSD block itself.
  const int32_t offset = static_cast<int32_t>(osdConfigParam) >> 21;
  const bool summer = (osdConfigParam2[1] >> 4) & 1;
  const bool twelveHour = (osdConfigParam2[1] >> 5) & 1;
  const uint32_t dateFormat = osdConfigParam2[1] >> 6;
  uint8_t osd[16];
  cdvdReadOsdConfig(osd);
  const uint32_t location = osd[6] & 0x7F;
  const uint32_t version = Cdvd::Links().BiosVersion();
  const bool city = (version >> 8) == 0x02 || (version & 0xFE) >= 0x5A;

  if (offset < 0)
    LogVerboseColoured(kClockColor, "Time Zone Offset: GMT%03d:%02d", offset / 60, std::abs(offset % 60));
  else
    LogVerboseColoured(kClockColor, "Time Zone Offset: GMT+%02d:%02d", offset / 60, std::abs(offset % 60));
  LogVerboseColoured(kClockColor, "Time Zone Location: %s", kTimeZoneNames[location][city ? 1 : 0]);
  LogVerboseColoured(kClockColor, "DST: %s Time", summer ? "Summer" : "Winter");
  LogVerboseColoured(kClockColor, "Time Format: %s-Hour", twelveHour ? "12" : "24");
  LogVerboseColoured(kClockColor, "Date Format: %s",
                     dateFormat == 0 ? "YYYY/MM/DD" : dateFormat == 2 ? "DD/MM/YYYY" : "MM/DD/YYYY");

  const time_t shift = static_cast<time_t>(offset + (summer ? 60 : 0)) * 60;
  std::tm shown{};
  const VemuxConfig& config = g_emulator_config;
  if (config.ManuallySetRealTimeClock)
  {
    LogVerboseColoured(kClockColor, "System Time Basis: %s", "Manual RTC");
    std::tm manual{};
    manual.tm_year = 2000 + config.RtcYear - 1900;
    manual.tm_mon = config.RtcMonth - 1;
    manual.tm_mday = config.RtcDay;
    manual.tm_hour = config.RtcHour;
    manual.tm_min = config.RtcMinute;
    manual.tm_sec = config.RtcSecond;
    const time_t t = timegm(&manual);
    SetClock(Utc(t + kJapanOffset - shift));
    shown = Utc(t);
  }
  else if (Cdvd::Links().InputRecordingActive())
  {
    LogVerboseColoured(kClockColor, "System Time Basis: %s", "Default Input Recording Time");
    std::tm fixed{};
    fixed.tm_year = 2020 - 1900;
    fixed.tm_mon = 2;
    fixed.tm_mday = 4;
    const time_t t = timegm(&fixed);
    SetClock(Utc(t));
    shown = Utc(t - kJapanOffset + shift);
  }
  else
  {
    LogVerboseColoured(kClockColor, "System Time Basis: %s", "Operating System Time");
    const time_t t = std::time(nullptr);
    SetClock(Utc(t + kJapanOffset));
    shown = Utc(t + shift);
  }
  LogVerboseColoured(kClockColor, "Resulting System Time: 20%02u-%02u-%02u %02u:%02u:%02u",
                     static_cast<unsigned>(shown.tm_year % 100), static_cast<unsigned>(shown.tm_mon + 1),
                     static_cast<unsigned>(shown.tm_mday), static_cast<unsigned>(shown.tm_hour),
                     static_cast<unsigned>(shown.tm_min), static_cast<unsigned>(shown.tm_sec));
}

void cdvdClockTick()
{
  // Each field carries when it reaches its limit exactly; the day carries past the month's length.
  CdvdRtc& rtc = cdvdState.rtc;
  if (++rtc.second != 60)
    return;
  rtc.second = 0;
  if (++rtc.minute != 60)
    return;
  rtc.minute = 0;
  if (++rtc.hour != 24)
    return;
  rtc.hour = 0;
  if (++rtc.day <= DaysInMonth(rtc.month, rtc.year))
    return;
  rtc.day = 1;
  if (++rtc.month != 13)
    return;
  rtc.month = 1;
  if (++rtc.year == 100)
    rtc.year = 0;
}
