#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "accessories/PanelSupport.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "forms/Form.h"
#include "forms/FormHostWindow.h"
#include "forms/WindowHelpers.h"
#include "tests/common/FileText.h"
#include "tests/common/ui/UiTestEnvironment.h"

namespace astrovane::testing {
namespace {

namespace F = astrovane::Fundamentals;

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class PanelSupportTest : public ::testing::Test {
 protected:
  void SetUp() override { F::OpenStores(); }
  void TearDown() override {
    F::SetBeforeConfirmHookForTesting(nullptr);
    F::CloseStoresForTesting();
  }
};

// The same work of two windows: a failure of the first is logged once, however often it repeats, even
// when the second window's work goes well in between.
TEST_F(PanelSupportTest, EachWindowLogsItsFailureUnderItsOwnPlace) {
  struct Case {
    const char* work;
    // Runs the work of a window named name, failing when fail is set.
    std::function<void(const char* name, bool fail)> run;
  };
  static bool failSave = false;
  const Case cases[] = {
      {"UI work",
       [](const char* name, bool fail) {
         forms::Form form;
         form.setObjectName(QString::fromUtf8(name));
         accessories::RunOnUiThread(form, [fail] {
           if (fail) throw std::runtime_error("work failed");
         });
       }},
      {"position save",
       [](const char* name, bool fail) {
         forms::Form form;
         form.setObjectName(QString::fromUtf8(name));
         form.SetClientSize(200, 100);
         forms::KeepFormPosition(form, "FormPlaceTestX", "FormPlaceTestY");
         form.EnsureHostWindow();
         form.HostWindow()->show();
         failSave = fail;
         form.Close();
         failSave = false;
       }},
  };
  F::SetBeforeConfirmHookForTesting([] {
    if (failSave) throw std::runtime_error("store refused");
  });
  for (const Case& c : cases) {
    F::ResetLogForTesting();
    std::filesystem::remove(F::GetLogFilePath());
    c.run("PlaceTestOne", true);
    c.run("PlaceTestTwo", false);
    c.run("PlaceTestOne", true);
    const std::string log = ReadFileText(F::GetLogFilePath());
    EXPECT_EQ(Count(log, std::string("ERROR: PlaceTestOne window ") + c.work + " failed"), 1u) << c.work << "\n" << log;
    EXPECT_EQ(Count(log, " failed: "), 1u) << c.work << "\n" << log;
    // Clears the place for later tests.
    c.run("PlaceTestOne", false);
  }
}

}  // namespace
}  // namespace astrovane::testing
