function Main()
  for _, v in ipairs({-0.0, -(1 - 1), 'abc', 0/0, 1/0, -1/0, -1, 0.5, 1e-40, 1001, 1e39, {}, true}) do
    Slow(v)
  end
  Slow() Slow(nil) Slow('0') Slow(0)
  Yield() Yield()
  Slow(2) Yield() Slow(0) Yield()
end
