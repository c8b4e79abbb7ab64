/*
 * Runs the settings window against a simulated mount to check what it shows after reading and what
 * its buttons send. A test sets the simulator's values before opening, then types or clicks and
 * inspects the commands received. Apply holds back entries that are invalid or could not be read,
 * and an invalid entry also keeps the window open. Answers to message boxes have to be set before
 * the click that raises them.
 */
#include <gtest/gtest.h>

#include "mount/MountSettings.h"
#include "tests/mount/windows/MountTabWindowTestSupport.h"

namespace astrovane::testing {
namespace {

using mount::MountSettings;

class MountSettingsTest : public TabWindowTest {
 protected:
  MountSettings& OpenSettings(int model, const std::function<void(sim::MountState&)>& adjust = {}) {
    StartMount(model, adjust);
    return Open<MountSettings>();
  }
  QString Text(const char* box) { return Control<forms::MaskedTextBox>(box).GetText(); }
  bool Checked(const char* radio) { return Control<forms::RadioButton>(radio).IsChecked(); }
};

// Clamping only lowers: 95 becomes the model's limit while 5 stays 5. The suite name also occurs
// in MountSettingsRulesTest.cpp; GoogleTest wants one fixture class per suite name in a program,
// so this stays a plain TEST.
TEST(MountSettingsRules, MeridianLimitAndModeSwitchByModel) {
  const std::pair<int, int> limits[] = {{10, 20}, {44, 20}, {17, 89}, {124, 89}, {40, 14}, {122, 14},
                                        {70, 10}, {72, 10}, {11, 9}, {99, 9}};
  for (const auto& [model, limit] : limits) {
    EXPECT_EQ(MountSettings::ClampMeridianDegrees(95, model), limit) << model;
    EXPECT_EQ(MountSettings::ClampMeridianDegrees(5, model), 5) << model;
  }
  for (int model : {10, 14, 17, 20, 22, 36, 39, 53, 60, 66, 69, 124, 125}) EXPECT_TRUE(MountSettings::HasModeSwitch(model)) << model;
  for (int model : {15, 16, 21, 26, 31, 35, 61, 70, 126}) EXPECT_FALSE(MountSettings::HasModeSwitch(model)) << model;
}

TEST_F(MountSettingsTest, ShowsWhatTheMountHoldsAndAppliesItInOrder) {
  // Two of these values are packed: 5040 is RA 50 and Dec 40, and 110 is a leading 1 for flip
  // followed by 10 degrees. 10027 is a rate of 1.0027.
  OpenSettings(27, [](sim::MountState& s) {
    s.guidingRate = 5040;
    s.customTrackingRate = 10027;
    s.altitudeLimit = 10;
    s.meridianTreatment = 110;
    s.maximumSlewRate = 8;
    s.guidingFilter = 0;
  });
  EXPECT_EQ(Text("maskedTextBoxGuidingRateRA"), QStringLiteral("50"));
  EXPECT_EQ(Text("maskedTextBoxGuidingRateDec"), QStringLiteral("40"));
  EXPECT_EQ(Text("maskedTextBoxCustomRate"), QStringLiteral("1.0027"));
  EXPECT_EQ(Text("maskedTextBoxAltitudeLimit"), QStringLiteral("+10"));
  EXPECT_TRUE(Checked("radioButtonFlip"));
  EXPECT_FALSE(Checked("radioButtonStop"));
  EXPECT_EQ(Text("maskedTextBoxMeridian"), QStringLiteral("10"));
  EXPECT_EQ(Control<forms::ComboBox>("comboBoxMaxRate").SelectedIndex(), 1);
  EXPECT_TRUE(Control<forms::GroupBox>("groupBoxGuidingFilter").isEnabled());
  EXPECT_FALSE(Control<forms::CheckBox>("checkBoxAllowGuiding").IsChecked());
  EXPECT_TRUE(Checked("radioButtonTrackingRatePreset"));
  EXPECT_FALSE(Control<forms::Button>("buttonSwitchMode").isVisible());
  EXPECT_EQ(window_->Text(), QStringLiteral("Mount Settings"));
  EXPECT_TRUE(boxes_->Shown().empty());

  sim_->ClearReceived();
  Click("buttonApply");
  EXPECT_TRUE(WindowClosed());
  EXPECT_TRUE(boxes_->Shown().empty());
  // Equality with this list fixes the order of the commands as well as their values.
  const std::vector<std::string> expected{":RG5040#", ":SMT110#", ":RT0#", ":RR10027#", ":SAL+10#", ":MSR8#", ":SGF0#"};
  EXPECT_EQ(Only(SentAfterFlush(), expected), expected);
}

TEST_F(MountSettingsTest, AltAzimuthModelLeavesGuidingAndMeridianAlone) {
  Fundamentals::LanguageIndex = 1;
  OpenSettings(11, [](sim::MountState& s) { s.trackingRate = 5; });
  EXPECT_FALSE(Control<forms::GroupBox>("groupBoxGuidingRate").isEnabled());
  EXPECT_FALSE(Control<forms::GroupBox>("groupBoxMeridianBehavior").isEnabled());
  EXPECT_FALSE(Control<forms::GroupBox>("groupBoxGuidingFilter").isEnabled());
  EXPECT_EQ(window_->Text(), QStringLiteral("经纬仪设置"));
  EXPECT_EQ(Control<forms::Button>("buttonSwitchMode").GetText(), QStringLiteral("切换至赤道模式"));
  EXPECT_TRUE(Control<forms::Button>("buttonSwitchMode").isVisible());
  // Rate 5 is half sidereal here, offered through the radio button that means the custom rate on
  // model 26. The custom box therefore stays disabled although the button is checked.
  EXPECT_EQ(Control<forms::RadioButton>("radioButtonTrackingRateCustomOrHalf").text(), QStringLiteral("1/2恒星速"));
  EXPECT_TRUE(Checked("radioButtonTrackingRateCustomOrHalf"));
  EXPECT_FALSE(Control<forms::MaskedTextBox>("maskedTextBoxCustomRate").isEnabled());
  Click("buttonApply");
  EXPECT_TRUE(WindowClosed());
  const auto sent = SentAfterFlush();
  // Guiding and meridian must be neither queried nor set on this model; the setters carry numbers,
  // so they are matched by prefix.
  for (const auto& command : sent) {
    EXPECT_NE(command, ":AG#");
    EXPECT_NE(command, ":GMT#");
    EXPECT_NE(command, ":GGF#");
    EXPECT_NE(command.rfind(":RG", 0), 0u) << command;
    EXPECT_NE(command.rfind(":SMT", 0), 0u) << command;
    EXPECT_NE(command.rfind(":SGF", 0), 0u) << command;
  }
  EXPECT_TRUE(SentContains(sent, ":RT5#"));
  Fundamentals::LanguageIndex = 0;
}

TEST_F(MountSettingsTest, InvalidFieldsAreListedAndTheMountIsReadAgain) {
  OpenSettings(26);
  Type("maskedTextBoxGuidingRateRA", QStringLiteral("00"));
  Type("maskedTextBoxAltitudeLimit", QStringLiteral("+90"));
  // Shows that the box itself takes +90, so the refusal comes from Apply and not from the input
  // mask.
  EXPECT_EQ(Text("maskedTextBoxAltitudeLimit"), QStringLiteral("+90"));
  sim_->ClearReceived();
  Click("buttonApply");
  EXPECT_FALSE(WindowClosed());
  EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"Invalid Guiding Rate, Altitude limit!"});
  // The fresh read shows the mount's values again.
  EXPECT_EQ(Text("maskedTextBoxGuidingRateRA"), QStringLiteral("50"));
  EXPECT_EQ(Text("maskedTextBoxAltitudeLimit"), QStringLiteral("+10"));
  // Refusal is per field: the custom rate is still valid and goes out as :RR10000#, while no
  // altitude limit is sent. Since the list was cleared before the click, :AG# comes from the fresh
  // read.
  const auto sent = SentAfterFlush();
  EXPECT_TRUE(SentContains(sent, ":AG#"));
  EXPECT_TRUE(SentContains(sent, ":RR10000#"));
  for (const auto& command : sent) EXPECT_NE(command.rfind(":SAL", 0), 0u) << command;
}

