function Worker(n)
  while true do
    for i = 1, 50 do GetFlag(-1 - i % 2) print(i % 2 == 0 and 'even' or 'odd', n) end
    Yield()
  end
end
function Main()
  CallFunction('Worker', 1)
  local k = 0
  for frame = 1, 6 do
    for i = 1, 200 do
      k = k + 1
      GetFlag(-1 - k % 2) GetFlag(-k)
      SetRangeFlag(-1 - k % 3, 0, false)
      Slow(-1 - k % 2) Slow(-k)
      print(k, string.rep('x', k % 7))
    end
    Yield()
  end
  pcall(error, string.rep('e', 900))
end
