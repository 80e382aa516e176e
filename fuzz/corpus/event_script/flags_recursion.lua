function Main(depth)
  depth = depth or 1
  SetRangeFlag(0, 99999, true)
  Main(depth + 1)
end
