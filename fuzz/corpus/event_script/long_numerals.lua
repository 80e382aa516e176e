function Main()
  local s = '1'
  for i = 1, 10 do s = s .. s end
  s = s .. '1234567'
  local z = '0.' .. s
  local t = s .. s .. s .. s
  while true do
    local x = s + 0
    local y = tonumber(z) + tonumber(t, 10) + (-t)
    for i = s, s + 1 do x = x + i end
    GetFlag(s) SetRangeFlag(s, t, true) CharSetPos(t, s, z, t)
    local less = s < t
  end
end
