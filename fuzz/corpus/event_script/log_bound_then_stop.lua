function Main()
  for i = 1, 400 do print(string.rep('p', 200), i) GetFlag(-i) end
  Yield()
  while true do GetFlag(-1) GetFlag(-2) end
end
