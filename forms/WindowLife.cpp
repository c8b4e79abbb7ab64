#include "forms/WindowLife.h"

#include <vector>

#include <QWidget>

#include "forms/FormHostWindow.h"
#include "forms/UiDispatcher.h"

namespace astrovane::forms {
namespace {

int g_depth = 0;
bool g_handOnPosted = false;
std::vector<QPointer<QObject>> g_pending;

// Hands the queue to Qt's deferred deletion, from work posted to the loop: it runs from the loop,
// never inside a handler, and Qt deletes each object once the loop is back where the work ran.
void HandOn() {
  g_handOnPosted = false;
  if (g_depth > 0) return;  // the last nested loop to end posts again
  std::vector<QPointer<QObject>> pending;
  pending.swap(g_pending);
  for (const auto& object : pending)
    if (object) object->deleteLater();
}

void PostHandOn() {
  if (g_handOnPosted || g_depth > 0 || g_pending.empty()) return;
  g_handOnPosted = UiDispatcher::Post(HandOn);
}

}  // namespace

void ReleaseLater(QObject* object) {
  if (!object) return;
  if (auto* form = qobject_cast<QWidget*>(object)) {
    if (auto* asForm = dynamic_cast<Form*>(form); asForm && asForm->HostWindow()) asForm->HostWindow()->hide();
    form->hide();
  }
  for (const auto& queued : g_pending)
    if (queued == object) return;
  g_pending.emplace_back(object);
  PostHandOn();
}

void ReleasePendingNow() {
  std::vector<QPointer<QObject>> pending;
  pending.swap(g_pending);
  for (const auto& object : pending) delete object.data();
}

int NestedLoopDepth() { return g_depth; }

NestedLoopScope::NestedLoopScope() { ++g_depth; }

NestedLoopScope::~NestedLoopScope() {
  --g_depth;
  PostHandOn();
}

FormAlive::FormAlive(QWidget& control) {
  if (auto* form = dynamic_cast<Form*>(&control)) {
    form_ = form;
  } else {
    form_ = dynamic_cast<Form*>(Form::FindForm(&control));
  }
}

}  // namespace astrovane::forms
