setmetatable(_G, {__index = function(_, k) error(k) end})
held = pcall(setmetatable, {}, {__gc = function() while true do end end})
function Main() CallFunction('Missing') Yield() end
