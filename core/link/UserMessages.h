#pragma once
#include <functional>
#include <string>

namespace astrovane::Fundamentals {

// The common message box. Core shows messages only through this call; the UI installs the handler that
// shows the box (on its own thread). Until a handler is installed the message is written to the log.
using MessageHandler = std::function<void(const std::string& caption, const std::string& text)>;
void SetMessageHandler(MessageHandler handler);  // empty restores the logging default

// Shows (caption, text). Never throws; a failing handler is logged.
void ShowMessage(const std::string& caption, const std::string& text);

// "Error Message" in the language of the moment ("错误信息" when the language index is 1).
std::string ErrorMessageCaption();

}  // namespace astrovane::Fundamentals
