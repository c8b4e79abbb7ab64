#include "forms/WindowLife.h"

#include <algorithm>
#include <vector>

#include <QWidget>

#include "forms/FormHostWindow.h"
#include "forms/UiDispatcher.h"

namespace astrovane::forms {
namespace {

struct RunningLoop {
  std::uint64_t id = 0;
  std::function<void()> end;
};

// Innermost last.
std::vector<RunningLoop> g_loops;
std::uint64_t g_nextLoopId = 0;
bool g_ending = false;
bool g_handOnPosted = false;
std::vector<QPointer<QObject>> g_pending;

// Hands the queue to Qt's deferred deletion, from work posted to the loop: it runs from the loop,
// never inside a handler, and Qt deletes each object once the loop is back where the work ran.
void HandOn() {
  g_handOnPosted = false;
  if (!g_loops.empty()) return;  // the last nested loop to end posts again
  std::vector<QPointer<QObject>> pending;
  pending.swap(g_pending);
  for (const auto& object : pending)
    if (object) object->deleteLater();
}

void PostHandOn() {
  if (g_handOnPosted || !g_loops.empty() || g_pending.empty()) return;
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

int NestedLoopDepth() { return static_cast<int>(g_loops.size()); }

NestedLoopScope::NestedLoopScope(std::function<void()> end) : id_(++g_nextLoopId) {
  g_loops.push_back(RunningLoop{id_, std::move(end)});
}

NestedLoopScope::~NestedLoopScope() {
  std::erase_if(g_loops, [this](const RunningLoop& loop) { return loop.id == id_; });
  PostHandOn();
}

void EndNestedLoops() {
  g_ending = true;
  // An end runs closing handlers, which may end or start other loops: each is looked up again first.
  std::vector<std::uint64_t> ids;
  for (const auto& loop : g_loops) ids.push_back(loop.id);
  for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
    const auto found = std::find_if(g_loops.begin(), g_loops.end(), [&](const RunningLoop& loop) { return loop.id == *id; });
    if (found == g_loops.end() || !found->end) continue;
    const std::function<void()> end = found->end;  // a copy: the loop's scope may go while it runs
    end();
  }
}

bool NestedLoopsEnding() { return g_ending; }

void AllowNestedLoops() { g_ending = false; }

FormAlive::FormAlive(QWidget& control) {
  if (auto* form = dynamic_cast<Form*>(&control)) {
    form_ = form;
  } else {
    form_ = dynamic_cast<Form*>(Form::FindForm(&control));
  }
}

}  // namespace astrovane::forms
