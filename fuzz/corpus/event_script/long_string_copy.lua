function Main()
  local t = 'x'
  for i = 1, 9 do t = t .. t end
  local u = t .. ''
  for i = 1, 1000 do
    PostEvent(0, t) PostTrigger(0, t) PostMusicEvent(t) LoadSoundBank(t) UnloadSoundBank(t)
    DeleteFunction(t) Include(t) CallFunction('Worker', t, t, t, t) CharSetLayerVisible(0, t, true)
    local same = (t == u) and (t <= u)
  end
end
function Worker(a, b, c, d) Yield() end
