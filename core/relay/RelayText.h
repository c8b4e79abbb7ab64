#pragma once
#include <cstdint>
#include <string>

#include "core/commands/MountReplies.h"

// Reply tests and the texts the relay writes for the mount windows.
namespace astrovane::relay {

using mountcmd::IsBlankReply;
using mountcmd::IsValidReply;

// Angles from integers in 0.01 arcsec (360000 per degree).
std::string FormatSignedDegrees(std::int64_t value);  // +DD°MM’SS.ss” (declination, altitude, latitude)
std::string FormatLongitude(std::int64_t value);      // +DDD°MM’SS.ss”
std::string FormatAzimuth(std::int64_t value);        // DDD°MM’SS.ss”
std::string FormatRightAscension(std::int64_t value); // HHhMMmSS.ssss, 15 degrees per hour
// Local sidereal time in degrees as HH:MM:SS.s.
std::string FormatSiderealTime(double degrees);
// Date "yyyy-MM-dd" and time "HH:mm:ss" of a Julian date, counted on the proleptic Gregorian calendar
// from JD 1721425.5, the start of year 1.
void FormatJulianDate(double julianDate, std::string& date, std::string& time);

// Firmware dates: true when the date lies from 140102 through the model's limit; a model the program
// does not support sets unsupported.
bool MainboardFirmwareOutdated(int modelCode, int date, bool& unsupported);
bool AxisBoardFirmwareOutdated(int modelCode, int date, bool& unsupported);
bool DomeFirmwareOutdated(int date);

}  // namespace astrovane::relay
