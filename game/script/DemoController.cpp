#include "game/script/DemoController.h"

#include "game/framework/LaterPiece.h"

namespace Tavrin {

clsDemoController* g_demoController = nullptr;

void clearDemoRequest(stcDemoRequest& request) { request = stcDemoRequest{}; }

clsDemoController& getDemoController() {
  if (g_demoController == nullptr) {
    g_demoController = new clsDemoController;
    clearDemoRequest(g_demoController->request_);
  }
  return *g_demoController;
}

void clsDemoController::init() { laterPiece("Script: clsDemoController::init"); }

bool clsDemoController::start(const stcDemoRequest& request) {
  if (script_ != nullptr && script_->running_) return false;
  request_ = request;
  laterPiece("Script: clsDemoController::start");
  return false;
}

void clsDemoController::update() {}
void clsDemoController::drawPrompt() {}

void clsDemoController::finishEvent() {
  if (script_ != nullptr) script_->running_ = false;
}

}  // namespace Tavrin
