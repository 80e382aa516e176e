function Main()
  s = "\0"
  for i = 1, 18 do
    s = s .. s
  end
  Yield()
  s = s .. s
  t = s
  Yield()
  while true do local x = s < t end
end
