#pragma once
// What the device implementations share: the objects that hold nothing but what they were made
// with (views, states, input layouts), the check that an object is an implementation's own, and
// the rules every implementation applies when it makes them and its swap-chain buffers, so that
// the recording device accepts and refuses exactly what the OpenGL device does. The tag is the
// implementation's owner tag.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxFault.h"

namespace platform::gfx {

template <class Base>
class PlainView final : public Base {
 public:
  PlainView(const void* tag, Texture2D* texture, Format format) : Base(tag, texture, format) {}
};

template <class Base, class Desc>
class PlainState final : public Base {
 public:
  PlainState(const void* tag, const Desc& desc) : Base(tag, desc) {}
};

class PlainInputLayout final : public InputLayout {
 public:
  PlainInputLayout(const void* tag, std::vector<InputElement> elements) : InputLayout(tag, std::move(elements)) {}
};

// The object as T when the implementation with this tag made it; null otherwise.
template <class T, class U>
T* ownedBy(const void* tag, U* object) {
  return object != nullptr && object->ownerTag() == tag ? static_cast<T*>(object) : nullptr;
}

// A view of one of the implementation's own textures (TextureImpl), made with the bind flag the
// view needs; format Unknown views the texture in its own format. The fault point is taken first.
template <class TextureImpl, class ViewBase>
Result makePlainView(const void* tag, FaultPoint point, std::uint32_t neededBind, Texture2D* texture, Format format,
                     Ref<ViewBase>& out) {
  out.reset();
  if (Result fault = takeFault(point); failed(fault)) return fault;
  TextureImpl* own = ownedBy<TextureImpl>(tag, texture);
  if (own == nullptr || (own->desc().bindFlags & neededBind) == 0) return kErrorInvalidArg;
  out =
      Ref<ViewBase>::adopt(new PlainView<ViewBase>(tag, own, format == Format::Unknown ? own->desc().format : format));
  return kOk;
}

// A state object of the description; the fault point is taken first.
template <class Base, class Desc>
Result makePlainState(const void* tag, FaultPoint point, const Desc& desc, Ref<Base>& out) {
  out.reset();
  if (Result fault = takeFault(point); failed(fault)) return fault;
  out = Ref<Base>::adopt(new PlainState<Base, Desc>(tag, desc));
  return kOk;
}

// A swap-chain buffer: a render target that can also be sampled, of the mode's size and format
// (8-bit RGBA when the mode names none).
inline TextureDesc swapChainBufferDesc(const ModeDesc& mode) {
  TextureDesc texture;
  texture.width = mode.width;
  texture.height = mode.height;
  texture.format = mode.format == Format::Unknown ? Format::R8G8B8A8_UNORM : mode.format;
  texture.bindFlags = kBindRenderTarget | kBindShaderResource;
  return texture;
}

// True when each input of the vertex shader is fed by an element of the same semantic name and
// index: an input layout is refused otherwise.
inline bool feedsEveryInput(const ShaderReflection& reflection, const InputElement* elements, std::uint32_t count) {
  return std::all_of(reflection.inputs.begin(), reflection.inputs.end(), [&](const InputParameterInfo& input) {
    return std::any_of(elements, elements + count, [&](const InputElement& e) {
      return e.semanticName == input.semanticName && e.semanticIndex == input.semanticIndex;
    });
  });
}

}  // namespace platform::gfx
