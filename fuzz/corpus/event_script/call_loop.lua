for i = 1, 2000 do spent = i end
function Worker(a) while true do Include('small.lua') Yield() end end
function Main() while true do for i = 1, 2000 do CallFunction('Worker', i, 'x') end Yield() end end
