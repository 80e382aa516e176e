function Main()
  local n = 0
  while true do
    for i = 1, 60 do
      n = n + 1
      ParticleEntry(n, 4096, 0, 0, 0)
      ParticleStart(n, 0, 0, 0, 0, 4096, 1000, 0, 0)
    end
    for i = 1, 20 do CreateBlood(0, 10000, 0) CreateLiquid(1, 0, 0, 0, 0, 255, 0, 0, 255, 0) end
    ParticleEntry(1, 4096, 0, 0, 0)
    Yield()
  end
end
