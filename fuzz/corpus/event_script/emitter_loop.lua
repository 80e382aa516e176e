function Main()
  ParticleEntry(1, 4096, 0, 0, 0)
  while true do ParticleStart(1, 0, 0, 0, 0, 4096, 1000, 0, 0) ParticleEntry(2, 4096, 0, 0, 0) end
end
