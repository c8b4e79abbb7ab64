#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include <QString>

#include "app/WindowSupport.h"
#include "core/link/CommunicationChannel.h"
#include "core/link/CommunicationDevice.h"
#include "forms/DesignerLayout.h"
#include "forms/Form.h"
#include "forms/Label.h"
#include "forms/ListView.h"

namespace astrovane::app {

// The live table of every link in use: counters, Alpaca clients and the average reply time, refreshed
// ten times a second. One window at a time: the Main tab's statistics button calls ShowOrActivate, and
// its shut-down calls CloseWindow.
// IsWindowOpen is MainPanel's StatisticsWindowOpen.
class CommunicationStatistics : public SingleWindowForm<CommunicationStatistics> {
 public:
  CommunicationStatistics();

  static constexpr const char* kWindowKind = "CommunicationStatistics";
  static constexpr const char* kPositionKeyX = "FormCommunicationStatisticsX";
  static constexpr const char* kPositionKeyY = "FormCommunicationStatisticsY";
  static constexpr int kRefreshMs = 100;

  // The device's name in the language (1 Chinese, else English); unknown values name the mount.
  static QString GetDeviceName(CommunicationDevice device, int language);
  // The last column: the average taken to the nearest whole millisecond, halves to even, and " ms".
  static QString FormatAverage(double averageMs);

  // Texts when the language changed, then fresh rows; from another thread it hands itself to the UI.
  void RefreshStatistics();
  void ApplyLanguage(int language);
  void UpdateRows();
  void AddDeviceRow(const CommunicationDeviceStatistics& statistics);
  void RescaleForDpi(std::int32_t dpi);

  forms::ListView* listViewStatistics = nullptr;
  forms::Label* labelNoActiveDevices = nullptr;

  static inline std::atomic<int> LastAppliedLanguage{99};

 protected:
  void OnLoad(const forms::EventArgs& e) override;
  void OnDpiChanged(const forms::DpiChangedEventArgs& e) override;

 private:
  void InitializeComponent();
  void CheckDpi();

  // The design table's rows with their controls, for the captions.
  std::vector<forms::BoundRow> captions_;
  std::int32_t lastDpi_ = 0;
};

}  // namespace astrovane::app
