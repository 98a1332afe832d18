-- The other engine's side of the sprite storm: N sprites of size x size (the same gradient image)
-- bounce in an 800 x 600 window, each drawn on its own every frame, moving by a speed in -3..3
-- pixels per frame and turning back at the edges as the runner's balls do. After 10 warm-up
-- frames it times the given frames (update, clear, draws, present) and prints the median frame
-- and the process's CPU time per frame and per sprite.
--   love bench/sprite_storm/love --size 4|32 --n N [--frames 300]
local function option(name, default)
    for i = 1, #arg - 1 do
        if arg[i] == name then return tonumber(arg[i + 1]) end
    end
    return default
end

function love.run()
    local size, count, frames = option("--size", 32), option("--n", 10000), option("--frames", 300)
    love.window.setMode(800, 600, {vsync = 0})
    local data = love.image.newImageData(size, size)
    data:mapPixel(function(x, y) return x / size, y / size, 160 / 255, 1 end)
    local image = love.graphics.newImage(data)
    local w, h = 800, 600
    love.math.setRandomSeed(12345)
    local xs, ys, dxs, dys = {}, {}, {}, {}
    for i = 1, count do
        xs[i] = love.math.random() * (w - size)
        ys[i] = love.math.random() * (h - size)
        dxs[i] = love.math.random() * 6 - 3
        dys[i] = love.math.random() * 6 - 3
    end
    local limitX, limitY = w - size, h - size
    local times, cpu = {}, 0
    local draw = love.graphics.draw
    for frame = 1, frames + 10 do
        local t0, c0 = love.timer.getTime(), os.clock()
        love.event.pump()
        for i = 1, count do
            local x, y, dx, dy = xs[i], ys[i], dxs[i], dys[i]
            if (x < 0 and dx < 0) or (x > limitX and dx > 0) then dx = -dx; dxs[i] = dx end
            if (y < 0 and dy < 0) or (y > limitY and dy > 0) then dy = -dy; dys[i] = dy end
            xs[i], ys[i] = x + dx, y + dy
        end
        love.graphics.clear(0, 0, 0, 1)
        for i = 1, count do draw(image, xs[i], ys[i]) end
        love.graphics.present()
        if frame > 10 then
            times[#times + 1] = (love.timer.getTime() - t0) * 1000
            cpu = cpu + (os.clock() - c0)
        end
    end
    table.sort(times)
    print(string.format("love sprites %d size %d frames %d median_frame_ms %.3f process_cpu_ms %.3f ns_per_sprite_process %.1f",
                        count, size, frames, times[math.floor(#times / 2) + 1], cpu * 1000 / frames,
                        cpu * 1e9 / frames / count))
    return function() return 0 end
end
