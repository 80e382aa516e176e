line = 'A line of dialogue spoken slowly by the giant, A line of dialogue spoken slowly by the giant, A line of dialogue spoken slowly by the giant, A line of dialogue spoken slowly by the giant, A line of dialogue spoken slowly by the giant, A line of dialogue spoken slowly by the giant, A line of dialogue spoken slowly by the giant, A line of dialogue spoken slowly by the giant, A line of dialogue spoken slowly by the giant, A line of dialogue spoken slowly by the giant, A line of dialogue spoken slowly by the giant, A line of dialogue spoken slowly by the giant, A line of dialogue spoken slowly by the giant, A line of dialogue spoken slowly by the giant, A line of dialogue spoken slowly by the giant, A line of dialogue spoken slowly by the giant, A line of dialogue spoken slowly by the giant, A line of dialogue spoken slowly by the giant, A line of dialogue spoken slowly by the giant, A line of dialogue spoken slowly by the giant, A line of dialogue spoken slowly by the giant, A line of dialogue spoken slowly by the giant, A line of dialogue spoken slowly by the giant, A line of dialogue spoken slowly by the giant, A line of dialogue spoken slowly by the giant, A line of dialogue spoken slowly by the giant, A line of dialogue spoken slowly by the giant, A line of dialogue spoken slowly by the giant, A line of dialogue spoken slowly by the giant, A line of dialogue spoken slowly by the giant, A line of dialogue spoken slowly by the giant, A line of dialogue spoken slowly by the gia'
function Main()
  local half = ''
  for i = 1, 60 do half = half .. 'abcdefghij' end
  local joined = half .. half
  local keys = {}
  keys[joined] = #line
  keys[line] = joined
  while true do
    joined = joined .. joined
    keys[joined] = (joined == line) or (joined < line)
    PostEvent(0, joined)
    Yield()
  end
end
