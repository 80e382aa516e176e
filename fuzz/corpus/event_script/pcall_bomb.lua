function Main()
  while true do pcall(function() local t = {} while true do t[#t + 1] = 'a' .. #t end end) end
end
