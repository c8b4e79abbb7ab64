#pragma once
#include <atomic>
#include <cstdint>

#include <QPointer>
#include <QString>
#include <QTimer>

#include "core/link/CommunicationChannel.h"
#include "core/link/CommunicationDevice.h"
#include "forms/Form.h"
#include "forms/Label.h"
#include "forms/ListView.h"

namespace astrovane::app {

// The live table of every link in use: counters, Alpaca clients and the average reply time, refreshed
// ten times a second. One window at a time: the Main tab's statistics button calls ShowOrActivate, and
// its shut-down calls CloseWindow.
class CommunicationStatistics : public forms::Form {
 public:
  CommunicationStatistics();
  ~CommunicationStatistics() override;

  // Opens the window (modeless, no owner) or, when it is open, brings it to the front.
  static CommunicationStatistics* ShowOrActivate();
  // Closes the open window, if any.
  static void CloseWindow();
  // The window is open (MainPanel's StatisticsWindowOpen).
  static bool IsWindowOpen() { return IsOpen.load(); }
  static CommunicationStatistics* Window() { return window_; }

  static constexpr const char* kPositionKeyX = "FormCommunicationStatisticsX";
  static constexpr const char* kPositionKeyY = "FormCommunicationStatisticsY";
  static constexpr int kRefreshMs = 100;
  static constexpr int kDesignWidths[7] = {140, 150, 70, 110, 80, 120, 110};

  // The device's name in the language (1 Chinese, else English); unknown values name the mount.
  static QString GetDeviceName(CommunicationDevice device, int language);
  // The last column: the average taken to the nearest whole millisecond, halves to even, and " ms".
  static QString FormatAverage(double averageMs);

  // Texts when the language changed, then fresh rows; from another thread it hands itself to the UI.
  void RefreshStatistics();
  void ApplyLanguage();
  void UpdateRows();
  void AddDeviceRow(const CommunicationDeviceStatistics& statistics);
  void RescaleForDpi(std::int32_t dpi);

  forms::ListView* listViewStatistics = nullptr;
  forms::Label* labelNoActiveDevices = nullptr;

  // The class-wide state: one window at a time.
  static inline std::atomic<bool> IsOpen{false};
  static inline std::atomic<int> LastAppliedLanguage{99};

 protected:
  void OnLoad(const forms::EventArgs& e) override;
  void OnDpiChanged(const forms::DpiChangedEventArgs& e) override;

 private:
  void InitializeComponent();
  void CheckDpi();
  void RestorePosition();
  void OnFormClosed();

  static inline QPointer<CommunicationStatistics> window_;
  QTimer refreshTimer_;
  std::int32_t lastDpi_ = 0;
};

}  // namespace astrovane::app