TEST_F(MountSettingsTest, NegativeAltitudeLimitAsksFirst) {
  OpenSettings(26);
  Type("maskedTextBoxAltitudeLimit", QStringLiteral("-05"));
  // Cancelling withholds the altitude limit but does not stop Apply: the window still closes.
  boxes_->AnswerWith(ui::kAnswerCancel);
  Click("buttonApply");
  EXPECT_TRUE(WindowClosed());
  ASSERT_EQ(boxes_->Shown().size(), 1u);
  EXPECT_TRUE(boxes_->Shown()[0].question);
  auto sent = SentAfterFlush();
  for (const auto& command : sent) EXPECT_NE(command.rfind(":SAL", 0), 0u) << command;

  sim_->ClearReceived();
  boxes_->AnswerWith(ui::kAnswerOk);
  Open<MountSettings>();
  Type("maskedTextBoxAltitudeLimit", QStringLiteral("-05"));
  Click("buttonApply");
  EXPECT_TRUE(SentContains(SentAfterFlush(), ":SAL-05#"));
}

TEST_F(MountSettingsTest, CustomRateIsRoundedNotCut) {
  OpenSettings(26);
  ClickRadio("radioButtonTrackingRateCustomOrHalf");
  Refreshes();  // the refresh leaves the user's choice alone
  EXPECT_TRUE(Checked("radioButtonTrackingRateCustomOrHalf"));
  ASSERT_TRUE(Control<forms::MaskedTextBox>("maskedTextBoxCustomRate").isEnabled());
  // The keys fill the mask to 0.1020, sent as the five digits 01020. That decimal has no exact
  // binary form, so scaling could land just under 1020, and cutting would then send 01019.
  Type("maskedTextBoxCustomRate", QStringLiteral("01020"));
  Click("buttonApply");
  const auto sent = SentAfterFlush();
  EXPECT_TRUE(SentContains(sent, ":RT4#"));
  EXPECT_TRUE(SentContains(sent, ":RR01020#"));
}

