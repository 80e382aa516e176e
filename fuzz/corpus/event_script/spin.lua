function Main() while true do end end
