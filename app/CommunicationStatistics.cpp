/*
 * Shows one table row for each active device link and rebuilds those rows on every refresh tick.
 * The constructor builds the controls, then starts the timer; a tick first applies a changed
 * language to the captions and then empties and refills the list from the link statistics. When no
 * row results, a label takes the place of the list. Loading and DPI changes both lead to one check
 * that resizes the columns when the DPI differs from the last one handled.
 */
#include "app/CommunicationStatistics.h"
#include "app/WindowSupport.h"

#include <cmath>
#include <iterator>

#include <fmt/format.h>

#include "core/FailureLog.h"
#include "core/Language.h"
#include "core/ProgramState.h"
#include "forms/DesignerLayout.h"
#include "forms/WindowHelpers.h"

namespace astrovane::app {
namespace {

using forms::Row;
using Window = CommunicationStatistics;

// Used twice: the layout builds the list's columns from it, and RescaleForDpi takes the widths
// from it again by index. The order is also that of the values in AddDeviceRow, so a column added
// or moved here must be added or moved there too.
constexpr forms::ColumnCaption kColumns[] = {
    {"Device", "设备", 140},           {"ASCOM Connection", "ASCOM连接", 150}, {"Receive", "接收", 70},
    {"Receive Error", "接收错误", 110}, {"Transmit", "发送", 80},              {"Transmit Error", "发送错误", 120},
    {"Average Time", "平均时间", 110},
};

// The label at 20, 20 lies inside the area of the list, which starts at 12, 12 and is 810 x 130.
// The two can share the place because UpdateRows shows one and hides the other.
const forms::DesignerControl kLayout[] = {
    forms::TitleRow("Communication Statistics", "通讯统计"),
    forms::WithColumns(Row<&Window::listViewStatistics>("listViewStatistics", 12, 12, 810, 130), kColumns),
    Row<&Window::labelNoActiveDevices>("labelNoActiveDevices", 20, 20, 130, 21, "No active devices", "无活动设备"),
};

QString Decimal(int value) { return QString::number(value); }

constexpr std::int32_t kMinimumWidth = 790;
constexpr std::int32_t kMinimumHeight = 152;

}  // namespace

// The order matters: the refresh writes through listViewStatistics and labelNoActiveDevices, which
// are null until InitializeComponent has built the controls, so StartRefresh comes last.
CommunicationStatistics::CommunicationStatistics() {
  InitializeComponent();
  MarkOpen(LastAppliedLanguage);
  StartRefresh(&CommunicationStatistics::RefreshStatistics);
}

void CommunicationStatistics::InitializeComponent() {
  forms::DesignerLayoutBuilder layout(*this);
  layout.Build(kLayout, *this);
  captions_ = layout.BoundRows();
  SetClientSize(834, 152);
  setObjectName(QStringLiteral("CommunicationStatistics"));
  AddFormClosed([this](forms::Form&, const forms::FormClosedEventArgs&) { WindowClosed(); });
  Load.Add([this](forms::Form&, const forms::EventArgs&) { RestorePosition(); });
}

QString CommunicationStatistics::GetDeviceName(CommunicationDevice device, int language) {
  switch (device) {
    case CommunicationDevice::Dome:
      return ByLanguage(IsChinese(language), "Dome", "圆顶");
    case CommunicationDevice::Focuser:
      return ByLanguage(IsChinese(language), "Focuser/Rotator", "调焦/旋转器");
    case CommunicationDevice::FilterWheel:
      return ByLanguage(IsChinese(language), "Filter Wheel", "滤镜轮");
    default:
      return ByLanguage(IsChinese(language), "Mount", "赤道/经纬仪");
  }
}

QString CommunicationStatistics::FormatAverage(double averageMs) {
  // Nearest, halves to even (the default rounding mode); a value no int holds shows as 0.
  const double rounded = std::nearbyint(averageMs);
  // Converting a double outside the range of long long is undefined in C++, so NaN, infinities and
  // magnitudes from 9.0e18 up keep this 0; the limit sits just under 2^63, about 9.22e18. For
  // ordinary values 2.5 gives "2 ms" and 3.5 gives "4 ms".
  long long whole = 0;
  if (std::isfinite(rounded) && std::fabs(rounded) < 9.0e18) whole = static_cast<long long>(rounded);
  return QString::fromStdString(fmt::format("{} ms", whole));
}

void CommunicationStatistics::OnLoad(const forms::EventArgs&) { CheckDpi(); }

void CommunicationStatistics::OnDpiChanged(const forms::DpiChangedEventArgs&) { CheckDpi(); }

void CommunicationStatistics::CheckDpi() {
  std::int32_t dpi = GetDeviceDpi();
  if (dpi <= 0) dpi = 96;
  // lastDpi_ starts at 0 and dpi is at least 1 here, so the first call, from OnLoad, passes this
  // test and sizes the columns once. Later calls with the same DPI save the rebuild.
  if (dpi == lastDpi_) return;
  lastDpi_ = dpi;
  RescaleForDpi(dpi);
}

void CommunicationStatistics::RescaleForDpi(std::int32_t dpi) {
  // The minimum width stays below the design width, so the window can be narrowed a little. At a DPI
  // it is 790 x 152 scaled in device pixels, which Qt's device-independent sizes already are: scaling
  // them here as well would make the window half as wide again at 144 DPI.
  SetMinimumSize(kMinimumWidth, kMinimumHeight);
  // The column widths are device pixels; the list view takes them back to its units.
  auto& columns = listViewStatistics->Columns();
  // Each width is scaled from the design table and not from the column's present width, so
  // repeated DPI changes don't add up rounding errors. A width the user dragged is replaced as
  // well.
  for (std::size_t i = 0; i < columns.size() && i < std::size(kColumns); ++i) {
    columns[i].Width = forms::Form::ScaleForDpi(kColumns[i].width, dpi);
  }
  listViewStatistics->Rebuild();
}

void CommunicationStatistics::RefreshStatistics() {
  if (PostedToUiThread(this, &CommunicationStatistics::RefreshStatistics)) return;
  if (const auto language = TakeLanguageChange()) ApplyLanguage(*language);
  UpdateRows();
}

void CommunicationStatistics::ApplyLanguage(int language) { forms::WriteCaptions(captions_, language); }

void CommunicationStatistics::UpdateRows() {
  // The catch below swallows every exception, so EndUpdate is reached after a failed refill too
  // and the pair stays balanced.
  listViewStatistics->BeginUpdate();
  try {
    listViewStatistics->Items().Clear();
    for (CommunicationDevice device : {CommunicationDevice::Mount, CommunicationDevice::Dome,
                                       CommunicationDevice::Focuser, CommunicationDevice::FilterWheel}) {
      AddDeviceRow(Fundamentals::GetStatistics(device));
    }
    Fundamentals::ClearFailure("Communication statistics refill");
  } catch (...) {
    Fundamentals::LogFailure("Communication statistics refill");
    // A refill that failed half way shows what it got; the next tick tries again.
  }
  listViewStatistics->EndUpdate();
  // Inactive devices add no row, so a count of 0 means that none is active, or that the refill
  // failed before its first row.
  const bool rows = listViewStatistics->Items().Count() > 0;
  listViewStatistics->setVisible(rows);
  labelNoActiveDevices->setVisible(!rows);
}

void CommunicationStatistics::AddDeviceRow(const CommunicationDeviceStatistics& statistics) {
  if (!statistics.Active) return;
  // The language is read for each row. Device names therefore follow a change through the refill
  // itself, while ApplyLanguage deals with the fixed captions.
  forms::ListViewItem item(GetDeviceName(statistics.Device, Fundamentals::LanguageIndex.load()));
  // The item's own text fills the first column and these six values fill the remaining ones, in
  // the order of kColumns.
  item.SubItems = {Decimal(statistics.ASCOMConnections), Decimal(statistics.ReceiveCount),
                   Decimal(statistics.ReceiveErrors),    Decimal(statistics.TransmitCount),
                   Decimal(statistics.TransmitErrors),   FormatAverage(statistics.AverageLatencyMs)};
  listViewStatistics->Items().Add(std::move(item));
}

}  // namespace astrovane::app
