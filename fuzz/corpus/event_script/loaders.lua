Include('x.lua')
function Main() local f = load('return 1') r = pcall(dofile, 'data/x') Yield() end
