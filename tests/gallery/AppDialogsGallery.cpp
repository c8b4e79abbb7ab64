// The application dialogs with sample values: Alpaca port, communication statistics, firmware
// information, camera and optics, preferences.
#include "app/AlpacaPortSettings.h"
#include "app/CameraOpticsSettings.h"
#include "app/CommunicationStatistics.h"
#include "app/FirmwareInfo.h"
#include "app/Preferences.h"
#include "core/link/Links.h"
#include "core/link/LinkState.h"
#include "tests/gallery/GalleryRegistry.h"

namespace astrovane::gallery {
namespace {

// Writes straight into the device's shared channel through a reference. Only ring slot 0 is filled
// and the sample count is set to 1, so whatever the other slots hold lies outside the count.
void SetCounters(CommunicationDevice device, int transmit, int receive, int transmitErrors, int receiveErrors,
                 double latencyMs) {
  auto& channel = Fundamentals::GetChannel(device);
  channel.TransmitCount = transmit;
  channel.ReceiveCount = receive;
  channel.TransmitErrors = transmitErrors;
  channel.ReceiveErrors = receiveErrors;
  channel.LatencyRing[0] = latencyMs;
  channel.LatencySamples = 1;
}

const bool registeredPort = RegisterWindow("AlpacaPortSettings", [](int) {
  return std::make_unique<app::AlpacaPortSettings>();
});

const bool registeredStatistics = RegisterWindow("CommunicationStatistics", [](int) {
  Fundamentals::MountConnected = true;
  Fundamentals::DomeConnected = true;
  Fundamentals::FilterWheelConnected = true;
  // The sample counts agree with each other: 15198 received and 6 receive errors make up the 15204
  // sent. On the filter wheel, 86 received and 1 transmit error make up 87.
  SetCounters(CommunicationDevice::Mount, 15204, 15198, 0, 6, 12.5);
  SetCounters(CommunicationDevice::Dome, 311, 311, 0, 0, 41.2);
  SetCounters(CommunicationDevice::FilterWheel, 87, 86, 1, 0, 8.7);
  auto window = std::make_unique<app::CommunicationStatistics>();
  window->RefreshStatistics();
  return window;
});

// Sets no counters and no connection flags, so what it shows is the shared state as it stands. It
// looks empty only if no earlier sample is still in place.
const bool registeredStatisticsEmpty = RegisterWindow("CommunicationStatistics.empty", [](int) {
  auto window = std::make_unique<app::CommunicationStatistics>();
  window->RefreshStatistics();
  return window;
});

const bool registeredFirmware = RegisterWindow("FirmwareInfo", [](int) {
  // The flags and dates are shared state and must be written before RefreshTexts, which is called
  // once here.
  Fundamentals::MountConnected = true;
  Fundamentals::DomeConnected = true;
  Fundamentals::MainboardFirmwareDate.Set("231015");
  Fundamentals::HandControllerFirmwareDate.Set("640512");
  Fundamentals::RaBoardFirmwareDate.Set("230901");
  Fundamentals::DecBoardFirmwareDate.Set("230902");
  Fundamentals::DomeFirmwareDate.Set("220303");
  auto window = std::make_unique<app::FirmwareInfo>();
  window->RefreshTexts();
  return window;
});

const bool registeredCamera = RegisterWindow("CameraOpticsSettings", [](int) {
  auto window = std::make_unique<app::CameraOpticsSettings>();
  // The entries are filled in before RefreshTexts, so texts that depend on them are drawn from
  // these values.
  window->textBoxCameraPixelSize->SetText(QStringLiteral("3.76"));
  window->comboBoxCameraBinning->SetSelectedIndex(1);
  window->textBoxDiameter->SetText(QStringLiteral("200"));
  window->textBoxFocalRatio->SetText(QStringLiteral("5"));
  window->textBoxExtenderReducer->SetText(QStringLiteral("1.00"));
  window->RefreshTexts();
  return window;
});

const bool registeredPreferences = RegisterWindow("Preferences", [](int) {
  auto window = std::make_unique<app::Preferences>();
  window->UpdateCaptions();
  // The choice is made in code, so the picture does not depend on which option the dialog starts
  // with.
  window->radioButtonDoNothing->SetChecked(true);
  return window;
});

}  // namespace
}  // namespace astrovane::gallery
