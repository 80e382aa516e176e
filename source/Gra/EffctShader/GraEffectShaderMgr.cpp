/*
 * Hands s_singleton to the Core singleton helpers to make and drop the effect shader manager,
 * which holds no state.
 */
#include "source/Gra/EffctShader/GraEffectShaderMgr.h"

#include "source/Core/Singleton.h"

namespace Dovk::Gra {

CGraEffectShaderMgr* CGraEffectShaderMgr::s_singleton = nullptr;

void CGraEffectShaderMgr::create() { Core::createSingleton(s_singleton, "CGraEffectShaderMgr", DOVK_HERE); }
void CGraEffectShaderMgr::release() { Core::releaseSingleton(s_singleton, "CGraEffectShaderMgr", DOVK_HERE); }

}  // namespace Dovk::Gra
