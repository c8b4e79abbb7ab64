#pragma once
#include <functional>
#include <string>

namespace astrovane::Fundamentals {

// Runs body on a new thread of the program's background-task set. An exception that leaves body is
// written as an unobserved-task report and goes no further. Shut-down joins every task.
void StartBackgroundTask(std::function<void()> body);

// Runs body and reports anything it throws as an unobserved-task report; for thread bodies of our own.
void RunReported(const std::function<void()>& body);

// Joins every background task started so far (tasks should watch their own stop flags first).
void JoinBackgroundTasks();

}  // namespace astrovane::Fundamentals
