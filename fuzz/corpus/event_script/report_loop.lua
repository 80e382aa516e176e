function Main()
  local i = 0
  while true do
    i = i + 1
    GetFlag(-1) GetFlag(-1 - i % 2)
    SetRangeFlag(-5, 3, false) SetRangeFlag(-5 - i % 2, 99999999, false)
    Slow(-1) Slow(-1 - i % 2) Slow('abc')
    ParticleSetSpeed(77, 1) EffectRot(77, 0, 0, 0)
    Include('../outside.lua') dofile('data/missing.lua')
  end
end
