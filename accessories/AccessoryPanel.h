#pragma once
#include <memory>

#include <QTimer>

#include "forms/Form.h"

namespace astrovane::accessories {

// What the focuser/rotator and filter-wheel pages share. The page owns its device's relay: made with the
// page, started at once (unless a page only shows values), closed when the page closes, so the relay runs
// exactly while the device's page holds the panel. The texts are refreshed every 250 ms while the relay is
// ready, and the page withdraws itself when the relay finds its device gone.
template <class DeviceRelay>
class AccessoryPanel : public forms::Form {
 public:
  // The device is gone: withdraw the page (posted to the UI thread from elsewhere).
  void ClosePanel();
  // Texts, values and theme; may be called from any thread and posts itself to the UI thread.
  virtual void RefreshTexts() = 0;

  DeviceRelay& Relay() { return *relay_; }

 protected:
  // skipClosedPage: ClosePanel leaves a page alone once it is closed, not only once it is disposed.
  explicit AccessoryPanel(bool skipClosedPage);
  // The last step of the derived constructor: takes the relay, shows the texts, starts the text timer
  // and, when startRelay is set, the relay.
  void StartPanel(std::unique_ptr<DeviceRelay> relay, bool startRelay);
  // The first step of the derived destructor: a page destroyed without closing still ends its relay
  // before the target of the relay's hooks goes.
  void EndPanel();

  std::unique_ptr<DeviceRelay> relay_;

 private:
  void OnPanelClosed();

  const bool skipClosedPage_;
  QTimer textTimer_;
};

}  // namespace astrovane::accessories
