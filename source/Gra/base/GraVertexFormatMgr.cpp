#include "source/Gra/base/GraVertexFormatMgr.h"

#include "source/Core/Singleton.h"

namespace Dovk::Gra {

CGraVertexFormatMgr* CGraVertexFormatMgr::s_singleton = nullptr;

void CGraVertexFormatMgr::create() { Core::createSingleton(s_singleton, "CGraVertexFormatMgr", DOVK_HERE); }
void CGraVertexFormatMgr::release() { Core::releaseSingleton(s_singleton, "CGraVertexFormatMgr", DOVK_HERE); }

}  // namespace Dovk::Gra
