/*
 * Passes work on to UiDispatcher and turns a modal box into one answer code. The box ends by a
 * button, by its countdown or because nested loops are ending; the last two set a flag that is
 * read before the clicked button.
 */
#include "forms/QtUiBridge.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "forms/UiDispatcher.h"
#include "forms/WindowLife.h"

namespace astrovane::forms {

ui::UiBridge::PostResult QtUiBridge::Post(std::function<void()> work) {
  if (!UiDispatcher::Post(std::move(work))) return PostResult{PostStatus::Disposed, {}};
  return PostResult{PostStatus::Posted, {}};
}

bool QtUiBridge::IsUiThread() const { return UiDispatcher::IsUiThread(); }

int QtUiBridge::ShowMessageBoxOnUiThread(const ui::MessageBoxRequest& request) {
  QMessageBox box(QApplication::activeWindow());
  box.setWindowTitle(QString::fromStdString(request.caption));
  box.setText(QString::fromStdString(request.text));
  QPushButton* ok = box.addButton(QMessageBox::Ok);
  QPushButton* cancel = request.question ? box.addButton(QMessageBox::Cancel) : nullptr;
  box.setDefaultButton(ok);
  // Checked before exec, so no new modal loop starts once the nested loops are being ended.
  if (NestedLoopsEnding()) return ui::kAnswerNone;
  bool unanswered = false;
  if (request.countdownMs > 0) {
    // With the box as context, the timer's call is dropped if the box is destroyed first.
    QTimer::singleShot(request.countdownMs, &box, [&box, &unanswered] {
      unanswered = true;
      box.done(-1);
    });
  }
  {
    NestedLoopScope nested([&box, &unanswered] {
      unanswered = true;
      box.done(-1);
    });
    box.exec();
  }
  if (unanswered) return ui::kAnswerNone;
  QAbstractButton* clicked = box.clickedButton();
  if (clicked == ok) return ui::kAnswerOk;
  if (cancel && clicked == cancel) return ui::kAnswerCancel;
  return ui::kAnswerNone;
}

}  // namespace astrovane::forms
