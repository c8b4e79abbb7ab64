#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QString>

// The Mount tab's rules that need no window: model captions, the park countdown text, the checks of the
// basic-information fields, the Sync to Target texts and commands, the centering-rate firmware rule and
// the commands of the arrow buttons. The window calls them; the tests check them directly.
namespace astrovane::mount {

// The caption of a mount model code; codes without their own caption show the design caption.
QString MountModelCaption(int modelCode);
inline const char* const kDefaultModelCaption = "Nocturo EQ Mode";

// The remaining time of a delayed park, "01h05m09.0s"; remainingMs must be at least 1.
QString ParkCountdownText(std::int64_t remainingMs);

// ---- Basic information fields (Apply to Mount) ----
// Each check gives whether the field is valid, the text the field is rewritten to (empty: keep it) and,
// when valid, what it stands for.
struct TimeField {
  bool valid = false;
  QString rewritten;
  double dayFraction = 0.0;
};
struct DateField {
  bool valid = false;
  QString rewritten;
  int year = 0, month = 0, day = 0;
};
struct CommandField {
  bool valid = false;
  QString rewritten;
  std::string command;  // the command to queue when valid
};
TimeField CheckTimeField(const QString& text);
DateField CheckDateField(const QString& text);
CommandField CheckTimeZoneField(const QString& text);
CommandField CheckLongitudeField(const QString& text);
CommandField CheckLatitudeField(const QString& text);
// ":SUT" + the UTC milliseconds since J2000.0 of a local date and time, with the mount's own offset
// and daylight-saving flag.
std::string MountClockCommand(const DateField& date, const TimeField& time, int utcOffsetMinutes,
                              bool daylightSaving);
// The message that names the invalid fields, in order (Time, Date, TimeZone, Longitude, Latitude).
QString InvalidFieldsMessage(const std::vector<int>& invalidFieldIndexes, bool chinese);

// ---- Sync to Target ----
// The stored target (degrees): only finite values with 0 <= RA < 360 and -90 <= Dec <= 90.
std::optional<std::pair<double, double>> ParseSyncTarget(const std::string& rightAscension,
                                                         const std::string& declination);
QString SyncRightAscensionText(double degrees);  // 5h34m31.920s
QString SyncDeclinationText(double degrees);     // -5°23’27.60”
// ":SRA" + nine digits, ":Sd" + sign and eight digits, ":CM#".
std::vector<std::string> SyncCommands(double rightAscension, double declination);

// ---- Window menu ----
// The window the Periodic Error Correction / Pro Features button stands for, for its caption and its
// click alike. No model has both; were one to, periodic error correction would win.
enum class PecOrProFeatures { None, PeriodicErrorCorrection, ProFeatures };
PecOrProFeatures PecOrProFeaturesChoice(bool hasPeriodicErrorCorrection, bool hasProFeatures);

// ---- Manual motion ----
// The firmware rule of the "4x" centering rate; dates are six-digit yymmdd texts.
bool HasFourXCenteringRate(bool mountConnected, const std::string& mainboard, const std::string& raBoard,
                           const std::string& decBoard, const std::string& handController);

// The arrow buttons in the order of their pictures Dir1 .. Dir8.
enum class Arrow { Up, UpRight, Right, DownRight, Down, DownLeft, Left, UpLeft };
struct MovingFlags {
  bool north = false, east = false, south = false, west = false;
};
// What pressing an arrow queues. Without "keep moving" the button's directions (north/south first);
// with it, first the stop of the axes that move the wrong way, then the directions not moving yet.
std::vector<std::string> ArrowPressCommands(Arrow arrow, bool keepMoving, const MovingFlags& moving);

}  // namespace astrovane::mount
