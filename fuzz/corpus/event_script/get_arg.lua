function Main() for i = -2, 14 do local v = GetArg(i) end end
