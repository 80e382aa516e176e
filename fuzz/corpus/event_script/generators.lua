function Main()
  local n = 0
  while true do
    for i = 1, 10 do
      ParticleStartBox2D(4, 0, 0, 0, 0, 0, 360, 360, 100, 12, 1, 0, 1, 255, 0, 0, 255, 2, 1024, 100000, 4)
      ParticleStartBox2D(7, 0, 0, 0, 0, 0, 0, 0, 100, 12, 1, 5, 1, 255, 0, 0, 255, 2, 1024, 100000, 5)
      n = n + 1
    end
    Yield()
  end
end