TEST_F(MountSettingsTest, FailedReadsAreReportedAndNotSentBack) {
  mount::QueryTimeouts().queryMs = 300;
  OpenSettings(26, [](sim::MountState& s) {
    s.replyOverrides[":GAL#"] = "x01#";  // four characters, not a signed number
    s.meridianTreatment = 250;  // neither stop nor flip
  });
  // Further refreshes must not raise the report again, and both failures share one box.
  Refreshes();
  ASSERT_EQ(boxes_->Texts().size(), 1u);
  EXPECT_EQ(boxes_->Texts()[0],
            "Could not read these settings from the mount: Altitude limit, Meridian limit. Apply Settings sends only "
            "the values that were read or that you changed.");
  // The leading digit of 250 is neither 0 nor 1, so no radio button is checked. The +00 in the
  // altitude box only fills the gap and must not be sent as if the mount had reported it.
  EXPECT_FALSE(Checked("radioButtonStop"));
  EXPECT_FALSE(Checked("radioButtonFlip"));
  EXPECT_EQ(Text("maskedTextBoxAltitudeLimit"), QStringLiteral("+00"));
  sim_->ClearReceived();
  Click("buttonApply");
  EXPECT_TRUE(WindowClosed());
  const auto sent = SentAfterFlush();
  EXPECT_TRUE(SentContains(sent, ":RG5050#"));
  EXPECT_TRUE(SentContains(sent, ":MSR9#"));
  for (const auto& command : sent) {
    EXPECT_NE(command.rfind(":SAL", 0), 0u) << command;
    EXPECT_NE(command.rfind(":SMT", 0), 0u) << command;
  }

  // A value the user typed over a failed read goes out.
  boxes_->ClearShown();
  sim_->ClearReceived();
  // The bad reply is still in force, so this window cannot read the limit either; typing +15 is
  // what lets the field be sent.
  Open<MountSettings>();
  Type("maskedTextBoxAltitudeLimit", QStringLiteral("+15"));
  Click("buttonApply");
  EXPECT_TRUE(SentContains(SentAfterFlush(), ":SAL+15#"));
}

TEST_F(MountSettingsTest, MeridianDegreesAreCutToTheModelsLimit) {
  // 5 has no leading 1, so it means stop at 5 degrees. Model 70 allows 10, so the typed 45 goes
  // out as 010: 0 for stop, then 10 degrees.
  OpenSettings(70, [](sim::MountState& s) { s.meridianTreatment = 5; });
  EXPECT_TRUE(Checked("radioButtonStop"));
  EXPECT_EQ(Text("maskedTextBoxMeridian"), QStringLiteral("05"));
  Type("maskedTextBoxMeridian", QStringLiteral("45"));
  Click("buttonApply");
  EXPECT_TRUE(SentContains(SentAfterFlush(), ":SMT010#"));
}

TEST_F(MountSettingsTest, ResetAsksAndSwitchRestarts) {
  OpenSettings(17);
  EXPECT_TRUE(Control<forms::Button>("buttonSwitchMode").isVisible());
  EXPECT_EQ(Control<forms::Button>("buttonSwitchMode").GetText(), QStringLiteral("Switch to AA Mode"));
  boxes_->AnswerWith(ui::kAnswerCancel);
  Click("buttonResetAll");
  EXPECT_FALSE(WindowClosed());
  boxes_->AnswerWith(ui::kAnswerOk);
  Click("buttonResetAll");
  EXPECT_TRUE(WindowClosed());
  // The list is not cleared between the two clicks, so a count of one also shows that the
  // cancelled click sent no reset.
  EXPECT_EQ(Only(SentAfterFlush(), {":RAS#"}).size(), 1u);

  boxes_->ClearShown();
  Open<MountSettings>();
  Click("buttonSwitchMode");
  EXPECT_TRUE(WindowClosed());
  ASSERT_EQ(boxes_->Shown().size(), 1u);
  EXPECT_EQ(boxes_->Shown()[0].text, "Velsant Astrovane will restart to finish mode switch.");
  EXPECT_EQ(boxes_->Shown()[0].countdownMs, 3000);
  EXPECT_TRUE(SentContains(SentAfterFlush(), ":SOM#"));
  // The restart request may come some time after the click, so it is awaited and not read at once.
  EXPECT_TRUE(WaitUntil([] { return Fundamentals::RestartRequested.load(); }));
}

}  // namespace
}  // namespace astrovane::testing
