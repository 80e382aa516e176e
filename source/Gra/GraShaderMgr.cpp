#include "source/Gra/GraShaderMgr.h"

#include "source/Core/Singleton.h"

namespace Dovk::Gra {

CGraShaderMgr* CGraShaderMgr::s_singleton = nullptr;

void CGraShaderMgr::create() { Core::createSingleton(s_singleton, "CGraShaderMgr", DOVK_HERE); }
void CGraShaderMgr::release() { Core::releaseSingleton(s_singleton, "CGraShaderMgr", DOVK_HERE); }

}  // namespace Dovk::Gra
