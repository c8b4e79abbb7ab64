#pragma once
#include <cstdint>
#include <string>

// Reply tests and the texts the relay writes for the mount windows.
namespace astrovane::relay {

// Exactly endIndex + 1 characters, "#" at endIndex, digits before it; with isSigned, character 0 must be
// "+" or "-" instead.
bool IsValidReply(const std::string& reply, int endIndex, bool isSigned);

// A reply that the exchange itself judged invalid comes back as blanks.
bool IsBlankReply(const std::string& reply);

// Whether the relay sends a command to the dome.
bool IsDomeCommand(const std::string& command);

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

// The guide-pulse command: ":ZS"/":ZQ" (right ascension, positive/negative), ":ZE"/":ZC" (declination),
// then |ms| as five digits and "#".
std::string PulseGuideCommand(std::int32_t durationMs, bool rightAscension);

// Firmware dates: true when the date lies from 140102 through the model's limit; a model the program
// does not support sets unsupported.
bool MainboardFirmwareOutdated(int modelCode, int date, bool& unsupported);
bool AxisBoardFirmwareOutdated(int modelCode, int date, bool& unsupported);
bool DomeFirmwareOutdated(int date);

// English or Chinese by the language index of the moment.
const char* Text(const char* english, const char* chinese);

}  // namespace astrovane::relay
