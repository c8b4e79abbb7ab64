#pragma once
#include <cstdint>
#include <functional>

#include <QObject>
#include <QPointer>

#include "forms/Form.h"

// How long a window lives. A message box or dialog runs a nested event loop, and in it anything (a
// restart, a lost link, a timer) may close the window whose handler opened the box; that handler is
// still on the stack. So a closed window is hidden at once but freed only when every nested loop has
// returned, and a handler that comes back from a nested loop asks whether its window still lives.
namespace astrovane::forms {

// Frees object once no nested loop runs any more: it is queued now and handed to Qt's deferred
// deletion from the outermost loop (whose own rule then waits for the handler that runs to return).
// A widget is hidden at once. UI thread only; null is ignored.
void ReleaseLater(QObject* object);

// Frees everything queued by ReleaseLater at once; for the outermost loop's owner after that loop
// has returned, when no handler of any window can be on the stack.
void ReleasePendingNow();

// The number of nested loops running now (message boxes, dialogs), outermost loop not counted.
int NestedLoopDepth();

// Marks a nested loop for its lifetime; when the last one ends, the queued releases are handed on.
// end closes the loop's box or dialog the way its title bar's close button does, so the loop returns
// with no answer; EndNestedLoops calls it.
class NestedLoopScope {
 public:
  explicit NestedLoopScope(std::function<void()> end = {});
  ~NestedLoopScope();
  NestedLoopScope(const NestedLoopScope&) = delete;
  NestedLoopScope& operator=(const NestedLoopScope&) = delete;

 private:
  std::uint64_t id_;
};

// Ends every nested loop running now, the innermost first: each open box, question and dialog closes
// unanswered, as by its title bar, so nothing it asks about is done, and every handler that showed one
// returns to the loop below; the outermost loop can then return too. From now until AllowNestedLoops,
// a box or dialog about to be shown closes at once the same way instead (a handler that goes on after
// its box must not start another wait). For the ends of a main window: a stop or a restart. UI thread.
void EndNestedLoops();
// Whether EndNestedLoops holds: a box or dialog shown now ends at once, unanswered.
bool NestedLoopsEnding();
// Boxes and dialogs run again; for the owner of the outermost loop when a main window starts or ends.
void AllowNestedLoops();

// Taken by a handler before it shows a message box or dialog: afterwards it says whether the form it
// works on still lives (not freed, not closed). A closed form is not freed under its handler, but its
// handler has nothing left to do.
class FormAlive {
 public:
  explicit FormAlive(Form& form) : form_(&form) {}
  // The form that owns control (the control itself when it is a form).
  explicit FormAlive(QWidget& control);
  bool Alive() const { return form_ && !form_->IsClosed(); }
  explicit operator bool() const { return Alive(); }

 private:
  QPointer<Form> form_;
};

}  // namespace astrovane::forms
