#pragma once
// The render target class that is created; everything lives in its bases.
#include "source/Gra/win/GraRenderTargetWin.h"

namespace Dovk::Gra::Renderer {

class CGraRenderTarget : public CGraRenderTargetWin {};

}  // namespace Dovk::Gra::Renderer
