/*
 * Passes a caption and a text to the installed handler, or to the log when there is none.
 * ShowMessage copies the handler's shared pointer under the mutex and calls it unlocked, so a
 * handler may itself show a message or be replaced while it runs. Its exceptions end in the log.
 */
#include "core/link/UserMessages.h"

#include <memory>
#include <mutex>

#include "core/Log.h"
#include "core/ProgramState.h"

namespace astrovane::Fundamentals {
namespace {
std::mutex g_handlerMutex;
std::shared_ptr<const MessageHandler> g_handler;
}  // namespace

void SetMessageHandler(MessageHandler handler) {
  std::lock_guard lock(g_handlerMutex);
  g_handler = handler ? std::make_shared<const MessageHandler>(std::move(handler)) : nullptr;
}

void ShowMessage(const std::string& caption, const std::string& text) {
  std::shared_ptr<const MessageHandler> handler;
  {
    std::lock_guard lock(g_handlerMutex);
    handler = g_handler;
  }
  if (!handler) {
    WriteLog(caption + ": " + text);
    return;
  }
  try {
    (*handler)(caption, text);
  } catch (const std::exception& e) {
    WriteLog(std::string("WARNING: ShowMessage dispatch failed: ") + e.what());
  } catch (...) {
    WriteLog("WARNING: ShowMessage dispatch failed: unknown error");
  }
}

// The language is read at each call, so a switch shows in the next caption.
std::string ErrorMessageCaption() { return LanguageIndex.load() == 1 ? "错误信息" : "Error Message"; }

}  // namespace astrovane::Fundamentals
