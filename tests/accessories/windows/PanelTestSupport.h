#pragma once
#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>
#include <QWidget>

#include "accessories/PanelSupport.h"
#include "forms/Button.h"
#include "forms/CheckBox.h"
#include "forms/DesignerLayout.h"
#include "forms/Form.h"
#include "forms/GroupBox.h"
#include "forms/Label.h"
#include "forms/TextBox.h"
#include "tests/accessories/relay/RelayTestSupport.h"
#include "tests/common/ui/UiTestEnvironment.h"

namespace astrovane::testing {

// Links, stores and simulators as the relay tests have them, the Qt application, and a stand-in for
// the main window's page: a shown top-level widget that holds the panel, and a withdrawer that records
// which panel asked to leave and disposes it as the main window does.
class PanelTest : public AccessoryRelayTest {
 protected:
  void SetUp() override {
    AccessoryRelayTest::SetUp();
    Fundamentals::LanguageIndex = 0;
    Fundamentals::ColorScheme = true;
    accessories::SetPageWithdrawer([this](forms::Form& panel) {
      withdrawn_.push_back(panel.objectName().toStdString());
      panel.Dispose();
    });
    page_ = std::make_unique<QWidget>();
    page_->resize(900, 420);
  }
  void TearDown() override {
    page_.reset();
    ProcessPendingEvents();
    accessories::SetPageWithdrawer({});
    Fundamentals::LanguageIndex = 0;
    AccessoryRelayTest::TearDown();
  }

  // Places the panel in the page and shows it.
  template <class Panel>
  Panel& Place(Panel* panel) {
    // A page shows one panel: one the main window took away goes with it.
    if (current_ && current_ != panel) {
      delete current_.data();
    }
    panel->setParent(page_.get());
    panel->move(0, 0);
    panel->show();
    current_ = panel;
    page_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(page_.get()));
    ProcessPendingEvents();
    return *panel;
  }

  template <class T>
  static T& Find(QWidget& form, const char* name) {
    return forms::FindControl<T>(form, name);
  }

  static void Click(QWidget& control) { QTest::mouseClick(&control, Qt::LeftButton, {}, control.rect().center()); }
  // Replaces a text box's text the way a user does: select all, type.
  static void TypeInto(QWidget& box, const QString& text) {
    box.setFocus();
    QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&box, Qt::Key_Delete);
    QTest::keyClicks(&box, text);
  }

  // Runs the UI loop until the condition holds (the cap only guards against hanging).
  template <class F>
  static bool Until(F condition) {
    return ProcessEventsUntil([&] { return static_cast<bool>(condition()); }, std::chrono::seconds(20));
  }

  // The panel the page shows now.
  QWidget& Current() { return *current_; }

  // The text a control of the current panel shows: a caption, a box's entry or a group's header.
  QString Text(const char* name) {
    QWidget& w = Find<QWidget>(Current(), name);
    if (auto* label = dynamic_cast<forms::Label*>(&w)) return label->GetText();
    if (auto* button = dynamic_cast<forms::Button*>(&w)) return button->GetText();
    if (auto* box = dynamic_cast<forms::TextBox*>(&w)) return box->GetText();
    if (auto* check = dynamic_cast<forms::CheckBox*>(&w)) return check->text();
    if (auto* group = dynamic_cast<forms::GroupBox*>(&w)) return group->Header();
    return {};
  }
  // Waits until the device has received the command at least times times.
  bool Sent(const std::string& command, int times = 1) {
    return Until([&] { return sim_->CountReceived(command) >= times; });
  }

  // The simulated device of the panel under test.
  sim::DeviceSimulator* sim_ = nullptr;
  std::vector<std::string> withdrawn_;
  std::unique_ptr<QWidget> page_;
  QPointer<QWidget> current_;
};

}  // namespace astrovane::testing
