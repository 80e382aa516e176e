function W(a, b) x = GetArg(a) Yield() end
function Main()
  CallFunction('W', 0, 'b', true)
  while IsCallFunction() do Yield() end
  DeleteFunction('W')
end
