/*
 * Shows a filter wheel's slot and motion and sends one-slot moves through a relay. The constructor
 * builds the controls, then starts the panel with a relay whose hooks call back into
 * UpdateFilterWheelStatus and ClosePanel. A button click works out a target slot from the relay's
 * current position and queues a move; the labels are not touched then, but follow at a later
 * status update. Slots count from 0 in the relay and the move command, and from 1 on the page.
 */
#include "accessories/FilterWheelPanel.h"

#include <algorithm>

#include <fmt/format.h>

#include "accessories/PanelSupport.h"
#include "core/Language.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/commands/AccessoryCommands.h"
#include "core/link/LinkState.h"
#include "forms/Button.h"
#include "forms/DesignerLayout.h"
#include "forms/Label.h"
#include "forms/WindowHelpers.h"

namespace astrovane::accessories {
namespace {

using forms::Button;
using forms::Label;
using forms::Row;

bool WheelConnected() { return Fundamentals::IsConnected(CommunicationDevice::FilterWheel); }

}  // namespace

// The rows with a text in each language are captions; the two values carry only their design text, which
// the first refresh replaces.
const forms::DesignerControl FilterWheelPanel::kLayout[] = {
    forms::TitleRow("Filter Wheel", "滤镜轮"),
    Row<Label>("labelFilterWheelPositionText", 20, 20, 65, 21, "Position", "位置"),
    Row<&FilterWheelPanel::labelFilterWheelPositionValue_>("labelFilterWheelPositionValue", 140, 20, 22, 21, "--"),
    Row<Label>("labelStatus", 20, 60, 52, 21, "Status", "状态"),
    Row<&FilterWheelPanel::labelStatusValue_>("labelStatusValue", 140, 60, 67, 21, "Stopped"),
    Row<&FilterWheelPanel::buttonNudgePlus_>("buttonNudgePlus", 20, 114, 50, 40, "+1", "+1"),
    Row<&FilterWheelPanel::buttonNudgeMinus_>("buttonNudgeMinus", 116, 114, 50, 40, "-1", "-1"),
};

// Only a disposed page is left alone when the wheel is found gone.
FilterWheelPanel::FilterWheelPanel(bool startRelay) : AccessoryPanel(false) {
  // The controls come first: the hooks given to the relay below write to labels and buttons that
  // are null until the layout is built.
  InitializeComponent();
  forms::ApplyFormTheme(*this);
  FilterWheelRelayHooks hooks;
  hooks.updateFilterWheelStatus = [this] { UpdateFilterWheelStatus(); };
  hooks.closePanel = [this] { ClosePanel(); };
  StartPanel(std::make_unique<FilterWheelRelay>(std::move(hooks)), startRelay);
}

// Ends the panel while the members of this class still exist; the hooks reach them through the
// captured this.
FilterWheelPanel::~FilterWheelPanel() { EndPanel(); }

void FilterWheelPanel::InitializeComponent() {
  forms::DesignerLayoutBuilder layout(*this);
  layout.Build(kLayout, *this);
  captions_ = layout.BoundRows();
  QObject::connect(buttonNudgePlus_, &QPushButton::clicked, this, [this] { NudgeFilterWheel(+1); });
  QObject::connect(buttonNudgeMinus_, &QPushButton::clicked, this, [this] { NudgeFilterWheel(-1); });
  SetClientSize(334, 191);
  setObjectName(QStringLiteral("FilterWheelPanel"));
}

void FilterWheelPanel::QueueFilterWheelCommand(const std::string& command, int replyLength) {
  if (relay_) relay_->QueueFilterWheelCommand(command, replyLength);
}

void FilterWheelPanel::NudgeFilterWheel(int direction) {
  const int slotCount = Fundamentals::FilterCount.load();
  // Without a positive slot count the target has no upper bound, so nothing is sent.
  if (slotCount <= 0 || !relay_) return;
  const int current = relay_->CurrentPosition();
  // Stops at the end slots instead of wrapping round: with 5 slots, +1 from slot 4 gives 4 again,
  // and that move is still queued. A direction of 0 counts as back.
  const int target = direction > 0 ? std::min(current + 1, slotCount - 1) : std::max(current - 1, 0);
  // The slot is not changed here: the next poll reports where the wheel went.
  QueueFilterWheelCommand(filterwheelcmd::MoveToSlot(target), filterwheelcmd::kAcceptedReplyLength);
}

void FilterWheelPanel::RefreshTexts() {
  RunOnUiThread(*this, [this] {
    forms::WriteCaptions(captions_, Fundamentals::LanguageIndex.load());
    UpdateFilterWheelStatus();
    forms::ApplyFormTheme(*this);
  });
}

void FilterWheelPanel::UpdateFilterWheelStatus() {
  RunOnUiThread(*this, [this] {
    if (!relay_) return;
    const int slotCount = Fundamentals::FilterCount.load();
    const int current = relay_->CurrentPosition();
    // Position 2 reads "03"; without a slot count the position means nothing and dashes stand in.
    labelFilterWheelPositionValue_->SetText(slotCount > 0 ? QString::fromStdString(fmt::format("{:02}", current + 1))
                                                      : QStringLiteral("--"));
    labelStatusValue_->SetText(Fundamentals::GetFilterWheelSetting("FilterWheelInMotion") == "1"
                                   ? ByLanguage(IsChinese(), "Moving", "正在移动")
                                   : ByLanguage(IsChinese(), "Stopped", "已停止"));
    const bool connected = WheelConnected();
    // The button that would lead past an end slot is disabled: with 5 slots, +1 works at positions
    // 0 to 3 and -1 at 1 to 4.
    buttonNudgePlus_->setEnabled(connected && slotCount > 0 && current < slotCount - 1);
    buttonNudgeMinus_->setEnabled(connected && slotCount > 0 && current > 0);
  });
}

}  // namespace astrovane::accessories
