/*
 * Makes shaders and binds them for draws, rebinding only when something differs or a rebind is
 * forced. createShader hands the shader to its caller and keeps just a weak reference for the live
 * list, while bindShader holds the current shader strongly and compares it, the vertex format and
 * the binding kind with the next request. A stage that cannot be made goes to failShaderCreation,
 * which shows a box and ends the process.
 */
#include "source/Gra/GraShaderMgr.h"

#include <cstdio>

#include "platform/kernel/Process.h"
#include "platform/ui/MessageBox.h"
#include "source/Core/Singleton.h"
#include "source/Gra/GraMgr.h"
#include "source/Gra/win/GraShaderParameterBufferWin.h"
#include "source/Gra/win/GraShaderWin.h"

namespace Dovk::Gra {

CGraShaderMgr* CGraShaderMgr::s_singleton = nullptr;

void CGraShaderMgr::create() { Core::createSingleton(s_singleton, "CGraShaderMgr", DOVK_HERE); }
void CGraShaderMgr::release() { Core::releaseSingleton(s_singleton, "CGraShaderMgr", DOVK_HERE); }

CGraShaderMgr::~CGraShaderMgr() {
  current_.reset();
  shaders_.clear();
  formats_.clear();
}

namespace {

// The stage that could not be made ends the program: nothing can be drawn without it.
[[noreturn]] void failShaderCreation(const char* stage, platform::gfx::Result code) {
  // One of four texts is chosen: Japanese or English by the user's locale, each with a variant for
  // E_INVALIDARG that points to the DirectX and DDI versions. Other codes are printed in
  // hexadecimal.
  const bool japanese = platform::getUserDefaultLocale() == platform::kLocaleJapanese;
  const bool invalidArg = code == platform::gfx::kErrorInvalidArg;
  char text[2048];
  if (japanese && invalidArg) {
    std::snprintf(text, sizeof text,
                  "エラー：%s\nエラーコード：E_INVALIDARG\nゲームの初期化に失敗しました。\nDirectXのバージョンとDDIバー"
                  "ジョンをご確認ください。",
                  stage);
  } else if (japanese) {
    std::snprintf(text, sizeof text, "エラー：%s\nエラーコード：%x\nゲームの初期化に失敗しました。", stage,
                  static_cast<unsigned>(code));
  } else if (invalidArg) {
    std::snprintf(text, sizeof text,
                  "ERROR:%s\nERROR_CODE:E_INVALIDARG\nFailed to initialize the game.\nPlease check DirectX version and "
                  "DDI version.",
                  stage);
  } else {
    std::snprintf(text, sizeof text, "ERROR:%s\nERROR_CODE:%x\nFailed to initialize the game.", stage,
                  static_cast<unsigned>(code));
  }
  platform::MessageBoxRequest box;
  box.text = text;
  box.caption = "Error";
  box.icon = platform::MessageBoxIcon::Warning;
  platform::showMessageBox(box);
  platform::exitProcess(1);
}

}  // namespace

std::shared_ptr<CGraShaderWin> CGraShaderMgr::createShader(const void* vertexBlob, const void* pixelBlob,
                                                           std::size_t vertexSize, std::size_t pixelSize) {
  auto shader = std::make_shared<CGraShaderWin>();
  const char* stage = "CreateVertexShader";
  platform::gfx::Device* device = CGraMgr::s_singleton != nullptr ? CGraMgr::s_singleton->device() : nullptr;
  if (platform::gfx::Result result = shader->createNative(device, vertexBlob, vertexSize, pixelBlob, pixelSize, &stage);
      platform::gfx::failed(result)) {
    failShaderCreation(stage, result);
  }
  // Drop the references of shaders that are gone, so the list does not grow without end.
  std::erase_if(shaders_, [](const std::weak_ptr<CGraShaderWin>& weak) { return weak.expired(); });
  shaders_.push_back(shader);
  // The format hook of this form does nothing with the offered formats.
  return shader;
}

bool CGraShaderMgr::bindShader(platform::gfx::Device* device, CGraShaderParameterBufferWin* holder,
                               std::int32_t formatId, bool structured) {
  if (holder == nullptr) return true;
  const std::shared_ptr<CGraShaderWin>& shader = holder->shader();
  const std::uint8_t kind = structured ? 1 : 0;
  if (shader && (shader != current_ || formatId != currentFormat_ || kind != currentKind_ || forceRebind_ != 0)) {
    // The outgoing shader is unbound first, even when it is the same shader and only the format or
    // kind changed.
    if (current_) current_->unbind();
    if (structured) {
      shader->bindStructuredVp(device, formatId);
    } else {
      shader->bindSegmentVp(device, formatId);
    }
  }
  // Stored before the holder is released below, so the shader stays alive even if the holder had
  // the last other reference.
  current_ = shader;
  currentFormat_ = formatId;
  currentKind_ = kind;
  forceRebind_ = 0;
  // Runs on every call, rebind or not, because a holder with the same shader can carry other
  // constants and textures.
  holder->commit(device);
  holder->release();
  return true;
}

// The formats are not owned: the destructor clears the list without deleting them.
void CGraShaderMgr::registerVertexFormat(SVertexFormat* format) { formats_.push_back(format); }

std::size_t CGraShaderMgr::liveShaderCount() const { return liveShaders().size(); }

std::vector<std::shared_ptr<CGraShaderWin>> CGraShaderMgr::liveShaders() const {
  std::vector<std::shared_ptr<CGraShaderWin>> live;
  for (const auto& weak : shaders_) {
    // Expired entries stay listed until the next createShader, so each one is locked here: with
    // three shaders made and one since gone, two are returned.
    if (auto shader = weak.lock()) live.push_back(std::move(shader));
  }
  return live;
}

}  // namespace Dovk::Gra
