function Main()
  while true do
    Include('large.lua') pcall(dofile, 'data/script/raise.lua') local f = loadfile('data/script/large.lua')
    pcall(dofile, 'data/script/spin.lua') load('return 1')
  end
end
