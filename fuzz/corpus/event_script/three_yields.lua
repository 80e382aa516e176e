function Main() Yield() Yield() Yield() end
