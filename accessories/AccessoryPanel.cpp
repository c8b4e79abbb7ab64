/*
 * Ties a device relay's run to its page: StartPanel takes the relay over and starts the text
 * timer, and EndPanel stops the timer and closes the relay, reached from the form's closed event
 * or from a derived destructor.
 */
#include "accessories/AccessoryPanel.h"

#include "accessories/PanelSupport.h"
#include "accessories/relay/FilterWheelRelay.h"
#include "accessories/relay/FocuserRotatorRelay.h"
#include "core/FailureLog.h"
#include "forms/WindowHelpers.h"

namespace astrovane::accessories {

template <class DeviceRelay>
AccessoryPanel<DeviceRelay>::AccessoryPanel(bool skipClosedPage) : skipClosedPage_(skipClosedPage) {
  AddFormClosed([this](forms::Form&, const forms::FormClosedEventArgs&) { OnPanelClosed(); });
}

template <class DeviceRelay>
void AccessoryPanel<DeviceRelay>::StartPanel(std::unique_ptr<DeviceRelay> relay, bool startRelay) {
  relay_ = std::move(relay);
  RefreshTexts();
  StartRefreshTimer(textTimer_, *this, 250, [this] { RefreshTexts(); },
                    [this] { return relay_ && relay_->RelayReady(); });
  // Started last, so that relay_ is set and the texts have been shown before the relay begins to
  // work.
  if (startRelay) relay_->Start();
}

template <class DeviceRelay>
void AccessoryPanel<DeviceRelay>::EndPanel() {
  textTimer_.stop();
  if (relay_) relay_->Close();
}

template <class DeviceRelay>
void AccessoryPanel<DeviceRelay>::ClosePanel() {
  // Whatever fails here, the relay stops with the page in any case.
  RunOnUiThread(*this, [this] {
    if ((skipClosedPage_ && IsClosed()) || IsDisposed()) return;
    WithdrawPanel(*this);
  });
}

template <class DeviceRelay>
void AccessoryPanel<DeviceRelay>::OnPanelClosed() {
  const std::string place = forms::WindowPlace(*this, "close");
  try {
    EndPanel();
    Fundamentals::ClearFailure(place);
  } catch (...) {
    Fundamentals::LogFailure(place);
  }
}

// The member functions are defined in this source file, so a page for another relay type links
// only once its instantiation is added here.
template class AccessoryPanel<FilterWheelRelay>;
template class AccessoryPanel<FocuserRotatorRelay>;

}  // namespace astrovane::accessories
