function Main()
  for i = 1, 10000 do CreateBlood(4, 1, 0) end
  for i = 1, 20000 do CreateLiquid(7, 0, 0, 0, 0, 255, 0, 0, 255, 0) end
  for i = 1, 100 do CreateJoint(4, 0, 0, 5, 0, 0, 100) end
  local n = 0
  while true do
    n = n + 1
    ParticleEntry(n, 4096, 0, 0, 0)
    CreateBlood(5, 10000, 100)
    Yield()
  end
end
