/*
 * Owns and clears the tables that describe a shader's constants and resources, and looks variables
 * up by stage and name.
 */
#include "source/Gra/base/GraShaderBase.h"

namespace Dovk::Gra {

CGraShaderBase::~CGraShaderBase() { clearReflection(); }

void CGraShaderBase::clearReflection() {
  for (int stage = 0; stage < STAGE_COUNT; ++stage) {
    // The map owns its variables, so they are deleted before the entries go.
    for (auto& [name, variable] : variables_[stage]) delete variable;
    variables_[stage].clear();
    constantBufferNames_[stage].clear();
    for (SConstantBufferSlot& slot : constantBuffers_[stage]) slot = SConstantBufferSlot{};
    constantBufferCount_[stage] = 0;
    globalsIndex_[stage] = -1;
    globalsSize_[stage] = 0;
    // These are only nulled: they do not own what they point to.
    for (auto& matrix : matrixVariables_[stage]) matrix = nullptr;
  }
  resources_.clear();
  rwResources_.clear();
  textureUnitCount_ = 0;
  rwUnitCount_ = 0;
}

const CGraShaderVariable* CGraShaderBase::variable(std::int32_t stage, const std::string& name) const {
  if (stage < 0 || stage >= STAGE_COUNT) return nullptr;
  const auto found = variables_[stage].find(name);
  return found != variables_[stage].end() ? found->second : nullptr;
}

}  // namespace Dovk::Gra
