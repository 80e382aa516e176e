// Controller records come from outside: any bytes in the record, under any layout, fold into a
// 24-bit button word and stick values within -127 to 127, without undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "source/Input/Pad.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Dovk::Input;
  constexpr std::size_t kRecord = sizeof(platform::input::JoystickState);
  if (size < 1) return 0;
  CPadMgr manager;
  manager.m_xboxLayout = (data[0] & 1) != 0;
  manager.m_secondLayout = static_cast<std::uint8_t>((data[0] >> 1) % 3);
  CPad pad;
  pad.m_stickMode = (data[0] & 8) != 0;
  SPadRaw raw;
  for (std::size_t offset = 1; offset + kRecord <= size; offset += kRecord) {
    std::memcpy(&raw.state, data + offset, kRecord);
    foldPadRaw(raw, manager);
    pad.update(raw, manager);
    if ((pad.m_held & ~0xFFFFFFu) != 0) std::abort();
    for (std::int16_t value : {pad.m_leftX, pad.m_leftY, pad.m_rightX, pad.m_rightY, pad.m_leftRawX, pad.m_leftRawY,
                               pad.m_rightRawX, pad.m_rightRawY}) {
      if (value < -127 || value > 127) std::abort();
    }
    if ((pad.m_repeat & ~pad.m_held) != 0) std::abort();
  }
  return 0;
}
